/*
 * Checks the XML form of messages in both directions: what ToXml, Dump and DumpXml write, and what
 * LoadXml accepts, converts or refuses. Messages are built against the shared sample dictionary,
 * written to text, and often read back into an empty receiver whose dump is compared with that of
 * the source. The refusal tests compare exact codes and texts and look at what the receiver still
 * holds afterwards. Expected texts therefore depend on the dictionary's tag order and on the
 * number formats.
 */
#include <cfloat>
#include <climits>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include "msg.h"
#include "msg_test_util.h"

namespace {

// Makes a message already bound to its number, so tags can be set on it at once.
std::unique_ptr<CMsg> NewMsg(int msgnum)
{
    return std::unique_ptr<CMsg>(new CMsg(msgnum, 0, 0, SampleDic()));
}

// Number 0 leaves the message unbound; LoadXml binds it when it reads the root's number.
std::unique_ptr<CMsg> Receiver()
{
    return std::unique_ptr<CMsg>(new CMsg(0, 0, 0, SampleDic()));
}

// The worked example: message 500 with one period.
std::unique_ptr<CMsg> Example()
{
    auto m = NewMsg(500);
    m->SetValue(2990, 0.0325);   // set out of dictionary order on purpose
    m->SetValue(802, "USD");
    m->SetValue(383, 3);
    m->SetValue(874, false);
    m->SetValue(558, CDate("20240131"));
    // Setting a list tag again appends, so tag 941 ends with two values in this order.
    m->SetValue(941, 100.0);
    m->SetValue(941, 101.5);
    CMsg* period = new CMsg(3404, 0, 0, SampleDic());
    // The sub-message is filled out of order too: 205 is set before 451, yet 451 is written first.
    period->SetValue(205, CDate("20240430"));
    period->SetValue(451, CDate("20240131"));
    m->SetValue(4569, period);
    return m;
}

// The wire form of Example(): strings sit in CDATA, doubles have 15 decimals and an exponent, and
// a list repeats its element once per value. The ver attribute is empty because Example sets no
// version.
const char kExampleXml[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"500\" ver=\"\"><t802><![CDATA[USD]]></t802>"
    "<t383>3</t383><t2990>3.250000000000000e-02</t2990><t874>false</t874><t558>20240131</t558>"
    "<t941>1.000000000000000e+02</t941><t941>1.015000000000000e+02</t941><t4569><t451>20240131</t451>"
    "<t205>20240430</t205></t4569></msg>";

// arrTag writes list items as "a941" instead of "t941"; byName writes tag names and adds
// type="name" to the root. The check is an EXPECT because gtest's ASSERT macros cannot be used in
// a function that returns a value.
std::string Xml(CMsg* m, bool arrTag = false, bool byName = false)
{
    CStream s(0, 512);
    EXPECT_EQ(m->ToXml(&s, arrTag, byName, 1), 0);
    return StreamText(s);
}

std::string Dump(CMsg* m, bool byName = false)
{
    CStream s(0, 512);
    m->Dump(&s, byName, 1);
    return StreamText(s);
}

// For input that must be accepted. An exception is not caught here, so an unexpected refusal ends
// the calling test with its error.
std::unique_ptr<CMsg> Parse(const std::string& xml)
{
    auto r = Receiver();
    EXPECT_EQ(r->LoadXml(xml.c_str()), 0);
    return r;
}

// Body and extra are pasted in unescaped, so a test can pass malformed markup. Extra has to start
// with its own blank, as in " type=\"name\"", since it follows the closing quote of no.
std::string Doc(int no, const std::string& body, const char* extra = "")
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"" + std::to_string(no) + "\"" +
           extra + " ver=\"\">" + body + "</msg>";
}

// The receiver is gone when this returns, so a test that looks at what a refused read left behind
// must keep its own.
Caught ParseFails(const std::string& xml)
{
    auto r = Receiver();
    return Catch([&] { r->LoadXml(xml.c_str()); });
}

// Every value type, single and list, with nested sub-messages and lists of them.
std::unique_ptr<CMsg> AllTypes()
{
    auto m = NewMsg(600);
    // The "]]>" inside the value would end a CDATA section early, so the writer has to break it up
    // and the reader has to join it again.
    m->SetValue(1, "padded <&> ]]> text");
    m->SetValue(2, -17);
    m->SetValue(3, 1e-300);
    m->SetValue(4, true);
    m->SetValue(5, CDate("20231231"));
    m->SetValue(11, "a");
    m->SetValue(11, "b]]>c");
    m->SetValue(12, 0);
    m->SetValue(12, 2147483647);
    m->SetValue(13, -1.5);
    m->SetValue(13, 12345678.9);
    m->SetValue(14, false);
    m->SetValue(14, true);
    m->SetValue(15, CDate("20240101"));
    m->SetValue(15, CDate("20240102"));
    m->SetValue(17, "seventeen");
    // Row 0 becomes the single sub-message in tag 20, rows 1 and 2 go into list 21. Each row holds
    // two messages 602 in tag 31, with the rates 0.25 and 0.5, then 1.25 and 1.5.
    for (int k = 0; k < 3; k++) {
        CMsg* inner = new CMsg(601, 0, 0, SampleDic());
        inner->SetValue(1, k == 1 ? "middle" : "row");
        inner->SetValue(2, k);
        for (int j = 0; j < 2; j++) {
            CMsg* deep = new CMsg(602, 0, 0, SampleDic());
            deep->SetValue(13, j + 0.25);
            deep->SetValue(13, j + 0.5);
            inner->SetValue(31, deep);
        }
        m->SetValue(k == 0 ? 20 : 21, inner);
    }
    CMsg* deep = new CMsg(602, 0, 0, SampleDic());
    deep->SetValue(5, CDate("19991231"));
    CMsg* inner = NULL;
    // Tag 30 is set on the sub-message after it was stored in tag 20, which puts a third level
    // under a message already in the tree.
    m->GetValue(20, &inner);
    inner->SetValue(30, deep);
    return m;
}

}  // namespace

