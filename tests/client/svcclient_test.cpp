// Service client over loopback against the stand-in server.
#include "exception.h"
#include "msg.h"
#include "msgbase.h"
#include "standin_server.h"
#include "svcclient.h"
#include "tcp_adaptor.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tests on this fixture start with the kit set up and no server script left. A failed assertion in
// SetUp is fatal, so the test body does not run. The script is cleared again at the end because
// the server object outlives a test, and an unused scripted action would otherwise answer the next
// test's call.
class ClientSvc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TS_InitKit(), 0);
        TS_ServerClearScript();
    }
    void TearDown() override { TS_ServerClearScript(); }
};

// The message belongs to the calling test, which must delete it after the call. It is built on the
// dictionary from MA_GetMsgDic(), so the kit has to be set up before values are set on tags.
CMsg* NewRequest(int p_iMsgNum = TS_MSG_REQ)
{
    CMsg* p = new CMsg(p_iMsgNum, 0, 0, MA_GetMsgDic());
    return p;
}

// The receiver starts with message number 0 and takes the number of the reply it reads. Tests can
// therefore tell from m_iMsgNum how far the reading of a refused reply got.
CMsg* NewReceiver()
{
    return new CMsg(0, 0, 0, MA_GetMsgDic());
}

// XML length of a message 500 holding only a text of the given length.
int XmlLength(int p_iTextLen)
{
    CMsg* p = NewRequest();
    p->SetValue(TS_TAG_STR, std::string((size_t)p_iTextLen, 'x').c_str());
    CStream s(0, 512);
    // The flags are the same as in the ToXml calls of the compression test, so a length measured
    // here can be compared with a length measured there.
    p->ToXml(&s, false, false, 1);
    delete p;
    return s.m_iSize;
}

std::string LastHeader()
{
    // The header is 128 characters long. The string is built by count, not up to a zero, so the
    // fixed offsets used by the tests stay within it.
    char sz[129];
    EXPECT_TRUE(TS_Server()->GetLastHeader(sz));
    return std::string(sz, 128);
}

} // namespace

TEST_F(ClientSvc, CompressionBoundaryAndMessageOne)
{
    // The length of everything but the text: the XML of a one-character text less that character.
    // If this came to 80, a text of 1024 - 80 = 944 characters would give an XML of exactly 1024.
    int iFixed = XmlLength(1) - 1;
    // The cases sit on both sides of the boundary: 1024 bytes go plain ('N') and 1025 go
    // compressed ('Y'). Message TS_MSG_ONE goes compressed although its text is short, so the
    // choice does not depend on length alone. Its length of 0 only means that no length is aimed
    // at.
    const struct {
        int iMsgNum;
        int iXmlLen;
        char cFlag;
    } aCases[] = {
        {TS_MSG_REQ, 1024, 'N'},
        {TS_MSG_REQ, 1025, 'Y'},
        {TS_MSG_REQ, 5000, 'Y'},
        {TS_MSG_ONE, 0, 'Y'},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.iXmlLen);
        CMsg* pReq = NewRequest(c.iMsgNum);
        if (c.iMsgNum == TS_MSG_ONE)
            ASSERT_EQ(pReq->SetValue(101, "short"), 0);
        else
            ASSERT_EQ(pReq->SetValue(TS_TAG_STR, std::string((size_t)(c.iXmlLen - iFixed), 'p').c_str()), 0);
        // The same XML is built here by hand to learn the length and bytes that the call should
        // send.
        CStream cXml(0, 512);
        pReq->ToXml(&cXml, false, false, 1);
        // This guards the test's own arithmetic: if the fixed part were measured wrongly, the
        // boundary cases would miss 1024 and 1025 and prove nothing.
        if (c.iMsgNum != TS_MSG_ONE) {
            ASSERT_EQ(cXml.m_iSize, c.iXmlLen);
        }

        CMsg* pRep = NewReceiver();
        CSvcClientError cErr;
        EXPECT_EQ(CSvcClient::CallServiceByMsg(12, pReq, pRep, &cErr), 0) << cErr.m_sText.ToStr();
        std::string h = LastHeader();
        // Offset 88 of the header holds the compression flag, and the ten characters after it hold
        // the length of the XML before compression.
        EXPECT_EQ(h[88], c.cFlag);
        char sz[16];
        // The length is padded with zeros to ten digits. For the second case the header must read
        // "0000001025", although the compressed body that follows it has another size.
        snprintf(sz, sizeof(sz), "%010d", cXml.m_iSize);
        EXPECT_EQ(h.substr(89, 10), sz);
        // The user key is cut to 20 characters.
        EXPECT_EQ(h.substr(55, 20), std::string(TS_USER_KEY).substr(0, 20));
        // The array returned by GetLastXml belongs to the caller and is freed with delete[].
        // Comparing it with the hand-built XML shows that the body arrived unchanged, whether it
        // was sent plain or compressed.
        char* szSeen = TS_Server()->GetLastXml();
        EXPECT_EQ(std::string(szSeen), std::string(cXml.m_pData, cXml.m_iSize));
        delete[] szSeen;
        // The echo comes back as the same message.
        EXPECT_EQ(pRep->m_iMsgNum, c.iMsgNum);
        delete pReq;
        delete pRep;
    }
}

TEST_F(ClientSvc, EchoRoundTripKeepsValues)
{
    CMsg* pReq = NewRequest();
    ASSERT_EQ(pReq->SetValue(TS_TAG_STR, "USD"), 0);
    ASSERT_EQ(pReq->SetValue(TS_TAG_INT, 3), 0);
    ASSERT_EQ(pReq->SetValue(TS_TAG_DBL, 0.0325), 0);
    // A second SetValue on a list tag appends and does not replace, so the reply must hold two
    // values.
    ASSERT_EQ(pReq->SetValue(TS_TAG_DBL_LIST, 100.0), 0);
    ASSERT_EQ(pReq->SetValue(TS_TAG_DBL_LIST, 101.5), 0);
    CMsg* pRep = NewReceiver();
    CSvcClientError cErr;
    ASSERT_EQ(CSvcClient::CallServiceByMsg(321, pReq, pRep, &cErr), 0) << cErr.m_sText.ToStr();
    // A successful call leaves the record empty: code 0, no text and reference 0.
    EXPECT_EQ(cErr.GetCode(), 0);
    EXPECT_STREQ(cErr.GetText().ToStr(), "");
    EXPECT_EQ(cErr.GetRefSvcNum(), 0);
    CString s;
    int i = 0;
    double d = 0;
    EXPECT_EQ(pRep->GetValue(TS_TAG_STR, &s), 0);
    EXPECT_STREQ(s.ToStr(), "USD");
    EXPECT_EQ(pRep->GetValue(TS_TAG_INT, &i), 0);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(pRep->GetValue(TS_TAG_DBL, &d), 0);
    EXPECT_DOUBLE_EQ(d, 0.0325);
    EXPECT_EQ(pRep->GetArrSize(TS_TAG_DBL_LIST), 2);
    // The service number stands at offset 22 as four digits padded with zeros, so 321 is sent as
    // "0321".
    EXPECT_EQ(LastHeader().substr(22, 4), "0321");
    delete pReq;
    delete pRep;
}

