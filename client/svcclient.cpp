#include "svcclient.h"

#include <cstring>
#include "cfg_reader.h"
#include "ccrypt.h"
#include "exception.h"
#include "msg.h"
#include "msgbase.h"
#include "tcp_adaptor.h"
#include "file_read_impl.h"

#include <limits.h>
#include <cstring>

#include <atomic>
#include <mutex>
#include <new>
#include <utility>

// Process-wide state of the service client. One set-up runs at a time (under
// s_mSetup); the settings are guarded by s_mSettings, so a call never waits
// for a dictionary load. The flag is set once the settings are in place.
// Nothing here is destroyed: calls on other threads may still copy the
// settings while the process ends.
static std::mutex s_mSetup;
static std::mutex s_mSettings;
struct CSettingTexts {
    CString sServer;
    CString sUserKey;
};
alignas(CSettingTexts) static unsigned char s_aSettingRoom[sizeof(CSettingTexts)];
static CSettingTexts& s_cSettingTexts = *new (s_aSettingRoom) CSettingTexts;
static CString& s_sServer = s_cSettingTexts.sServer;
static int s_iPort = 0;
static int s_iTimeOut = 90;
static CString& s_sUserKey = s_cSettingTexts.sUserKey;
static CMsgDic* s_pMsgDic = MA_GetMsgDic();
static std::atomic<bool> s_bSetupOK(false);

#define REJECT_MSGNUM   10
#define REJECT_TAG_CODE 6
#define REJECT_TAG_TEXT 7
#define REJECT_TAG_REF  8

// ---------------------------------------------------------------------------
// CSvcClientError

CSvcClientError::CSvcClientError() : m_iCode(0), m_iRefSvcNum(0)
{
}

CSvcClientError::~CSvcClientError()
{
}

int CSvcClientError::GetCode() const
{
    return m_iCode;
}

CString CSvcClientError::GetText() const
{
    return m_sText;
}

int CSvcClientError::GetRefSvcNum() const
{
    return m_iRefSvcNum;
}

void CSvcClientError::Clear()
{
    m_iCode = 0;
    m_iRefSvcNum = 0;
    // In place: the buffer stays for a text that may have to be set when
    // memory has run out.
    if (m_sText.m_pszData != NULL) {
        memset(m_sText.m_pszData, 0, (size_t)m_sText.m_iBufferSize);
        m_sText.m_iSize = 0;
    } else {
        m_sText.Empty();
    }
}

void CSvcClientError::SetError(const char* p_szText)
{
    m_iCode = 0;
    m_sText = p_szText;
    m_iRefSvcNum = 0;
}

void CSvcClientError::SetError(int p_iCode, const char* p_szText, int p_iRefSvcNum)
{
    m_iCode = p_iCode;
    m_sText = p_szText;
    m_iRefSvcNum = p_iRefSvcNum;
}

CString CSvcClientError::Repr() const
{
    if (m_iCode > 0)
        return CFormat("CSvcClientError: Code=%d, Text=%s, RefSvcNum=%d", m_iCode, m_sText.ToStr(), m_iRefSvcNum);
    return CFormat("CSvcClientError: %s", m_sText.ToStr());
}

// ---------------------------------------------------------------------------
// Failed allocations