TEST(MsgXml, WritesTheWireForm)
{
    auto m = Example();
    EXPECT_EQ(Xml(m.get()), kExampleXml);
    EXPECT_EQ(std::string(kExampleXml).size(), 313u);

    std::string arr = kExampleXml;
    // Each pass changes the first match still left. Once the first "<t941>" has become "<a941>",
    // the same search finds the second, so the 941 pair is listed twice and the 4569 pair once.
    for (const char* from : {"<t941>", "</t941>", "<t941>", "</t941>", "<t4569>", "</t4569>"}) {
        std::string to = from;
        to[to.find('t')] = 'a';
        arr.replace(arr.find(from), strlen(from), to);
    }
    EXPECT_EQ(Xml(m.get(), true), arr);

    std::string named = Xml(m.get(), false, true);
    EXPECT_NE(named.find("<msg no=\"500\" type=\"name\" ver=\"\"><sCalcCcy><![CDATA[USD]]></sCalcCcy>"
                         "<iPeriodNo>3</iPeriodNo>"), std::string::npos) << named;
    EXPECT_NE(named.find("<maTrmPeriod><nStartDate>20240131</nStartDate>"), std::string::npos);

    // At depth 1 the stream is emptied first; a sub-message writes its tree's root number.
    CStream s(0, 512);
    // The leftover bytes must vanish from the result. The header then shows 500, the root's
    // number, although the sub-message itself is message 3404.
    s.AppendData("junk", 4);
    CMsg* period = NULL;
    m->GetValueAt(4569, 0, &period);
    EXPECT_EQ(period->ToXml(&s, false, false, 1), 0);
    EXPECT_EQ(StreamText(s), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"500\" ver=\"\">"
                             "<t451>20240131</t451><t205>20240430</t205></msg>");

    // A message without values still gives a complete document, with nothing between the root
    // tags.
    EXPECT_EQ(Xml(NewMsg(600).get()),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"600\" ver=\"\"></msg>");
}

TEST(MsgXml, DumpsTheExample)
{
    auto m = Example();
    // Values of a plain list share one line, whereas a list of sub-messages gets a heading with
    // its row index for each row.
    EXPECT_EQ(Dump(m.get()),
              "Msg Dump ======================================\n"
              "  MsgNum : 500\n"
              "    Type : index\n"
              "     Ver : \n"
              "    [802](sCalcCcy) USD\n"
              "    [383](iPeriodNo) 3\n"
              "    [2990](dFixingRate) 3.250000000000000e-02\n"
              "    [874](bFixingYN) false\n"
              "    [558](nCalcDate) 20240131\n"
              "    [941](daRungPrices) 1.000000000000000e+02 1.015000000000000e+02\n"
              "    [4569](maTrmPeriod) SUBMSG(3404) row 0\n"
              "      [451](nStartDate) 20240131\n"
              "      [205](nEndDate) 20240430\n"
              "===============================================\n");
    EXPECT_NE(Dump(m.get(), true).find("    Type : name\n"), std::string::npos);

    // DumpXml adds to what the stream holds, unlike ToXml at depth 1, so the first line must
    // survive.
    CStream s(0, 512);
    s.AppendData("kept\n", 5);
    m->DumpXml(&s, false, 1);
    EXPECT_EQ(StreamText(s),
              "kept\n"
              "<?xml version='1.0' encoding='ISO-8859-1' ?>\n"
              "<msg no='500' type='index' ver=''>\n"
              "  <t802><![CDATA[USD]]></t802>\n"
              "  <t383>3</t383>\n"
              "  <t2990>3.250000000000000e-02</t2990>\n"
              "  <t874>false</t874>\n"
              "  <t558>20240131</t558>\n"
              "  <t941>1.000000000000000e+02</t941>\n"
              "  <t941>1.015000000000000e+02</t941>\n"
              "  <t4569>\n"
              "    <t451>20240131</t451>\n"
              "    <t205>20240430</t205>\n"
              "  </t4569>\n"
              "</msg>\n");
}

