/*
 * Implements a scripted TCP server that reads one framed packet per connection, checks it and
 * sends back an echo, a canned reply or a deliberately broken packet. Serve accepts connections
 * one at a time and passes each to HandleConnection, which calls ReadRequest, takes the next
 * script step and ends in Echo or Answer. The Add methods fill the script and the Get methods
 * report the last request, possibly from another thread, so both go through one mutex. Listen has
 * to succeed before Serve does anything. Socket waits that use poll are cut into 100 ms slices so
 * that Stop and the deadline are noticed.
 */
#include "standin_server.h"
#include "packet_header_impl.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

const int kHeader = PKT_HEADER_SIZE;
// Applied to the body on the wire and to the declared uncompressed length, in both cases before
// memory is allocated for them.
const long long kMaxBody = 256LL * 1024 * 1024;

// One queued answer. sXml matters only to ACT_REPLY; iCode, sText, bHasText and iRef matter only
// to ACT_REFUSE.
struct T_Step {
    int eAction;
    std::string sXml;
    int iCode;
    std::string sText;
    bool bHasText;
    int iRef;
};

// Filled by ReadRequest and completed by EnsureXml before it is published as pLast. After that it
// is only read, which is why Answer can use it without holding the lock.
struct T_Request {
    std::string sHeader;
    std::string sWire;     // body as it came
    unsigned int uWireSum; // byte sum of the body
    bool bZip;
    long long llPlain;     // declared uncompressed length
    std::string sXml;      // the body inflated; filled when an action needs it
    bool bHasXml;
    int iSvcNum;
    int iMsgNum;

    T_Request() : uWireSum(0), bZip(false), llPlain(0), bHasXml(false), iSvcNum(0), iMsgNum(0) {}
};

// The request's XML: the body, inflated when it came compressed.
bool InflateBody(const T_Request& r, std::string& sOut)
{
    if (!r.bZip) {
        sOut = r.sWire;
        return true;
    }
    // The extra byte keeps the buffer non-empty when the declared length is 0. uncompress is still
    // told the declared length, so a stream that inflates to more fails; a shorter one is accepted
    // and the string is cut to its real size. ReadRequest has already bounded llPlain.
    std::string sPlain((size_t)r.llPlain + 1, '\0');
    uLongf ul = (uLongf)r.llPlain;
    if (uncompress((Bytef*)&sPlain[0], &ul, (const Bytef*)r.sWire.data(), (uLong)r.sWire.size()) != Z_OK)
        return false;
    sPlain.resize(ul);
    sOut.swap(sPlain);
    return true;
}

// Inflates at most once after a success. A failure leaves bHasXml false, so a later call would try
// again.
bool EnsureXml(T_Request& r)
{
    if (!r.bHasXml)
        r.bHasXml = InflateBody(r, r.sXml);
    return r.bHasXml;
}

// The cast makes bytes above 127 count as 128 to 255 instead of as negative numbers. The sum may
// wrap for large bodies without harm, because callers use it modulo 256, which divides the range
// of unsigned int.
unsigned int ByteSum(const std::string& s)
{
    unsigned int u = 0;
    for (size_t i = 0; i < s.size(); i++)
        u += (unsigned char)s[i];
    return u;
}

std::string XmlEscapeCdata(const std::string& s)
{
    // A CDATA section cannot hold "]]>"; split it where it occurs.
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t f = s.find("]]>", pos);
        if (f == std::string::npos) {
            out += s.substr(pos);
            break;
        }
        // Both brackets stay in the section being closed and the ">" opens the next one, so
        // neither section contains the full terminator and a parser joins the two back into the
        // original text.
        out += s.substr(pos, f - pos) + "]]]]><![CDATA[>";
        pos = f + 3;
    }
    return out;
}

// Takes the first no=" found after the start of the msg element; the 4 skips those four
// characters, so no="25" gives 25. A body without either part gives 0, so any text can serve as a
// reply.
int MsgNumOfXml(const std::string& sXml)
{
    size_t f = sXml.find("<msg");
    if (f == std::string::npos)
        return 0;
    f = sXml.find("no=\"", f);
    if (f == std::string::npos)
        return 0;
    return atoi(sXml.c_str() + f + 4);
}

} // namespace