TEST_F(ClientSvc, RefusalFillsTheErrorRecord)
{
    // One refusal has a reason text and the other has none. A missing text must come out as an
    // empty string in the record, with the code and reference still filled in.
    const struct {
        const char* szText;   // NULL: no tag 7
        int iCode;
        int iRef;
    } aCases[] = {{"no price for this deal", 7, 4000}, {NULL, 3, 77}};
    for (const auto& c : aCases) {
        TS_ServerAddRefuse(c.iCode, c.szText, c.iRef);
        CMsg* pReq = NewRequest();
        pReq->SetValue(TS_TAG_INT, 1);
        CMsg* pRep = NewReceiver();
        CSvcClientError cErr;
        // A return of -4 says that the exchange worked but the server refused. Code, text and
        // reference then come from the reject message, which also stays readable in the receiver.
        EXPECT_EQ(CSvcClient::CallServiceByMsg(55, pReq, pRep, &cErr), -4);
        EXPECT_EQ(cErr.GetCode(), c.iCode);
        EXPECT_STREQ(cErr.GetText().ToStr(), c.szText ? c.szText : "");
        EXPECT_EQ(cErr.GetRefSvcNum(), c.iRef);
        EXPECT_EQ(pRep->m_iMsgNum, TS_MSG_REJECT);
        std::string sRepr = cErr.Repr().ToStr();
        // Repr writes the three fields even when the text is empty. The second case gives
        // "CSvcClientError: Code=3, Text=, RefSvcNum=77".
        EXPECT_EQ(sRepr, "CSvcClientError: Code=" + std::to_string(c.iCode) + ", Text=" +
                             (c.szText ? c.szText : "") + ", RefSvcNum=" + std::to_string(c.iRef));
        delete pReq;
        delete pRep;
    }
}

// Every misbehaviour of the server gives the transport's code and text.
TEST_F(ClientSvc, ServerMisbehaviour)
{
    // Rows differ only in what the server does wrong. The return value, code and reference are the
    // same for the whole table, so the text alone tells the failures apart.
    const struct {
        int eAction;
        const char* szText;   // the adaptor's text, or its beginning when bPrefix
        // This is set for the two rows whose text goes on with details the table does not spell
        // out.
        bool bPrefix;
    } aCases[] = {
        {CStandinServer::ACT_CLOSE, "Socket closed(-9)(OK)", false},
        {CStandinServer::ACT_SILENT, "Socket timeout(-8)((recv to=0))", false},
        {CStandinServer::ACT_STALL_BODY, "Packet is corrupted(-17)(uncompleted packet timeout(body))", false},
        {CStandinServer::ACT_STALL_TRAILER, "Packet is corrupted(-17)(uncompleted packet timeout(checksum))", false},
        {CStandinServer::ACT_LONG_DECLARED, "Packet is corrupted(-17)(uncompleted packet timeout(body))", false},
        {CStandinServer::ACT_BAD_BEGIN, "Header format is incorrect(-15)(Unknown BeginString[QVN-RXD-V9.9])", false},
        {CStandinServer::ACT_BAD_CHECKSUM, "Checksum is incorrect(-13)((M:", true},
        {CStandinServer::ACT_BAD_DEFLATE, "Compression failed(-16)(ReceiveFrom(", true},
        {CStandinServer::ACT_HUGE_DECLARED,
         "Header format is incorrect(-15)((ReceiveFrom) body length(9999999871) over limit(268435456))", false},
        {CStandinServer::ACT_HUGE_UNCOMPRESSED,
         "Header format is incorrect(-15)((ReceiveFrom) uncompressed length(9999999999) over limit(268435456))", false},
        {CStandinServer::ACT_SHORT_TOTAL, "Header format is incorrect(-15)((ReceiveFrom) invalid total length(100))",
         false},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.szText);
        // The action is queued before the call, so the server already has it when the request
        // arrives.
        TS_ServerAddAction(c.eAction);
        CMsg* pReq = NewRequest();
        pReq->SetValue(TS_TAG_STR, std::string(600, 'q').c_str());
        CMsg* pRep = NewReceiver();
        CSvcClientError cErr;
        // The result has two levels: -3 says that the call by message failed, and the record's
        // code says at which step. Code -5 is the exchange with the server, and reference -1 marks
        // that no service number applies.
        EXPECT_EQ(CSvcClient::CallServiceByMsg(9, pReq, pRep, &cErr), -3);
        EXPECT_EQ(cErr.GetCode(), -5);
        EXPECT_EQ(cErr.GetRefSvcNum(), -1);
        std::string sText = cErr.GetText().ToStr();
        // Searching backwards from position 0 can match only at position 0, so this is a test for
        // how the text begins.
        if (c.bPrefix)
            EXPECT_EQ(sText.rfind(c.szText, 0), 0u) << sText;
        else
            EXPECT_EQ(sText, c.szText);
        EXPECT_EQ(sText.find(TS_USER_KEY), std::string::npos);
        delete pReq;
        delete pRep;
    }
}

// A reply that is not XML is refused as the reply, and so is one that a zero
// byte ends within its root (the text ends at the zero, plain or deflated).
TEST_F(ClientSvc, ReplyThatIsNotXml)
{
    // The zero byte is added as a string of its own. Inside one literal it would end the text when
    // the std::string is made from it, and the closing tags would be lost.
    const std::string sCut = "<msg no=\"501\" ver=\"\"><t383>5" + std::string(1, '\0') + "</t383></msg>";
    // What was read before the refusal stays: the root's number, once read.
    const struct {
        // The first reply breaks off after its root was read, so the receiver has number 500. The
        // second is refused at its root, so the receiver keeps the 0 it was made with. The last
        // two stop inside message 501.
        std::string sBody;
        int iMsgNum;
    } aCases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"500\" ver=\"\"><t802>", 500},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"777\" ver=\"\"></msg>", 0},
        {sCut, 501},
        {sCut + "<!--" + std::string(2000, 'x') + "-->", 501},   // compressed
    };
    for (const auto& c : aCases) {
        const std::string& sBody = c.sBody;
        SCOPED_TRACE(sBody.size());
        // The body is passed with its size, because a plain C string would stop at the zero byte
        // this test depends on.
        TS_Server()->AddReply(sBody.data(), sBody.size());
        CMsg* pReq = NewRequest();
        pReq->SetValue(TS_TAG_INT, 1);
        CMsg* pRep = NewReceiver();
        CSvcClientError cErr;
        EXPECT_EQ(CSvcClient::CallServiceByMsg(9, pReq, pRep, &cErr), -3);
        // Code -7 means that a reply arrived whole but could not be read as a message. This keeps
        // it apart from -5, where the exchange itself failed.
        EXPECT_EQ(cErr.GetCode(), -7);
        EXPECT_EQ(std::string(cErr.GetText().ToStr()).rfind("-21, XML parsing failed(", 0), 0u) << cErr.GetText().ToStr();
        EXPECT_EQ(pRep->m_iMsgNum, c.iMsgNum);
        delete pReq;
        delete pRep;
    }
}

