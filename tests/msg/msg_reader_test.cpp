// The message reader's first pass without namespace processing, against the
// namespace-aware read, and the reader each thread keeps for that pass.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include "msg.h"
#include "msg_handler.h"
#include "msg_store_impl.h"
#include "msg_test_util.h"
#include "xml_guard_impl.h"

XERCES_CPP_NAMESPACE_USE

namespace {

std::string Doc(int no, const std::string& body, const char* extra = "")
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"" + std::to_string(no) + "\"" +
           extra + " ver=\"\">" + body + "</msg>";
}

// Everything a caller can see of one read: the failure's code and text, and what
// the receiver holds afterwards.
std::string Seen(CMsg* r, const Caught& c)
{
    std::string s = c.thrown ? "thrown " + std::to_string(c.code) + " " + c.text : std::string("read");
    s += "\nmsg " + std::to_string(r->m_iMsgNum) + " root " + std::to_string(r->m_iRootMsgNum) + " ver '" +
         r->m_szVer + "' empty " + std::to_string(r->m_bEmpty) + "\n";
    if (r->m_pMsgInfo != NULL) {
        CStream d(0, 512);
        r->Dump(&d, false, 1);
        s += StreamText(d);
    }
    return s;
}

// The read of CMsg::LoadXml, both forms.
std::string ByLoadXml(CMsgDic* dic, const std::string& xml, bool bounded = false, long long bound = -1)
{
    std::unique_ptr<CMsg> r(new CMsg(0, 0, 0, dic));
    Caught c = Catch([&] {
        if (bounded)
            r->LoadXml(xml.data(), xml.size(), bound);
        else
            r->LoadXml(xml.c_str());
    });
    return Seen(r.get(), c);
}

// The namespace-aware read alone; a refused document leaves in the receiver
// what was read before the refusal, as LoadXml does.
std::string ByNamespaceAwareRead(CMsgDic* dic, const std::string& xml, long long bound = -1)
{
    std::unique_ptr<CMsg> r(new CMsg(0, 0, 0, dic));
    Caught c = Catch([&] {
        MsgHandler h(r.get(), dic);
        h.m_llMaxTreeBytes = bound;
        h.Action(xml.data(), xml.size());
    });
    return Seen(r.get(), c);
}

// The first pass over a text the gate let through; false for one it refused.
bool FirstPass(CMsg* r, const std::string& xml, long long bound)
{
    CXmlGated gated;
    Caught c = Catch([&] { MA_XmlGate(xml.data(), xml.size(), 65, 64, "MemData", &gated); });
    return !c.thrown && MA_XmlReadNamespaceFree(r, gated, bound);
}

bool FirstPassReads(CMsgDic* dic, const std::string& xml, long long bound = -1)
{
    CMsg r(0, 0, 0, dic);
    return FirstPass(&r, xml, bound);
}

std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Variants of a document that bring namespaces in, break it, or leave it alone.
std::vector<std::string> Variants(const std::string& xml)
{
    std::vector<std::string> out = {xml};
    size_t root = xml.find("<msg");
    if (root != std::string::npos) {
        std::string s = xml;
        s.insert(root + 4, " xmlns=\"urn:svc\"");
        out.push_back(s);
        s = xml;
        s.insert(root + 4, " xmlns:p=\"urn:svc\"");
        out.push_back(s);
        s = xml;
        s.insert(root + 4, " p:x=\"1\"");
        out.push_back(s);
        s = xml;
        s.insert(root, "<?ns:pi data?>");
        out.push_back(s);
        // The first value element, given a prefix that is declared or not.
        size_t open = xml.find('<', xml.find('>', root));
        size_t name = open + 1;
        size_t nameEnd = xml.find_first_of(" />", name);
        if (open != std::string::npos && nameEnd != std::string::npos && xml[name] != '/') {
            std::string tag = xml.substr(name, nameEnd - name);
            size_t close = xml.find("</" + tag + ">", nameEnd);
            if (close != std::string::npos) {
                for (const char* decl : {"", " xmlns:p=\"urn:svc\""}) {
                    s = xml;
                    s.replace(close, tag.size() + 3, "</p:" + tag + ">");
                    s.replace(open, tag.size() + 1, "<p:" + tag + decl);
                    out.push_back(s);
                }
            }
        }
    }
    out.push_back(xml.substr(0, xml.size() / 2));
    out.push_back(xml + "<trailing/>");
    return out;
}

}  // namespace

