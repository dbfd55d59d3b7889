// Packet transport: header bytes, trailer, limits and socket failures.
#include "packet_header_impl.h"
#include "standin_server.h"
#include "tcp_adaptor.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives a message text of exactly p_iLen bytes by putting spaces before the end tag; where that is
// too short for the fixed parts, the text is left longer than asked.
std::string Xml(int p_iMsgNum, size_t p_iLen)
{
    char sz[128];
    snprintf(sz, sizeof(sz), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"%d\" ver=\"\">", p_iMsgNum);
    std::string s(sz);
    std::string sTail = "</msg>";
    if (s.size() + sTail.size() < p_iLen)
        s += std::string(p_iLen - s.size() - sTail.size(), ' ');
    return s + sTail;
}

// A connected pair of stream sockets: the adaptor gets one end.
struct CSocketPair {
    int m_aFd[2];
    CSocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_aFd), 0); }
    // Closes only the peer end. End 0 is left to the adaptor it is given to, so a test that gives
    // it to none has to close it itself.
    ~CSocketPair()
    {
        if (m_aFd[1] >= 0)
            close(m_aFd[1]);
    }
    void ClosePeer()
    {
        close(m_aFd[1]);
        m_aFd[1] = -1;
    }
    // Only for data that fits the socket buffer: nobody reads the other end yet, so a larger write
    // would block this thread for good.
    void Write(const std::string& s) { ASSERT_EQ(write(m_aFd[1], s.data(), s.size()), (ssize_t)s.size()); }
};

// Writes to the peer end on a thread of its own, for packets larger than
// the socket buffer.
struct CAsyncWriter {
    std::thread m_cThread;
    CAsyncWriter(int p_iFd, std::string p_sData)
        : m_cThread([p_iFd, p_sData]() {
              size_t iDone = 0;
              while (iDone < p_sData.size()) {
                  // With MSG_NOSIGNAL a closed reader makes send() fail and the thread return;
                  // without it SIGPIPE would end the test process.
                  ssize_t n = send(p_iFd, p_sData.data() + iDone, p_sData.size() - iDone, MSG_NOSIGNAL);
                  if (n <= 0)
                      return;
                  iDone += (size_t)n;
              }
          })
    {
    }
    // Waits until everything is sent or send() fails. A reader that stops early must therefore
    // close its end before this runs, or the join never returns.
    ~CAsyncWriter() { m_cThread.join(); }
};

unsigned int ByteSum(const std::string& s)
{
    // Bytes count as 0 to 255, hence the cast below: a plain char 0xFF may count as -1. Callers
    // reduce the sum modulo 256.
    unsigned int u = 0;
    for (size_t i = 0; i < s.size(); i++)
        u += (unsigned char)s[i];
    return u;
}

// Builds the 128 characters of a reply header. The total covers header and body but not the
// trailer, so 128 alone means an empty body. The plain length is taken as given, which lets a test
// declare one that does not match the body.
std::string ReplyHeader(long long p_llTotal, bool p_bCompressed = false, long long p_llPlain = 0)
{
    T_PktValues v;
    v.Text(PKT_BEGIN, PKT_BEGIN_STRING);
    v.Num(PKT_TOTAL_LEN, p_llTotal);
    v.Num(PKT_SVC_NUM, 77);
    v.Num(PKT_MSG_NUM, 501);
    v.Text(PKT_TIME_STAMP, "20240131-101500");
    v.Text(PKT_USER_KEY, "SRV");
    v.Num(PKT_COMPRESSED, p_bCompressed ? 'Y' : 'N');
    v.Num(PKT_PLAIN_LEN, p_llPlain);
    char sz[200];
    memset(sz, 0, sizeof(sz));
    EXPECT_EQ(PKT_FormatHeader(sz, (int)sizeof(sz), v), 128);
    return std::string(sz, 128);
}