TEST(MsgXml, DumpOfNestedListsWithAGap)
{
    auto m = NewMsg(600);
    for (int k = 0; k < 3; k++) {
        CMsg* inner = new CMsg(601, 0, 0, SampleDic());
        inner->SetValue(2, k);
        m->SetValue(21, inner);
    }
    // An emptied slot is skipped; the next row keeps its index.
    CMsgValue* cell = m->GetHashBag(21);
    // This cast is valid because tag 21 is a list of sub-messages, whose holder is a CMsgArray; a
    // list of another type has another holder.
    CMsgArray* rows = static_cast<CMsgArray*>(cell->m_pValue.m_pHolder);
    rows->SetAt(1, NULL);
    EXPECT_EQ(Dump(m.get()),
              "Msg Dump ======================================\n"
              "  MsgNum : 600\n"
              "    Type : index\n"
              "     Ver : \n"
              "    [21](maInner) SUBMSG(601) row 0\n"
              "      [2](iCount) 0\n"
              "    [21](maInner) SUBMSG(601) row 2\n"
              "      [2](iCount) 2\n"
              "===============================================\n");
}

TEST(MsgXml, RoundTripKeepsEveryValue)
{
    auto m = AllTypes();
    // One dump serves as reference for the four written forms, because the dump is by number
    // whichever form was read. Writing the message read back must also give the same XML again.
    std::string dump = Dump(m.get());
    for (bool arrTag : {false, true}) {
        for (bool byName : {false, true}) {
            std::string xml = Xml(m.get(), arrTag, byName);
            auto back = Parse(xml);
            EXPECT_EQ(Dump(back.get()), dump) << xml;
            EXPECT_EQ(Xml(back.get(), arrTag, byName), xml);
        }
    }
    auto back = Parse(Xml(m.get()));
    CString s;
    back->GetValue(1, &s);
    EXPECT_STREQ(s.ToStr(), "padded <&> ]]> text");   // the reader trims blanks at the ends
    CMsg* inner = back->GetValue(20);
    ASSERT_NE(inner, nullptr);
    // The reader has to rebuild the links as well: the sub-message is message 601 but carries the
    // root's number 600, its parent's tag and a pointer to its parent.
    EXPECT_EQ(inner->m_iRootMsgNum, 600);
    EXPECT_EQ(inner->m_iParentTagNum, 20);
    EXPECT_EQ(inner->m_pParent, back.get());
    EXPECT_EQ(inner->GetArrSize(31), 2);
}

TEST(MsgXml, ValuesCannotChangeTheDocument)
{
    auto m = NewMsg(600);
    // Text, date and version each carry markup that would add a tag 2 if it were written raw.
    m->SetValue(1, "x]]><t2>666</t2><![CDATA[");
    m->SetValue(5, CDate("<t2>9&"));
    m->SetVer(CString("1\"><t2>5</t2"));
    std::string xml = Xml(m.get());
    // The writer splits "]]>" across two CDATA sections, so the second section starts with ">".
    // "<![CDATA[" has 9 characters and ">" is the tenth, which puts "<t2>" at offset 10. As this
    // must be the first "<t2>" of the document, the version written before it cannot contain a raw
    // one.
    EXPECT_EQ(xml.find("<t2>"), xml.find("<![CDATA[><t2>") + 10) << xml;   // only as text
    auto back = Parse(xml);
    CString s;
    CDate d;
    int v = 0;
    EXPECT_EQ(back->GetValue(1, &s), 0);
    EXPECT_STREQ(s.ToStr(), "x]]><t2>666</t2><![CDATA[");
    EXPECT_EQ(back->GetValue(5, &d), 0);
    EXPECT_STREQ(d.ToStr(), "<t2>9&");
    // The result -1 means the tag has no value, so none of the three texts turned into an element.
    EXPECT_EQ(back->GetValue(2, &v), -1);
    EXPECT_STREQ(back->m_szVer, "1\"><t2>5</t2");
}