// Both reads give every document the same outcome, code, text and contents; the
// first pass keeps only documents without any sign of namespaces.
TEST(MsgReader, FirstPassAgreesWithTheNamespaceAwareRead)
{
    CMsgDic* dic = SampleDic();
    std::string deep;
    for (int i = 0; i < 70; i++)
        deep += "<t2>";
    struct {
        std::string xml;
        bool firstPass;   // whether the first pass reads it to the end
    } cases[] = {
        {Doc(600, "<t1>12:30 a:b</t1><t11><![CDATA[x:y]]></t11><!-- c:d --><?pi x:y?><t2 n=\"a:b\">5</t2>"), true},
        {Doc(600, "<mInner><sName>q</sName></mInner><maInner><iCount>3</iCount></maInner>", " type=\"name\""),
         true},
        {Doc(600, "<t20><t1>x</t1><t30><t5>20240131</t5></t30></t20><a21><t2>1</t2></a21><t21/>"), true},
        {Doc(600, "<t2\xE9>1</t2\xE9><t1>\xE9</t1><t002>4</t002>"), true},
        {Doc(10, "<t6>-3</t6><t7><![CDATA[refused]]></t7>", " xmlnsx=\"1\" ver2=\"z\""), true},
        {"<?xml version=\"1.0\"?>\n<msg no='600' ver='1.0' type='num'>\r\n<t1> a </t1>\n</msg>\n", true},
        // Namespaces: the namespace-aware read decides.
        {Doc(600, "<t1>x</t1>", " xmlns=\"urn:svc\""), false},
        {Doc(600, "<t1 xmlns=\"\">x</t1>"), false},
        {"<p:msg xmlns:p=\"urn:svc\" no=\"600\" ver=\"\"><p:t1>x</p:t1></p:msg>", false},
        {Doc(600, "<p:t1>x</p:t1>"), false},
        {Doc(600, "<t2:x>1</t2:x>"), false},
        {Doc(600, "<p:t1 xmlns:p=\"urn:svc\">x</p:t1>"), false},
        {Doc(600, "<t1 p:a=\"1\">x</t1>"), false},
        {Doc(600, "<t1>x</t1>", " xml:lang=\"en\""), false},
        {Doc(600, "<t1>x</t1><?a:b data?>"), false},
        {"<?a:b data?>" + Doc(600, "<t1>x</t1>"), false},
        {Doc(600, "<sName:x>q</sName:x>", " type=\"name\""), false},
        {Doc(600, "<xmlns>q</xmlns>", " type=\"name\""), false},
        {Doc(600, "<:t1>x</:t1>"), false},
        {Doc(600, "<t1:>x</t1:>"), false},
        {Doc(600, "<t1>x</t1>", " xmlns:=\"u\""), false},
        // Refusals and ill-formed documents.
        {"<MSG no=\"600\"/>", false},
        {Doc(999, ""), false},
        {Doc(600, "<t9999>1</t9999>"), false},
        {Doc(600, "<t2><t2>1</t2></t2>"), false},
        {Doc(600, "<t20>inside</t20>"), false},
        {Doc(600, "<t20><t1>x</t1><t1 y=\"1\" y=\"2\">z</t1></t20>"), false},
        {Doc(700, deep), false},
        {Doc(600, "<t1>a&undefined;b</t1>"), false},
        {Doc(600, "<t1>x</t2>"), false},
        {"<!DOCTYPE msg><msg no=\"600\" ver=\"\"/>", false},
        {"", false},
        {"\x01", false},
        {"<msg no=\"600\">", false},
        // A tag of as many attributes as the bound allows (the root has two of its own).
        {Doc(600, "<t1>x</t1>", ManyAttributes(XML_MAX_ATTRIBUTES - 2).c_str()), true},
        {Doc(600, "<t1>x</t1>", (ManyAttributes(XML_MAX_ATTRIBUTES - 3) + " a9='again'").c_str()), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByLoadXml(dic, c.xml), ByNamespaceAwareRead(dic, c.xml)) << c.xml;
        EXPECT_EQ(FirstPassReads(dic, c.xml), c.firstPass) << c.xml;
    }

    // UTF-16 is read by the first pass as well; a DOCTYPE in it is refused by
    // the gate.
    for (const char* prolog : {"<!DOCTYPE msg [<!ENTITY e \"x\">]>", ""}) {
        std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + prolog +
                           "<msg no=\"600\" ver=\"\"><t1>x</t1></msg>";
        std::string utf16 = "\xFF\xFE";
        for (char ch : text) {
            utf16 += ch;
            utf16 += '\0';
        }
        std::string seen = ByLoadXml(dic, utf16, true);
        EXPECT_EQ(seen, ByNamespaceAwareRead(dic, utf16)) << prolog;
        EXPECT_EQ(seen.find("DOCTYPE not allowed") != std::string::npos, *prolog != '\0') << seen;
        EXPECT_EQ(FirstPassReads(dic, utf16), *prolog == '\0') << prolog;
    }

    // The bounded form, whose refusals leave nothing.
    std::string values;
    for (int i = 0; i < 2000; i++)
        values += "<t13>" + std::to_string(i) + ".5</t13>";
    for (const std::string& xml : {Doc(600, values), Doc(600, values, " xmlns=\"urn:svc\"")}) {
        for (long long bound : {-1LL, 1LL << 20, 16LL * 1024}) {
            EXPECT_EQ(ByLoadXml(dic, xml, true, bound), ByNamespaceAwareRead(dic, xml, bound)) << bound;
        }
    }
}