// A whole reply packet with a compressed body of the given wire bytes.
std::string ZipPacket(const std::string& p_sWire, long long p_llPlain)
{
    std::string sHdr = ReplyHeader(128 + (long long)p_sWire.size(), true, p_llPlain);
    char szTrailer[8];
    // The checksum runs over the header and the bytes as sent, here the compressed ones: three
    // digits of the sum modulo 256.
    snprintf(szTrailer, sizeof(szTrailer), "%03u", (ByteSum(sHdr) + ByteSum(p_sWire)) % 256);
    return sHdr + p_sWire + szTrailer;
}

std::string Deflate(const std::string& p_sPlain)
{
    uLongf ul = compressBound((uLong)p_sPlain.size());
    std::string s(ul, '\0');
    EXPECT_EQ(compress((Bytef*)&s[0], &ul, (const Bytef*)p_sPlain.data(), (uLong)p_sPlain.size()), Z_OK);
    s.resize(ul);
    return s;
}

std::string Noise(size_t p_iLen)
{
    std::string s(p_iLen, '\0');
    // A fixed start gives the same bytes on every run. The top byte of the state is taken because
    // the low bits of such a generator repeat after short periods and would compress.
    unsigned int u = 12345;
    for (size_t i = 0; i < p_iLen; i++) {
        u = u * 1103515245u + 12345u;
        s[i] = (char)(u >> 24);
    }
    return s;
}

// A socket bound to a free loopback port (its address in p_cAddr),
// listening with the given backlog unless that is negative; -1 on failure.
int LoopbackSocket(int p_iBacklog, struct sockaddr_in& p_cAddr)
{
    // Port 0 from the memset lets the system pick a free port; getsockname() then puts the real
    // one into p_cAddr, where callers read it.
    memset(&p_cAddr, 0, sizeof(p_cAddr));
    p_cAddr.sin_family = AF_INET;
    p_cAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t iLen = sizeof(p_cAddr);
    int iFd = socket(AF_INET, SOCK_STREAM, 0);
    if (iFd >= 0 && bind(iFd, (struct sockaddr*)&p_cAddr, sizeof(p_cAddr)) == 0 &&
        (p_iBacklog < 0 || listen(iFd, p_iBacklog) == 0) &&
        getsockname(iFd, (struct sockaddr*)&p_cAddr, &iLen) == 0)
        return iFd;
    if (iFd >= 0)
        close(iFd);
    return -1;
}

double SecondsSince(std::chrono::steady_clock::time_point p_tStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - p_tStart).count();
}