namespace {

// Whether an exception stands for a failed allocation: CException -11, and the
// "Out of memory" exceptions (code 0) of the base types' tables, streams and
// arrays.
bool IsNoMemory(const CException& p_cE)
{
    return p_cE.GetCode() == -11 || (p_cE.GetCode() == 0 && strstr(p_cE.GetText(), "Out of memory") != NULL);
}

const char* const s_szNoMemory = "Out of memory";

void SwapText(CString& p_sA, CString& p_sB);

// Fills a record without throwing. When the text cannot be had, the record's
// own buffer takes as much of it (or of "Out of memory") as fits.
void Report(CSvcClientError* p_pErr, int p_iCode, const char* p_szText, int p_iRefSvcNum)
{
    p_pErr->m_iCode = p_iCode;
    p_pErr->m_iRefSvcNum = p_iRefSvcNum;
    CString& s = p_pErr->m_sText;
    try {
        CString sText(p_szText);
        SwapText(s, sText);
    } catch (...) {
        if (s.m_pszData != NULL && s.m_iBufferSize > 1) {
            const char* szText = strlen(p_szText) < (size_t)s.m_iBufferSize ? p_szText : s_szNoMemory;
            s.m_iSize = (int)strnlen(szText, (size_t)s.m_iBufferSize - 1);
            memcpy(s.m_pszData, szText, (size_t)s.m_iSize);
            s.m_pszData[s.m_iSize] = '\0';
        }
    }
}

// A failed step's text without throwing; false when it cannot be had.
bool SetText(CString& p_sOut, const char* p_szText)
{
    try {
        p_sOut = p_szText;
        return true;
    } catch (...) {
        return false;
    }
}

// For an entry that returns a code, inside a catch: the text of the exception
// being handled, and -11 for a failed allocation, -1 for any other.
int CaughtCode(CString& p_sErrText)
{
    try {
        throw;
    } catch (const CException& e) {
        SetText(p_sErrText, e.GetText());
        return IsNoMemory(e) ? -11 : -1;
    } catch (...) {
        SetText(p_sErrText, s_szNoMemory);
        return -11;
    }
}

// Exchanges two strings' buffers, which cannot fail.
void SwapText(CString& p_sA, CString& p_sB)
{
    std::swap(p_sA.m_pszData, p_sB.m_pszData);
    std::swap(p_sA.m_iSize, p_sB.m_iSize);
    std::swap(p_sA.m_iBufferSize, p_sB.m_iBufferSize);
}

} // namespace

// ---------------------------------------------------------------------------
// Files and settings

namespace {

// ReadFileToStream's codes and texts by outcome of the whole-file reader.
const T_ReadFileReport s_aFileReports[7] = {
    {0, ""},
    {-2, "File not found(%s)"},        // missing
    {-2, "File not found(%s)"},        // not a regular file
    {-5, "File too large(%s)"},
    {-5, "File cannot be open(%s)"},   // cannot be opened
    {-5, "File cannot be open(%s)"},   // no memory
    {-5, "File cannot be read(%s)"},
};

} // namespace

int CSvcClient::ReadFileToStream(const char* p_szFileName, CStream& p_cStream, CString& p_sErrText)
{
    try {
        if (p_szFileName == NULL) {
            p_sErrText = "p_szFileName is NULL";
            return -1;
        }
        return MA_ReadFileReported(p_szFileName, INT_MAX, p_cStream, s_aFileReports, p_sErrText);
    } catch (const CException& e) {
        SetText(p_sErrText, e.GetText());
    } catch (...) {
        SetText(p_sErrText, s_szNoMemory);
    }
    return -5;
}

int CSvcClient::GetUserKey(const char* p_szKeyFile, CString& p_sUserKey, CString& p_sErrText)
{
    try {
        if (p_szKeyFile == NULL) {
            p_sErrText = "p_szFileName is NULL";
            return -1;
        }
        CStream cImage(0, 512);
        if (MA_ReadFileReported(p_szKeyFile, READFILE_MAX_KEYFILE, cImage, s_aFileReports, p_sErrText) < 0)
            return -1;
        CString sKey;
        if (CCrypt::ExtractUserKey(cImage, sKey, p_sErrText) < 0)
            return -2;
        SwapText(p_sUserKey, sKey);
        return 0;
    } catch (...) {
        return CaughtCode(p_sErrText);
    }
}

static int ReadConfigOrThrow(const char* p_szCfgFile, CString& p_sKeyFile, CString& p_sMsgDic, CString& p_sServer,
                             int& p_iPort, int& p_iTimeOut, CString& p_sErrText);

int CSvcClient::ReadConfig(const char* p_szCfgFile, CString& p_sKeyFile, CString& p_sMsgDic, CString& p_sServer,
                           int& p_iPort, int& p_iTimeOut, CString& p_sErrText)
{
    try {
        return ReadConfigOrThrow(p_szCfgFile, p_sKeyFile, p_sMsgDic, p_sServer, p_iPort, p_iTimeOut, p_sErrText);
    } catch (...) {
        return CaughtCode(p_sErrText);
    }
}