// The same over the reply seeds of the fuzz corpus in the generated dictionary, and
// over variants of each that bring namespaces in or break the document.
TEST(MsgReader, FirstPassAgreesOverTheReplyCorpus)
{
#ifndef SVCKIT_TEST_GENERATED_DICTIONARY
    GTEST_SKIP() << "built without the generated dictionary";
#else
    static CMsgDic* dic = NULL;
    if (dic == NULL) {
        dic = new CMsgDic;
        dic->InitDictionary(SVCKIT_TEST_GENERATED_DICTIONARY);
    }
    int docs = 0, firstPass = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SVCKIT_TEST_REPLY_CORPUS)) {
        for (const std::string& xml : Variants(ReadFile(entry.path()))) {
            // The sized form, which reads texts with NUL units (UTF-16) whole.
            const long long bound = 1LL << 40;
            EXPECT_EQ(ByLoadXml(dic, xml, true, bound), ByNamespaceAwareRead(dic, xml, bound))
                << entry.path() << "\n" << xml;
            docs++;
            firstPass += FirstPassReads(dic, xml) ? 1 : 0;
        }
    }
    EXPECT_GT(docs, 50);
    EXPECT_GT(firstPass, 5);          // the plain seeds take the first pass
    EXPECT_LT(firstPass, docs / 3);   // and none of the namespace variants
#endif
}

// A document refused in the middle of the kept reader's parse, in any way, leaves
// that reader fit for the next document on the thread.
TEST(MsgReader, KeptReaderReadsCleanlyAfterAnyRefusal)
{
    CMsgDic* dic = SampleDic();
    const std::string good = Doc(600, "<t20><t1>x</t1><t30><t5>20240131</t5></t30></t20><t2>7</t2>");
    const std::string want = ByNamespaceAwareRead(dic, good);
    const std::string refused[] = {
        Doc(600, "<t20><t1>x</t1><t30><t9>1</t9></t30></t20>"),     // by the handler, three levels down
        Doc(600, "<t20><t1>x</t1><t30><p:t5>1</p:t5></t30></t20>"),  // by a prefix, three levels down
        Doc(600, "<t20><t1>x</t1><t30><t5>1</t6></t30></t20>"),       // by the parser
        Doc(600, "<t20><t1>x</t1><t30>&e;</t30></t20>"),
        Doc(600, "<t13>1</t13><t13>2</t13>"),                          // over the bound below
    };
    for (const std::string& bad : refused) {
        CMsg r(0, 0, 0, dic);
        EXPECT_FALSE(FirstPass(&r, bad, 10)) << bad;
        EXPECT_TRUE(FirstPassReads(dic, good)) << bad;
        EXPECT_EQ(ByLoadXml(dic, good), want) << bad;
    }
}