// Replies whose bodies hold zero bytes read as the text before their first
// zero unit: zeros that only end a body (a C string's end, counted in the
// packet's length), and a C string written into a larger buffer sent whole,
// what the buffer held before following its zero (bytes that make no XML,
// nor UTF-8), plain and compressed; a UTF-16 body, whose units hold zero
// bytes, with and without a zero unit last, and with left-over bytes after it.
TEST_F(ClientSvc, RepliesWithZeroBytesRead)
{
    const std::string sShort = "<msg no=\"501\" ver=\"\"><t383>5</t383></msg>";
    // The comment of 1500 characters adds nothing to the message but lifts the body over the 1024
    // bytes above which it is compressed.
    const std::string sLong = "<msg no=\"501\" ver=\"\"><t383>5</t383><!--" + std::string(1500, 'x') + "--></msg>";
    // The first byte is the zero that ends the text. What follows would break the parser if it
    // were read: stray markup, a second closing tag, and 0xFF, which cannot occur in UTF-8.
    const std::string sLeftOver =
        std::string(1, '\0') + "<<< left over \xFF\xC3 &&& </msg>" + std::string(2000, '\xE9');
    // The two bytes FF FE mark UTF-16 with the low byte first. Each ASCII character then becomes
    // itself followed by a zero byte, so '<' is sent as 3C 00. A reader that stopped at the first
    // zero byte would see only one character.
    std::string sUtf16 = "\xFF\xFE";
    for (char c : sShort)
        sUtf16 += std::string(1, c) + '\0';
    // In UTF-16 the text ends at a zero unit of two bytes. The last entry makes one from the
    // single zero added here and the zero that sLeftOver begins with, so the left-over bytes start
    // on a unit boundary.
    const std::string aBodies[] = {
        sShort + std::string(1, '\0'), sShort + std::string(3, '\0'), sShort + sLeftOver,
        sLong + std::string(1, '\0'),  sLong + std::string(3, '\0'),  sLong + sLeftOver,   // compressed
        sUtf16,                        sUtf16 + std::string(2, '\0'), sUtf16 + std::string(1, '\0') + sLeftOver,
    };
    for (const std::string& sBody : aBodies) {
        SCOPED_TRACE(sBody.size());
        TS_Server()->AddReply(sBody.data(), sBody.size());
        CMsg* pReq = NewRequest();
        CMsg* pRep = NewReceiver();
        CSvcClientError cErr;
        int iVal = 0;
        EXPECT_EQ(CSvcClient::CallServiceByMsg(9, pReq, pRep, &cErr), 0) << cErr.GetText().ToStr();
        EXPECT_EQ(pRep->GetValue(TS_TAG_INT, &iVal), 0);
        // The 5 can only come from the message before the zero, so it shows that the real text was
        // read and the rest ignored.
        EXPECT_EQ(iVal, 5);
        delete pReq;
        delete pRep;
    }
}

// A sub-message that a message holds is no receiver of a call: it is refused
// as step -6 before the call connects, and the holder keeps what it held.
TEST_F(ClientSvc, HeldSubMessageIsNoReceiver)
{
    CMsg* pReq = NewRequest();
    pReq->SetValue(TS_TAG_INT, 1);
    CMsg* pHolder = NewRequest();
    CMsg* pSub = new CMsg(TS_MSG_PERIOD, 0, 0, MA_GetMsgDic());
    pSub->SetValue(451, CDate("20240101"));
    // From here the holder owns pSub. The test must not delete it directly, and its parent pointer
    // leads to pHolder.
    ASSERT_EQ(pHolder->SetValue(TS_TAG_SUB, pSub), 0);
    // The holder's XML is taken before the refused calls, so that a comparison afterwards shows
    // any change to it or to the sub-message inside.
    CStream cBefore(0, 512);
    pHolder->ToXml(&cBefore, false, false, 1);

    // Refused before it connects: nothing is sent.
    const int iBefore = TS_ServerRequestCount();
    CSvcClientError cErr;
    EXPECT_EQ(CSvcClient::CallServiceByMsg(9, pReq, pSub, &cErr), -3);
    EXPECT_EQ(cErr.GetCode(), -6);
    EXPECT_EQ(cErr.GetRefSvcNum(), -1);
    EXPECT_STREQ(cErr.GetText().ToStr(), "MSG_Error(-12) : Parameter is NULL {msgnum=3404,held already}");
    CString sText;
    // The core call gives the step number itself, -6, and writes the text to a string.
    // CallServiceByMsg returns -3 for the same refusal and puts the -6 in the record.
    EXPECT_EQ(CSvcClient::CallServiceCore(9, pReq, pSub, 0, sText), -6);
    EXPECT_STREQ(sText.ToStr(), "MSG_Error(-12) : Parameter is NULL {msgnum=3404,held already}");
    EXPECT_EQ(TS_ServerRequestCount(), iBefore);
    CStream cAfter(0, 512);
    pHolder->ToXml(&cAfter, false, false, 1);
    EXPECT_EQ(std::string(cAfter.m_pData, cAfter.m_iSize), std::string(cBefore.m_pData, cBefore.m_iSize));
    // A refused call must leave the parent link alone, because the holder still frees the
    // sub-message through its own delete.
    EXPECT_EQ(pSub->m_pParent, pHolder);
    delete pReq;
    delete pHolder;   // frees pSub, once
}

TEST_F(ClientSvc, ServerDown)
{
    CStandinServer* pServer = TS_Server();
    // The kit keeps the port it was set up with and refuses a second set-up. The server must
    // therefore return on this very port, or later tests in the process could not connect.
    int iPort = pServer->GetPort();
    pServer->Shutdown();
    CMsg* pReq = NewRequest();
    pReq->SetValue(TS_TAG_INT, 1);
    CMsg* pRep = NewReceiver();
    CSvcClientError cErr;
    EXPECT_EQ(CSvcClient::CallServiceByMsg(9, pReq, pRep, &cErr), -3);
    // Code -3 is the connect step, distinct from the -5 of an exchange that fails after
    // connecting.
    EXPECT_EQ(cErr.GetCode(), -3);
    EXPECT_STREQ(cErr.GetText().ToStr(), "Failed in connect()(-5)((connect))");
    EXPECT_EQ(cErr.GetRefSvcNum(), -1);
    // For a negative code Repr shows only the text and leaves out the code and the reference.
    EXPECT_STREQ(cErr.Repr().ToStr(), "CSvcClientError: Failed in connect()(-5)((connect))");
    delete pReq;
    delete pRep;
    // Back on the same port for the tests that follow in this process.
    EXPECT_EQ(pServer->Start(0, 3600), iPort);
}