void WaitForRequests(int p_iCount)
{
    // Waits about 200 * 10 ms = 2 s at most and returns without a word if the count is not
    // reached; the caller's own checks have to show it.
    for (int i = 0; i < 200 && TS_ServerRequestCount() < p_iCount; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

TEST(ClientAdaptor, ErrorTexts)
{
    // The sign of the code does not matter, so 17 and -17 share a text, and codes past 17 fall
    // back to the text of 0. INT_MIN is a case of its own because it has no positive int
    // counterpart.
    const struct {
        int iCode;
        const char* szText;
    } aCases[] = {
        {0, "Unknown error"},          {-1, "Memory error"},          {-2, "Parameter is NULL"},
        {-3, "Cannot open socket"},    {-4, "Failed in gethostbyname()"}, {-5, "Failed in connect()"},
        {-6, "Failed in send()"},      {-7, "Failed in recv()"},      {-8, "Socket timeout"},
        {-9, "Socket closed"},         {-10, "Failed in select()"},   {-11, "Failed in setsockopt()"},
        {-12, "Socket not connected"}, {-13, "Checksum is incorrect"}, {-14, "Invalid trailer data"},
        {-15, "Header format is incorrect"}, {-16, "Compression failed"}, {-17, "Packet is corrupted"},
        {17, "Packet is corrupted"},   {5, "Failed in connect()"},    {-18, "Unknown error"},
        {50, "Unknown error"},         {INT_MIN, "Unknown error"},    {INT_MAX, "Unknown error"},
    };
    for (const auto& c : aCases)
        EXPECT_STREQ(ADAPT_GetErrorStr(c.iCode), c.szText) << c.iCode;
}

TEST(ClientAdaptor, FreshStateAndCheckSum)
{
    CTcpAdaptor a;
    EXPECT_EQ(a.m_iSock, -1);
    EXPECT_EQ(a.m_iPort, 0);
    EXPECT_EQ(a.m_iSendTimeOut, 90);
    EXPECT_EQ(a.m_iRecvTimeOut, 60);
    EXPECT_STREQ(a.GetLastError(), "");

    // 0xFF has to count as 255: the sum is 1021 and the result 253, while signed bytes would add
    // up to -3.
    char aBytes[] = {(char)0xFF, (char)0xFF, (char)0xFF, (char)0xFF, 1};
    EXPECT_EQ(a.CalcCheckSum(aBytes, 5), (4 * 255 + 1) % 256);
    EXPECT_EQ(a.CalcCheckSum(aBytes, 0), 0);

    // The detail is never cut.
    std::string sLong(5000, 'x');
    a.SetLastError(-8, "%s", sLong.c_str());
    EXPECT_EQ(std::string(a.GetLastError()), "Socket timeout(-8)(" + sLong + ")");
    a.SetLastError(-5, "(connect)");
    EXPECT_STREQ(a.GetLastError(), "Failed in connect()(-5)((connect))");
    EXPECT_EQ(a.m_pLastError->m_iCode, -5);
}

TEST(ClientAdaptor, NotConnectedAndNullParameters)
{
    CTcpAdaptor a;
    char c = 0;
    EXPECT_EQ(a.SendData(&c, 1, 1), -12);
    EXPECT_STREQ(a.GetLastError(), "Socket not connected(-12)((SendData))");
    EXPECT_EQ(a.ReceiveData(&c, 1, 1), -12);
    EXPECT_STREQ(a.GetLastError(), "Socket not connected(-12)((ReceiveData))");
    // No socket is open here either, yet the code is -2, so the null check comes before the one
    // for a connection.
    EXPECT_EQ(a.SendTo(NULL, 1), -2);
    EXPECT_STREQ(a.GetLastError(), "Parameter is NULL(-2)((SendTo))");
    EXPECT_EQ(a.ReceiveFrom(NULL, 1), -2);
    EXPECT_STREQ(a.GetLastError(), "Parameter is NULL(-2)(p_pInfo)");
}

TEST(ClientAdaptor, ConnectFailures)
{
    // A bound socket without listen(): the port is ours and refuses connections.
    struct sockaddr_in addr;
    int iFd = LoopbackSocket(-1, addr);
    ASSERT_GE(iFd, 0);

    CTcpAdaptor a;
    EXPECT_EQ(a.Connect((char*)"127.0.0.1", ntohs(addr.sin_port)), -5);
    EXPECT_STREQ(a.GetLastError(), "Failed in connect()(-5)((connect))");
    EXPECT_EQ(a.m_iSock, -1);
    close(iFd);

    CTcpAdaptor b;
    EXPECT_EQ(b.Connect((char*)"", 80), -4);
    EXPECT_STREQ(b.GetLastError(), "Failed in gethostbyname()(-4)((hostname=))");
    EXPECT_EQ(b.Connect(NULL, 80), -4);
}

TEST(ClientAdaptor, SendToClosedPeerGivesSendErrorNotSignal)
{
    CSocketPair p;
    p.ClosePeer();
    CTcpAdaptor a;
    a.m_iSock = p.m_aFd[0];
    std::string sBig(1 << 20, 'z');
    EXPECT_EQ(a.SendData(&sBig[0], (int)sBig.size(), 1), -6);
    // Error 32 is EPIPE on Linux. Getting here at all shows that SIGPIPE did not take effect, as
    // its default action ends the process. Only the start of the text is compared.
    EXPECT_EQ(std::string(a.GetLastError()).rfind("Failed in send()(-6)((send errno=32,", 0), 0u) << a.GetLastError();
}

// A peer that reads nothing: the send waits for room and gives up after
// the time-out.
TEST(ClientAdaptor, SendToPeerThatDoesNotReadTimesOut)
{
    CSocketPair p;
    CTcpAdaptor a;
    a.m_iSock = p.m_aFd[0];
    std::string sBig(16 << 20, 'z');
    EXPECT_EQ(a.SendData(&sBig[0], (int)sBig.size(), 1), -8);
    EXPECT_STREQ(a.GetLastError(), "Socket timeout(-8)((send to=0))");
}

TEST(ClientAdaptor, ReceiveTrailerFormsAndEmptyBody)
{
    std::string sHdr = ReplyHeader(128);
    unsigned int uSum = ByteSum(sHdr) % 256;
    // All three fill the three characters of the trailer: a sum of 7 would go out as 007, as 7 and
    // two spaces, or as two spaces and 7.
    const char* aForms[] = {"%03u", "%-3u", "%3u"};
    for (const char* szForm : aForms) {
        char szTrailer[8];
        snprintf(szTrailer, sizeof(szTrailer), szForm, uSum);
        CSocketPair p;
        p.Write(sHdr + szTrailer);
        CTcpAdaptor a;
        a.m_iSock = p.m_aFd[0];
        CAdaptor::T_PacketInfo r;
        EXPECT_EQ(a.ReceiveFrom(&r, 1), 0) << szForm << " " << a.GetLastError();
        EXPECT_EQ(r.cBody.m_iSize, 0);
        EXPECT_EQ(r.iSvcNum, 77);
        EXPECT_EQ(r.iMsgNum, 501);
        EXPECT_STREQ(r.sTimeStamp.ToStr(), "20240131-101500");
        EXPECT_STREQ(r.sUserKey.ToStr(), "SRV");
        EXPECT_FALSE(r.bCompressed);
    }

    CSocketPair p;
    char szWrong[8];
    // Adding 3 modulo 256 stays within three digits and never gives the right sum. In the error
    // text M is the sum over the bytes received and C the one read from the trailer.
    snprintf(szWrong, sizeof(szWrong), "%03u", (uSum + 3) % 256);
    p.Write(sHdr + szWrong);
    CTcpAdaptor a;
    a.m_iSock = p.m_aFd[0];
    CAdaptor::T_PacketInfo r;
    EXPECT_EQ(a.ReceiveFrom(&r, 1), -13);
    char szExpect[64];
    snprintf(szExpect, sizeof(szExpect), "Checksum is incorrect(-13)((M:%u,C:%u))", uSum, (uSum + 3) % 256);
    EXPECT_STREQ(a.GetLastError(), szExpect);
}

TEST(ClientAdaptor, PeerClosingDuringHeaderGivesSocketClosed)
{
    CSocketPair p;
    // These are 18 of the 128 header bytes. What was written before the close can still be read,
    // so the end of the stream comes in mid-header.
    p.Write("QVN-RXD-V1.0000000");
    p.ClosePeer();
    CTcpAdaptor a;
    a.m_iSock = p.m_aFd[0];
    CAdaptor::T_PacketInfo r;
    EXPECT_EQ(a.ReceiveFrom(&r, 1), -9);
    EXPECT_STREQ(a.GetLastError(), "Socket closed(-9)(OK)");
}

// Header bytes as the server receives them, over loopback.
TEST(ClientAdaptor, RequestHeaderBytes)
{
    const struct {
        const char* szKey;
        const char* szField;   // the 20 characters on the wire
        bool bCompressed;
        int iSvc;
        int iMsg;
    } aCases[] = {
        {"SHORTKEY", "SHORTKEY            ", false, 7, 500},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST", true, 9999, 1},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", false, 0, 9999},
        {"", "                    ", true, 42, 3404},
    };
    std::regex reStamp("[0-9]{8}-[0-9]{6}");
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.szKey);
        std::string sXml = Xml(c.iMsg, 300);
        CTcpAdaptor a;
        ASSERT_GE(a.Connect((char*)"127.0.0.1", TS_ServerPort()), 0);
        CAdaptor::T_PacketInfo req;
        req.iSvcNum = c.iSvc;
        req.iMsgNum = c.iMsg;
        req.sUserKey = c.szKey;
        req.bCompressed = c.bCompressed;
        req.cBody.AppendData(sXml.data(), (int)sXml.size());
        ASSERT_EQ(a.SendTo(&req, -1), 0) << a.GetLastError();
        CAdaptor::T_PacketInfo rep;
        ASSERT_EQ(a.ReceiveFrom(&rep, 5), 0) << a.GetLastError();
        EXPECT_EQ(std::string(rep.cBody.m_pData, rep.cBody.m_iSize), sXml);
        // Echo sends the body back as it came.
        EXPECT_EQ(rep.bCompressed, c.bCompressed);

        char szHdr[129];
        // Asked only after the reply has arrived, since by then the server has taken in the whole
        // request.
        ASSERT_TRUE(TS_Server()->GetLastHeader(szHdr));
        std::string h(szHdr, 128);
        int iWire = TS_Server()->GetLastWireBodyLen();
        char sz[64];
        // The checks cover the 128 characters without a gap: 12 + 10 + 8 + 10 + 15 + 20 + 13 + 1 +
        // 10 + 29. The total length at 12 counts header and body as sent, not the trailer.
        EXPECT_EQ(h.substr(0, 12), "QVN-RXD-V1.0");
        snprintf(sz, sizeof(sz), "%010d", 128 + iWire);
        EXPECT_EQ(h.substr(12, 10), sz);
        snprintf(sz, sizeof(sz), "%04d%04d", c.iSvc, c.iMsg);
        EXPECT_EQ(h.substr(22, 8), sz);
        EXPECT_EQ(h.substr(30, 10), "0000000000");
        EXPECT_TRUE(std::regex_match(h.substr(40, 15), reStamp)) << h.substr(40, 15);
        // The request was given no time stamp; SendTo puts the one it sends into the caller's
        // struct.
        EXPECT_EQ(h.substr(40, 15), std::string(req.sTimeStamp.ToStr()));
        EXPECT_EQ(h.substr(55, 20), c.szField);
        EXPECT_EQ(h.substr(75, 13), std::string(13, ' '));
        EXPECT_EQ(h[88], c.bCompressed ? 'Y' : 'N');
        // The uncompressed length travels also when the body is not compressed.
        snprintf(sz, sizeof(sz), "%010d", (int)sXml.size());
        EXPECT_EQ(h.substr(89, 10), sz);
        EXPECT_EQ(h.substr(99, 29), std::string(29, ' '));
        if (c.bCompressed)
            EXPECT_LT(iWire, (int)sXml.size());
        else
            EXPECT_EQ(iWire, (int)sXml.size());
    }
}