// ReadConfig, which throws when memory runs out.
static int ReadConfigOrThrow(const char* p_szCfgFile, CString& p_sKeyFile, CString& p_sMsgDic, CString& p_sServer,
                             int& p_iPort, int& p_iTimeOut, CString& p_sErrText)
{
    CCfgReader cCfg;
    if (cCfg.Load(p_szCfgFile) < 0) {
        p_sErrText = cCfg.GetLastError();
        return -1;
    }
    CString sDic, sKeyFile, sServer;
    const char* szMissing = NULL;
    if (cCfg.GetStrVal("msg_dic", &sDic) < 0)
        szMissing = "msg_dic";
    else if (cCfg.GetStrVal("key_file", &sKeyFile) < 0)
        szMissing = "key_file";
    else if (cCfg.GetStrVal("server", &sServer) < 0)
        szMissing = "server";
    if (szMissing) {
        p_sErrText.Format("cannot found '%s' key in config file", szMissing);
        return -1;
    }

    CStrArray aPieces;
    sServer.Split(' ', &aPieces, true);
    if (aPieces.GetSize() < 2) {
        p_sErrText = "'server' key syntax is [server=ip_address port]";
        return -1;
    }
    CString sHost(aPieces.GetAt(0));
    CString sPort(aPieces.GetAt(1));

    int iTimeOut = 90;
    if (cCfg.GetIntVal("timeout", &iTimeOut) < 0)
        iTimeOut = 90;
    else if (iTimeOut <= 60)
        iTimeOut = 60;

    SwapText(p_sKeyFile, sKeyFile);
    SwapText(p_sMsgDic, sDic);
    SwapText(p_sServer, sHost);
    p_iPort = sPort.ToInt();
    p_iTimeOut = iTimeOut;
    return 0;
}

// ---------------------------------------------------------------------------
// Set-up

// Once set up, the kit stays as set up: a later set-up reads nothing and
// changes nothing, since calls on other threads read the dictionary unlocked.
static bool RefuseIfSetUp(CSvcClientError* p_pErr)
{
    if (!s_bSetupOK.load(std::memory_order_acquire))
        return false;
    p_pErr->SetError("CSvcClient::Initialize() : the kit is set up already");
    return true;
}

int CSvcClient::Initialize(const char* p_szCfgFile, CSvcClientError* p_pErr)
{
    if (p_pErr == NULL)
        return -12;
    try {
        p_pErr->Clear();
        if (RefuseIfSetUp(p_pErr))
            return -2;
        CString sKeyFile, sDic, sHost, sText;
        int iPort = 0, iTimeOut = 90;
        int iRet = ReadConfig(p_szCfgFile, sKeyFile, sDic, sHost, iPort, iTimeOut, sText);
        if (iRet < 0) {
            Report(p_pErr, iRet == -11 ? -11 : 0, sText.IsEmpty() ? s_szNoMemory : sText.ToStr(), 0);
            return -1;
        }
        return Initialize(sKeyFile.ToStr(), sDic.ToStr(), sHost.ToStr(), iPort, iTimeOut, p_pErr);
    } catch (const CException& e) {
        Report(p_pErr, IsNoMemory(e) ? -11 : e.GetCode(), e.GetText(), 0);
    } catch (...) {
        Report(p_pErr, -11, s_szNoMemory, 0);
    }
    return -1;
}

int CSvcClient::Initialize(const char* p_szKeyFile, const char* p_szMsgDic, const char* p_szServer, int p_iPort,
                           int p_iTimeOut, CSvcClientError* p_pErr)
{
    if (p_pErr == NULL)
        return -12;
    int iStep = -1;   // what a failed allocation returns: -1 before the dictionary
    try {
        p_pErr->Clear();

        // Nothing is committed until every step has succeeded. One set-up at a
        // time: one that follows a set-up that succeeded is refused.
        std::lock_guard<std::mutex> cLock(s_mSetup);
        if (RefuseIfSetUp(p_pErr))
            return -2;
        CString sKey, sText;
        int iRet = GetUserKey(p_szKeyFile, sKey, sText);
        if (iRet < 0) {
            Report(p_pErr, iRet == -11 ? -11 : 0, sText.IsEmpty() ? s_szNoMemory : sText.ToStr(), 0);
            return -1;
        }
        if (sKey.IsEmpty()) {
            p_pErr->SetError("Invalid UserKey");
            return -1;
        }
        if (p_szMsgDic == NULL) {
            p_pErr->SetError("InitDictionary(NULL) : p_szMsgDic is NULL");
            return -2;
        }
        // Made before the dictionary is loaded: once it is, nothing may fail.
        CString sServer(p_szServer ? p_szServer : "");
        iStep = -2;
        try {
            s_pMsgDic->InitDictionary(p_szMsgDic);
        } catch (CException& e) {
            Report(p_pErr, IsNoMemory(e) ? -11 : 0, e.GetText(), 0);
            return -2;
        }

        {
            std::lock_guard<std::mutex> cSettingsLock(s_mSettings);
            SwapText(s_sUserKey, sKey);
            SwapText(s_sServer, sServer);
            s_iPort = p_iPort;
            s_iTimeOut = p_iTimeOut;
        }
        s_bSetupOK.store(true, std::memory_order_release);
        return 0;
    } catch (const CException& e) {
        Report(p_pErr, IsNoMemory(e) ? -11 : e.GetCode(), e.GetText(), 0);
    } catch (...) {
        Report(p_pErr, -11, s_szNoMemory, 0);
    }
    return iStep;
}