TEST(MsgXmlRead, TheExampleAndItsListItemForm)
{
    std::string arr = kExampleXml;
    // Each pair is listed once here, so the second 941 item keeps its "t". The read thus meets
    // both prefixes in one list and must append both values to it.
    for (const char* from : {"<t941>", "</t941>", "<t4569>", "</t4569>"}) {
        std::string to = from;
        to[to.find('t')] = 'a';
        arr.replace(arr.find(from), strlen(from), to);
    }
    for (const std::string& xml : {std::string(kExampleXml), arr}) {
        auto r = Parse(xml);
        EXPECT_EQ(r->m_iMsgNum, 500);
        EXPECT_EQ(r->m_iRootMsgNum, 500);
        EXPECT_EQ(r->m_iParentTagNum, 0);
        EXPECT_STREQ(r->m_szVer, "");
        EXPECT_FALSE(r->m_bEmpty);
        EXPECT_EQ(Dump(r.get()), Dump(Example().get()));
        CMsg* period = NULL;
        EXPECT_EQ(r->GetValueAt(4569, 0, &period), 0);
        EXPECT_EQ(period->m_iMsgNum, 3404);
        EXPECT_EQ(period->m_iRootMsgNum, 500);
        EXPECT_EQ(period->m_iParentTagNum, 4569);
    }
    // A refusal binds the receiver to message 10.
    auto rej = Parse(Doc(10, "<t6>-3</t6><t7><![CDATA[refused]]></t7>"));
    // The receiver had no number, so a reject is read like any other message and its code is found
    // under tag 6.
    EXPECT_EQ(rej->m_iMsgNum, 10);
    int code = 0;
    rej->GetValue(6, &code);
    EXPECT_EQ(code, -3);
}

TEST(MsgXmlRead, TextHandling)
{
    // One document with many oddities: blanks between elements are ignored, and blanks, tabs and
    // newlines at the ends of a value are trimmed. Carriage returns written as character
    // references stay. A comment or processing instruction between elements does no harm.
    auto r = Parse(Doc(600,
        "\n  <t1>  two words \t\n</t1> <t17>   </t17><t11>&#13; a&#13;</t11>"
        "<t2>12abc</t2><t2>99</t2><t12>abc</t12><a12>4</a12><t4>TRUE</t4><t14>true</t14><t14>1</t14>"
        "<t5>2024013199</t5><t3>nan</t3><!-- note --><?pi x?><t13/><t15></t15>"));
    CString s;
    int v = 0;
    CDate d;
    bool b = true;
    EXPECT_EQ(r->GetValue(1, &s), 0);
    EXPECT_STREQ(s.ToStr(), "two words");
    EXPECT_EQ(r->GetValue(17, &s), -1);                 // blanks only: no value
    EXPECT_EQ(r->GetValueAt(11, 0, &s), 0);
    EXPECT_STREQ(s.ToStr(), "\r a\r");
    // Conversion stops at the first character that is not a digit, so "12abc" gives 12. The second
    // element for this single tag is dropped.
    EXPECT_EQ(r->GetValue(2, &v), 0);
    EXPECT_EQ(v, 12);                                   // first value kept
    CIntArray ia;
    r->GetValue(12, &ia);
    ASSERT_EQ(ia.GetSize(), 2);
    // "abc" has no leading digits but still stores an item, with value 0; "a12" then adds 4 to the
    // same list.
    EXPECT_EQ(ia.GetAt(0), 0);
    EXPECT_EQ(ia.GetAt(1), 4);
    r->GetValue(4, &b);
    // The comparison is case-sensitive: "TRUE" reads as false.
    EXPECT_FALSE(b);
    EXPECT_EQ(r->GetArrSize(14), 2);
    r->GetValue(5, &d);
    // A date keeps its first eight characters, so the trailing "99" is lost.
    EXPECT_STREQ(d.ToStr(), "20240131");
    // An empty element adds no item to a value list, so the list stays absent and gives -1 instead
    // of a size of 0.
    EXPECT_EQ(r->GetArrSize(13), -1);
    EXPECT_EQ(r->GetArrSize(15), -1);
}

TEST(MsgXmlRead, TextInChunksIsOneValue)
{
    // A parser may deliver the text of one element in several pieces, splitting at entities,
    // character references, CDATA edges or long runs. The reader must collect them until the end
    // tag; storing each piece would give list 11 more than two items.
    std::string big(200000, 'x');
    auto r = Parse(Doc(600, "<t1>a&amp;b&#65;c</t1><t11>x&lt;y</t11><t11><![CDATA[p]]><![CDATA[q]]></t11>"
                            "<t17>" + big + "</t17><t12>1&#50;3</t12>"));
    CString s;
    r->GetValue(1, &s);
    EXPECT_STREQ(s.ToStr(), "a&bAc");
    EXPECT_EQ(r->GetArrSize(11), 2);
    r->GetValueAt(11, 0, &s);
    EXPECT_STREQ(s.ToStr(), "x<y");
    r->GetValueAt(11, 1, &s);
    EXPECT_STREQ(s.ToStr(), "pq");
    r->GetValue(17, &s);
    EXPECT_EQ(s.GetLength(), (int)big.size());
    // The reference &#50; is the digit 2, so the three pieces must join before conversion: one
    // item of 123, not several small numbers.
    EXPECT_EQ(r->GetArrSize(12), 1);
    int v = 0;
    r->GetValue(12, &v);
    EXPECT_EQ(v, 123);
}

