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

typedef struct SvcClient_Error {
    int iCode;
    char szText[SVCCLIENT_ERR_TEXT_SIZE]; /* always zero-terminated */
    int iRefSvcNum;
} SvcClient_Error;

int SvcClient_Initialize(const char* p_szCfgFile, SvcClient_Error* p_pErr);
int SvcClient_InitializeEx(const char* p_szKeyFile, const char* p_szMsgDic, const char* p_szServer, int p_iPort,
                           int p_iTimeOut, SvcClient_Error* p_pErr);
int SvcClient_CallService(int p_iSvcNum, CMsg* p_pIn, CMsg* p_pOut, SvcClient_Error* p_pErr);

CMsg* MSG_GetNewMsg(int p_iMsgNum, SvcClient_Error* p_pErr);
void MSG_Destroy(CMsg* p_pMsg);
int MSG_GetSelfNum(CMsg* p_pMsg);
const char* MSG_GetLastError(CMsg* p_pMsg);
int MSG_Dump(CMsg* p_pMsg, const char* p_szPath, SvcClient_Error* p_pErr);

int MSG_SetInt(CMsg* p_pMsg, int p_iTag, int p_iValue);
int MSG_SetDbl(CMsg* p_pMsg, int p_iTag, double p_dValue);
int MSG_SetBool(CMsg* p_pMsg, int p_iTag, int p_bValue);
int MSG_SetStr(CMsg* p_pMsg, int p_iTag, const char* p_szValue);
int MSG_SetDate(CMsg* p_pMsg, int p_iTag, int p_iYmd);
int MSG_SetSub(CMsg* p_pMsg, int p_iTag, CMsg* p_pSub);

int MSG_GetInt(CMsg* p_pMsg, int p_iTag, int* p_pOut);
int MSG_GetDbl(CMsg* p_pMsg, int p_iTag, double* p_pOut);
int MSG_GetBool(CMsg* p_pMsg, int p_iTag, int* p_pOut);
int MSG_GetDate(CMsg* p_pMsg, int p_iTag, char* p_szOut);
int MSG_GetStr(CMsg* p_pMsg, int p_iTag, char* p_szOut);
int MSG_GetStrLen(CMsg* p_pMsg, int p_iTag);
char* MSG_GetStrEx(CMsg* p_pMsg, int p_iTag, int* p_pResult);
CMsg* MSG_GetSub(CMsg* p_pMsg, int p_iTag, int* p_pResult);

int MSG_GetArrSize(CMsg* p_pMsg, int p_iTag);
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
