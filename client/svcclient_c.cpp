/*
 * Gives C callers a code-returning face over CSvcClient and CMsg. Set-up and service calls run
 * between SVC_ENTRY_BEGIN and SVC_ENTRY_END, which collect the outcome in a local CSvcClientError
 * and copy it into the caller's struct when the result is negative. Message functions take a CMsg
 * handle, refuse NULL and forward to the object, turning exceptions into return values. The bool,
 * date, string and sub-message readers have one shared body each for the single and the list form,
 * and FetchItem picks between the two. No state is kept here: it lives in the client and in the
 * messages.
 */
#include "svcclient_c.h"
#include "exception.h"
#include "msg.h"
#include "msg_store_impl.h"
#include "svcclient.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>

// A static text, so the pointer that MSG_GetLastError returns for a NULL handle stays valid for
// good.
static const char* const s_szNullMsg = "p_pMsg Parameter is NULL";

static void FillError(SvcClient_Error* p_pErr, int p_iCode, const char* p_szText, int p_iRef)
{
    // A caller may pass no error struct to the message functions, so the fillers accept NULL and
    // do nothing.
    if (p_pErr == NULL)
        return;
    p_pErr->iCode = p_iCode;
    // strncpy pads a short text with zeros, wiping any older one, but adds no zero to a text that
    // fills the array; the next line puts one at index 1022.
    strncpy(p_pErr->szText, p_szText ? p_szText : "", SVCCLIENT_ERR_TEXT_SIZE);
    p_pErr->szText[SVCCLIENT_ERR_TEXT_SIZE - 1] = '\0';
    p_pErr->iRefSvcNum = p_iRef;
}

// Formatted in place: it also reports allocations that failed.
static void FillFromException(SvcClient_Error* p_pErr, int p_iCode, const char* p_szText)
{
    if (p_pErr == NULL)
        return;
    // p_szText may belong to the caught exception, so this must run inside the catch block.
    // snprintf cuts and terminates the text itself.
    snprintf(p_pErr->szText, SVCCLIENT_ERR_TEXT_SIZE, "MSG_Error(%d) : %s {%s}", p_iCode, MA_GetErrorStr(p_iCode),
             p_szText ? p_szText : "");
    p_pErr->iCode = p_iCode;
    p_pErr->iRefSvcNum = 0;
}

// Carries code, text and reference number over unchanged, unlike FillFromException, which wraps
// the text and sets the reference to 0.
static void FillFromClient(SvcClient_Error* p_pErr, const CSvcClientError& p_cErr)
{
    FillError(p_pErr, p_cErr.m_iCode, p_cErr.m_sText.ToStr(), p_cErr.m_iRefSvcNum);
}

// Runs one entry function; no exception leaves it, and none returns 0 (an
// exception with code 0 is the base types' "Out of memory").
#define SVC_ENTRY_BEGIN                 \
    if (p_pErr == NULL)                 \
        return -12;                     \
    try {                               \
        CSvcClientError cErr;           \
        int iRet;

// Closes the try block that SVC_ENTRY_BEGIN opens, so the two must stand as a pair, in a function
// whose error parameter is named p_pErr. The code between them has to assign iRet, which starts
// without a value. A result of 0 or more becomes 0 and leaves the struct alone; -3 is returned as
// -3 with cErr copied out. A CException with code -17 returns -17, while one with code 0 returns
// -11.
#define SVC_ENTRY_END                                        \
        if (iRet >= 0)                                       \
            return 0;                                        \
        FillFromClient(p_pErr, cErr);                        \
        return iRet;                                         \
    } catch (CException& e) {                                \
        int iCode = e.GetCode() < 0 ? e.GetCode() : -11;     \
        FillFromException(p_pErr, iCode, e.GetText());       \
        return iCode;                                        \
    } catch (std::exception& e) {                            \
        FillFromException(p_pErr, -11, e.what());            \
        return -11;                                          \
    } catch (...) {                                          \
        FillFromException(p_pErr, -11, "unknown exception"); \
        return -11;                                          \
    }

extern "C" int SvcClient_Initialize(const char* p_szCfgFile, SvcClient_Error* p_pErr)
{
    // Without an error struct the macro returns -12 before the client is touched.
    SVC_ENTRY_BEGIN
    iRet = CSvcClient::Initialize(p_szCfgFile, &cErr);
    SVC_ENTRY_END
}