TEST(ClientAdaptor, FiveDigitServiceRefusedWithMaskedKey)
{
    // Taken first, as requests of earlier tests count too. The adaptor gets a scope of its own
    // because the server can report a missing header only once the connection has ended.
    int iBefore = TS_ServerRequestCount();
    {
        CTcpAdaptor a;
        ASSERT_GE(a.Connect((char*)"127.0.0.1", TS_ServerPort()), 0);
        CAdaptor::T_PacketInfo req;
        // Service numbers have four digits on the wire; five make the header 129 characters
        // instead of 128, and SendTo refuses it.
        req.iSvcNum = 12345;
        req.iMsgNum = 500;
        req.sUserKey = "SECRET-USER-KEY-0001";
        std::string sXml = Xml(500, 100);
        req.cBody.AppendData(sXml.data(), (int)sXml.size());
        EXPECT_EQ(a.SendTo(&req, -1), -15);
        std::string sErr = a.GetLastError();
        std::string sPrefix = "Header format is incorrect(-15)((SendTo) size mismatch(128, 129)[";
        ASSERT_EQ(sErr.rfind(sPrefix, 0), 0u) << sErr;
        std::string sShown = sErr.substr(sPrefix.size(), 129);
        EXPECT_EQ(sErr.substr(sPrefix.size() + 129), "])");
        EXPECT_EQ(sShown.substr(0, 22), "QVN-RXD-V1.00000000228");
        EXPECT_EQ(sShown.substr(22, 9), "123450500");
        // The fifth service digit moves the key from 55 to 56, and the mask has to move with it,
        // or a character of the key would show.
        EXPECT_EQ(sShown.substr(56, 20), std::string(20, '*'));
        EXPECT_EQ(sErr.find("SECRET"), std::string::npos);
    }
    // Nothing was sent: the server saw a connection without a header.
    WaitForRequests(iBefore + 1);
    char szProblem[128];
    TS_Server()->GetLastProblem(szProblem, sizeof(szProblem));
    EXPECT_STREQ(szProblem, "no complete header");
}