TEST(MsgXmlRead, NarrowingKeepsTheLowByte)
{
    // Character 256 is 0x100, whose low byte is 0, so the C string ends after "ab". Character 233
    // fits as 0xE9, and 321 is 0x141, which leaves 0x41.
    auto r = Parse(Doc(600, "<t1>ab&#256;cd</t1><t17>&#233;&#321;</t17>"));
    CString s;
    r->GetValue(1, &s);
    EXPECT_STREQ(s.ToStr(), "ab");
    r->GetValue(17, &s);
    EXPECT_STREQ(s.ToStr(), "\xE9\x41");
}

TEST(MsgXmlRead, SubMessageElements)
{
    // A second "t20" continues the first sub-message: its name stays "x" because a single tag
    // keeps its first value, while the missing count 5 is added. The elements of tag 21 each add a
    // row, even the empty one.
    auto r = Parse(Doc(600, "<t20><t1>x</t1></t20><t20><t1>y</t1><t2>5</t2></t20>"
                            "<t21><t2>1</t2></t21><a21><t2>2</t2></a21><t21></t21>"));
    CMsg* inner = r->GetValue(20);
    ASSERT_NE(inner, nullptr);
    CString s;
    int v = 0;
    inner->GetValue(1, &s);
    EXPECT_STREQ(s.ToStr(), "x");
    inner->GetValue(2, &v);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(r->GetArrSize(21), 3);
    CMsg* last = NULL;
    r->GetValueAt(21, 2, &last);
    EXPECT_TRUE(last->m_bEmpty);
    EXPECT_TRUE(Parse(Doc(600, ""))->m_bEmpty);

    // By name, with the names of each level.
    auto n = Parse(Doc(600, "<mInner><sName>q</sName></mInner>", " type=\"name\""));
    // The inner name is looked up in message 601, the type of the enclosing tag, and not in the
    // root message.
    n->GetValue(20)->GetValue(1, &s);
    EXPECT_STREQ(s.ToStr(), "q");
    // "index" and other types read by number.
    EXPECT_EQ(Parse(Doc(600, "<t2>1</t2>", " type=\"index\""))->GetArrSize(2), 1);
    // Tag numbers are decimal, leading zeros and all.
    for (const char* t : {"t002", "t0000000002", "a2"})
        EXPECT_EQ(Parse(Doc(600, std::string("<") + t + ">1</" + t + ">"))->GetArrSize(2), 1) << t;
}