extern "C" int SvcClient_InitializeEx(const char* p_szKeyFile, const char* p_szMsgDic, const char* p_szServer,
                                      int p_iPort, int p_iTimeOut, SvcClient_Error* p_pErr)
{
    SVC_ENTRY_BEGIN
    iRet = CSvcClient::Initialize(p_szKeyFile, p_szMsgDic, p_szServer, p_iPort, p_iTimeOut, &cErr);
    SVC_ENTRY_END
}

extern "C" int SvcClient_CallService(int p_iSvcNum, CMsg* p_pIn, CMsg* p_pOut, SvcClient_Error* p_pErr)
{
    // The C handles are the CMsg objects themselves, so they go to the client without conversion.
    SVC_ENTRY_BEGIN
    iRet = CSvcClient::CallServiceByMsg(p_iSvcNum, p_pIn, p_pOut, &cErr);
    SVC_ENTRY_END
}

// Guards of the MSG_ functions: every exception becomes -11.
#define MSG_TRY try {
// Takes the return value as a parameter and swallows the exception's own code and text: these
// functions have no error struct to put them in.
#define MSG_CATCH(val)      \
    }                       \
    catch (...)             \
    {                       \
        return val;         \
    }

extern "C" CMsg* MSG_GetNewMsg(int p_iMsgNum, SvcClient_Error* p_pErr)
{
    try {
        // Numbers below 1 are folded to 0 first, so -5 and 0 ask MA_NewMsg for the same thing.
        return MA_NewMsg(p_iMsgNum < 1 ? 0 : p_iMsgNum);
    } catch (CException& e) {
        FillFromException(p_pErr, e.GetCode(), e.GetText());
    } catch (std::exception& e) {
        FillFromException(p_pErr, -11, e.what());
    } catch (...) {
        FillFromException(p_pErr, -11, "unknown exception");
    }
    return NULL;
}

extern "C" void MSG_Destroy(CMsg* p_pMsg)
{
    // A sub-message that a message holds is its holder's: it goes with it.
    if (p_pMsg != NULL && p_pMsg->m_pParent != NULL)
        return;
    // The function has no return value to report through, and an exception must not reach a C
    // caller, so one thrown while freeing ends here.
    try {
        MA_FreeMsg(p_pMsg);
    } catch (...) {
    }
}

extern "C" int MSG_GetSelfNum(CMsg* p_pMsg)
{
    if (p_pMsg == NULL)
        return -12;
    return p_pMsg->m_iMsgNum;
}

extern "C" const char* MSG_GetLastError(CMsg* p_pMsg)
{
    if (p_pMsg == NULL)
        return s_szNullMsg;
    return p_pMsg->GetLastError();
}

// Builds the whole dump in memory and writes it in one go, so a dump that fails half-way adds no
// text to the target. File errors return -1 with -32 in the struct; a NULL handle, memory trouble
// and exceptions give the same code in both places.
extern "C" int MSG_Dump(CMsg* p_pMsg, const char* p_szPath, SvcClient_Error* p_pErr)
{
    if (p_pMsg == NULL) {
        FillError(p_pErr, -12, s_szNullMsg, 0);
        return -12;
    }
    // stdout belongs to the process: each exit below closes fp only when a path was given.
    FILE* fp = stdout;
    if (p_szPath != NULL) {
        // Append mode creates a missing file at this point, so a dump that fails later can leave
        // an empty one behind.
        fp = fopen(p_szPath, "a");
        if (fp == NULL) {
            FillError(p_pErr, -32, "cannot open file", 0);
            return -1;
        }
    }
    bool bOk = true;
    try {
        CStream cOut(0, 512);
        if (MA_DumpMsg(p_pMsg, &cOut, false, 1) < 0) {
            // Nothing of a dump cut short is written.
            char szText[64];
            snprintf(szText, sizeof(szText), "Dump: stream cannot grow(%d bytes held)", cOut.m_iSize);
            if (p_szPath != NULL)
                fclose(fp);
            FillFromException(p_pErr, -11, szText);
            return -11;
        }
        // An empty dump skips the write and still counts as a success.
        if (cOut.m_iSize > 0 && fwrite(cOut.m_pData, 1, (size_t)cOut.m_iSize, fp) != (size_t)cOut.m_iSize)
            bOk = false;
    } catch (CException& e) {
        if (p_szPath != NULL)
            fclose(fp);
        // Code 0 is the base types' "Out of memory": never a success.
        int iCode = e.GetCode() < 0 ? e.GetCode() : -11;
        FillFromException(p_pErr, iCode, e.GetText());
        return iCode;
    } catch (...) {
        if (p_szPath != NULL)
            fclose(fp);
        FillFromException(p_pErr, -11, "unknown exception");
        return -11;
    }
    if (p_szPath != NULL) {
        // Output is buffered, so a full disk may show only when the file is closed or flushed;
        // both results count as write errors.
        if (fclose(fp) != 0)
            bOk = false;
    } else if (fflush(fp) != 0) {
        bOk = false;
    }
    if (!bOk) {
        FillError(p_pErr, -32, "cannot write file", 0);
        return -1;
    }
    return 0;
}