TEST(ClientAdaptor, ReplyLengthIsBounded)
{
    EXPECT_EQ(CAdaptor::GetMaxBodySize(), 256LL * 1024 * 1024);
    CAdaptor::SetMaxBodySize(200);
    CTcpAdaptor a;
    ASSERT_GE(a.Connect((char*)"127.0.0.1", TS_ServerPort()), 0);
    CAdaptor::T_PacketInfo req;
    req.iSvcNum = 1;
    req.iMsgNum = 500;
    // One byte over the limit. The request still goes out, so the limit does not hold back what is
    // sent; it is the echoed body of 201 bytes that is refused.
    std::string sXml = Xml(500, 201);
    req.cBody.AppendData(sXml.data(), (int)sXml.size());
    ASSERT_EQ(a.SendTo(&req, -1), 0);
    CAdaptor::T_PacketInfo rep;
    EXPECT_EQ(a.ReceiveFrom(&rep, 5), -15);
    EXPECT_STREQ(a.GetLastError(), "Header format is incorrect(-15)((ReceiveFrom) body length(201) over limit(200))");
    // A negative value brings back the default, without which later tests would have their larger
    // replies refused.
    CAdaptor::SetMaxBodySize(-1);
    EXPECT_EQ(CAdaptor::GetMaxBodySize(), 256LL * 1024 * 1024);
}