TEST_F(ClientSvc, NullArguments)
{
    CMsg* pReq = NewRequest();
    CSvcClientError cErr;
    // Without a record there is nowhere to report details, so the -12 is the return value itself.
    // With a record, as in the next call, the return is -2 and the -12 goes into the record.
    EXPECT_EQ(CSvcClient::CallServiceByMsg(9, pReq, pReq, NULL), -12);
    // The receiver is valid here, so only the missing request can be the cause. The reference is
    // the service number, since the kit itself refused the call.
    EXPECT_EQ(CSvcClient::CallServiceByMsg(9, NULL, pReq, &cErr), -2);
    EXPECT_EQ(cErr.GetCode(), -12);
    EXPECT_STREQ(cErr.GetText().ToStr(), "Parameter is NULL");
    EXPECT_EQ(cErr.GetRefSvcNum(), 9);
    CString sText;
    EXPECT_EQ(CSvcClient::CallServiceCore(9, pReq, NULL, 0, sText), -1);
    EXPECT_EQ(std::string(sText.ToStr()).rfind("Parameter is NULL(", 0), 0u);
    delete pReq;
}

// Once set up, the kit stays as set up: a later Initialize of either form, of a
// dictionary of other messages, a key of its own and another server, is
// refused before it reads anything, while calls run on other threads.
TEST_F(ClientSvc, SecondInitializeChangesNothing)
{
    // The first dictionary does not define this number. If a refused set-up had loaded anything,
    // GetMsgInfo would find it at the end of the test.
    const int kOtherMsg = 7001;
    const char* szOtherDic = TS_WriteFile("other_dictionary.xml",
                                          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n"
                                          "<msg_dictionary>\n"
                                          "  <msg no=\"7001\" name=\"Other\"><tag no=\"101\" name=\"sText\" "
                                          "type=\"string\"/></msg>\n"
                                          "</msg_dictionary>\n");
    const char* szOtherKey = TS_MakeKeyFile("other.key", "OTHER-KEY");
    // Port 1 is not where the test server listens. Had the refused set-up replaced the address,
    // the calls running beside it and the last call would fail.
    std::string sCfg = "msg_dic=" + std::string(szOtherDic) + "\nkey_file=" + szOtherKey + "\nserver=127.0.0.1 1\n";
    const char* szOtherCfg = TS_WriteFile("other.cfg", sCfg.c_str());

    const int kCallers = 3;
    std::atomic<bool> bStop(false);
    std::atomic<int> iCalls(0), iFailed(0);
    std::vector<std::thread> aCallers;
    for (int i = 0; i < kCallers; ++i) {
        aCallers.emplace_back([&, i]() {
            // The second condition makes a caller complete at least three calls even if the main
            // thread sets bStop before it gets going.
            for (int n = 0; !bStop.load() || n < 3; ++n) {
                CMsg* pReq = NewRequest();
                // The value names both caller and call: call 5 of caller 2 sends 2005. A reply
                // handed to the wrong thread would show up as a different number.
                pReq->SetValue(TS_TAG_INT, i * 1000 + n);
                CMsg* pRep = NewReceiver();
                CSvcClientError cErr;
                int iVal = -1;
                if (CSvcClient::CallServiceByMsg(60 + i, pReq, pRep, &cErr) != 0 ||
                    pRep->GetValue(TS_TAG_INT, &iVal) != 0 || iVal != i * 1000 + n)
                    ++iFailed;
                ++iCalls;
                delete pReq;
                delete pRep;
            }
        });
    }
    for (int iRound = 0; iRound < 20; ++iRound) {
        CSvcClientError cByCfg, cByArgs;
        // The record starts with an old error, so the checks below prove that a refused set-up
        // resets the code and the reference to 0 and replaces the text.
        cByCfg.SetError(3, "old", 3);
        EXPECT_EQ(CSvcClient::Initialize(szOtherCfg, &cByCfg), -2);
        EXPECT_EQ(CSvcClient::Initialize(szOtherKey, szOtherDic, "127.0.0.1", 1, 1, &cByArgs), -2);
        for (const CSvcClientError* p : {&cByCfg, &cByArgs}) {
            EXPECT_EQ(p->GetCode(), 0);
            EXPECT_EQ(p->GetRefSvcNum(), 0);
            EXPECT_STREQ(p->GetText().ToStr(), "CSvcClient::Initialize() : the kit is set up already");
        }
    }
    // The callers are stopped and joined before the counters are judged, so no call is still
    // running when the totals are read.
    bStop = true;
    for (std::thread& t : aCallers)
        t.join();
    EXPECT_EQ(iFailed.load(), 0) << "of " << iCalls.load();
    EXPECT_EQ(MA_GetMsgDic()->GetMsgInfo(kOtherMsg), nullptr);

    // The key, server and port of the first set-up stay.
    CSvcClientError cErr;
    CMsg* pReq = NewRequest();
    pReq->SetValue(TS_TAG_INT, 1);
    CMsg* pRep = NewReceiver();
    EXPECT_EQ(CSvcClient::CallServiceByMsg(9, pReq, pRep, &cErr), 0) << cErr.GetText().ToStr();
    EXPECT_EQ(LastHeader().substr(55, 20), std::string(TS_USER_KEY).substr(0, 20));
    delete pReq;
    delete pRep;
}

TEST(ClientInit, Failures)
{
    // Once the kit is set up, Initialize gives the same refusal whatever its arguments are, and
    // the separate failures below could not be seen.
    if (TS_KitReady())
        GTEST_SKIP() << "kit already set up in this process";
    std::string sMissing = std::string(TS_TempDir()) + "/missing.key";
    const char* szEmptyKey = TS_MakeKeyFile("empty.key", "");
    const char* szBadKey = TS_WriteFile("bad.key", "too short to be a key file");
    std::string sNoDic = std::string(TS_TempDir()) + "/missing.xml";
    // Trouble with the key returns -1 and trouble with the dictionary returns -2. The first three
    // rows name a good dictionary and the last two a good key, so one thing is wrong at a time.
    const struct {
        const char* szKey;
        const char* szDic;
        int iRet;
        std::string sText;   // empty: any text
    } aCases[] = {
        {sMissing.c_str(), TS_DictionaryPath(), -1, "File not found(" + sMissing + ")"},
        {szBadKey, TS_DictionaryPath(), -1, "Corrupted UserKey data"},
        {szEmptyKey, TS_DictionaryPath(), -1, "Invalid UserKey"},
        {TS_KeyFilePath(), sNoDic.c_str(), -2, ""},
        {TS_KeyFilePath(), NULL, -2, ""},
    };
    for (const auto& c : aCases) {
        CSvcClientError cErr;
        // An old error is put in first to show that a set-up failure overwrites it. Such a failure
        // reports through its return value and the text, and leaves code and reference at 0.
        cErr.SetError(3, "old", 3);
        EXPECT_EQ(CSvcClient::Initialize(c.szKey, c.szDic, "127.0.0.1", 1, 1, &cErr), c.iRet);
        EXPECT_EQ(cErr.GetCode(), 0);
        EXPECT_EQ(cErr.GetRefSvcNum(), 0);
        if (!c.sText.empty())
            EXPECT_EQ(std::string(cErr.GetText().ToStr()), c.sText);
        else
            EXPECT_FALSE(cErr.GetText().IsEmpty());
    }
    // Both forms return -12 when there is no record to write to, even though the file "x.cfg" was
    // not created by this test.
    EXPECT_EQ(CSvcClient::Initialize(TS_KeyFilePath(), TS_DictionaryPath(), "h", 1, 1, NULL), -12);
    EXPECT_EQ(CSvcClient::Initialize("x.cfg", NULL), -12);

    // The file has a dictionary and a server but no key_file line. The return is -1, as for other
    // trouble with the key.
    const char* szCfg = TS_WriteFile("nokey.cfg", "msg_dic=d\nserver=h 1\n");
    CSvcClientError cErr;
    EXPECT_EQ(CSvcClient::Initialize(szCfg, &cErr), -1);
    EXPECT_EQ(cErr.GetCode(), 0);
    EXPECT_STREQ(cErr.GetText().ToStr(), "cannot found 'key_file' key in config file");
}