// cLock guards aScript, iRequests, pLast and sProblem, which the serving thread and the callers
// both touch. bStop is atomic and needs no lock. The deadline is set by Serve and read on the same
// thread.
struct CStandinServer::T_Impl {
    int iListen;
    int iPort;
    std::atomic<bool> bStop;
    std::thread cThread;
    mutable std::mutex cLock;
    std::deque<T_Step> aScript;
    int iRequests;
    std::shared_ptr<T_Request> pLast;
    std::string sProblem;
    std::chrono::steady_clock::time_point tDeadline;
    bool bHasDeadline;

    T_Impl() : iListen(-1), iPort(-1), bStop(false), iRequests(0), bHasDeadline(false) {}

    // Uses the steady clock, so a change of the system time neither shortens nor extends the run.
    bool TimeIsUp() const
    {
        return bStop.load() || (bHasDeadline && std::chrono::steady_clock::now() >= tDeadline);
    }

    // Waits up to 100 ms for an event; 1 ready, 0 not yet, -1 failure.
    static int WaitFd(int iFd, short sEvents)
    {
        struct pollfd p;
        p.fd = iFd;
        p.events = sEvents;
        p.revents = 0;
        int r = poll(&p, 1, 100);
        // An interrupted wait counts as "not yet", which sends the caller back round its loop to
        // look at TimeIsUp again.
        if (r < 0 && errno == EINTR)
            return 0;
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }

    // Returns true only with exactly iLen bytes read. A peer that closes early, a socket error or
    // the end of the serving time gives false; the time is looked at only when no data is queued.
    bool ReadAll(int iFd, char* p, long long iLen)
    {
        long long iGot = 0;
        while (iGot < iLen) {
            // Data already queued is taken without a wait.
            ssize_t n = recv(iFd, p + iGot, (size_t)(iLen - iGot), MSG_DONTWAIT);
            if (n > 0) {
                iGot += n;
                continue;
            }
            if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                return false;
            if (TimeIsUp())
                return false;
            if (WaitFd(iFd, POLLIN) < 0)
                return false;
        }
        return true;
    }