TEST(ClientAdaptor, MaxTreeSizeSetting)
{
    EXPECT_EQ(CAdaptor::GetMaxTreeSize(), 1073741824LL);
    const struct {
        long long llSet;
        // 5000000000 does not fit 32 bits. 0 and negative values restore the default, and the 77
        // before -3 shows that -3 does so rather than being ignored. The last row also leaves the
        // default for later tests.
        long long llGot;
    } aCases[] = {{1, 1}, {5000000000LL, 5000000000LL}, {0, 1073741824LL}, {77, 77}, {-3, 1073741824LL}};
    for (const auto& c : aCases) {
        CAdaptor::SetMaxTreeSize(c.llSet);
        EXPECT_EQ(CAdaptor::GetMaxTreeSize(), c.llGot) << c.llSet;
    }
}

// Every compressed body gives what zlib's uncompress() gives with room for
// the declared length: the same body, or the same result and length in the
// -16 text.
TEST(ClientAdaptor, InflateMatchesUncompress)
{
    std::string sXml = Xml(501, 300000);
    std::string sZip = Deflate(sXml);
    std::string sNoise = Noise(150000);
    std::string sCorrupt = sZip;
    for (size_t i = sCorrupt.size() / 3; i < sCorrupt.size() / 3 + 8; i++)
        sCorrupt[i] = (char)(sCorrupt[i] ^ 0x5A);
    const struct {
        const char* szName;
        std::string sWire;
        long long llDeclared;
    } aCases[] = {
        {"exact", sZip, (long long)sXml.size()},
        {"declared far above", sZip, 10000000},
        {"one byte short", sZip, (long long)sXml.size() - 1},
        {"declared empty", sZip, 0},
        {"truncated", sZip.substr(0, sZip.size() - 10), (long long)sXml.size()},
        {"corrupted", sCorrupt, (long long)sXml.size()},
        {"empty", Deflate(""), 0},
        {"empty, room", Deflate(""), 100},
        {"not a stream", "plain text", 100},
        {"incompressible", Deflate(sNoise), (long long)sNoise.size()},
        {"incompressible, room", Deflate(sNoise), 2 * (long long)sNoise.size()},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.szName);
        std::vector<char> aRoom((size_t)c.llDeclared + 1);
        uLongf ulLen = (uLongf)c.llDeclared;
        // ulLen goes in as the room and comes back as the bytes produced. The expected values thus
        // come from the zlib in use and not from constants.
        int iZ = uncompress((Bytef*)&aRoom[0], &ulLen, (const Bytef*)c.sWire.data(), (uLong)c.sWire.size());

        CSocketPair p;
        CTcpAdaptor a;
        a.m_iSock = p.m_aFd[0];
        CAdaptor::T_PacketInfo r;
        // Old content has to vanish: the body must end up as the reply alone, or empty after a
        // failure.
        r.cBody.AppendData("left over", 9);
        int iRet;
        {
            // The noise packets can exceed the socket buffer, so they are written while the
            // adaptor reads. The inner scope ends in the writer's join, which is why Disconnect
            // stands before its end.
            CAsyncWriter w(p.m_aFd[1], ZipPacket(c.sWire, c.llDeclared));
            iRet = a.ReceiveFrom(&r, 5);
            a.Disconnect();   // frees a writer the reader left behind
        }
        if (iZ == Z_OK) {
            ASSERT_EQ(iRet, 0) << a.GetLastError();
            EXPECT_EQ(std::string(r.cBody.m_pData, r.cBody.m_iSize), std::string(&aRoom[0], ulLen));
            EXPECT_EQ(r.cBody.m_pData[r.cBody.m_iSize], '\0');
        } else {
            EXPECT_EQ(iRet, -16);
            char szExpect[128];
            snprintf(szExpect, sizeof(szExpect), "Compression failed(-16)(ReceiveFrom(%d)(%ld))", iZ, (long)ulLen);
            EXPECT_STREQ(a.GetLastError(), szExpect);
            EXPECT_EQ(r.cBody.m_iSize, 0);
        }
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// A body declared far larger than it inflates to takes only the memory its
// data needs: under an address-space limit well below the declared length
// the reply is still read.
TEST(ClientAdaptor, InflateDoesNotCommitTheDeclaredLength)
{
    std::string sXml = Xml(501, 100000);
    CSocketPair p;
    p.Write(ZipPacket(Deflate(sXml), 200LL * 1024 * 1024));
    // The limit is set in a child process, as an ordinary process cannot raise a lowered hard
    // limit again and the tests that follow would run under it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        long lPages = 0;
        FILE* fp = fopen("/proc/self/statm", "r");
        if (fp == NULL || fscanf(fp, "%ld", &lPages) != 1)
            _exit(2);
        fclose(fp);
        struct rlimit rl;
        // The first number in statm is the address space in use, in pages. 64 MiB on top of it
        // covers the 100000 bytes of text but not the declared 200 MiB.
        rl.rlim_cur = rl.rlim_max = (rlim_t)lPages * (rlim_t)sysconf(_SC_PAGESIZE) + 64 * 1024 * 1024;
        if (setrlimit(RLIMIT_AS, &rl) != 0)
            _exit(2);
        CTcpAdaptor a;
        a.m_iSock = p.m_aFd[0];
        CAdaptor::T_PacketInfo r;
        int iRet = a.ReceiveFrom(&r, 5);
        a.m_iSock = -1;
        // _exit skips the end-of-process work of stdio and the test framework, which belongs to
        // the parent. Status 2 means that the limit could not be set up, 1 a wrong reply.
        _exit(iRet == 0 && r.cBody.m_iSize == (int)sXml.size() ? 0 : 1);
    }
    int iStatus = 0;
    close(p.m_aFd[0]);
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
}
#endif