// A dictionary cut off half-way fails and keeps the messages read before the
// cut; the mended file then defines them again and fails too, and calls find
// the kit not set up. In a process of its own, which it leaves in that state.
void LoadCutThenMended()
{
    std::string sDic;
    {
        FILE* f = fopen(TS_DictionaryPath(), "rb");
        char buf[4096];
        size_t n;
        // If the file could not be opened, the loop is skipped and sDic stays empty. The search
        // below then finds nothing and the process ends with status 3.
        while (f != NULL && (n = fread(buf, 1, sizeof buf, f)) > 0)
            sDic.append(buf, n);
        if (f != NULL)
            fclose(f);
    }
    // Twenty characters are kept from the start of message 500, just past its number. Messages
    // before it are complete, while the definition of 500 itself is broken off.
    size_t iCut = sDic.find("<msg no=\"500\"");
    if (iCut == std::string::npos)
        exit(3);
    const char* szCut = TS_WriteFile("cut.xml", sDic.substr(0, iCut + 20).c_str());

    CSvcClientError cErr;
    int iCutRet = CSvcClient::Initialize(TS_KeyFilePath(), szCut, "127.0.0.1", 1, 1, &cErr);
    fprintf(stderr, "cut: %d %s\n", iCutRet, cErr.GetText().ToStr());
    // This result is not printed. It reaches the parent process only through the exit status.
    bool bKept = MA_GetMsgDic()->GetMsgInfo(TS_MSG_REJECT) != NULL && MA_GetMsgDic()->GetMsgInfo(TS_MSG_REQ) == NULL;
    int iMendedRet = CSvcClient::Initialize(TS_KeyFilePath(), TS_DictionaryPath(), "127.0.0.1", 1, 1, &cErr);
    fprintf(stderr, "mended: %d %s\n", iMendedRet, cErr.GetText().ToStr());
    // The reject message is used because it is among those kept from the cut file, whereas message
    // 500 is not defined yet.
    CMsg* pReq = NewRequest(TS_MSG_REJECT);
    int iCallRet = CSvcClient::CallServiceByMsg(9, pReq, pReq, &cErr);
    fprintf(stderr, "call: %d %d\n", iCallRet, cErr.GetCode());
    exit(iCutRet == -2 && bKept && iMendedRet == -2 ? 0 : 1);
}

TEST(ClientInitDeathTest, CutDictionaryKeepsWhatItDefined)
{
    // In this style the test program is started anew for the child, so the child begins without a
    // dictionary even if the parent has loaded one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both the exit status and the text on stderr must match. The mended file fails on message 1,
    // the first it defines a second time, and the call then reports -35 because the kit does not
    // count as set up.
    EXPECT_EXIT(LoadCutThenMended(), ::testing::ExitedWithCode(0),
                "cut: -2 [^\n]*\nmended: -2 [^\n]*msgnum=1,msgname=One\\)*\ncall: -1 -35\n");
}

// Runs only while the kit is not set up in this process (ctest runs each
// test in a process of its own).
TEST(ClientInit, CallBeforeInitialize)
{
    if (TS_KitReady())
        GTEST_SKIP() << "kit already set up in this process";
    // Number 0 is used because no dictionary has been loaded that could define another one.
    CMsg* pReq = new CMsg(0, 0, 0, MA_GetMsgDic());
    CSvcClientError cErr;
    EXPECT_EQ(CSvcClient::CallServiceByMsg(77, pReq, pReq, &cErr), -1);
    EXPECT_EQ(cErr.GetCode(), -35);
    EXPECT_STREQ(cErr.GetText().ToStr(), "call CSvcClient::Initialize() first");
    EXPECT_EQ(cErr.GetRefSvcNum(), 77);
    EXPECT_STREQ(cErr.Repr().ToStr(), "CSvcClientError: call CSvcClient::Initialize() first");
    // The check for a set-up kit comes before the checks for NULL arguments. Both messages are
    // missing here, yet the code is -35 and not -12.
    EXPECT_EQ(CSvcClient::CallService(78, NULL, NULL, &cErr), -1);
    EXPECT_EQ(cErr.GetCode(), -35);
    EXPECT_EQ(cErr.GetRefSvcNum(), 78);
    delete pReq;
}

TEST(ClientInit, ErrorRecord)
{
    CSvcClientError e;
    EXPECT_EQ(e.GetCode(), 0);
    EXPECT_STREQ(e.GetText().ToStr(), "");
    // A negative code prints the text alone, while the positive code below prints all three
    // fields.
    e.SetError(-3, "down", -1);
    EXPECT_STREQ(e.Repr().ToStr(), "CSvcClientError: down");
    e.SetError(7, "refused", 4000);
    EXPECT_STREQ(e.Repr().ToStr(), "CSvcClientError: Code=7, Text=refused, RefSvcNum=4000");
    // The form with only a text resets the code and the reference, so nothing of the refusal set
    // before remains.
    e.SetError("plain");
    EXPECT_EQ(e.GetCode(), 0);
    EXPECT_EQ(e.GetRefSvcNum(), 0);
    e.Clear();
    EXPECT_STREQ(e.Repr().ToStr(), "CSvcClientError: ");
}