extern "C" int MSG_SetInt(CMsg* p_pMsg, int p_iTag, int p_iValue)
{
    if (p_pMsg == NULL)
        return -12;
    MSG_TRY
    return p_pMsg->SetValue(p_iTag, p_iValue);
    MSG_CATCH(-11)
}

extern "C" int MSG_SetDbl(CMsg* p_pMsg, int p_iTag, double p_dValue)
{
    if (p_pMsg == NULL)
        return -12;
    MSG_TRY
    return p_pMsg->SetValue(p_iTag, p_dValue);
    MSG_CATCH(-11)
}

extern "C" int MSG_SetBool(CMsg* p_pMsg, int p_iTag, int p_bValue)
{
    if (p_pMsg == NULL)
        return -12;
    // The comparison makes any non-zero value, such as 2, true and hands SetValue a bool, so that
    // the int overload is not chosen.
    MSG_TRY
    return p_pMsg->SetValue(p_iTag, p_bValue != 0);
    MSG_CATCH(-11)
}

extern "C" int MSG_SetStr(CMsg* p_pMsg, int p_iTag, const char* p_szValue)
{
    if (p_pMsg == NULL)
        return -12;
    MSG_TRY
    return p_pMsg->SetValue(p_iTag, p_szValue);
    MSG_CATCH(-1)
}

extern "C" int MSG_SetDate(CMsg* p_pMsg, int p_iTag, int p_iYmd)
{
    if (p_pMsg == NULL)
        return -12;
    // The date is built inside the guard, so an exception from its constructor is caught as well.
    MSG_TRY
    CDate cDate(p_iYmd);
    return p_pMsg->SetValue(p_iTag, cDate);
    MSG_CATCH(-11)
}

extern "C" int MSG_SetSub(CMsg* p_pMsg, int p_iTag, CMsg* p_pSub)
{
    if (p_pMsg == NULL)
        return -12;
    MSG_TRY
    return p_pMsg->SetValue(p_iTag, p_pSub);
    MSG_CATCH(-11)
}

extern "C" int MSG_GetInt(CMsg* p_pMsg, int p_iTag, int* p_pOut)
{
    if (p_pMsg == NULL)
        return -12;
    MSG_TRY
    return p_pMsg->GetValue(p_iTag, p_pOut);
    MSG_CATCH(-11)
}

extern "C" int MSG_GetDbl(CMsg* p_pMsg, int p_iTag, double* p_pOut)
{
    if (p_pMsg == NULL)
        return -12;
    MSG_TRY
    return p_pMsg->GetValue(p_iTag, p_pOut);
    MSG_CATCH(-11)
}

// One item of a tag: its value, or with p_bAt item p_iIdx of its list.
static int FetchItem(CMsg* p_pMsg, int p_iTag, bool p_bAt, int p_iIdx, bool* p_pOut)
{
    // p_iIdx is ignored unless p_bAt is set; the single forms pass 0. The overloads differ only in
    // the output type, which lets the readers below share one call.
    return p_bAt ? p_pMsg->GetValueAt(p_iTag, p_iIdx, p_pOut) : p_pMsg->GetValue(p_iTag, p_pOut);
}

static int FetchItem(CMsg* p_pMsg, int p_iTag, bool p_bAt, int p_iIdx, CDate* p_pOut)
{
    return p_bAt ? p_pMsg->GetValueAt(p_iTag, p_iIdx, p_pOut) : p_pMsg->GetValue(p_iTag, p_pOut);
}