// ---------------------------------------------------------------------------
// Calls

namespace {
// Frees the temporary messages of one call on every way out.
class CCallMsgs {
public:
    CCallMsgs() : m_pReq(NULL), m_pRep(NULL) {}
    ~CCallMsgs()
    {
        delete m_pReq;
        delete m_pRep;
    }
    CMsg* m_pReq;
    CMsg* m_pRep;
};
}

// Clears the record of a call; false, with the refusal in the record, while
// the kit is not set up.
static bool StartCall(int p_iSvcNum, CSvcClientError* p_pErr)
{
    p_pErr->Clear();
    if (!s_bSetupOK.load(std::memory_order_acquire)) {
        p_pErr->SetError(-35, "call CSvcClient::Initialize() first", p_iSvcNum);
        return false;
    }
    return true;
}

static int CallByMsg(int p_iSvcNum, CMsg* p_pIn, CMsg** p_ppRelease, CMsg* p_pOut, CSvcClientError* p_pErr);

int CSvcClient::CallService(int p_iSvcNum, CMsgBase* p_pIn, CMsgBase* p_pOut, CSvcClientError* p_pErr)
{
    if (p_pErr == NULL)
        return -12;
    CCallMsgs cMsgs;
    int iStep = -1;   // what a failed allocation returns at each step
    try {
        if (!StartCall(p_iSvcNum, p_pErr))
            return -1;
        if (p_pIn == NULL) {
            p_pErr->SetError(-12, "Input Msg(p_pIn) is NULL", 0);
            return -1;
        }
        if (p_pOut == NULL) {
            p_pErr->SetError(-12, "Output Msg(p_pOut) is NULL", 0);
            return -1;
        }

        iStep = -2;
        cMsgs.m_pReq = p_pIn->ToMsg();
        if (cMsgs.m_pReq == NULL) {
            p_pErr->SetError(-1, CFormat("Input Msg is corrupted(%s)", p_pIn->m_sErrText.ToStr()).ToStr(), p_iSvcNum);
            return -2;
        }
        iStep = -3;
        try {
            cMsgs.m_pRep = new CMsg(0, 0, 0, s_pMsgDic);
        } catch (...) {
            cMsgs.m_pRep = NULL;
            p_pErr->SetError(-11, "Out of memory", p_iSvcNum);
            return -3;
        }
        iStep = -4;
        if (CallByMsg(p_iSvcNum, cMsgs.m_pReq, &cMsgs.m_pReq, cMsgs.m_pRep, p_pErr) < 0)
            return -4;
        iStep = -5;
        if (p_pOut->Load(cMsgs.m_pRep) < 0) {
            p_pErr->SetError(-1, p_pOut->m_sErrText.ToStr(), p_iSvcNum);
            return -5;
        }
        return 0;
    } catch (CException& e) {
        if (IsNoMemory(e)) {
            Report(p_pErr, -11, e.GetText(), p_iSvcNum);
            return iStep;
        }
        // Thrown by the message classes: the messages are freed on the way out;
        // the text is passed as text.
        throw CException(e.GetText(), e.GetCode());
    } catch (const std::bad_alloc&) {
        Report(p_pErr, -11, s_szNoMemory, p_iSvcNum);
        return iStep;
    }
}