    // Writes the pieces in order with as few calls as the socket allows.
    static bool WriteAllV(int iFd, struct iovec* aIov, int iCount)
    {
        while (iCount > 0) {
            struct msghdr m;
            memset(&m, 0, sizeof(m));
            m.msg_iov = aIov;
            m.msg_iovlen = (size_t)iCount;
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
            // would by default end the process.
            ssize_t n = sendmsg(iFd, &m, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            size_t u = (size_t)n;
            // Steps over what was sent. With pieces of 128, 1000 and 3 bytes and 500 sent, the
            // first is dropped and the second moves on by 372, leaving 628. Empty pieces are
            // dropped too, as u >= 0 holds. The caller's array is changed on the way.
            while (iCount > 0 && u >= aIov->iov_len) {
                u -= aIov->iov_len;
                aIov++;
                iCount--;
            }
            if (iCount > 0) {
                aIov->iov_base = (char*)aIov->iov_base + u;
                aIov->iov_len -= u;
            }
        }
        return true;
    }

    static bool WriteAll(int iFd, const std::string& s)
    {
        size_t iDone = 0;
        while (iDone < s.size()) {
            ssize_t n = send(iFd, s.data() + iDone, s.size() - iDone, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            iDone += (size_t)n;
        }
        return true;
    }

    // Keeps the connection open, sending nothing, until the peer closes
    // or the server has to stop.
    void Hold(int iFd)
    {
        char c[256];
        while (!TimeIsUp()) {
            int w = WaitFd(iFd, POLLIN);
            if (w < 0)
                return;
            if (w == 0)
                continue;
            // The bytes are thrown away; reading them is how the close of the peer is noticed, as
            // recv then returns 0.
            ssize_t n = recv(iFd, c, sizeof(c), 0);
            if (n <= 0 && !(n < 0 && errno == EINTR))
                return;
        }
    }

    // Reads header, body and trailer in wire order and checks each length before using it. r is
    // written only after the checksum matches, so a failed request leaves it untouched and the
    // reason is in sProblemOut.
    bool ReadRequest(int iFd, T_Request& r, std::string& sProblemOut)
    {
        char szHdr[kHeader + 1];
        memset(szHdr, 0, sizeof(szHdr));
        if (!ReadAll(iFd, szHdr, kHeader)) {
            sProblemOut = "no complete header";
            return false;
        }
        if (!PKT_HasBeginString(szHdr)) {
            sProblemOut = "wrong begin string";
            return false;
        }
        long long llTotal = PKT_Decimal(szHdr, PKT_TOTAL_LEN);
        // The total length counts header and body but not the three trailer bytes: with a 128-byte
        // header, a total of 628 means a body of 500.
        if (llTotal < kHeader || llTotal - kHeader > kMaxBody) {
            sProblemOut = "bad total length";
            return false;
        }
        bool bZip = PKT_IsCompressed(szHdr);
        long long llPlain = PKT_Decimal(szHdr, PKT_PLAIN_LEN);
        if (bZip && (llPlain < 0 || llPlain > kMaxBody)) {
            sProblemOut = "bad uncompressed length";
            return false;
        }
        std::string sBody((size_t)(llTotal - kHeader), '\0');
        if (!sBody.empty() && !ReadAll(iFd, &sBody[0], (long long)sBody.size())) {
            sProblemOut = "incomplete body";
            return false;
        }
        // Three digits plus a zero byte, so that atoi stops in the right place.
        char szTrailer[4] = {0, 0, 0, 0};
        if (!ReadAll(iFd, szTrailer, 3)) {
            sProblemOut = "no trailer";
            return false;
        }
        std::string sHdr(szHdr, kHeader);
        unsigned int uWireSum = ByteSum(sBody);
        // The trailer covers header and body: a byte sum of 1000 gives 1000 % 256 = 232. The
        // body's own sum is kept apart because Echo uses it again.
        unsigned int uSum = (ByteSum(sHdr) + uWireSum) % 256;
        if ((int)uSum != atoi(szTrailer)) {
            sProblemOut = "checksum mismatch";
            return false;
        }
        r.sHeader = sHdr;
        r.iSvcNum = (int)PKT_Decimal(szHdr, PKT_SVC_NUM);
        r.iMsgNum = (int)PKT_Decimal(szHdr, PKT_MSG_NUM);
        r.uWireSum = uWireSum;
        r.bZip = bZip;
        r.llPlain = llPlain;
        r.sWire.swap(sBody);
        return true;
    }

    static std::string Header(long long llTotal, int iSvc, int iMsg, bool bZip, long long llPlain,
                              const char* szBegin)
    {
        time_t t = time(NULL);
        struct tm tm;
        localtime_r(&t, &tm);
        char szStamp[32];
        snprintf(szStamp, sizeof(szStamp), "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        T_PktValues v;
        v.Text(PKT_BEGIN, szBegin);
        v.Num(PKT_TOTAL_LEN, llTotal);
        // The remainder keeps both numbers within four digits: 12345 goes out as 2345.
        v.Num(PKT_SVC_NUM, iSvc % 10000);
        v.Num(PKT_MSG_NUM, iMsg % 10000);
        v.Text(PKT_TIME_STAMP, szStamp);
        v.Num(PKT_COMPRESSED, bZip ? 'Y' : 'N');
        v.Num(PKT_PLAIN_LEN, llPlain);
        char sz[kHeader + 64];
        memset(sz, 0, sizeof(sz));
        int n = PKT_FormatHeader(sz, (int)sizeof(sz), v);
        return std::string(sz, n > kHeader ? kHeader : (size_t)n);
    }

    static std::string Trailer(unsigned int uSum)
    {
        char szTrailer[8];
        // Padded to three digits, so 7 becomes "007" and the trailer has a fixed size. A sum that
        // is already reduced passes through unchanged.
        snprintf(szTrailer, sizeof(szTrailer), "%03u", uSum % 256);
        return szTrailer;
    }

    // The request body goes back as it came, compressed or not.
    static void Echo(int iFd, const T_Request& req)
    {
        std::string sHdr = Header(kHeader + (long long)req.sWire.size(), req.iSvcNum, req.iMsgNum, req.bZip,
                                  req.llPlain, PKT_BEGIN_STRING);
        // Only the header is new, with its own time stamp, so only the header is summed here; the
        // body's sum was taken when it was read.
        std::string sTrailer = Trailer(ByteSum(sHdr) + req.uWireSum);
        struct iovec aIov[3];
        aIov[0].iov_base = &sHdr[0];
        aIov[0].iov_len = sHdr.size();
        aIov[1].iov_base = (void*)req.sWire.data();
        aIov[1].iov_len = req.sWire.size();
        aIov[2].iov_base = &sTrailer[0];
        aIov[2].iov_len = sTrailer.size();
        WriteAllV(iFd, aIov, 3);
    }

    // Builds the reply for the steps other than a plain echo. HandleConnection must have run
    // EnsureXml first, because the default branch sends req.sXml back.
    void Answer(int iFd, const T_Request& req, const T_Step& step)
    {
        std::string sBuilt;
        const std::string* pXml = &sBuilt;
        int iMsg = req.iMsgNum;
        switch (step.eAction) {
        case ACT_CLOSE:
            return;
        case ACT_SILENT:
            Hold(iFd);
            return;
        case ACT_REPLY:
            pXml = &step.sXml;
            iMsg = MsgNumOfXml(step.sXml);
            break;
        case ACT_REFUSE: {
            char sz[64];
            sBuilt = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"10\" ver=\"\">";
            snprintf(sz, sizeof(sz), "<t6>%d</t6>", step.iCode);
            sBuilt += sz;
            if (step.bHasText)
                sBuilt += "<t7><![CDATA[" + XmlEscapeCdata(step.sText) + "]]></t7>";
            snprintf(sz, sizeof(sz), "<t8>%d</t8>", step.iRef);
            sBuilt += sz;
            sBuilt += "</msg>";
            iMsg = 10;
            break;
        }
        default:
            // The remaining actions return the request's own XML, and the code below spoils one
            // aspect of the packet according to the action.
            pXml = &req.sXml;
            break;
        }
        const std::string& sXml = *pXml;

        // A body of 1024 bytes goes out plain, one of 1025 compressed.
        bool bZip = sXml.size() > 1024;
        std::string sZip;
        const std::string* pWire = &sXml;
        if (bZip || step.eAction == ACT_BAD_DEFLATE) {
            bZip = true;
            // Fastest level: any valid stream will do for the client.
            uLongf ul = compressBound((uLong)sXml.size());
            // compressBound gives the largest size the result can have, so the output cannot run
            // out of room; ul then holds the real size.
            sZip.assign(ul, '\0');
            compress2((Bytef*)&sZip[0], &ul, (const Bytef*)sXml.data(), (uLong)sXml.size(), Z_BEST_SPEED);
            sZip.resize(ul);
            pWire = &sZip;
            // Scrambling changes the first zlib byte from 0x78 to 0x22, which names no valid
            // method, so inflating fails at once. The checksum is taken afterwards and still
            // matches, so the receiver gets as far as inflating.
            if (step.eAction == ACT_BAD_DEFLATE) {
                for (size_t i = 0; i < sZip.size(); i++)
                    sZip[i] = (char)(sZip[i] ^ 0x5A);
            }
        }
        const std::string& sWire = *pWire;

        long long llTotal = kHeader + (long long)sWire.size();
        long long llPlain = (long long)sXml.size();
        const char* szBegin = PKT_BEGIN_STRING;
        // The declared values are altered before the header is built, so the checksum covers them
        // and the packet is not turned down for a wrong trailer instead.
        if (step.eAction == ACT_BAD_BEGIN)
            szBegin = "QVN-RXD-V9.9";
        if (step.eAction == ACT_LONG_DECLARED)
            llTotal += 100000;
        if (step.eAction == ACT_HUGE_DECLARED)
            llTotal = 9999999999LL;
        if (step.eAction == ACT_SHORT_TOTAL)
            llTotal = 100;
        if (step.eAction == ACT_HUGE_UNCOMPRESSED) {
            // The flag is set even for a short body sent plain, so that the receiver has a reason
            // to look at the uncompressed length.
            bZip = true;
            llPlain = 9999999999LL;
        }
        std::string sHdr = Header(llTotal, req.iSvcNum, iMsg, bZip, llPlain, szBegin);
        unsigned int uSum = (ByteSum(sHdr) + ByteSum(sWire)) % 256;
        if (step.eAction == ACT_BAD_CHECKSUM)
            uSum = (uSum + 1) % 256;
        std::string szTrailer = Trailer(uSum);

        // The packet goes out in one send.
        std::string sPacket;
        sPacket.reserve(sHdr.size() + sWire.size() + 3);
        sPacket += sHdr;
        if (step.eAction == ACT_STALL_BODY) {
            // Half is rounded down: of 501 bytes, 250 are sent, while the header declares the full
            // length.
            sPacket.append(sWire, 0, sWire.size() / 2);
            WriteAll(iFd, sPacket);
            Hold(iFd);
            return;
        }
        sPacket += sWire;
        // The connection is held open because closing it would tell the receiver that no more is
        // coming. This way it has to wait for the bytes it was promised.
        if (step.eAction == ACT_STALL_TRAILER || step.eAction == ACT_LONG_DECLARED) {
            WriteAll(iFd, sPacket);
            Hold(iFd);
            return;
        }
        sPacket += szTrailer;
        WriteAll(iFd, sPacket);
    }

    void HandleConnection(int iFd)
    {
        std::shared_ptr<T_Request> pReq = std::make_shared<T_Request>();
        std::string sProblem1;
        bool bOk = ReadRequest(iFd, *pReq, sProblem1);
        T_Step step;
        // The default step, used once the script is empty.
        step.eAction = ACT_ECHO;
        step.iCode = step.iRef = 0;
        step.bHasText = false;
        {
            // A step is used up by every connection, including one whose request was faulty, so
            // the script stays in line with the connection count. The step is copied out and the
            // lock released, so network traffic does not block the callers.
            std::lock_guard<std::mutex> g(cLock);
            if (!aScript.empty()) {
                step = aScript.front();
                aScript.pop_front();
            }
        }
        // Echo sends the body back unread; every other action reads it.
        if (bOk && step.eAction != ACT_ECHO && !EnsureXml(*pReq)) {
            sProblem1 = "body does not inflate";
            bOk = false;
        }
        {
            // Recorded before the answer is sent, so a client that has its reply already finds
            // this request in the Get methods. A faulty request replaces sProblem but leaves pLast
            // at the last good one.
            std::lock_guard<std::mutex> g(cLock);
            iRequests++;
            sProblem = sProblem1;
            if (bOk)
                pLast = pReq;
        }
        // A faulty request gets no answer; Serve just closes the connection.
        if (bOk && step.eAction == ACT_ECHO)
            Echo(iFd, *pReq);
        else if (bOk)
            Answer(iFd, *pReq, step);
    }
};

CStandinServer::CStandinServer() : m_pImpl(new T_Impl)
{
}

CStandinServer::~CStandinServer()
{
    // The serving thread uses m_pImpl and the listening socket, so it has to be joined before
    // either goes away.
    Stop();
    if (m_pImpl->iListen >= 0)
        close(m_pImpl->iListen);
    delete m_pImpl;
}

int CStandinServer::Listen(int p_iPort)
{
    int iFd = socket(AF_INET, SOCK_STREAM, 0);
    if (iFd < 0)
        return -1;
    int iOn = 1;
    // Lets a restarted server bind the same port while old connections on it are still in the
    // TIME_WAIT state.
    setsockopt(iFd, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof(iOn));
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons((unsigned short)p_iPort);
    if (bind(iFd, (struct sockaddr*)&addr, sizeof(addr)) < 0 || listen(iFd, 16) < 0) {
        // close may overwrite errno, and the caller is promised the error of the call that failed.
        int iErr = errno;
        close(iFd);
        errno = iErr;
        return -1;
    }
    socklen_t iLen = sizeof(addr);
    // With port 0 the system picks one, and this is how it is learned.
    if (getsockname(iFd, (struct sockaddr*)&addr, &iLen) < 0) {
        int iErr = errno;
        close(iFd);
        errno = iErr;
        return -1;
    }
    m_pImpl->iListen = iFd;
    m_pImpl->iPort = ntohs(addr.sin_port);
    return m_pImpl->iPort;
}

int CStandinServer::GetPort() const
{
    return m_pImpl->iPort;
}

// Runs on the caller's thread and returns at once without a listening socket. Connections are
// handled one after another, so one held open by ACT_SILENT keeps later ones waiting in the queue.
void CStandinServer::Serve(int p_iMaxConn, int p_iSeconds)
{
    T_Impl* p = m_pImpl;
    if (p->iListen < 0)
        return;
    p->bHasDeadline = p_iSeconds > 0;
    if (p->bHasDeadline)
        p->tDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(p_iSeconds);
    int iDone = 0;
    while (!p->TimeIsUp() && (p_iMaxConn <= 0 || iDone < p_iMaxConn)) {
        int w = T_Impl::WaitFd(p->iListen, POLLIN);
        if (w < 0)
            break;
        if (w == 0)
            continue;
        int iFd = accept(p->iListen, NULL, NULL);
        // A failed accept does not count towards p_iMaxConn.
        if (iFd < 0)
            continue;
        int iOn = 1;
        // Sends small packets at once instead of letting the kernel delay them to merge with later
        // data.
        setsockopt(iFd, IPPROTO_TCP, TCP_NODELAY, &iOn, sizeof(iOn));
        p->HandleConnection(iFd);
        shutdown(iFd, SHUT_RDWR);
        close(iFd);
        iDone++;
    }
}

int CStandinServer::Start(int p_iMaxConn, int p_iSeconds)
{
    // After Shutdown iListen is -1 but iPort is kept, so the same port is bound again. Before the
    // first Listen iPort is -1 and any free port will do.
    if (m_pImpl->iListen < 0 && Listen(m_pImpl->iPort > 0 ? m_pImpl->iPort : 0) < 0)
        return -1;
    // Has to be cleared before the thread starts, or Serve would see the old stop request and
    // return at once. An earlier thread must have been joined through Stop, as assigning to a
    // running std::thread ends the program.
    m_pImpl->bStop = false;
    m_pImpl->cThread = std::thread([this, p_iMaxConn, p_iSeconds]() { Serve(p_iMaxConn, p_iSeconds); });
    return m_pImpl->iPort;
}

// Returns only when the serving thread has finished. bStop stays set until the next Start, so a
// direct call of Serve in between handles nothing.
void CStandinServer::Stop()
{
    m_pImpl->bStop = true;
    if (m_pImpl->cThread.joinable())
        m_pImpl->cThread.join();
}

void CStandinServer::Shutdown()
{
    Stop();
    if (m_pImpl->iListen >= 0) {
        close(m_pImpl->iListen);
        // Tells Start to listen again and keeps the destructor from closing the descriptor a
        // second time.
        m_pImpl->iListen = -1;
    }
}

void CStandinServer::AddAction(int p_eAction)
{
    T_Step s;
    s.eAction = p_eAction;
    s.iCode = s.iRef = 0;
    s.bHasText = false;
    std::lock_guard<std::mutex> g(m_pImpl->cLock);
    m_pImpl->aScript.push_back(s);
}

void CStandinServer::AddReply(const char* p_szXml)
{
    AddReply(p_szXml, p_szXml ? strlen(p_szXml) : 0);
}

void CStandinServer::AddReply(const char* p_pBody, size_t p_nLen)
{
    T_Step s;
    s.eAction = ACT_REPLY;
    // The explicit length keeps zero bytes in the body. A NULL body becomes an empty reply
    // whatever p_nLen says.
    s.sXml.assign(p_pBody ? p_pBody : "", p_pBody ? p_nLen : 0);
    s.iCode = s.iRef = 0;
    s.bHasText = false;
    std::lock_guard<std::mutex> g(m_pImpl->cLock);
    m_pImpl->aScript.push_back(s);
}

void CStandinServer::AddRefuse(int p_iCode, const char* p_szText, int p_iRef)
{
    T_Step s;
    s.eAction = ACT_REFUSE;
    s.iCode = p_iCode;
    // Remembers NULL apart from "", which sText alone could not show.
    s.bHasText = p_szText != NULL;
    s.sText = p_szText ? p_szText : "";
    s.iRef = p_iRef;
    std::lock_guard<std::mutex> g(m_pImpl->cLock);
    m_pImpl->aScript.push_back(s);
}

void CStandinServer::ClearScript()
{
    std::lock_guard<std::mutex> g(m_pImpl->cLock);
    m_pImpl->aScript.clear();
}

int CStandinServer::GetRequestCount() const
{
    std::lock_guard<std::mutex> g(m_pImpl->cLock);
    return m_pImpl->iRequests;
}

bool CStandinServer::GetLastHeader(char* p_szOut) const
{
    std::lock_guard<std::mutex> g(m_pImpl->cLock);
    // False until a sound request has arrived; p_szOut is then left unwritten.
    if (!m_pImpl->pLast || m_pImpl->pLast->sHeader.size() != (size_t)kHeader)
        return false;
    memcpy(p_szOut, m_pImpl->pLast->sHeader.data(), kHeader);
    p_szOut[kHeader] = '\0';
    return true;
}

char* CStandinServer::GetLastXml() const
{
    std::lock_guard<std::mutex> g(m_pImpl->cLock);
    std::string s;
    // An echoed request was never inflated, so that is done here on a local copy. If it fails, or
    // there is no request yet, s stays empty and the caller gets "", not NULL.
    if (m_pImpl->pLast && !m_pImpl->pLast->bHasXml)
        InflateBody(*m_pImpl->pLast, s);
    else if (m_pImpl->pLast)
        s = m_pImpl->pLast->sXml;
    char* sz = new char[s.size() + 1];
    memcpy(sz, s.data(), s.size());
    sz[s.size()] = '\0';
    return sz;
}

int CStandinServer::GetLastWireBodyLen() const
{
    std::lock_guard<std::mutex> g(m_pImpl->cLock);
    return m_pImpl->pLast ? (int)m_pImpl->pLast->sWire.size() : 0;
}

void CStandinServer::GetLastProblem(char* p_szOut, int p_iSize) const
{
    std::lock_guard<std::mutex> g(m_pImpl->cLock);
    if (p_iSize < 1)
        return;
    // An echoed body is checked only when asked about.
    std::string sXml;
    // An empty sProblem means the latest request was accepted, so pLast is that very request. The
    // finding is stored, and later calls return it without inflating again.
    if (m_pImpl->sProblem.empty() && m_pImpl->pLast && !m_pImpl->pLast->bHasXml &&
        !InflateBody(*m_pImpl->pLast, sXml))
        m_pImpl->sProblem = "body does not inflate";
    snprintf(p_szOut, (size_t)p_iSize, "%s", m_pImpl->sProblem.c_str());
}

void CStandinServer::ReportPort() const
{
    printf("PORT %d\n", m_pImpl->iPort);
    // stdout is normally fully buffered when it is a pipe, so without the flush a waiting parent
    // process would not see the port.
    fflush(stdout);
}

int CStandinServer::StartInChild(int p_iSeconds, int* p_pPid)
{
    *p_pPid = -1;
    int aPipe[2];
    if (pipe(aPipe) < 0)
        return -1;
    // Empties the buffers before the fork, so the child does not inherit pending text that could
    // be written twice.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);   // it goes with the caller, whatever ends it
        close(aPipe[0]);
        CStandinServer cServer;
        int iPort = cServer.Listen(0);
        // The port travels through the pipe; a failed Listen sends -1, which the parent returns as
        // its own result.
        if (write(aPipe[1], &iPort, sizeof(iPort)) != (ssize_t)sizeof(iPort) || iPort < 0)
            _exit(1);
        close(aPipe[1]);
        cServer.Serve(0, p_iSeconds);
        // _exit skips the exit handlers and static destructors the child inherited, which belong
        // to the caller's process.
        _exit(0);
    }
    // With the parent's write end closed, read returns 0 if the child dies before sending its
    // port; left open, it would wait forever.
    close(aPipe[1]);
    int iPort = -1;
    if (pid < 0 || read(aPipe[0], &iPort, sizeof(iPort)) != (ssize_t)sizeof(iPort))
        iPort = -1;
    close(aPipe[0]);
    *p_pPid = pid;
    return iPort;
}
