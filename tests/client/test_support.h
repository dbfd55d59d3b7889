#ifndef SVCKIT_TEST_SUPPORT_H
#define SVCKIT_TEST_SUPPORT_H

/* Shared fixtures of the client tests, callable from C and C++: a private
   temporary directory, the test dictionary and key file, and one in-process
   stand-in server on loopback. */

#ifdef __cplusplus
extern "C" {
#endif

#define TS_USER_KEY "KEY-0123456789-ABCDEFGHIJ"   /* 25 characters */
#define TS_TIMEOUT  1                              /* receive time-out of the kit, seconds */

/* Message numbers and tags of the test dictionary. */
#define TS_MSG_ONE      1     /* tag 101 string */
#define TS_MSG_REJECT   10    /* tags 6 integer, 7 string, 8 integer */
#define TS_MSG_REQ      500
#define TS_MSG_PERIOD   3404  /* tags 451, 205 dates */
#define TS_MSG_RES      501   /* tags 383 integer, 802 string */
#define TS_TAG_STR      802
#define TS_TAG_INT      383
#define TS_TAG_DBL      2990
#define TS_TAG_BOOL     874
#define TS_TAG_DATE     558
#define TS_TAG_DBL_LIST 941
#define TS_TAG_SUB_LIST 4569
#define TS_TAG_INT_LIST 20
#define TS_TAG_STR_LIST 21
#define TS_TAG_BOOL_LIST 22
#define TS_TAG_DATE_LIST 23
#define TS_TAG_SUB      30

const char* TS_TempDir(void);
/* Writes a file under the temporary directory; returns its path (static
   storage per name, valid until exit). */
const char* TS_WriteFile(const char* p_szName, const char* p_szContent);
const char* TS_PathOf(const char* p_szName);
const char* TS_DictionaryPath(void);
const char* TS_KeyFilePath(void);
/* A key file holding the given user key, under the given file name. */
const char* TS_MakeKeyFile(const char* p_szName, const char* p_szKey);

/* In-process stand-in server (started on first use); returns its port. */
int TS_ServerPort(void);
void TS_ServerAddAction(int p_eAction);
void TS_ServerAddRefuse(int p_iCode, const char* p_szText, int p_iRef);
void TS_ServerAddReply(const char* p_szXml);
void TS_ServerClearScript(void);
int TS_ServerRequestCount(void);

/* Initialises the kit once per process against the in-process server
   (explicit settings, time-out TS_TIMEOUT); returns 0 when it is set up. */
int TS_InitKit(void);
int TS_KitReady(void);

#ifdef __cplusplus
}

class CStandinServer;
CStandinServer* TS_Server();
#endif

#endif
