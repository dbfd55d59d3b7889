#ifndef SVCKIT_ADAPTOR_H
#define SVCKIT_ADAPTOR_H

#include "cstring.h"
#include "cstream.h"
#include "msg_error.h"

// Transport error codes (ADAPT_GetErrorStr gives their texts).
#define ADAPT_ERR_MEMORY        (-1)
#define ADAPT_ERR_NULLPARAM     (-2)
#define ADAPT_ERR_SOCKET        (-3)
#define ADAPT_ERR_GETHOST       (-4)
#define ADAPT_ERR_CONNECT       (-5)
#define ADAPT_ERR_SEND          (-6)
#define ADAPT_ERR_RECV          (-7)
#define ADAPT_ERR_TIMEOUT       (-8)
#define ADAPT_ERR_CLOSED        (-9)
#define ADAPT_ERR_SELECT        (-10)
#define ADAPT_ERR_SETSOCKOPT    (-11)
#define ADAPT_ERR_NOTCONNECTED  (-12)
#define ADAPT_ERR_CHECKSUM      (-13)
#define ADAPT_ERR_TRAILER       (-14)
#define ADAPT_ERR_HEADER        (-15)
#define ADAPT_ERR_COMPRESS      (-16)
#define ADAPT_ERR_CORRUPTED     (-17)

#define ADAPT_HEADER_SIZE       128
#define ADAPT_TRAILER_SIZE      3
#define ADAPT_BEGIN_STRING      "QVN-RXD-V1.0"
// The call deflates a request body longer than this (and any of message number 1).
#define ADAPT_COMPRESS_LIMIT    1024

// Default bound of a received packet's body, compressed or not.
#define ADAPT_DEFAULT_MAX_BODY  (256LL * 1024 * 1024)
// Default bound of the message tree built from one reply, in bytes.
#define ADAPT_DEFAULT_MAX_TREE  (1024LL * 1024 * 1024)

const char* ADAPT_GetErrorStr(int p_iCode);

// Abstract transport: one connection, blocking send and receive loops.
class CAdaptor {
public:
    // Contents of one packet as the caller sees it; the body is always
    // uncompressed here.
    struct T_PacketInfo {
        int iSvcNum;
        int iMsgNum;
        int iReserved;
        CString sTimeStamp;
        CString sUserKey;
        CString sReservedA;
        bool bCompressed;   // deflated on the wire: set by the sender, read from a received header
        CString sReservedB;
        CString sReservedC;
        CStream cBody;

        T_PacketInfo();
    };

    CAdaptor();
    virtual ~CAdaptor();
    virtual int SendTo(T_PacketInfo* p_pInfo, int p_iTimeOut) = 0;
    virtual int ReceiveFrom(T_PacketInfo* p_pInfo, int p_iTimeOut) = 0;

    // Connects within the time-out in seconds (negative: m_iRecvTimeOut,
    // which the two-argument form uses).
    int Connect(char* p_szHost, int p_iPort);
    int Connect(char* p_szHost, int p_iPort, int p_iTimeOut);
    int Disconnect();
    int SendData(char* p_pData, int p_iLen, int p_iTimeOut);
    int ReceiveData(char* p_pData, int p_iLen, int p_iTimeOut);
    int CalcCheckSum(char* p_pData, int p_iLen);
    void SetLastError(int p_iCode, const char* p_szFmt, ...)
        __attribute__((format(printf, 3, 4)));
    const char* GetLastError();

    // Largest body length (and uncompressed length) accepted from a peer;
    // process-wide, ADAPT_DEFAULT_MAX_BODY until changed. Values below 0
    // restore the default.
    static void SetMaxBodySize(long long p_llMax);
    static long long GetMaxBodySize();

    // Largest message tree, in bytes, built from one reply; process-wide,
    // ADAPT_DEFAULT_MAX_TREE until changed. Values below 1 restore the
    // default.
    static void SetMaxTreeSize(long long p_llMax);
    static long long GetMaxTreeSize();

    CString m_sHost;
    int m_iPort;
    int m_iSock;
    int m_iSendTimeOut;
    int m_iRecvTimeOut;
    Error* m_pLastError;

private:
    CAdaptor(const CAdaptor&);
    CAdaptor& operator=(const CAdaptor&);
};

#endif
