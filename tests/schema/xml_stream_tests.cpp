// The XML writers put their text into the caller's stream: whatever room
// they reserve on the way, the stream ends as if the text had been appended
// with AppendData (same bytes, size, capacity and cleared tail).
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "msg_dic.h"
#include "M_TstAll.h"

namespace {

// A message of every kind of item, with n list elements.
CMsg* BigMsg(int n) {
    M_TstAll a;
    a.iTwentyCharsName1234.Set(-3);
    a.dTwentyOneCharsName12.Set(0.0325);
    a.bFlag.Set(true);
    a.nDay.Set(20240131);
    // Holds markup characters and "]]>", so the CDATA splitting is exercised here as well.
    a.sName = "a <b> & ]]> c";
    a.daValues.Add(1.5);
    a.iaValues.Add(7);
    a.mLeaf.iLeaf.Set(1);
    a.maLeaves.SetSize(n);
    // Values of differing length, 0, 7919, 15838 and so on; at 4000 elements the last is 31668081,
    // well within int.
    for (int i = 0; i < n; i++) a.maLeaves[i]->iLeaf.Set(i * 7919);
    return a.ToMsg();
}

std::string Text(const CStream& s) { return s.m_pData ? std::string(s.m_pData, s.m_iSize) : std::string(); }

// got holds what ref holds after appending text in one piece.
void ExpectAsAppended(const CStream& got, CStream& ref, const std::string& text) {
    // Changes ref: the text is appended to it here, so each call needs a reference prepared with
    // the same earlier contents as got.
    ASSERT_EQ(0, ref.AppendData(text.data(), (int)text.size()));
    ASSERT_EQ(ref.m_iSize, got.m_iSize);
    ASSERT_EQ(ref.m_iBufferSize, got.m_iBufferSize);
    // Compares the full capacity, not just the text; the size checks above must pass first, or
    // this could read beyond the smaller buffer.
    EXPECT_EQ(0, memcmp(ref.m_pData, got.m_pData, (size_t)ref.m_iBufferSize));   // text, NUL, cleared tail
}

// initial and grow go to the CStream constructor, and before counts the 'x' bytes appended ahead
// of the XML.
struct StreamCase {
    int initial;
    int grow;
    int before;   // bytes in the stream beforehand
};

// The cases range from no initial room with tiny growth values to room for a megabyte. {5000,
// 4096, 4999} starts one byte below its initial size, and {64, 512, 10} leaves 54 bytes, so the
// text has to cross the initial capacity.
const StreamCase kStreams[] = {
    {0, 512, 0}, {0, 1, 0}, {0, 7, 0}, {0, 1 << 20, 0}, {64, 512, 10},
    {1 << 20, 512, 100}, {300000, 3, 200000}, {5000, 4096, 4999},
};

}  // namespace

// Takes the expected text from fresh streams, then writes the same message into streams of each
// shape and compares them with references built by AppendData. A last argument of 1 gives the
// whole document, 2 the body without the XML declaration.
TEST(XmlStream, ToXmlLeavesTheStreamAsAppendData) {
    for (int n : {0, 3, 4000}) {
        std::unique_ptr<CMsg> m(BigMsg(n));
        ASSERT_TRUE(m);
        CStream plain;
        ASSERT_EQ(0, m->ToXml(&plain, false, false, 1));
        std::string xml = Text(plain);
        ASSERT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"9906\" ver=\"\"><t61>-3</t61>"));
        std::string body;
        {
            CStream s;
            ASSERT_EQ(0, m->ToXml(&s, false, false, 2));
            body = Text(s);
        }
        // The body must occur unchanged inside the document, so both forms write the fields alike.
        ASSERT_NE(std::string::npos, xml.find(body));
        for (const StreamCase& c : kStreams) {
            SCOPED_TRACE(testing::Message() << n << " elements, stream " << c.initial << "/" << c.grow << "/"
                                            << c.before);
            std::string before(c.before, 'x');
            CStream whole(c.initial, c.grow), nested(c.initial, c.grow);
            CStream refWhole(c.initial, c.grow), refNested(c.initial, c.grow);
            for (CStream* s : {&whole, &nested, &refWhole, &refNested}) s->AppendData(before.data(), c.before);

            ASSERT_EQ(0, m->ToXml(&whole, false, false, 1));   // clears the stream first
            // The reference had the same 'x' bytes appended before this, so it reaches Clear with
            // the same history and its capacity can be compared.
            refWhole.Clear();
            ExpectAsAppended(whole, refWhole, xml);

            ASSERT_EQ(0, m->ToXml(&nested, false, false, 2));  // appends
            ExpectAsAppended(nested, refNested, body);
        }
    }
}

TEST(XmlStream, DumpXmlAppendsAsAppendData) {
    std::unique_ptr<CMsg> m(BigMsg(2000));
    ASSERT_TRUE(m);
    CStream plain;
    m->DumpXml(&plain, true, 1);
    std::string xml = Text(plain);
    ASSERT_EQ(0u, xml.find("<?xml version='1.0' encoding='ISO-8859-1' ?>\n<msg no='9906' type='name' ver=''>\n"
                           "  <iTwentyCharsName1234>-3</iTwentyCharsName1234>\n"));
    for (const StreamCase& c : kStreams) {
        SCOPED_TRACE(testing::Message() << "stream " << c.initial << "/" << c.grow << "/" << c.before);
        std::string before(c.before, 'x');
        CStream got(c.initial, c.grow), ref(c.initial, c.grow);
        got.AppendData(before.data(), c.before);
        ref.AppendData(before.data(), c.before);
        // DumpXml doesn't clear the stream, so ref keeps its earlier bytes too: with {64, 512, 10}
        // the result is ten 'x' followed by the dump.
        m->DumpXml(&got, true, 1);
        ExpectAsAppended(got, ref, xml);
    }
}

// "]]>" cannot stand inside a CDATA section: it ends one section after "]]"
// and the ">" opens the next.
TEST(XmlStream, CDataSplitsAtEveryEndMarker) {
    struct {
        const char* text;
        const char* xml;
    } const cases[] = {
        {"plain", "<![CDATA[plain]]>"},
        {"]]>", "<![CDATA[]]]]><![CDATA[>]]>"},
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
        {"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
        {"x]]", "<![CDATA[x]]]]>"},
        {"]>]", "<![CDATA[]>]]]>"},
        {"] ]>", "<![CDATA[] ]>]]>"},
    };
    // For "a]]>b" the first section holds "a]]" and the second ">b". "x]]" and "] ]>" contain no
    // end marker and stay in one section.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        M_TstAll a;
        a.sName = c.text;
        std::unique_ptr<CMsg> m(a.ToMsg());
        ASSERT_TRUE(m);
        CStream s;
        ASSERT_EQ(0, m->ToXml(&s, false, false, 2));
        // Only sName is set, so its element is the entire body and can be compared exactly.
        EXPECT_EQ(std::string("<t65>") + c.xml + "</t65>", Text(s));
        CMsg back(0, 0, 0, MA_GetMsgDic());
        CStream doc;
        ASSERT_EQ(0, m->ToXml(&doc, false, false, 1));
        // Reading the document back shows that the parser joins the split sections into the
        // original value.
        ASSERT_EQ(0, back.LoadXml(doc.m_pData));
        CString read;
        ASSERT_EQ(0, back.GetValue(65, &read));
        EXPECT_STREQ(c.text, read.ToStr());
    }
}