TEST(ClientInit, ReadFileToStream)
{
    CStream s(0, 512);
    // The old text shows that the error string is rewritten by each outcome: replaced on failure,
    // and emptied once the read succeeds.
    CString sErr("old");
    EXPECT_EQ(CSvcClient::ReadFileToStream(NULL, s, sErr), -1);
    EXPECT_STREQ(sErr.ToStr(), "p_szFileName is NULL");
    std::string sMissing = std::string(TS_TempDir()) + "/nothing";
    EXPECT_EQ(CSvcClient::ReadFileToStream(sMissing.c_str(), s, sErr), -2);
    EXPECT_EQ(std::string(sErr.ToStr()), "File not found(" + sMissing + ")");
    const char* szPath = TS_WriteFile("bytes.bin", "abc\ndef");
    EXPECT_EQ(CSvcClient::ReadFileToStream(szPath, s, sErr), 0);
    EXPECT_EQ(std::string(s.m_pData, s.m_iSize), "abc\ndef");
    EXPECT_STREQ(sErr.ToStr(), "");

    // The key string must change only on success. A missing file gives -1, a file that does not
    // hold a key gives -2, and both leave "untouched" in place.
    CString sKey("untouched");
    EXPECT_EQ(CSvcClient::GetUserKey(sMissing.c_str(), sKey, sErr), -1);
    EXPECT_STREQ(sKey.ToStr(), "untouched");
    EXPECT_EQ(CSvcClient::GetUserKey(szPath, sKey, sErr), -2);
    EXPECT_STREQ(sKey.ToStr(), "untouched");
    EXPECT_EQ(CSvcClient::GetUserKey(TS_KeyFilePath(), sKey, sErr), 0);
    EXPECT_STREQ(sKey.ToStr(), TS_USER_KEY);
}

// A key file path that is not a regular file, or far too large for a key
// file, is refused without being read.
TEST(ClientInit, KeyFileMustBeARegularFile)
{
    if (TS_KitReady())
        GTEST_SKIP() << "kit already set up in this process";
    std::string sFifo = TS_PathOf("key.fifo");
    // A pipe left by an earlier run would make mkfifo fail, so it is removed first. The result is
    // ignored because usually there is nothing to remove.
    unlink(sFifo.c_str());
    // A plain open for reading blocks on a pipe that has no writer, so a reader that did not check
    // the kind of file first could hang here.
    ASSERT_EQ(mkfifo(sFifo.c_str(), 0600), 0);
    std::string sHuge = TS_PathOf("huge.key");   // sparse
    int fd = open(sHuge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // This sets the size to 1048577 bytes, one more than 1 MiB, without writing any data.
    ASSERT_EQ(ftruncate(fd, (1 << 20) + 1), 0);
    close(fd);
    std::string sDir = TS_TempDir();
    // What is not a regular file is reported as not found, even though the path exists. Only the
    // regular but oversized file gets a text of its own. Reading /dev/zero to its end would not
    // finish.
    const struct {
        std::string sPath;
        std::string sText;
    } aCases[] = {
        {sFifo, "File not found(" + sFifo + ")"},
        {"/dev/zero", "File not found(/dev/zero)"},
        {sDir, "File not found(" + sDir + ")"},
        {sHuge, "File too large(" + sHuge + ")"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.sPath);
        CSvcClientError cErr;
        EXPECT_EQ(CSvcClient::Initialize(c.sPath.c_str(), TS_DictionaryPath(), "127.0.0.1", 1, 1, &cErr), -1);
        EXPECT_EQ(std::string(cErr.GetText().ToStr()), c.sText);
    }
    // The general reader refuses what is not a file alike.
    CStream s(0, 512);
    CString sErr;
    EXPECT_EQ(CSvcClient::ReadFileToStream(sFifo.c_str(), s, sErr), -2);
    EXPECT_EQ(std::string(sErr.ToStr()), "File not found(" + sFifo + ")");
}

// ---------------------------------------------------------------------------
// Typed calls through a hand-made CMsgBase pair.

namespace {

// A request whose conversion can be made to fail in the two ways a typed call has to handle: a
// NULL with an error text, or an exception. Load does nothing, because the tests only send this
// type.
class CTestRequest : public CMsgBase {
public:
    CTestRequest() : m_iMode(0)
    {
        m_iMsgNum = TS_MSG_REQ;
        m_sMsgName = "TestRequest";
    }
    int Load(CMsg*) override { return 0; }
    CMsg* ToMsg() override
    {
        if (m_iMode == 1) {
            // CallService puts this text in brackets after its own, giving "Input Msg is
            // corrupted(TestRequest: bad field)".
            m_sErrText = "TestRequest: bad field";
            return NULL;
        }
        CMsg* p = new CMsg(TS_MSG_REQ, 0, 0, MA_GetMsgDic());
        p->SetValue(TS_TAG_STR, m_sCcy.ToStr());
        p->SetValue(TS_TAG_INT, 8);
        if (m_iMode == 2) {
            // The exception leaves before the pointer is handed over, so the message has to be
            // freed here.
            delete p;
            throw CException("ToMsg failed %s", -19);
        }
        return p;
    }
    void Dump(CStream*) const override {}

    int m_iMode;   // 0 fine, 1 NULL, 2 throw
    CString m_sCcy;
};

// The receiving side of a typed call. Load accepts only the message number set in the constructor
// and copies two fields. ToMsg returns NULL because the tests do not send this type.
class CTestResult : public CMsgBase {
public:
    CTestResult() : m_iPeriod(0)
    {
        m_iMsgNum = TS_MSG_REQ;
        m_sMsgName = "TestResult";
    }
    int Load(CMsg* p) override
    {
        if (p == NULL || p->m_iMsgNum != m_iMsgNum) {
            // The text names the number received and then the number expected, so message 501
            // loaded into this type gives (501,500). A missing message shows as 0.
            m_sErrText.Format("invalid input message of service(%d,%d)", p ? p->m_iMsgNum : 0, m_iMsgNum);
            return -28;
        }
        p->GetValue(TS_TAG_STR, &m_sCcy);
        p->GetValue(TS_TAG_INT, &m_iPeriod);
        return 0;
    }
    CMsg* ToMsg() override { return NULL; }
    void Dump(CStream*) const override {}

    CString m_sCcy;
    int m_iPeriod;
};

} // namespace

TEST_F(ClientSvc, TypedCall)
{
    CTestRequest req;
    req.m_sCcy = "EUR";
    CTestResult res;
    CSvcClientError cErr;
    EXPECT_EQ(CSvcClient::CallService(31, &req, &res, &cErr), 0) << cErr.GetText().ToStr();
    EXPECT_STREQ(res.m_sCcy.ToStr(), "EUR");
    // The 8 is set in ToMsg and not by the test, so it proves that the value travelled to the
    // server and back.
    EXPECT_EQ(res.m_iPeriod, 8);

    // A reply of another message: the result's Load refuses it.
    TS_ServerAddReply("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"501\" ver=\"\"><t383>1</t383></msg>");
    // The -28 returned by Load does not reach the caller. CallService returns -5, sets the code to
    // -1 and takes only the text from the result object.
    EXPECT_EQ(CSvcClient::CallService(31, &req, &res, &cErr), -5);
    EXPECT_EQ(cErr.GetCode(), -1);
    EXPECT_STREQ(cErr.GetText().ToStr(), "invalid input message of service(501,500)");
    EXPECT_EQ(cErr.GetRefSvcNum(), 31);

    // A refusal.
    TS_ServerAddRefuse(7, "closed market", 4000);
    EXPECT_EQ(CSvcClient::CallService(31, &req, &res, &cErr), -4);
    EXPECT_EQ(cErr.GetCode(), 7);
    EXPECT_STREQ(cErr.GetText().ToStr(), "closed market");
    EXPECT_EQ(cErr.GetRefSvcNum(), 4000);

    // Exchange failure.
    TS_ServerAddAction(CStandinServer::ACT_CLOSE);
    // A refusal and a failed exchange both return -4 from a typed call. A caller has to look at
    // the code: here -5, but 7 in the refusal above.
    EXPECT_EQ(CSvcClient::CallService(31, &req, &res, &cErr), -4);
    EXPECT_EQ(cErr.GetCode(), -5);
}

TEST_F(ClientSvc, TypedCallFailures)
{
    CTestRequest req;
    CTestResult res;
    CSvcClientError cErr;
    int iBefore = TS_ServerRequestCount();

    req.m_iMode = 1;
    EXPECT_EQ(CSvcClient::CallService(31, &req, &res, &cErr), -2);
    EXPECT_EQ(cErr.GetCode(), -1);
    EXPECT_STREQ(cErr.GetText().ToStr(), "Input Msg is corrupted(TestRequest: bad field)");
    EXPECT_EQ(cErr.GetRefSvcNum(), 31);

    req.m_iMode = 2;
    // An exception from ToMsg is not turned into an error record but passes through CallService to
    // the caller. Its text keeps the "%s", since the constructor was given no value for it.
    try {
        CSvcClient::CallService(31, &req, &res, &cErr);
        ADD_FAILURE() << "no exception";
    } catch (CException& e) {
        EXPECT_EQ(e.GetCode(), -19);
        EXPECT_STREQ(e.GetText(), "ToMsg failed %s");
    }

    // With the result or the request missing, the return is -1 and the reference is 0, not the
    // service number 31.
    EXPECT_EQ(CSvcClient::CallService(31, &req, NULL, &cErr), -1);
    EXPECT_EQ(cErr.GetCode(), -12);
    EXPECT_STREQ(cErr.GetText().ToStr(), "Output Msg(p_pOut) is NULL");
    EXPECT_EQ(cErr.GetRefSvcNum(), 0);
    EXPECT_EQ(CSvcClient::CallService(31, NULL, &res, &cErr), -1);
    EXPECT_STREQ(cErr.GetText().ToStr(), "Input Msg(p_pIn) is NULL");
    EXPECT_EQ(CSvcClient::CallService(31, &req, &res, NULL), -12);
    // None of these reached the server.
    EXPECT_EQ(TS_ServerRequestCount(), iBefore);
}

// The reference each outcome of a call carries: the service number for the
// kit's own failures, -1 for a failed exchange, 0 for a missing typed
// request or result, and the server's own for its refusal.
TEST_F(ClientSvc, RecordReferences)
{
    CTestRequest req;
    CTestRequest badReq;
    badReq.m_iMode = 1;
    CTestResult res;
    const char* const szOther = "<msg no=\"501\" ver=\"\"><t383>1</t383></msg>";
    const struct {
        const char* szWhat;
        // A row pairs a function that scripts the server with one that makes the call, so typed
        // calls and calls by message can share one table. Rows without a script leave the first
        // one empty.
        std::function<void()> fnScript;
        std::function<int(CSvcClientError*)> fnCall;
        int iRet, iCode, iRef;
    } aCases[] = {
        {"by message, NULL request", [] {},
         [](CSvcClientError* e) { return CSvcClient::CallServiceByMsg(50, NULL, NULL, e); }, -2, -12, 50},
        {"typed, request not convertible", [] {},
         [&](CSvcClientError* e) { return CSvcClient::CallService(51, &badReq, &res, e); }, -2, -1, 51},
        {"typed, result not loadable", [&] { TS_ServerAddReply(szOther); },
         [&](CSvcClientError* e) { return CSvcClient::CallService(52, &req, &res, e); }, -5, -1, 52},
        {"typed, NULL result", [] {},
         [&](CSvcClientError* e) { return CSvcClient::CallService(53, &req, NULL, e); }, -1, -12, 0},
        {"typed, failed exchange", [] { TS_ServerAddAction(CStandinServer::ACT_CLOSE); },
         [&](CSvcClientError* e) { return CSvcClient::CallService(54, &req, &res, e); }, -4, -5, -1},
        {"by message, refused reply", [] { TS_ServerAddReply("<msg no=\"500\"><t1>x</t1></msg>"); },
         [](CSvcClientError* e) {
             // The two messages are freed when the function returns, after the result of the call
             // has been taken.
             std::unique_ptr<CMsg> pReq(NewRequest()), pRep(NewReceiver());
             return CSvcClient::CallServiceByMsg(55, pReq.get(), pRep.get(), e);
         },
         -3, -7, -1},
        {"typed, server's refusal", [] { TS_ServerAddRefuse(7, "closed market", 4000); },
         [&](CSvcClientError* e) { return CSvcClient::CallService(56, &req, &res, e); }, -4, 7, 4000},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.szWhat);
        c.fnScript();
        CSvcClientError cErr;
        EXPECT_EQ(c.fnCall(&cErr), c.iRet) << cErr.GetText().ToStr();
        EXPECT_EQ(cErr.GetCode(), c.iCode);
        EXPECT_EQ(cErr.GetRefSvcNum(), c.iRef);
        // Clearing after the call keeps a scripted reply that was not used from answering the next
        // row.
        TS_ServerClearScript();
    }
}