// A listener that never accepts, its queue filled first: connect() would
// hang; the adaptor gives up after its time-out with the connect error.
TEST(ClientAdaptor, ConnectIsBoundedByTheTimeOut)
{
    struct sockaddr_in addr;
    int iListen = LoopbackSocket(0, addr);
    ASSERT_GE(iListen, 0);

    std::vector<int> aFill;
    bool bFull = false;
    for (int i = 0; i < 64 && !bFull; i++) {
        int iFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(iFd, 0);
        aFill.push_back(iFd);
        if (connect(iFd, (struct sockaddr*)&addr, sizeof(addr)) == 0)
            continue;
        ASSERT_EQ(errno, EINPROGRESS);
        // A connection that is still not complete after 300 ms is taken as the sign that the queue
        // is full.
        struct pollfd pfd = {iFd, POLLOUT, 0};
        bFull = poll(&pfd, 1, 300) == 0;
    }
    if (!bFull) {
        for (int iFd : aFill)
            close(iFd);
        close(iListen);
        GTEST_SKIP() << "the listen queue never filled";
    }

    CTcpAdaptor a;
    auto tStart = std::chrono::steady_clock::now();
    EXPECT_EQ(a.Connect((char*)"127.0.0.1", ntohs(addr.sin_port), 1), -5);
    double dSeconds = SecondsSince(tStart);
    EXPECT_STREQ(a.GetLastError(), "Failed in connect()(-5)((connect timeout))");
    EXPECT_EQ(a.m_iSock, -1);
    // The time-out is 1 s; 10 s leaves room for a busy machine and is still far below the system's
    // usual connect time-out.
    EXPECT_LT(dSeconds, 10.0);
    for (int iFd : aFill)
        close(iFd);
    close(iListen);
}