namespace {

// Reads a document through a lease of the thread's reader and, at the root
// element, reads a message with CMsg::LoadXml on the same thread.
class CNestingHandler : public DefaultHandler {
public:
    CMsgDic* m_pDic;
    std::string m_sInner;
    int m_iElements = 0;

    explicit CNestingHandler(CMsgDic* dic) : m_pDic(dic) {}
    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const, const Attributes&) override
    {
        if (m_iElements++ == 0)
            m_sInner = ByLoadXml(m_pDic, Doc(600, "<t20><t1>in</t1></t20><t2>2</t2>"));
    }
};

}  // namespace

TEST(MsgReader, ReadFromInsideAReadTakesAReaderOfItsOwn)
{
    CMsgDic* dic = SampleDic();
    MA_InitXmlPlatform();
    CNestingHandler h(dic);
    const std::string outer = "<a><b/><c><d/></c></a>";
    {
        CXmlReaderLease lease(&h);
        MemBufInputSource src((const XMLByte*)outer.data(), outer.size(), "MemData", false);
        lease.Reader()->parse(src);
    }
    EXPECT_EQ(h.m_iElements, 4);
    EXPECT_EQ(h.m_sInner, ByNamespaceAwareRead(dic, Doc(600, "<t20><t1>in</t1></t20><t2>2</t2>")));
    EXPECT_TRUE(FirstPassReads(dic, Doc(600, "<t2>1</t2>")));
}

// Threads each read their own messages, good and refused, and end with their
// readers; later threads start afresh.
TEST(MsgReader, ThreadsReadTheirOwnMessages)
{
    CMsgDic* dic = SampleDic();
    const std::string docs[] = {
        Doc(600, "<t20><t1>x</t1><t30><t5>20240131</t5></t30></t20><t13>1.5</t13><t13>2.5</t13>"),
        Doc(600, "<t20><t9>1</t9></t20>"),
        Doc(600, "<t1>x</t1>", " xmlns=\"urn:svc\""),
        Doc(600, "<t1>x</t2>"),
    };
    std::vector<std::string> want;
    for (const std::string& d : docs)
        want.push_back(ByNamespaceAwareRead(dic, d));
    std::atomic<int> bad(0);
    for (int wave = 0; wave < 2; wave++) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; t++) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; i++) {
                    size_t k = (size_t)(i + t) % 4;
                    if (ByLoadXml(dic, docs[k]) != want[k])
                        bad++;
                }
            });
        }
        for (std::thread& th : threads)
            th.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

// A thread that still keeps its reader when the process ends is left alone: the
// process reads on its main thread too and exits cleanly.
static int ExitWithAThreadKeepingItsReader()
{
    CMsgDic* dic = SampleDic();
    const std::string good = Doc(600, "<t2>1</t2>");
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool read = false;
    std::thread([&] {
        bool ok = FirstPassReads(dic, good);
        {
            std::lock_guard<std::mutex> lock(m);
            read = ok;
            done = true;
        }
        cv.notify_one();
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }).detach();
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done; });
    lock.unlock();
    exit(read && FirstPassReads(dic, good) ? 0 : 3);
}

TEST(MsgReaderDeathTest, ProcessEndsWithAThreadKeepingItsReader)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithAThreadKeepingItsReader(), ::testing::ExitedWithCode(0), "");
}