static int FetchItem(CMsg* p_pMsg, int p_iTag, bool p_bAt, int p_iIdx, CString* p_pOut)
{
    return p_bAt ? p_pMsg->GetValueAt(p_iTag, p_iIdx, p_pOut) : p_pMsg->GetValue(p_iTag, p_pOut);
}

static int FetchItem(CMsg* p_pMsg, int p_iTag, bool p_bAt, int p_iIdx, CMsg** p_pOut)
{
    return p_bAt ? p_pMsg->GetValueAt(p_iTag, p_iIdx, p_pOut) : p_pMsg->GetValue(p_iTag, p_pOut);
}

// The C forms of the bool, date and string readers, by value or by list item.
static int GetBoolItem(CMsg* p_pMsg, int p_iTag, bool p_bAt, int p_iIdx, int* p_pOut)
{
    // The output is checked here because this function writes to it itself, before and after the
    // fetch. A failed fetch therefore leaves 0, not the caller's old value.
    if (p_pMsg == NULL || p_pOut == NULL)
        return -12;
    *p_pOut = 0;
    MSG_TRY
    bool b = false;
    int iRet = FetchItem(p_pMsg, p_iTag, p_bAt, p_iIdx, &b);
    *p_pOut = (iRet == 0 && b) ? 255 : 0;
    return iRet;
    MSG_CATCH(-11)
}

static int GetDateItem(CMsg* p_pMsg, int p_iTag, bool p_bAt, int p_iIdx, char* p_szOut)
{
    if (p_pMsg == NULL || p_szOut == NULL)
        return -12;
    MSG_TRY
    CDate cDate;
    int iRet = FetchItem(p_pMsg, p_iTag, p_bAt, p_iIdx, &cDate);
    if (iRet == 0) {
        // Copies at most eight characters and sets the ninth byte itself, since strncpy adds no
        // zero after a full eight. On failure the buffer is left untouched.
        strncpy(p_szOut, cDate.ToStr(), 8);
        p_szOut[8] = '\0';
    }
    return iRet;
    MSG_CATCH(-11)
}

static int GetStrItem(CMsg* p_pMsg, int p_iTag, bool p_bAt, int p_iIdx, char* p_szOut)
{
    if (p_pMsg == NULL || p_szOut == NULL)
        return -12;
    MSG_TRY
    CString sVal;
    int iRet = FetchItem(p_pMsg, p_iTag, p_bAt, p_iIdx, &sVal);
    // The extra byte is the terminating zero: a text of length 5 writes 6 bytes.
    if (iRet == 0)
        memcpy(p_szOut, sVal.ToStr(), (size_t)sVal.GetLength() + 1);
    return iRet;
    MSG_CATCH(-11)
}

// Fetches the whole text just to measure it, so asking for the length and then the text reads the
// item twice. Length and error code share the return value: 0 is an empty text, a negative number
// a failure.
static int GetStrLenItem(CMsg* p_pMsg, int p_iTag, bool p_bAt, int p_iIdx)
{
    if (p_pMsg == NULL)
        return -12;
    MSG_TRY
    CString sVal;
    int iRet = FetchItem(p_pMsg, p_iTag, p_bAt, p_iIdx, &sVal);
    return iRet == 0 ? sVal.GetLength() : iRet;
    MSG_CATCH(-11)
}

// A malloc'ed copy of the text for the caller, or NULL with the code in *p_pResult.
static char* GetStrDupItem(CMsg* p_pMsg, int p_iTag, bool p_bAt, int p_iIdx, int* p_pResult)
{
    // Stands in when the caller wants no code, so the lines below can write through p_pResult
    // without checking it again.
    int iDummy;
    if (p_pResult == NULL)
        p_pResult = &iDummy;
    if (p_pMsg == NULL) {
        *p_pResult = -12;
        return NULL;
    }
    try {
        CString sVal;
        *p_pResult = FetchItem(p_pMsg, p_iTag, p_bAt, p_iIdx, &sVal);
        if (*p_pResult != 0)
            return NULL;
        // The fetched string dies with this block, so the caller gets a copy of its own. strdup
        // allocates with malloc, which is what lets a C caller release it with free().
        char* sz = strdup(sVal.ToStr());
        *p_pResult = sz ? 0 : -11;
        return sz;
    } catch (...) {
        *p_pResult = -11;
        return NULL;
    }
}