// Does nothing, but has to be a real handler: with SIG_IGN the signal would not break the wait,
// and with the default action it would end the process.
extern "C" void IgnoreSignal(int) {}

// Signals that break the wait do not restart it: a silent server gives the
// time-out code after about the time-out.
TEST(ClientAdaptor, InterruptedWaitKeepsItsDeadline)
{
    struct sigaction sa, saOld;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = IgnoreSignal;   // no SA_RESTART: poll() gives EINTR
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &saOld), 0);

    TS_ServerAddAction(CStandinServer::ACT_SILENT);
    CTcpAdaptor a;
    ASSERT_GE(a.Connect((char*)"127.0.0.1", TS_ServerPort()), 0);
    CAdaptor::T_PacketInfo req;
    req.iSvcNum = 1;
    req.iMsgNum = 500;
    std::string sXml = Xml(500, 100);
    req.cBody.AppendData(sXml.data(), (int)sXml.size());
    ASSERT_EQ(a.SendTo(&req, -1), 0);

    // A signal every 100 ms, for at most 12 s: a wait that restarted on
    // each one would last until the signals stop.
    pthread_t tSelf = pthread_self();
    std::atomic<bool> bDone(false);
    // The signal is aimed at the thread that waits in ReceiveFrom; sent to the process it could
    // land on this one and leave the wait alone.
    std::thread cKicker([&]() {
        for (int i = 0; i < 120 && !bDone.load(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!bDone.load())
                pthread_kill(tSelf, SIGUSR1);
        }
    });
    auto tStart = std::chrono::steady_clock::now();
    CAdaptor::T_PacketInfo rep;
    int iRet = a.ReceiveFrom(&rep, 2);
    double dSeconds = SecondsSince(tStart);
    bDone = true;
    // Joined before the old action comes back, since a late SIGUSR1 would meet it, and the default
    // one ends the process.
    cKicker.join();
    sigaction(SIGUSR1, &saOld, NULL);

    EXPECT_EQ(iRet, -8);
    EXPECT_STREQ(a.GetLastError(), "Socket timeout(-8)((recv to=0))");
    // Lies between the 2 s asked for and the 12 s of signals, so a wait that restarts on each
    // signal cannot pass.
    EXPECT_LT(dSeconds, 8.0);
}