TEST(MsgXmlRead, RefusalsAndTheirTexts)
{
    // Tag 2 of message 700 is again a message 700, so 70 nested elements are known tags at each
    // level and only the depth limit of 64 can refuse them.
    std::string deep;
    for (int i = 0; i < 70; i++)
        deep += "<t2>";
    for (int i = 0; i < 70; i++)
        deep += "</t2>";
    // Where a value element's name starts.
    const std::string NameAt = std::to_string(Doc(600, "").find("</msg>") + 1);
    const std::string NameAtByName = std::to_string(Doc(600, "", " type=\"name\"").find("</msg>") + 1);
    // The large numbers are chosen to land on known ones if cut to 32 bits: 4294967306 is 2^32 +
    // 10 and -4294967286 is -2^32 + 10, both message 10. In the same way 4294967298 would become
    // tag 2 and -4294967284 tag 12.
    struct { std::string xml; int code; std::string text; } cases[] = {
        {"<MSG no=\"600\"/>", -21, "Handler error : Unknown root element(MSG)"},
        {Doc(999, ""), -21, "Handler error : Unknown msgno(999)"},
        {"<msg ver=\"\"/>", -21, "Handler error : Unknown msgno(0)"},
        {Doc(600, "<x2>1</x2>"), -21, "Handler error : Unknown start tagnum(x2)"},
        {Doc(600, "<t9999>1</t9999>"), -21, "Handler error : Unknown start tag element(t9999, 9999)"},
        {Doc(600, "<t-1>1</t-1>"), -21, "Handler error : Unknown start tag element(t-1, -1)"},
        // Numbers beyond the int range saturate: never message 10, tag 2 or tag 12.
        {"<msg no=\"4294967306\"/>", -21, "Handler error : Unknown msgno(2147483647)"},
        {"<msg no=\"-4294967286\"/>", -21, "Handler error : Unknown msgno(-2147483648)"},
        {Doc(600, "<t4294967298>1</t4294967298>"), -21,
         "Handler error : Unknown start tag element(t4294967298, 2147483647)"},
        {Doc(600, "<a-4294967284>1</a-4294967284>"), -21,
         "Handler error : Unknown start tag element(a-4294967284, -2147483648)"},
        {Doc(600, "<nope>1</nope>", " type=\"name\""), -21, "Handler error : Unknown start tagname(nope)"},
        {Doc(600, "<t2><t2>1</t2></t2>"), 0, "Handler error : CPtrArray::GetAt : Invalid Index(0:1)"},
        {Doc(600, "stray"), -18, "Handler error : tagnum=0"},
        {Doc(600, "<t20>inside</t20>"), -18, "Handler error : tagnum=20"},
        {Doc(600, "<t20></t20>after"), -17, "Handler error : tagnum=20,type=6"},
        {Doc(700, deep), -21, "Handler error : Nesting too deep(64 levels)"},
        // Names around the longest one read; a longer one is refused before the parse.
        {Doc(600, "<" + std::string(127, 'n') + "/>", " type=\"name\""), -21,
         "Handler error : Unknown start tagname(" + std::string(127, 'n') + ")"},
        {Doc(600, "<t" + std::string(200, '1') + ">1</t" + std::string(200, '1') + ">"), -21,
         "Handler error : Name over the limit(127 bytes, at byte " + NameAt + ")"},
        {Doc(600, "<" + std::string(128, 'n') + "/>", " type=\"name\""), -21,
         "Handler error : Name over the limit(127 bytes, at byte " + NameAtByName + ")"},
    };
    for (const auto& c : cases) {
        Caught r = ParseFails(c.xml);
        // The flag has to be checked first: one case carries code 0, which is also the code when
        // nothing was thrown.
        ASSERT_TRUE(r.thrown) << c.xml.substr(0, 120);
        EXPECT_EQ(r.code, c.code) << c.xml.substr(0, 120);
        EXPECT_EQ(r.text, c.text);
    }
    // Ill-formed input is a parse error of the reader.
    for (const char* bad : {"", "<msg no=\"600\">", "<msg no=\"600\"><t1>x</t2></msg>", "\x01"}) {
        Caught r = ParseFails(bad);
        EXPECT_TRUE(r.thrown);
        EXPECT_EQ(r.code, -21) << r.text;
        // With position 0, rfind tests whether the text starts with this prefix. The line, column
        // and parser wording after it are left out of the comparison.
        EXPECT_EQ(r.text.rfind("Handler error : [F]MemData (L:", 0), 0u) << r.text;
    }
    auto r = Receiver();
    // A null pointer is reported by return value and not by exception, and the receiver stays
    // unbound.
    EXPECT_EQ(r->LoadXml(NULL), -12);
    EXPECT_EQ(r->m_iMsgNum, 0);
}

// Integer values beyond the int range read as INT_MAX or INT_MIN, single and in lists.
// A refused read, of either form, leaves what was read before the refusal:
// the root's number and version and the values stored; a refusal before the
// root is read leaves the receiver as the read cleared it, at its number.
TEST(MsgXmlRead, RefusedReadKeepsWhatWasRead)
{
    // Enough values to pass the 16384-byte tree bound used below, so the read stops somewhere
    // inside this list.
    std::string bound;
    for (int i = 0; i < 4000; i++)
        bound += "<t13>" + std::to_string(i) + ".5</t13>";
    const std::string head = "<msg no=\"600\" ver=\"2.0\">";
    const std::string nsHead = "<msg xmlns:p=\"urn:x\" no=\"600\" ver=\"2.0\">";
    // Each row names the state expected after the refusal. The rates are a minimum, because how
    // many values fit under the tree bound depends on the size of the nodes.
    const struct {
        const char* what;
        std::string xml;
        bool sizedOnly;       // the tree bound: only the sized form has one
        int msgnum;           // what the receiver holds afterwards
        const char* ver;
        int count;            // tag 2's value, 0: absent
        int rates;            // tag 13's values, at least
    } cases[] = {
        {"undefined tag", head + "<t2>7</t2><t13>1.5</t13><t9999>1</t9999><t2>8</t2></msg>", false, 600, "2.0", 7, 1},
        {"ends early", head + "<t2>7</t2><t13>1.5</t13><t13>2.5", false, 600, "2.0", 7, 1},
        {"namespace declaration", nsHead + "<t2>7</t2><p:t13>1.5</p:t13><t9999>1</t9999></msg>", false, 600, "2.0", 7,
         1},
        {"sub-message refused", head + "<t2>7</t2><t20><t1>in</t1><t99>x</t99></t20></msg>", false, 600, "2.0", 7, 0},
        {"tree bound", head + "<t2>7</t2>" + bound + "</msg>", true, 600, "2.0", 7, 100},
        {"before the root", "<!DOCTYPE msg><msg no=\"600\"><t2>7</t2></msg>", false, 500, "", 0, 0},
    };
    for (const auto& c : cases) {
        for (bool sized : {false, true}) {
            // The C string form takes no bound, so this document would be read to its end and
            // nothing would be thrown.
            if (c.sizedOnly && !sized)
                continue;
            SCOPED_TRACE(std::string(c.what) + (sized ? ", sized" : ", C string"));
            // A receiver that holds a message already: the read clears it first.
            auto r = NewMsg(500);
            // Tag 383 exists in message 500 alone among the two used here. Its value must be gone
            // even when the read is refused before any root element.
            r->SetValue(383, 9);
            Caught e = Catch([&] {
                if (sized)
                    r->LoadXml(c.xml.data(), c.xml.size(), 16 * 1024);
                else
                    r->LoadXml(c.xml.c_str());
            });
            ASSERT_TRUE(e.thrown);
            EXPECT_EQ(r->m_iMsgNum, c.msgnum) << e.text;
            EXPECT_EQ(r->m_iRootMsgNum, c.msgnum);
            EXPECT_STREQ(r->m_szVer, c.ver);
            int v = 0;
            // Where the root was read, tag 2 must hold 7, the value that came before the refusal.
            if (c.msgnum == 600) {
                EXPECT_EQ(r->GetValue(2, &v), 0);
                EXPECT_EQ(v, c.count);
                if (c.rates > 0) {
                    EXPECT_GE(r->GetArrSize(13), c.rates);
                }
            } else {
                EXPECT_EQ(r->GetValue(383, &v), -1);   // cleared
                EXPECT_TRUE(r->m_bEmpty);
            }
        }
    }
    // The example: a fresh receiver keeps the root's number, version and value.
    auto r = Receiver();
    const std::string xml = head + "<t3>100.5</t3><t1>x</t1><t99>y</t99></msg>";
    // Tag 99 is not defined in message 600, so the read fails after tags 3 and 1 were stored.
    EXPECT_EQ(Catch([&] { r->LoadXml(xml.c_str()); }).code, -21);
    double d = 0;
    CString s;
    EXPECT_EQ(r->GetValue(3, &d), 0);
    EXPECT_EQ(d, 100.5);
    EXPECT_EQ(r->GetValue(1, &s), 0);
    EXPECT_STREQ(s.ToStr(), "x");
}

