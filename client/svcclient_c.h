#ifndef SVCKIT_SVCCLIENT_C_H
#define SVCKIT_SVCCLIENT_C_H

/* C interface of the service client: set-up, calls and untyped messages. */

#ifdef __cplusplus
class CMsg;
extern "C" {
#else
/* Message handle: opaque to C callers. */
typedef struct CMsg CMsg;
#endif

#define SVCCLIENT_ERR_TEXT_SIZE 1023

/* Filled by the SvcClient_ functions on failure only; left as it was on
   success. */
typedef struct SvcClient_Error {
    int iCode;
    char szText[SVCCLIENT_ERR_TEXT_SIZE]; /* always zero-terminated: a longer text is cut to 1022 bytes */
    int iRefSvcNum;
} SvcClient_Error;

/* Once set up, the kit stays so: a later Initialize returns -2 and changes
   nothing. */
int SvcClient_Initialize(const char* p_szCfgFile, SvcClient_Error* p_pErr);
int SvcClient_InitializeEx(const char* p_szKeyFile, const char* p_szMsgDic, const char* p_szServer, int p_iPort,
                           int p_iTimeOut, SvcClient_Error* p_pErr);
/* The reply replaces whatever p_pOut held. -3: the exchange failed (iRefSvcNum
   -1, iCode the failed step); -4: the server refused (its code, text and
   reference). */
int SvcClient_CallService(int p_iSvcNum, CMsg* p_pIn, CMsg* p_pOut, SvcClient_Error* p_pErr);

/* A new message, freed by the caller with MSG_Destroy; p_iMsgNum below 1 makes
   an empty receiver. NULL when the dictionary lacks the number (before a
   dictionary is loaded, every number) or memory runs out; p_pErr is never filled. */
CMsg* MSG_GetNewMsg(int p_iMsgNum, SvcClient_Error* p_pErr);
/* Frees the message and all it holds. Does nothing for NULL, nor for a
   sub-message that a message holds (a borrowed handle). */
void MSG_Destroy(CMsg* p_pMsg);
int MSG_GetSelfNum(CMsg* p_pMsg);
/* The message's own text, "" when nothing failed: valid until its next failure
   or its end; never freed by the caller. */
const char* MSG_GetLastError(CMsg* p_pMsg);
/* Appends to the file p_szPath, or writes to stdout when it is NULL. */
int MSG_Dump(CMsg* p_pMsg, const char* p_szPath, SvcClient_Error* p_pErr);

int MSG_SetInt(CMsg* p_pMsg, int p_iTag, int p_iValue);
int MSG_SetDbl(CMsg* p_pMsg, int p_iTag, double p_dValue);
int MSG_SetBool(CMsg* p_pMsg, int p_iTag, int p_bValue);
int MSG_SetStr(CMsg* p_pMsg, int p_iTag, const char* p_szValue);
int MSG_SetDate(CMsg* p_pMsg, int p_iTag, int p_iYmd);
/* On 0 p_pMsg owns p_pSub (one that holds no value is freed at once: fill it
   first). A refused p_pSub stays where it was: with the message that holds it
   (-12, "held already" in MSG_GetLastError), else with the caller, to be
   freed (-17 among others: a sub-message of another number than the tag's). */
int MSG_SetSub(CMsg* p_pMsg, int p_iTag, CMsg* p_pSub);

int MSG_GetInt(CMsg* p_pMsg, int p_iTag, int* p_pOut);
int MSG_GetDbl(CMsg* p_pMsg, int p_iTag, double* p_pOut);
/* *p_pOut: 255 for true, 0 for false. */
int MSG_GetBool(CMsg* p_pMsg, int p_iTag, int* p_pOut);
/* p_szOut: at least 9 bytes (YYYYMMDD and a zero). */
int MSG_GetDate(CMsg* p_pMsg, int p_iTag, char* p_szOut);
/* p_szOut: at least MSG_GetStrLen() + 1 bytes; not written on failure. */
int MSG_GetStr(CMsg* p_pMsg, int p_iTag, char* p_szOut);
/* The text's length without its zero, or a negative code. */
int MSG_GetStrLen(CMsg* p_pMsg, int p_iTag);
/* A malloc'ed copy, freed by the caller with free(); NULL on failure, the code
   in *p_pResult (p_pResult may be NULL). */
char* MSG_GetStrEx(CMsg* p_pMsg, int p_iTag, int* p_pResult);
/* Borrowed from p_pMsg: valid while p_pMsg holds it; MSG_Destroy leaves it. */
CMsg* MSG_GetSub(CMsg* p_pMsg, int p_iTag, int* p_pResult);

/* Items of a list tag (1 for a single value), or a negative code. */
int MSG_GetArrSize(CMsg* p_pMsg, int p_iTag);
/* Item p_iIdx of a list tag, sized and owned as the single forms above. */
int MSG_GetAtIntArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, int* p_pOut);
int MSG_GetAtDblArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, double* p_pOut);
int MSG_GetAtBoolArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, int* p_pOut);
int MSG_GetAtDateArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, char* p_szOut);
int MSG_GetAtStrArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, char* p_szOut);
int MSG_GetAtStrLen(CMsg* p_pMsg, int p_iTag, int p_iIdx);
char* MSG_GetAtStrArrEx(CMsg* p_pMsg, int p_iTag, int p_iIdx, int* p_pResult);
CMsg* MSG_GetAtSubArr(CMsg* p_pMsg, int p_iTag, int p_iIdx, int* p_pResult);

#ifdef __cplusplus
}
#endif

#endif