static int CallCore(int p_iSvcNum, CMsg* p_pIn, CMsg** p_ppRelease, CMsg* p_pOut, int p_iReserved,
                    CString& p_sErrText);
static int CallAndRead(int p_iSvcNum, CMsg* p_pIn, CMsg** p_ppRelease, CMsg* p_pOut, CSvcClientError* p_pErr,
                       int& p_iStep);

int CSvcClient::CallServiceByMsg(int p_iSvcNum, CMsg* p_pIn, CMsg* p_pOut, CSvcClientError* p_pErr)
{
    return CallByMsg(p_iSvcNum, p_pIn, NULL, p_pOut, p_pErr);
}

// CallServiceByMsg; p_ppRelease as for CallCore.
static int CallByMsg(int p_iSvcNum, CMsg* p_pIn, CMsg** p_ppRelease, CMsg* p_pOut, CSvcClientError* p_pErr)
{
    if (p_pErr == NULL)
        return -12;
    int iStep = -1;   // what a failed allocation returns at each step
    try {
        if (!StartCall(p_iSvcNum, p_pErr))
            return -1;
        if (p_pIn == NULL || p_pOut == NULL) {
            p_pErr->SetError(-12, "Parameter is NULL", p_iSvcNum);
            return -2;
        }
        iStep = -3;
        return CallAndRead(p_iSvcNum, p_pIn, p_ppRelease, p_pOut, p_pErr, iStep);
    } catch (const CException& e) {
        Report(p_pErr, IsNoMemory(e) ? -11 : e.GetCode(), e.GetText(), p_iSvcNum);
    } catch (...) {
        Report(p_pErr, -11, s_szNoMemory, p_iSvcNum);
    }
    return iStep;
}

// The exchange of CallByMsg and the reading of a refusal; p_iStep follows.
static int CallAndRead(int p_iSvcNum, CMsg* p_pIn, CMsg** p_ppRelease, CMsg* p_pOut, CSvcClientError* p_pErr,
                       int& p_iStep)
{
    CString sText;
    int iRet = CallCore(p_iSvcNum, p_pIn, p_ppRelease, p_pOut, 0, sText);
    if (iRet < 0) {
        Report(p_pErr, iRet, sText.IsEmpty() ? s_szNoMemory : sText.ToStr(), -1);
        return -3;
    }

    p_iStep = -4;
    if (p_pOut->m_iRootMsgNum == REJECT_MSGNUM) {
        int iCode = 0, iRef = 0;
        CString sReason;
        int r = p_pOut->GetValue(REJECT_TAG_CODE, &iCode);
        const char* szPrefix = "REJECT.SysCode failed : ";
        if (r >= -1) {
            r = p_pOut->GetValue(REJECT_TAG_TEXT, &sReason);
            szPrefix = "REJECT.SysReasonText failed : ";
        }
        if (r >= -1) {
            r = p_pOut->GetValue(REJECT_TAG_REF, &iRef);
            szPrefix = "REJECT.RefSvcNum failed: ";
        }
        if (r < -1) {
            CString sErr(szPrefix);
            sErr += p_pOut->GetLastError();
            p_pErr->SetError(r, sErr.ToStr(), p_iSvcNum);
        } else {
            p_pErr->SetError(iCode, sReason.ToStr(), iRef);
        }
        return -4;
    }
    return 0;
}

// The text of an exception that ended a step of a call, "<code>, <code's
// text>(<text>)"; the code is -11 for a failed allocation.
static void ExceptionText(CString& p_sOut, int p_iCode, const char* p_szText)
{
    try {
        p_sOut.Format("%d, %s(%s)", p_iCode, MA_GetErrorStr(p_iCode), p_szText);
    } catch (...) {
        SetText(p_sOut, p_szText);
    }
}

static int Exchange(int p_iSvcNum, CMsg* p_pIn, CMsg** p_ppRelease, CMsg* p_pOut, int p_iReserved,
                    CString& p_sErrText, int& p_iStep);