TEST(MsgXmlRead, IntegersBeyondTheRangeSaturate)
{
    // Cut to 32 bits, 4294967297 would read as 1. The value with twenty digits exceeds 64 bits as
    // well, so clamping must hold there too. The last item is exactly INT_MIN and needs no
    // clamping.
    auto r = Parse(Doc(600, "<t2>4294967297</t2><t12>2147483648</t12><t12>-4294967297</t12>"
                            "<t12>99999999999999999999</t12><t12>-2147483649</t12><t12>-2147483648</t12>"));
    int v = 0;
    EXPECT_EQ(r->GetValue(2, &v), 0);
    EXPECT_EQ(v, INT_MAX);
    CIntArray list;
    EXPECT_EQ(r->GetValue(12, &list), 0);
    ASSERT_EQ(list.GetSize(), 5);
    const int want[] = {INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MIN};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(list.GetAt(i), want[i]) << i;
}

TEST(MsgXmlRead, DoctypeIsRefusedAndNothingIsFetched)
{
    // The file holds a well-formed element, so if the external entity were fetched, tag 2 would
    // appear with the value 5.
    std::string secret = WriteTemp("reply-secret.txt", "<t2>5</t2>");
    // The declaration is tried bare, after a byte order mark with comment and processing
    // instruction, with an external subset on the loopback host, with an external entity, and with
    // nested entities where b expands to four times "aaaa".
    const std::string docs[] = {
        "<!DOCTYPE msg><msg no=\"600\" ver=\"\"><t2>1</t2></msg>",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><?pi?> <!DOCTYPE msg><msg no=\"600\" ver=\"\"></msg>",
        "<!DOCTYPE msg SYSTEM \"http://127.0.0.1:9/x.dtd\"><msg no=\"600\" ver=\"\"></msg>",
        "<!DOCTYPE msg [<!ENTITY e SYSTEM \"file://" + secret + "\">]><msg no=\"600\" ver=\"\">&e;</msg>",
        "<!DOCTYPE msg [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><msg no=\"600\" ver=\"\">"
        "<t1>&b;</t1></msg>",
    };
    for (const auto& xml : docs) {
        auto r = Receiver();
        Caught c = Catch([&] { r->LoadXml(xml.c_str()); });
        ASSERT_TRUE(c.thrown) << xml;
        EXPECT_EQ(c.code, -21);
        EXPECT_EQ(c.text, "Handler error : [F]MemData DOCTYPE not allowed");
        // Reading a size from a message without dictionary entry gives -19, and from a bound
        // message without the tag -1. Either result shows that no tag 2 was stored.
        EXPECT_EQ(r->GetArrSize(2), r->m_pMsgInfo ? -1 : -19);
    }
}

