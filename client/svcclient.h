#ifndef SVCKIT_SVCCLIENT_H
#define SVCKIT_SVCCLIENT_H

#include "cstring.h"
#include "cstream.h"

class CMsg;
class CMsgBase;

// Outcome of a service-client operation: code, text and the service
// number it refers to.
class CSvcClientError {
public:
    CSvcClientError();
    ~CSvcClientError();

    int GetCode() const;
    CString GetText() const;
    int GetRefSvcNum() const;
    void Clear();
    void SetError(const char* p_szText);
    void SetError(int p_iCode, const char* p_szText, int p_iRefSvcNum);
    CString Repr() const;

    int m_iCode;
    CString m_sText;
    int m_iRefSvcNum;
};

// The service client: set up once per process, then one TCP exchange per call.
class CSvcClient {
public:
    static int Initialize(const char* p_szCfgFile, CSvcClientError* p_pErr);
    static int Initialize(const char* p_szKeyFile, const char* p_szMsgDic, const char* p_szServer,
                          int p_iPort, int p_iTimeOut, CSvcClientError* p_pErr);

    static int CallService(int p_iSvcNum, CMsgBase* p_pIn, CMsgBase* p_pOut, CSvcClientError* p_pErr);
    static int CallServiceByMsg(int p_iSvcNum, CMsg* p_pIn, CMsg* p_pOut, CSvcClientError* p_pErr);
    static int CallServiceCore(int p_iSvcNum, CMsg* p_pIn, CMsg* p_pOut, int p_iReserved, CString& p_sErrText);

    static int GetUserKey(const char* p_szKeyFile, CString& p_sUserKey, CString& p_sErrText);
    static int ReadFileToStream(const char* p_szFileName, CStream& p_cStream, CString& p_sErrText);

    // Reads the settings of a configuration file as Initialize does (key
    // file, dictionary, host, port and receive time-out with its default
    // and floor); 0, or -1 with the text (-11 when memory ran out). Outputs
    // are written only on success.
    static int ReadConfig(const char* p_szCfgFile, CString& p_sKeyFile, CString& p_sMsgDic, CString& p_sServer,
                          int& p_iPort, int& p_iTimeOut, CString& p_sErrText);

private:
    CSvcClient();
};

#endif