// A refusal whose code the dictionary types otherwise cannot be read: code
// -17, the read's text, and the service number. Runs only while the kit is
// not set up in this process: it sets the kit up with such a dictionary.
TEST(ClientInit, RefusalOfAnotherTypeCarriesTheServiceNumber)
{
    if (TS_KitReady())
        GTEST_SKIP() << "kit already set up in this process";
    // The reject message declares tag 6, the refusal's code, as a string, where the client reads a
    // number. Message 500 is included so that a request can be built.
    const char* szDic = TS_WriteFile("reject_as_text.xml",
                                     "<msg_dictionary>\n"
                                     "  <msg no=\"10\" name=\"SysReject\">\n"
                                     "    <tag no=\"6\" name=\"sSysCode\" type=\"string\"/>\n"
                                     "    <tag no=\"7\" name=\"sSysReasonText\" type=\"string\"/>\n"
                                     "    <tag no=\"8\" name=\"iSysRefMsgNo\" type=\"integer\"/>\n"
                                     "  </msg>\n"
                                     "  <msg no=\"500\" name=\"TestRequest\">\n"
                                     "    <tag no=\"383\" name=\"iPeriodNo\" type=\"integer\"/>\n"
                                     "  </msg>\n"
                                     "</msg_dictionary>\n");
    CSvcClientError cErr;
    ASSERT_EQ(CSvcClient::Initialize(TS_KeyFilePath(), szDic, "127.0.0.1", TS_ServerPort(), 60, &cErr), 0)
        << cErr.GetText().ToStr();
    TS_ServerAddRefuse(7, "closed market", 4000);
    std::unique_ptr<CMsg> pReq(new CMsg(TS_MSG_REQ, 0, 0, MA_GetMsgDic())), pRep(new CMsg(0, 0, 0, MA_GetMsgDic()));
    pReq->SetValue(383, 1);
    // The call still counts as refused and returns -4. As the server's code and reference cannot
    // be taken over, the record gets the -17 of the failed read and the service number 61.
    EXPECT_EQ(CSvcClient::CallServiceByMsg(61, pReq.get(), pRep.get(), &cErr), -4);
    EXPECT_EQ(cErr.GetCode(), -17);
    EXPECT_EQ(std::string(cErr.GetText().ToStr()).rfind("REJECT.SysCode failed : MSG_Error(-17) : ", 0), 0u)
        << cErr.GetText().ToStr();
    EXPECT_EQ(cErr.GetRefSvcNum(), 61);
    TS_ServerClearScript();
}

