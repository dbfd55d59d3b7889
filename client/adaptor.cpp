/*
 * Carries the TCP side of the transport: connecting within a time limit, sending and receiving
 * exact byte counts, a one-byte checksum and the text of the last failure. Connect stores the
 * socket in m_iSock only when everything has succeeded; SendData and ReceiveData refuse to run
 * while it is negative, and Disconnect sets it back to -1. Both transfer loops try the socket
 * without blocking first and go through WaitOrFail to poll() when they cannot go on. Failures come
 * back as negative ADAPT_ERR_ codes, with the matching text kept by SetLastError for GetLastError.
 */
#include "adaptor.h"
#include "exception.h"
#include "msg_errtext.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <new>

// Entry n holds the text of code -n, so the order must follow the ADAPT_ERR_ defines: entry 8,
// "Socket timeout", belongs to ADAPT_ERR_TIMEOUT (-8). A new code needs its text appended at the
// same position.
static const char* s_szaAdaptErrStr[] = {
    "Unknown error",
    "Memory error",
    "Parameter is NULL",
    "Cannot open socket",
    "Failed in gethostbyname()",
    "Failed in connect()",
    "Failed in send()",
    "Failed in recv()",
    "Socket timeout",
    "Socket closed",
    "Failed in select()",
    "Failed in setsockopt()",
    "Socket not connected",
    "Checksum is incorrect",
    "Invalid trailer data",
    "Header format is incorrect",
    "Compression failed",
    "Packet is corrupted",
};

static long long s_llMaxBodySize = ADAPT_DEFAULT_MAX_BODY;
static long long s_llMaxTreeSize = ADAPT_DEFAULT_MAX_TREE;

const char* ADAPT_GetErrorStr(int p_iCode)
{
    return MA_TableText(s_szaAdaptErrStr, (int)(sizeof(s_szaAdaptErrStr) / sizeof(s_szaAdaptErrStr[0])), p_iCode);
}

CAdaptor::T_PacketInfo::T_PacketInfo()
    : iSvcNum(0), iMsgNum(0), iReserved(0), bCompressed(false), cBody(0, 512)
{
}

// -1 marks "not connected", because 0 is a valid descriptor. Both time-outs are in seconds and
// apply when a caller passes a negative one.
CAdaptor::CAdaptor()
    : m_iPort(0), m_iSock(-1), m_iSendTimeOut(90), m_iRecvTimeOut(60), m_pLastError(NULL)
{
}

CAdaptor::~CAdaptor()
{
    if (m_iSock >= 0)
        Disconnect();
    delete m_pLastError;
    m_pLastError = NULL;
}

void CAdaptor::SetMaxBodySize(long long p_llMax)
{
    // Zero stays a real limit here, while SetMaxTreeSize turns it into the default. The clamp
    // comes second, so whichever value was chosen ends at 2147483646 or less.
    if (p_llMax < 0)
        p_llMax = ADAPT_DEFAULT_MAX_BODY;
    // The body is handled with int lengths; keep room for the terminating zero.
    if (p_llMax > INT_MAX - 1)
        p_llMax = INT_MAX - 1;
    s_llMaxBodySize = p_llMax;
}

long long CAdaptor::GetMaxBodySize()
{
    return s_llMaxBodySize;
}

void CAdaptor::SetMaxTreeSize(long long p_llMax)
{
    s_llMaxTreeSize = p_llMax < 1 ? ADAPT_DEFAULT_MAX_TREE : p_llMax;
}

long long CAdaptor::GetMaxTreeSize()
{
    return s_llMaxTreeSize;
}

// For sockets that have not reached m_iSock yet. The result of shutdown() is ignored, since it
// fails on a socket that was never connected and close() is still needed.
static void CloseSocket(int p_iSock)
{
    shutdown(p_iSock, SHUT_RDWR);
    close(p_iSock);
}