TEST(MsgXmlRead, LoadReplacesEarlierContent)
{
    auto r = Parse(Doc(600, "<t2>1</t2><t20><t2>3</t2></t20>"));
    EXPECT_EQ(r->LoadXml(Doc(500, "<t383>4</t383>").c_str()), 0);
    EXPECT_EQ(r->m_iMsgNum, 500);
    int v = 0;
    EXPECT_EQ(r->GetValue(383, &v), 0);
    EXPECT_EQ(v, 4);
    // The sub-message of the first read must be detached as well, not just the plain values.
    EXPECT_EQ(r->m_pChildren, nullptr);
}

TEST(MsgXml, NumbersAreWrittenInThePrintfForms)
{
    // The list covers both zeros, the largest and smallest normal values, subnormals, values next
    // to a rounding step, and infinities and NaNs of both signs.
    const double dbls[] = {
        0.0, -0.0, 1.0, -1.5, 0.1, 1.0 / 3.0, 1e300, -1e300, DBL_MAX, -DBL_MAX, DBL_MIN,
        DBL_MIN / 3.0, 4.9406564584124654e-324, -4.9406564584124654e-324, DBL_EPSILON,
        1.0000000000000005, 9.9999999999999995e-1, 1.2345678901234565, 2.5e-15, 123456789012345678.0,
        0.0325, 1e-300, 9.999999999999999e22, 1e23, 5e-324 * 3,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    };
    const int ints[] = {0, -1, 7, INT_MAX, INT_MIN, -2147483647, 1000000000};
    auto m = NewMsg(600);
    std::string want;
    char buf[128];
    for (double d : dbls) {
        m->SetValue(13, d);
        // The expected text comes from snprintf itself, so the spelling of infinities and NaNs
        // follows the C library in use.
        snprintf(buf, sizeof(buf), "%.15e", d);
        want += std::string("<t13>") + buf + "</t13>";
    }
    std::string wantInts;
    for (int i : ints) {
        m->SetValue(12, i);
        snprintf(buf, sizeof(buf), "%d", i);
        wantInts += std::string("<t12>") + buf + "</t12>";
    }
    std::string xml = Xml(m.get());
    // Integers come first although they were set last, because tag 12 precedes tag 13 in the
    // dictionary.
    EXPECT_NE(xml.find(wantInts + want), std::string::npos) << xml;
    std::string dump = Dump(m.get());
    // The last three doubles set are negative infinity and the two NaNs. The newline makes this
    // the end of the dumped list, so nothing may follow them.
    snprintf(buf, sizeof(buf), " %.15e %.15e %.15e\n", -std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN());
    EXPECT_NE(dump.find(buf), std::string::npos) << dump;
}

TEST(MsgXmlRead, TreeBoundRefusesALargerReply)
{
    // Builds n plain doubles, while rows builds n sub-messages of one integer each, so the bound
    // is tried on both kinds of tree growth.
    auto values = [](int n) {
        std::string body;
        for (int i = 0; i < n; i++)
            body += "<t13>" + std::to_string(i) + ".5</t13>";
        return Doc(600, body);
    };
    auto rows = [](int n) {
        std::string body;
        for (int i = 0; i < n; i++)
            body += "<t21><t2>" + std::to_string(i) + "</t2></t21>";
        return Doc(600, body);
    };
    const long long bound = 16 * 1024;
    struct { std::string xml; bool fits; } cases[] = {
        {values(100), true}, {values(4000), false}, {rows(5), true}, {rows(200), false},
    };
    // The same receiver serves all cases, so each read must also clear what the one before it
    // left, including a partly built tree.
    auto r = Receiver();
    for (const auto& c : cases) {
        Caught e = Catch([&] { r->LoadXml(c.xml.data(), c.xml.size(), bound); });
        EXPECT_EQ(e.thrown, !c.fits) << c.xml.size();
        if (c.fits)
            continue;
        EXPECT_EQ(e.code, -21);   // a refused reply, not memory
        EXPECT_EQ(e.text, "Handler error : Reply tree over the limit(16384 bytes)");
        // What was built up to the bound stays, and frees with the receiver.
        EXPECT_EQ(r->m_iMsgNum, 600);
        EXPECT_FALSE(r->m_bEmpty);
        // Counts the list that the document fills: tag 21 for rows, tag 13 for values. The size
        // must lie above zero and below the full count, which shows that the read stopped midway.
        const int n = c.xml.find("<t21>") != std::string::npos ? r->GetArrSize(21) : r->GetArrSize(13);
        EXPECT_GT(n, 0);
        EXPECT_LT(n, c.xml.find("<t21>") != std::string::npos ? 200 : 4000);
    }

    // No bound, and only len bytes of the text are read.
    std::string big = values(4000);
    // Text after the root element is not well-formed XML, so the read succeeds only if it stops at
    // the given length.
    std::string tail = big + "trailing bytes";
    EXPECT_EQ(r->LoadXml(tail.data(), big.size(), -1), 0);
    EXPECT_EQ(r->GetArrSize(13), 4000);
}
