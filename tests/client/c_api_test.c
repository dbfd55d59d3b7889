/* The C interface, used from C. */
#include "svcclient_c.h"
#include "test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Shared by the CHECK macros. A failed check only adds one here and the test runs on, so a single
   run can report several failures; main turns the total into the exit status. */
static int s_iFailures = 0;

/* The do/while(0) wrapper makes the macro a single statement, so it takes a semicolon and fits
   under an unbraced if. #cond prints the source text of the condition that failed. */
#define CHECK(cond)                                                        \
    do {                                                                   \
        if (!(cond)) {                                                     \
            fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #cond); \
            s_iFailures++;                                                 \
        }                                                                  \
    } while (0)

/* Both sides are widened to long long so that int results and size_t lengths go through one
   format. Each argument is evaluated exactly once, which matters because many of them are calls
   that change a message or contact the server. */
#define CHECK_INT(a, b)                                                    \
    do {                                                                   \
        long long _a = (long long)(a), _b = (long long)(b);                \
        if (_a != _b) {                                                    \
            fprintf(stderr, "%s:%d: %s == %lld, expected %lld\n", __FILE__, __LINE__, #a, _a, _b); \
            s_iFailures++;                                                 \
        }                                                                  \
    } while (0)

/* A NULL actual value counts as a failure and prints as (null). The expected string goes straight
   to strcmp, so it must not be NULL. */
#define CHECK_STR(a, b)                                                    \
    do {                                                                   \
        const char* _a = (a);                                              \
        const char* _b = (b);                                              \
        if (_a == NULL || strcmp(_a, _b) != 0) {                           \
            fprintf(stderr, "%s:%d: %s == \"%s\", expected \"%s\"\n", __FILE__, __LINE__, #a, \
                    _a ? _a : "(null)", _b);                               \
            s_iFailures++;                                                 \
        }                                                                  \
    } while (0)

/* Fills the record with marker values. If 99 and "untouched" are still there after a call, the
   call did not write to it; a failure that stores code 0 can thus be told from one that stored
   nothing. */
static void FreshError(SvcClient_Error* e)
{
    e->iCode = 99;
    strcpy(e->szText, "untouched");
    e->iRefSvcNum = 98;
}

/* Has to run before SetUp: it checks the state without a usable configuration, and once the kit is
   set up Initialize answers -2 instead of the -1 expected here. */
static void TestBeforeSetUp(void)
{
    SvcClient_Error e;
    char szCfg[512];
    CMsg* m;

    /* A configuration without server. */
    snprintf(szCfg, sizeof(szCfg), "msg_dic=%s\nkey_file=%s\n", TS_DictionaryPath(), TS_KeyFilePath());
    FreshError(&e);
    /* The call returns -1 but stores 0 in iCode, so a caller has to detect the failure by the
       return value and take the reason from the text. */
    CHECK_INT(SvcClient_Initialize(TS_WriteFile("noserver.cfg", szCfg), &e), -1);
    CHECK_INT(e.iCode, 0);
    CHECK_STR(e.szText, "cannot found 'server' key in config file");
    CHECK_INT(e.iRefSvcNum, 0);
    /* Same file, still without a server, but the result is now -12: the missing record is reported
       in place of the configuration error. */
    CHECK_INT(SvcClient_Initialize(TS_PathOf("noserver.cfg"), NULL), -12);

    /* Calls before set-up. */
    m = MSG_GetNewMsg(0, NULL);
    FreshError(&e);
    /* One message serves as both request and reply, hence the single destroy below. The record
       gets the number of the attempted service, 5, as its reference. */
    CHECK_INT(SvcClient_CallService(5, m, m, &e), -1);
    CHECK_INT(e.iCode, -35);
    CHECK_STR(e.szText, "call CSvcClient::Initialize() first");
    CHECK_INT(e.iRefSvcNum, 5);
    MSG_Destroy(m);
}

static void SetUp(void)
{
    /* Sets up the kit for the tests that follow. It can succeed only once per process, so the
       cases after the first call expect a refusal. */
    SvcClient_Error e;
    char szCfg[512];
    snprintf(szCfg, sizeof(szCfg), "msg_dic=%s\nkey_file=%s\nserver=127.0.0.1 %d\ntimeout=61\n",
             TS_DictionaryPath(), TS_KeyFilePath(), TS_ServerPort());
    FreshError(&e);
    CHECK_INT(SvcClient_Initialize(TS_WriteFile("kit.cfg", szCfg), &e), 0);
    /* Success leaves the record as it was. */
    CHECK_INT(e.iCode, 99);
    CHECK_STR(e.szText, "untouched");
    /* A later set-up of either form is refused, whatever it names. */
    CHECK_INT(SvcClient_InitializeEx(TS_KeyFilePath(), TS_DictionaryPath(), "127.0.0.1", 1, 1, &e), -2);
    CHECK_INT(e.iCode, 0);
    CHECK_STR(e.szText, "CSvcClient::Initialize() : the kit is set up already");
    /* The markers are restored so that the text checked below must come from this second refusal
       and not be left over from the InitializeEx call. */
    FreshError(&e);
    /* The file named here is never written by this test, yet the answer is -2 and not a file
       error: the set-up state decides before the path matters. */
    CHECK_INT(SvcClient_Initialize(TS_PathOf("missing.cfg"), &e), -2);
    CHECK_STR(e.szText, "CSvcClient::Initialize() : the kit is set up already");
}

/* Builds a request with single and list values of each kind used by the echo test. The caller owns
   the result and must destroy it. */
static CMsg* MakeRequest(void)
{
    CMsg* m = MSG_GetNewMsg(TS_MSG_REQ, NULL);
    CMsg* p;
    CHECK(m != NULL);
    CHECK_INT(MSG_SetStr(m, TS_TAG_STR, "USD"), 0);
    CHECK_INT(MSG_SetInt(m, TS_TAG_INT, 3), 0);
    CHECK_INT(MSG_SetDbl(m, TS_TAG_DBL, 0.0325), 0);
    /* Any match with the input would fail later: 7 is stored here, and TestEchoCall reads the
       value back as 255. */
    CHECK_INT(MSG_SetBool(m, TS_TAG_BOOL, 7), 0);
    /* Dates go in as a number in year, month, day order and come out as eight characters plus a
       terminator. */
    CHECK_INT(MSG_SetDate(m, TS_TAG_DATE, 20240131), 0);
    /* Setting a list tag again appends instead of replacing. After 1 and 2 the list has size 2,
       with 2 at index 1, and TestEchoCall relies on that order. */
    CHECK_INT(MSG_SetInt(m, TS_TAG_INT_LIST, 1), 0);
    CHECK_INT(MSG_SetInt(m, TS_TAG_INT_LIST, 2), 0);
    CHECK_INT(MSG_SetDbl(m, TS_TAG_DBL_LIST, 100.0), 0);
    CHECK_INT(MSG_SetStr(m, TS_TAG_STR_LIST, "a"), 0);
    CHECK_INT(MSG_SetStr(m, TS_TAG_STR_LIST, "bcd"), 0);
    CHECK_INT(MSG_SetBool(m, TS_TAG_BOOL_LIST, 0), 0);
    CHECK_INT(MSG_SetBool(m, TS_TAG_BOOL_LIST, 1), 0);
    CHECK_INT(MSG_SetDate(m, TS_TAG_DATE_LIST, 20240430), 0);
    p = MSG_GetNewMsg(TS_MSG_PERIOD, NULL);
    CHECK_INT(MSG_SetDate(p, 451, 20240131), 0);
    CHECK_INT(MSG_SetSub(m, TS_TAG_SUB_LIST, p), 0);
    /* The pointer can be reused without a destroy because the first period message now belongs to
       m and is freed with it. */
    p = MSG_GetNewMsg(TS_MSG_PERIOD, NULL);
    CHECK_INT(MSG_SetDate(p, 205, 20250131), 0);
    CHECK_INT(MSG_SetSub(m, TS_TAG_SUB, p), 0);
    /* Errors of the message itself. */
    CHECK_INT(MSG_SetInt(m, TS_TAG_STR, 1), -17);
    /* A value of the wrong kind gives -17, a tag number that is not known gives -18. The refused
       write to the string tag must leave "USD" in place, since the echo test reads it back. */
    CHECK_INT(MSG_SetInt(m, 99999, 1), -18);
    /* Comparing the strstr result with the start of the text makes this a prefix test: the code
       must come first, whatever follows it. */
    CHECK(strstr(MSG_GetLastError(m), "MSG_Error(-18)") == MSG_GetLastError(m));
    return m;
}

static void TestEchoCall(void)
{
    SvcClient_Error e;
    CMsg* req = MakeRequest();
    /* Created with number 0 as an empty holder. The call gives it the type of the reply, so its
       own number goes from 0 to TS_MSG_REQ. */
    CMsg* rep = MSG_GetNewMsg(0, NULL);
    CMsg* sub;
    int i = 0, r = 0;
    double d = 0;
    char szDate[9];
    char szBuf[64];
    char* sz;

    CHECK_INT(MSG_GetSelfNum(rep), 0);
    /* No error record: nothing runs. */
    i = TS_ServerRequestCount();
    /* The request count is taken before and compared after, which shows that the refusal happens
       before anything reaches the server. */
    CHECK_INT(SvcClient_CallService(7, req, rep, NULL), -12);
    CHECK_INT(TS_ServerRequestCount(), i);

    FreshError(&e);
    CHECK_INT(SvcClient_CallService(7, req, rep, &e), 0);
    CHECK_INT(e.iCode, 99);
    CHECK_INT(MSG_GetSelfNum(rep), TS_MSG_REQ);

    CHECK_INT(MSG_GetInt(rep, TS_TAG_INT, &i), 0);
    CHECK_INT(i, 3);
    CHECK_INT(MSG_GetDbl(rep, TS_TAG_DBL, &d), 0);
    /* Exact comparison is intended: the double that was sent has to come back with the same value,
       without rounding on the way. */
    CHECK(d == 0.0325);
    /* Preset to a different true value, so that 255 can only have been written by the getter. */
    i = 1;
    CHECK_INT(MSG_GetBool(rep, TS_TAG_BOOL, &i), 0);
    CHECK_INT(i, 255);
    /* With the buffer full of 'x', comparing 9 bytes also proves that the terminator after the
       eight digits was written. */
    memset(szDate, 'x', sizeof(szDate));
    CHECK_INT(MSG_GetDate(rep, TS_TAG_DATE, szDate), 0);
    CHECK(memcmp(szDate, "20240131", 9) == 0);
    /* The length leaves out the terminator, so a buffer for MSG_GetStr needs one byte more, here
       4. */
    CHECK_INT(MSG_GetStrLen(rep, TS_TAG_STR), 3);
    CHECK_INT(MSG_GetStr(rep, TS_TAG_STR, szBuf), 0);
    CHECK_STR(szBuf, "USD");
    /* The Ex form returns a heap copy that the caller releases with free, and reports its status
       through the last argument. */
    sz = MSG_GetStrEx(rep, TS_TAG_STR, &r);
    CHECK_INT(r, 0);
    CHECK_STR(sz, "USD");
    free(sz);

    /* Lists. */
    CHECK_INT(MSG_GetArrSize(rep, TS_TAG_INT_LIST), 2);
    CHECK_INT(MSG_GetAtIntArr(rep, TS_TAG_INT_LIST, 1, &i), 0);
    CHECK_INT(i, 2);
    /* Indexes run from 0 to size - 1. With two elements, index 2 is the first one out of range and
       gives -27. */
    CHECK_INT(MSG_GetAtIntArr(rep, TS_TAG_INT_LIST, 2, &i), -27);
    CHECK_INT(MSG_GetAtDblArr(rep, TS_TAG_DBL_LIST, 0, &d), 0);
    CHECK(d == 100.0);
    CHECK_INT(MSG_GetAtBoolArr(rep, TS_TAG_BOOL_LIST, 1, &i), 0);
    CHECK_INT(i, 255);
    i = 9;
    CHECK_INT(MSG_GetAtBoolArr(rep, TS_TAG_BOOL_LIST, 0, &i), 0);
    CHECK_INT(i, 0);
    CHECK_INT(MSG_GetAtDateArr(rep, TS_TAG_DATE_LIST, 0, szDate), 0);
    CHECK_STR(szDate, "20240430");
    CHECK_INT(MSG_GetAtStrLen(rep, TS_TAG_STR_LIST, 1), 3);
    CHECK_INT(MSG_GetAtStrArr(rep, TS_TAG_STR_LIST, 1, szBuf), 0);
    CHECK_STR(szBuf, "bcd");
    sz = MSG_GetAtStrArrEx(rep, TS_TAG_STR_LIST, 0, &r);
    CHECK_INT(r, 0);
    CHECK_STR(sz, "a");
    free(sz);
    /* On failure the pointer is NULL and the reason is in r, so there is nothing to free. */
    sz = MSG_GetAtStrArrEx(rep, TS_TAG_STR_LIST, 5, &r);
    CHECK(sz == NULL);
    CHECK_INT(r, -27);

    /* Sub-messages, borrowed. */
    sub = MSG_GetAtSubArr(rep, TS_TAG_SUB_LIST, 0, &r);
    CHECK_INT(r, 0);
    /* rep keeps ownership of the sub-message: it must not be destroyed here, and the pointer is
       good only while rep exists. */
    CHECK_INT(MSG_GetSelfNum(sub), TS_MSG_PERIOD);
    CHECK_INT(MSG_GetDate(sub, 451, szDate), 0);
    CHECK_STR(szDate, "20240131");
    sub = MSG_GetSub(rep, TS_TAG_SUB, &r);
    CHECK_INT(r, 0);
    CHECK_INT(MSG_GetDate(sub, 205, szDate), 0);
    CHECK_STR(szDate, "20250131");

    /* Absent values. */
    MSG_Destroy(req);
    req = MSG_GetNewMsg(TS_MSG_REQ, NULL);
    CHECK_INT(MSG_SetInt(req, TS_TAG_INT, 1), 0);
    /* An absent bool returns -1 and also clears the output to 0, whereas the string getter below
       leaves its buffer alone. Only the return value tells absent from false. */
    i = 77;
    CHECK_INT(MSG_GetBool(req, TS_TAG_BOOL, &i), -1);
    CHECK_INT(i, 0);
    r = 5;
    sz = MSG_GetStrEx(req, TS_TAG_STR, &r);
    CHECK(sz == NULL);
    CHECK_INT(r, -1);
    strcpy(szBuf, "keep");
    CHECK_INT(MSG_GetStr(req, TS_TAG_STR, szBuf), -1);
    CHECK_STR(szBuf, "keep");
    /* An absent string has length -1, not 0, so the result has to be checked before it is used as
       a buffer size. */
    CHECK_INT(MSG_GetStrLen(req, TS_TAG_STR), -1);
    CHECK(MSG_GetSub(req, TS_TAG_SUB, &r) == NULL);
    CHECK_INT(r, -1);

    MSG_Destroy(req);
    MSG_Destroy(rep);
}

static void TestRefusalAndLongText(void)
{
    SvcClient_Error e;
    CMsg* req = MSG_GetNewMsg(TS_MSG_REQ, NULL);
    CMsg* rep = MSG_GetNewMsg(0, NULL);
    /* 2000 characters plus the terminator, deliberately longer than the text the error record can
       take. */
    char* szLong = (char*)malloc(2001);
    int i;
    /* The letters cycle from a to z, so index 26 is 'a' again. A copy that starts at the wrong
       place or skips characters would not match the prefix compared below. */
    for (i = 0; i < 2000; i++)
        szLong[i] = (char)('a' + i % 26);
    szLong[2000] = '\0';
    MSG_SetInt(req, TS_TAG_INT, 1);

    /* The refusal is used up by one call: the first call below fails with it and the second,
       identical one succeeds. */
    TS_ServerAddRefuse(7, szLong, 4000);
    FreshError(&e);
    /* The return value -4 only says that the call was refused. The code 7 and the reference 4000
       come from the refusal itself, not from the service number 8 that was called. */
    CHECK_INT(SvcClient_CallService(8, req, rep, &e), -4);
    CHECK_INT(e.iCode, 7);
    CHECK_INT(e.iRefSvcNum, 4000);
    /* The 2000 characters are cut to the first 1022 and still terminated, as strlen shows. */
    CHECK_INT(strlen(e.szText), 1022);
    CHECK(strncmp(e.szText, szLong, 1022) == 0);
    MSG_Destroy(rep);

    /* A later success leaves the earlier failure in the record. */
    rep = MSG_GetNewMsg(0, NULL);
    /* The record is not reset between the calls, so code 7 is still there after a success. Callers
       must go by the return value, never by iCode alone. */
    CHECK_INT(SvcClient_CallService(8, req, rep, &e), 0);
    CHECK_INT(e.iCode, 7);
    CHECK_INT(strlen(e.szText), 1022);

    MSG_Destroy(rep);
    MSG_Destroy(req);
    free(szLong);
}

/* Passes NULL as the message to a range of functions: they answer -12, and the output values
   checked here keep what they held. */
static void TestNullHandles(void)
{
    int i = 3, r = 0;
    double d = 0;
    char sz[16] = "keep";
    SvcClient_Error e;
    CHECK_INT(MSG_GetSelfNum(NULL), -12);
    CHECK_STR(MSG_GetLastError(NULL), "p_pMsg Parameter is NULL");
    CHECK_INT(MSG_SetInt(NULL, 1, 1), -12);
    CHECK_INT(MSG_SetStr(NULL, 1, "x"), -12);
    CHECK_INT(MSG_GetInt(NULL, 1, &i), -12);
    CHECK_INT(i, 3);
    CHECK_INT(MSG_GetDbl(NULL, 1, &d), -12);
    CHECK_INT(MSG_GetStr(NULL, 1, sz), -12);
    CHECK_STR(sz, "keep");
    /* Functions that return a pointer give NULL and put the -12 into the status argument. */
    CHECK(MSG_GetStrEx(NULL, 1, &r) == NULL);
    CHECK_INT(r, -12);
    CHECK(MSG_GetSub(NULL, 1, &r) == NULL);
    CHECK_INT(MSG_GetArrSize(NULL, 1), -12);
    CHECK(MSG_GetAtSubArr(NULL, 1, 0, &r) == NULL);
    CHECK_INT(r, -12);
    /* Destroying NULL must do nothing; the test only has to get past this line. */
    MSG_Destroy(NULL);
    FreshError(&e);
    /* Both message and path are NULL, and the text names the message. Here iCode repeats the
       return value, unlike a file failure, which returns -1 with code -32. */
    CHECK_INT(MSG_Dump(NULL, NULL, &e), -12);
    CHECK_INT(e.iCode, -12);
    CHECK_STR(e.szText, "p_pMsg Parameter is NULL");
    CHECK_INT(e.iRefSvcNum, 0);
    /* A message the dictionary lacks cannot be made. */
    CHECK(MSG_GetNewMsg(4242, NULL) == NULL);
    /* This form passes an error record, but only the NULL result is checked. */
    CHECK(MSG_GetNewMsg(10000, &e) == NULL);
}

/* A sub-message is held by one message at a time: a second holder is refused
   with -12 and the sub-message is freed once, with the first. */
static void TestSubHeldOnce(void)
{
    /* The test ends with a holding p under the single tag and q in its list, while b holds
       nothing. */
    CMsg* a = MSG_GetNewMsg(TS_MSG_REQ, NULL);
    CMsg* b = MSG_GetNewMsg(TS_MSG_REQ, NULL);
    CMsg* p = MSG_GetNewMsg(TS_MSG_PERIOD, NULL);
    CMsg* q = MSG_GetNewMsg(TS_MSG_PERIOD, NULL);
    int r = 0;
    CHECK_INT(MSG_SetDate(p, 451, 20240131), 0);
    CHECK_INT(MSG_SetDate(q, 205, 20250131), 0);
    CHECK_INT(MSG_SetSub(a, TS_TAG_SUB, p), 0);
    CHECK_INT(MSG_SetSub(a, TS_TAG_SUB_LIST, q), 0);
    CHECK_INT(MSG_SetSub(a, TS_TAG_SUB, p), 0); /* the same tag again: nothing changes */

    /* Being held by the same message is no exception: p sits under the single tag, so the list of
       a refuses it. The error text names the tag of the refused call, 4569 for the list and 30 for
       the single tag below. */
    CHECK_INT(MSG_SetSub(a, TS_TAG_SUB_LIST, p), -12);
    CHECK_STR(MSG_GetLastError(a), "MSG_Error(-12) : Parameter is NULL {tagnum=4569,msgnum=500,held already}");
    /* Unlike the single tag, the list refuses its own element too, since setting a list tag
       appends and q would be in it twice. */
    CHECK_INT(MSG_SetSub(a, TS_TAG_SUB_LIST, q), -12);
    CHECK_INT(MSG_SetSub(a, TS_TAG_SUB, q), -12);
    CHECK_INT(MSG_SetSub(b, TS_TAG_SUB, p), -12);
    CHECK_STR(MSG_GetLastError(b), "MSG_Error(-12) : Parameter is NULL {tagnum=30,msgnum=500,held already}");
    CHECK_INT(MSG_SetSub(b, TS_TAG_SUB_LIST, q), -12);

    /* The refusals must have changed nothing: a still has p and exactly one list element, q. */
    CHECK(MSG_GetSub(a, TS_TAG_SUB, &r) == p);
    CHECK_INT(MSG_GetArrSize(a, TS_TAG_SUB_LIST), 1);
    CHECK(MSG_GetAtSubArr(a, TS_TAG_SUB_LIST, 0, &r) == q);
    CHECK(MSG_GetSub(b, TS_TAG_SUB, &r) == NULL);
    CHECK_INT(r, -1);
    /* A list that was never filled reports -1, not a size of 0. */
    CHECK_INT(MSG_GetArrSize(b, TS_TAG_SUB_LIST), -1);
    /* p and q are not destroyed here because a frees them; a destroy of their own would free them
       twice. */
    MSG_Destroy(b);
    MSG_Destroy(a);
}

static void TestDump(void)
{
    SvcClient_Error e;
    CMsg* m = MSG_GetNewMsg(TS_MSG_REQ, NULL);
    const char* szPath = TS_PathOf("dump.txt");
    char szMissing[512];
    FILE* fp;
    char szLine[256];
    int iBanners = 0, iValues = 0;

    MSG_SetStr(m, TS_TAG_STR, "USD");
    /* Dumping appends to the file, so a leftover from an earlier run would raise the counts below. */
    remove(szPath);
    FreshError(&e);
    /* Two dumps to one path must leave two banners and two value lines, which shows that the
       second does not overwrite the first. */
    CHECK_INT(MSG_Dump(m, szPath, &e), 0);
    CHECK_INT(MSG_Dump(m, szPath, &e), 0);
    CHECK_INT(e.iCode, 99);
    fp = fopen(szPath, "r");
    CHECK(fp != NULL);
    if (fp) {
        while (fgets(szLine, sizeof(szLine), fp)) {
            /* The banner must start its line, 9 being the length of "Msg Dump ", while the value
               is looked for anywhere in a line. */
            if (strncmp(szLine, "Msg Dump ", 9) == 0)
                iBanners++;
            if (strstr(szLine, "[802](sCalcCcy) USD"))
                iValues++;
        }
        fclose(fp);
    }
    CHECK_INT(iBanners, 2);
    CHECK_INT(iValues, 2);

    snprintf(szMissing, sizeof(szMissing), "%s/no-such-dir/dump.txt", TS_TempDir());
    CHECK_INT(MSG_Dump(m, szMissing, &e), -1);
    CHECK_INT(e.iCode, -32);
    CHECK_STR(e.szText, "cannot open file");
    /* A NULL record is accepted by the dump: the result is still -1, where the set-up and service
       calls answer -12. */
    CHECK_INT(MSG_Dump(m, szMissing, NULL), -1);

    /* A write that fails is reported too. */
    FreshError(&e);
    /* /dev/full can be opened, but each write to it fails for lack of space, so the error shows
       only once data is written out. The probe skips the case on systems without the device. */
    fp = fopen("/dev/full", "a");
    if (fp != NULL) {
        fclose(fp);
        CHECK_INT(MSG_Dump(m, "/dev/full", &e), -1);
        CHECK_INT(e.iCode, -32);
    }
    MSG_Destroy(m);
}

/* The order matters: TestBeforeSetUp needs the kit not set up, SetUp then does it once, and the
   later tests depend on that state. */
int main(void)
{
    TestBeforeSetUp();
    SetUp();
    TestEchoCall();
    TestRefusalAndLongText();
    TestNullHandles();
    TestSubHeldOnce();
    TestDump();
    if (s_iFailures) {
        fprintf(stderr, "%d check(s) failed\n", s_iFailures);
        return 1;
    }
    printf("all C interface checks passed\n");
    return 0;
}