static CMsg* GetSubItem(CMsg* p_pMsg, int p_iTag, bool p_bAt, int p_iIdx, int* p_pResult)
{
    int iDummy;
    if (p_pResult == NULL)
        p_pResult = &iDummy;
    if (p_pMsg == NULL) {
        *p_pResult = -12;
        return NULL;
    }
    try {
        CMsg* pSub = NULL;
        *p_pResult = FetchItem(p_pMsg, p_iTag, p_bAt, p_iIdx, &pSub);
        // Passes on the message's own pointer without a copy, and NULL for any result other than
        // 0.
        return *p_pResult == 0 ? pSub : NULL;
    } catch (...) {
        *p_pResult = -11;
        return NULL;
    }
}

extern "C" int MSG_GetBool(CMsg* p_pMsg, int p_iTag, int* p_pOut)
{
    // The single forms pass false and index 0, the list forms further down true and their index;
    // checks and conversions sit in the shared function.
    return GetBoolItem(p_pMsg, p_iTag, false, 0, p_pOut);
}

extern "C" int MSG_GetDate(CMsg* p_pMsg, int p_iTag, char* p_szOut)
{
    return GetDateItem(p_pMsg, p_iTag, false, 0, p_szOut);
}

extern "C" int MSG_GetStr(CMsg* p_pMsg, int p_iTag, char* p_szOut)
{
    return GetStrItem(p_pMsg, p_iTag, false, 0, p_szOut);
}

extern "C" int MSG_GetStrLen(CMsg* p_pMsg, int p_iTag)
{
    return GetStrLenItem(p_pMsg, p_iTag, false, 0);
}

extern "C" char* MSG_GetStrEx(CMsg* p_pMsg, int p_iTag, int* p_pResult)
{
    return GetStrDupItem(p_pMsg, p_iTag, false, 0, p_pResult);
}

extern "C" CMsg* MSG_GetSub(CMsg* p_pMsg, int p_iTag, int* p_pResult)
{
    return GetSubItem(p_pMsg, p_iTag, false, 0, p_pResult);
}

extern "C" int MSG_GetArrSize(CMsg* p_pMsg, int p_iTag)
{
    if (p_pMsg == NULL)
        return -12;
    MSG_TRY
    return p_pMsg->GetArrSize(p_iTag);
    MSG_CATCH(-11)
}

// An int needs no conversion for C, so this and the double form call GetValueAt directly and pass
// p_pOut on unchecked.
extern "C" int MSG_GetAtIntArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, int* p_pOut)
{
    if (p_pMsg == NULL)
        return -12;
    MSG_TRY
    return p_pMsg->GetValueAt(p_iTag, p_iIdx, p_pOut);
    MSG_CATCH(-11)
}

extern "C" int MSG_GetAtDblArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, double* p_pOut)
{
    if (p_pMsg == NULL)
        return -12;
    MSG_TRY
    return p_pMsg->GetValueAt(p_iTag, p_iIdx, p_pOut);
    MSG_CATCH(-11)
}

extern "C" int MSG_GetAtBoolArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, int* p_pOut)
{
    return GetBoolItem(p_pMsg, p_iTag, true, p_iIdx, p_pOut);
}

extern "C" int MSG_GetAtDateArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, char* p_szOut)
{
    return GetDateItem(p_pMsg, p_iTag, true, p_iIdx, p_szOut);
}

extern "C" int MSG_GetAtStrArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, char* p_szOut)
{
    return GetStrItem(p_pMsg, p_iTag, true, p_iIdx, p_szOut);
}

extern "C" int MSG_GetAtStrLen(CMsg* p_pMsg, int p_iTag, int p_iIdx)
{
    return GetStrLenItem(p_pMsg, p_iTag, true, p_iIdx);
}

extern "C" char* MSG_GetAtStrArrEx(CMsg* p_pMsg, int p_iTag, int p_iIdx, int* p_pResult)
{
    return GetStrDupItem(p_pMsg, p_iTag, true, p_iIdx, p_pResult);
}

extern "C" CMsg* MSG_GetAtSubArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, int* p_pResult)
{
    return GetSubItem(p_pMsg, p_iTag, true, p_iIdx, p_pResult);
}