// Several threads set the kit up at once, through both forms: one wins, the
// others fail cleanly, and calls from several threads then all go through.
TEST(ClientInit, ManyThreadsInitializeAtOnce)
{
    // In a process where an earlier test has set the kit up, none of the threads can win.
    const int iExpectedWins = TS_KitReady() ? 0 : 1;
    std::string sCfg = "msg_dic=" + std::string(TS_DictionaryPath()) + "\nkey_file=" + TS_KeyFilePath() +
                       "\nserver=127.0.0.1 " + std::to_string(TS_ServerPort()) + "\n";
    const char* szCfg = TS_WriteFile("threads.cfg", sCfg.c_str());
    TS_ServerClearScript();

    const int kThreads = 8;
    // A starting gate: the threads count it down and spin until it reaches zero, so that they
    // enter Initialize as close together as possible.
    std::atomic<int> iWaiting(kThreads);
    // The vectors get their full size before the threads start and are not resized while they run.
    // A thread writes only to its own element, so no lock is needed. The 99 would expose a thread
    // that stored no result.
    std::vector<int> aRet(kThreads, 99);
    std::vector<CSvcClientError> aErr(kThreads);
    std::vector<std::thread> aThreads;
    for (int i = 0; i < kThreads; ++i) {
        aThreads.emplace_back([&, i]() {
            --iWaiting;
            while (iWaiting.load() > 0) {
            }
            // Threads with an even number use the configuration file and the others pass the
            // values directly, so the two forms compete with each other.
            if (i % 2 == 0)
                aRet[i] = CSvcClient::Initialize(szCfg, &aErr[i]);
            else
                aRet[i] = CSvcClient::Initialize(TS_KeyFilePath(), TS_DictionaryPath(), "127.0.0.1", TS_ServerPort(),
                                                 TS_TIMEOUT, &aErr[i]);
        });
    }
    for (std::thread& t : aThreads)
        t.join();
    int iWins = 0;
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        if (aRet[i] == 0) {
            ++iWins;
            EXPECT_STREQ(aErr[i].GetText().ToStr(), "");
        } else {
            EXPECT_EQ(aRet[i], -2);   // the dictionary is already loaded
            EXPECT_EQ(aErr[i].GetCode(), 0);
            EXPECT_FALSE(aErr[i].GetText().IsEmpty());
        }
    }
    EXPECT_EQ(iWins, iExpectedWins);

    // Calls from several threads, each with its own messages.
    const int kCallers = 4, kCalls = 5;
    std::vector<int> aOk(kCallers, 0);
    // The threads have been joined by now. Destroying a std::thread that is still joinable would
    // end the program.
    aThreads.clear();
    for (int i = 0; i < kCallers; ++i) {
        aThreads.emplace_back([&aOk, i]() {
            for (int n = 0; n < kCalls; ++n) {
                CMsg* pReq = NewRequest();
                // Caller 2 sends 200 to 204. With five calls per caller the ranges cannot overlap,
                // so a mixed-up reply is noticed.
                pReq->SetValue(TS_TAG_INT, i * 100 + n);
                CMsg* pRep = NewReceiver();
                CSvcClientError cErr;
                int iVal = -1;
                if (CSvcClient::CallServiceByMsg(40 + i, pReq, pRep, &cErr) == 0 &&
                    pRep->GetValue(TS_TAG_INT, &iVal) == 0 && iVal == i * 100 + n)
                    ++aOk[i];
                delete pReq;
                delete pRep;
            }
        });
    }
    for (std::thread& t : aThreads)
        t.join();
    for (int i = 0; i < kCallers; ++i)
        EXPECT_EQ(aOk[i], kCalls) << "caller " << i;
}

// A reply whose tree would pass the bound is refused as a reply the reader
// refuses (not as memory), and names the bound.
TEST_F(ClientSvc, ReplyTreeBound)
{
    CMsg* pReq = NewRequest();
    for (int i = 0; i < 2000; i++)
        ASSERT_EQ(pReq->SetValue(TS_TAG_DBL_LIST, 1.0 + i), 0);
    // The limit is set on the class and applies beyond this test, so it has to be put back below.
    // 8192 bytes is too little for a list of 2000 values but enough to begin reading it.
    CAdaptor::SetMaxTreeSize(8192);
    CMsg* pRep = NewReceiver();
    CSvcClientError cErr;
    EXPECT_EQ(CSvcClient::CallServiceByMsg(9, pReq, pRep, &cErr), -3);
    EXPECT_EQ(cErr.GetCode(), -7);
    EXPECT_STREQ(cErr.GetText().ToStr(),
                 "-21, XML parsing failed(Handler error : Reply tree over the limit(8192 bytes))");
    // The result keeps what was read up to the bound.
    EXPECT_EQ(pRep->m_iMsgNum, TS_MSG_REQ);
    const int iRead = pRep->GetArrSize(TS_TAG_DBL_LIST);
    // The exact number read depends on how much memory the tree takes, so the test asks only that
    // reading began and stopped early.
    EXPECT_GT(iRead, 0);
    EXPECT_LT(iRead, 2000);
    CAdaptor::SetMaxTreeSize(0);   // back to the default
    // The default is 2 to the power of 30 bytes, or 1 GiB.
    EXPECT_EQ(CAdaptor::GetMaxTreeSize(), 1073741824LL);
    // A new receiver is needed because the old one still holds part of the list, and the next
    // check expects exactly 2000 values.
    delete pRep;
    pRep = NewReceiver();
    EXPECT_EQ(CSvcClient::CallServiceByMsg(9, pReq, pRep, &cErr), 0) << cErr.GetText().ToStr();
    EXPECT_EQ(pRep->GetArrSize(TS_TAG_DBL_LIST), 2000);
    delete pReq;
    delete pRep;
}