static long long NowMs()
{
    struct timespec ts;
    // The monotonic clock does not jump when the system time is set, so deadlines built on it
    // hold. 5 s and 250000000 ns give 5250.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Waits until the socket is ready for the given events. Returns 1 when
// ready, 0 when the wait ran out, -1 on failure (errno set). A wait broken
// by a signal goes on with the time that remains.
static int WaitSocket(int p_iSock, short p_sEvents, int p_iTimeOut)
{
    // Computed in 64 bits because 3000000 s is already 3000000000 ms, more than an int holds. The
    // result is kept within 0..INT_MAX: poll() takes a negative time-out as "wait for ever", so a
    // negative input becomes a single check without waiting.
    long long llMs = (long long)p_iTimeOut * 1000;
    if (llMs < 0)
        llMs = 0;
    if (llMs > INT_MAX)
        llMs = INT_MAX;
    // The deadline is fixed before the loop, so repeated signals cannot stretch the wait: 5 s
    // broken after 2 s goes on with 3000 ms.
    long long llEnd = NowMs() + llMs;
    struct pollfd pfd;
    pfd.fd = p_iSock;
    pfd.events = p_sEvents;
    pfd.revents = 0;
    for (;;) {
        int iRet = poll(&pfd, 1, (int)llMs);
        if (iRet < 0 && errno == EINTR) {
            llMs = llEnd - NowMs();
            if (llMs < 0)
                llMs = 0;
            continue;
        }
        if (iRet < 0)
            return -1;
        // revents is not looked at: an error or hang-up also counts as ready, and the caller's
        // next socket call brings the actual failure to light.
        return iRet > 0 ? 1 : 0;
    }
}

int CAdaptor::Connect(char* p_szHost, int p_iPort)
{
    return Connect(p_szHost, p_iPort, -1);
}

// Connects without blocking and waits for the outcome; the socket is
// blocking again once connected.
static int ConnectWithin(int p_iSock, const struct sockaddr_in& p_cAddr, int p_iTimeOut, bool& p_bTimedOut)
{
    p_bTimedOut = false;
    int iFlags = fcntl(p_iSock, F_GETFL, 0);
    if (iFlags < 0 || fcntl(p_iSock, F_SETFL, iFlags | O_NONBLOCK) < 0)
        return -1;
    if (connect(p_iSock, (const struct sockaddr*)&p_cAddr, sizeof(p_cAddr)) < 0) {
        // Both codes mean the connection attempt goes on in the background; calling connect()
        // again would not be the way to learn its outcome, so it is awaited below.
        if (errno != EINPROGRESS && errno != EINTR)
            return -1;
        int iWait = WaitSocket(p_iSock, POLLOUT, p_iTimeOut);
        if (iWait <= 0) {
            p_bTimedOut = iWait == 0;
            return -1;
        }
        // A socket also becomes writable when the attempt has failed; only a zero SO_ERROR tells
        // that the connection stands.
        int iErr = 0;
        socklen_t iLen = sizeof(iErr);
        if (getsockopt(p_iSock, SOL_SOCKET, SO_ERROR, &iErr, &iLen) < 0 || iErr != 0)
            return -1;
    }
    // Failing to restore the flags counts as a failed connect. The earlier error returns leave the
    // socket non-blocking, which is fine because the caller closes it.
    return fcntl(p_iSock, F_SETFL, iFlags);
}

// Returns the descriptor (0 or more) or a negative code. The new socket stays in a local until the
// end, so each error path closes it itself and leaves m_sHost, m_iPort and m_iSock as they were.
int CAdaptor::Connect(char* p_szHost, int p_iPort, int p_iTimeOut)
{
    if (p_iTimeOut < 0)
        p_iTimeOut = m_iRecvTimeOut;

    int iSock = socket(AF_INET, SOCK_STREAM, 0);
    if (iSock < 0) {
        SetLastError(ADAPT_ERR_SOCKET, "(iSock=%d)", iSock);
        return ADAPT_ERR_SOCKET;
    }

    // First IPv4 address of the host; getaddrinfo is safe on any thread.
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* pRes = NULL;
    const char* szHost = p_szHost ? p_szHost : "";
    // A NULL host skips the lookup and takes the same path as an unknown name, with "" standing in
    // for it in the error text.
    int iGai = p_szHost != NULL ? getaddrinfo(szHost, NULL, &hints, &pRes) : EAI_NONAME;
    if (iGai != 0 || pRes == NULL) {
        if (pRes)
            freeaddrinfo(pRes);
        CloseSocket(iSock);
        if (iGai == EAI_MEMORY) {
            SetLastError(ADAPT_ERR_MEMORY, "(getaddrinfo)");
            return ADAPT_ERR_MEMORY;
        }
        SetLastError(ADAPT_ERR_GETHOST, "(hostname=%s)", szHost);
        return ADAPT_ERR_GETHOST;
    }
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    // The cast holds because the hints ask for AF_INET only. The address is copied out before
    // freeaddrinfo() releases the list.
    addr.sin_addr = ((struct sockaddr_in*)pRes->ai_addr)->sin_addr;
    addr.sin_port = htons((unsigned short)p_iPort);
    freeaddrinfo(pRes);

    // Turns off Nagle's delay, so small packets leave at once.
    int iOn = 1;
    if (setsockopt(iSock, IPPROTO_TCP, TCP_NODELAY, &iOn, sizeof(iOn)) < 0) {
        CloseSocket(iSock);
        SetLastError(ADAPT_ERR_SETSOCKOPT, "(TCP_NODELAY)");
        return ADAPT_ERR_SETSOCKOPT;
    }

    bool bTimedOut = false;
    if (ConnectWithin(iSock, addr, p_iTimeOut, bTimedOut) < 0) {
        CloseSocket(iSock);
        SetLastError(ADAPT_ERR_CONNECT, bTimedOut ? "(connect timeout)" : "(connect)");
        return ADAPT_ERR_CONNECT;
    }

    // Copying the host name may throw, and the socket is not in m_iSock yet, so nothing else would
    // close it.
    try {
        m_sHost = szHost;
    } catch (...) {
        CloseSocket(iSock);
        throw;
    }
    m_iPort = p_iPort;
    m_iSock = iSock;
    return iSock;
}

int CAdaptor::Disconnect()
{
    // m_iSock is cleared before closing, so a second call finds -1 and returns -1 instead of
    // closing a descriptor number that may have been reused.
    int iSock = m_iSock;
    m_iSock = -1;
    if (iSock < 0)
        return -1;
    shutdown(iSock, SHUT_RDWR);
    return close(iSock);
}

// Waits for the connected socket and records a failed or expired wait of
// the given operation ("send" or "recv"); 0 when ready.
static int WaitOrFail(CAdaptor& p_cA, short p_sEvents, int p_iTimeOut, const char* p_szOp)
{
    int iWait = WaitSocket(p_cA.m_iSock, p_sEvents, p_iTimeOut);
    if (iWait < 0) {
        // errno is saved first, since building the error text may change it.
        int iErr = errno;
        p_cA.SetLastError(ADAPT_ERR_SELECT, "(%s errno=%d,%s)", p_szOp, iErr, strerror(iErr));
        return ADAPT_ERR_SELECT;
    }
    if (iWait == 0) {
        // The seconds a finished wait leaves of its time-out.
        p_cA.SetLastError(ADAPT_ERR_TIMEOUT, "(%s to=%d)", p_szOp, 0);
        return ADAPT_ERR_TIMEOUT;
    }
    return 0;
}

// Returns 0 once all bytes are handed to the kernel. The time-out limits each wait, not the whole
// transfer. With 100 bytes of which send() takes 60, p moves on by 60, the loop waits for room and
// then offers the remaining 40.
int CAdaptor::SendData(char* p_pData, int p_iLen, int p_iTimeOut)
{
    if (m_iSock < 0) {
        SetLastError(ADAPT_ERR_NOTCONNECTED, "(SendData)");
        return ADAPT_ERR_NOTCONNECTED;
    }
    if (p_pData == NULL) {
        SetLastError(ADAPT_ERR_NULLPARAM, "p_pData");
        return ADAPT_ERR_NULLPARAM;
    }
    if (p_iLen < 1)
        return 0;
    if (p_iTimeOut < 0)
        p_iTimeOut = m_iSendTimeOut;

    int iLeft = p_iLen;
    char* p = p_pData;
    for (;;) {
        errno = 0;
        // MSG_NOSIGNAL: a peer that has gone away gives EPIPE, not SIGPIPE.
        // MSG_DONTWAIT: a peer that does not read meets the time-out.
        ssize_t n = send(m_iSock, p, (size_t)iLeft, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            iLeft -= (int)n;
            if (iLeft <= 0)
                return 0;
            p += n;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            int iErr = errno;
            SetLastError(ADAPT_ERR_SEND, "(send errno=%d,%s)", iErr, strerror(iErr));
            return ADAPT_ERR_SEND;
        } else if (errno == EINTR) {
            continue;
        }
        // Reached after a partial send or with a full send buffer; an interrupted call retries
        // above without waiting.
        int iWait = WaitOrFail(*this, POLLOUT, p_iTimeOut, "send");
        if (iWait < 0)
            return iWait;
    }
}

// Returns p_iLen only when the buffer is filled completely; on failure, bytes already received
// stay in p_pData but their number is not reported. The time-out starts anew for each wait.
int CAdaptor::ReceiveData(char* p_pData, int p_iLen, int p_iTimeOut)
{
    if (m_iSock < 0) {
        SetLastError(ADAPT_ERR_NOTCONNECTED, "(ReceiveData)");
        return ADAPT_ERR_NOTCONNECTED;
    }
    if (p_iLen < 1)
        return p_iLen;
    if (p_pData == NULL) {
        SetLastError(ADAPT_ERR_NULLPARAM, "p_pData");
        return ADAPT_ERR_NULLPARAM;
    }
    if (p_iTimeOut < 0)
        p_iTimeOut = m_iRecvTimeOut;

    int iGot = 0;
    bool bWait = false;   // data already queued is taken without a wait first
    // If 128 bytes arrive as 100 and 28, the first recv() brings iGot to 100, the next finds
    // nothing and sets bWait, and after the wait the last 28 are read.
    while (iGot < p_iLen) {
        if (bWait) {
            int iWait = WaitOrFail(*this, POLLIN, p_iTimeOut, "recv");
            if (iWait < 0)
                return iWait;
        }
        // Must be cleared before each call: recv() returns 0 at the end of the stream without
        // setting errno, so a zero below means the peer closed the connection.
        errno = 0;
        ssize_t n = recv(m_iSock, p_pData + iGot, (size_t)(p_iLen - iGot), bWait ? 0 : MSG_DONTWAIT);
        if (n > 0) {
            iGot += (int)n;
            bWait = false;
            continue;
        }
        int iErr = errno;
        if (iErr == EAGAIN || iErr == EWOULDBLOCK) {
            bWait = true;
            continue;
        }
        if (iErr == EINTR)
            continue;
        if (iErr == 0) {
            SetLastError(ADAPT_ERR_CLOSED, "OK");
            return ADAPT_ERR_CLOSED;
        }
        if (iErr == ECONNRESET) {
            SetLastError(ADAPT_ERR_CLOSED, "(%s)", strerror(iErr));
            return ADAPT_ERR_CLOSED;
        }
        SetLastError(ADAPT_ERR_RECV, "(recv errno=%d,%s)", iErr, strerror(iErr));
        return ADAPT_ERR_RECV;
    }
    return p_iLen;
}

int CAdaptor::CalcCheckSum(char* p_pData, int p_iLen)
{
    if (p_pData == NULL || p_iLen < 1)
        return 0;
    unsigned int uSum = 0;
    const unsigned char* p = (const unsigned char*)p_pData;
    // Bytes are added as unsigned, and a wrapping sum leaves the low 8 bits right: 0xFF + 0x02 =
    // 257 gives 1.
    for (int i = 0; i < p_iLen; i++)
        uSum += p[i];
    return (int)(uSum & 0xFF);
}

void CAdaptor::SetLastError(int p_iCode, const char* p_szFmt, ...)
{
    // Code and text change together, once both are made.
    Error* pRec = MA_EnsureError(&m_pLastError, "adaptor.cpp", __LINE__);
    va_list ap;
    va_start(ap, p_szFmt);
    std::unique_ptr<char[]> pDetail;
    try {
        pDetail = MA_FormatDetail("adaptor.cpp", __LINE__, p_szFmt, ap);
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
    CString sText = CFormat("%s(%d)(%s)", ADAPT_GetErrorStr(p_iCode), p_iCode, pDetail.get());
    MA_TakeText(pRec, p_iCode, &sText);
}

const char* CAdaptor::GetLastError()
{
    // Empty until the first failure. A later success does not clear the text, so it means
    // something only after a call that has failed.
    if (m_pLastError == NULL)
        return "";
    return m_pLastError->m_sText.ToStr();
}