// The exchange of one call. When p_ppRelease is not NULL it holds the request,
// which is freed as soon as it is written out, so that the reply is read into
// the memory the request held. Throws nothing: an allocation that fails ends
// the step it is in, with "-11, Memory error(...)" as the text.
static int CallCore(int p_iSvcNum, CMsg* p_pIn, CMsg** p_ppRelease, CMsg* p_pOut, int p_iReserved,
                    CString& p_sErrText)
{
    int iStep = -2;
    try {
        return Exchange(p_iSvcNum, p_pIn, p_ppRelease, p_pOut, p_iReserved, p_sErrText, iStep);
    } catch (const CException& e) {
        ExceptionText(p_sErrText, IsNoMemory(e) ? -11 : e.GetCode(), e.GetText());
    } catch (const std::bad_alloc&) {
        ExceptionText(p_sErrText, -11, s_szNoMemory);
    } catch (...) {
        ExceptionText(p_sErrText, -11, "unknown exception");
    }
    return iStep;
}

// CallCore, which throws when memory runs out; p_iStep follows the steps.
static int Exchange(int p_iSvcNum, CMsg* p_pIn, CMsg** p_ppRelease, CMsg* p_pOut, int p_iReserved,
                    CString& p_sErrText, int& p_iStep)
{
    if (p_pIn == NULL || p_pOut == NULL) {
        p_sErrText.Format("Parameter is NULL(%p, %p)", (void*)p_pIn, (void*)p_pOut);
        return -1;
    }
    // A sub-message that a message holds is no receiver: LoadXml refuses it
    // as it is, before anything is sent.
    if (p_pOut->m_pParent != NULL && p_pOut->LoadXml("") < 0) {
        p_sErrText = p_pOut->GetLastError();
        return -6;
    }

    CTcpAdaptor cAdaptor;
    int iTimeOut;
    {
        // The request and its text live until they are sent, not while the reply is read.
        p_iStep = -2;
        CAdaptor::T_PacketInfo cReq;
        if (p_pIn->ToXml(&cReq.cBody, false, false, 1) < 0) {
            p_sErrText = p_pIn->GetLastError();
            return -2;
        }
        cReq.iSvcNum = p_iSvcNum;
        cReq.iMsgNum = p_pIn->m_iRootMsgNum;
        cReq.iReserved = p_iReserved;
        cReq.bCompressed = cReq.cBody.m_iSize > ADAPT_COMPRESS_LIMIT || cReq.iMsgNum == 1;
        if (p_ppRelease != NULL) {
            delete *p_ppRelease;   // that is p_pIn
            *p_ppRelease = NULL;
            p_pIn = NULL;
        }

        // A consistent copy of the settings for this call.
        p_iStep = -3;
        CString sServer;
        int iPort;
        {
            std::lock_guard<std::mutex> cLock(s_mSettings);
            cReq.sUserKey = s_sUserKey;
            sServer = s_sServer;
            iPort = s_iPort;
            iTimeOut = s_iTimeOut;
        }

        if (cAdaptor.Connect((char*)sServer.ToStr(), iPort, iTimeOut) < 0) {
            p_sErrText = cAdaptor.GetLastError();
            return -3;
        }
        p_iStep = -4;
        if (cAdaptor.SendTo(&cReq, -1) < 0) {
            p_sErrText = cAdaptor.GetLastError();
            return -4;
        }
    }
    p_iStep = -5;
    CAdaptor::T_PacketInfo cRep;
    if (cAdaptor.ReceiveFrom(&cRep, iTimeOut) < 0) {
        p_sErrText = cAdaptor.GetLastError();
        return -5;
    }
    p_iStep = -7;
    try {
        // Read in place, the whole body (its text ends at its first zero
        // unit, in the units of its encoding), under the tree bound.
        const char* pBody = cRep.cBody.m_pData ? cRep.cBody.m_pData : "";
        size_t nBody = cRep.cBody.m_pData ? (size_t)cRep.cBody.m_iSize : 0;
        if (p_pOut->LoadXml(pBody, nBody, CAdaptor::GetMaxTreeSize()) < 0) {
            p_sErrText = p_pOut->GetLastError();
            return -6;
        }
    } catch (CException& e) {
        ExceptionText(p_sErrText, IsNoMemory(e) ? -11 : e.GetCode(), e.GetText());
        return -7;
    }
    return 0;
}

int CSvcClient::CallServiceCore(int p_iSvcNum, CMsg* p_pIn, CMsg* p_pOut, int p_iReserved, CString& p_sErrText)
{
    return CallCore(p_iSvcNum, p_pIn, NULL, p_pOut, p_iReserved, p_sErrText);
}
