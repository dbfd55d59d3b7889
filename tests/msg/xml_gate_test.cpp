// The gate in front of the XML parser: each bound refuses with its own text at
// the right place, the forms a peer may write still read, and the refusals come
// through both readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "ccrypt.h"
#include "msg_handler.h"
#include "msg_test_util.h"
#include "xml_guard_impl.h"
#include "xml_library_impl.h"

XERCES_CPP_NAMESPACE_USE

namespace {

const char kHead[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"600\" ver=\"\">";

std::string Over(const char* what, long long limit, const char* unit, size_t at)
{
    return "-21 " + std::string(what) + " over the limit(" + std::to_string(limit) + " " + unit + ", at byte " +
           std::to_string(at) + ")";
}

std::string Attrs(int n, const char* stem = "a")
{
    std::string x;
    for (int i = 0; i < n; i++)
        x += " " + std::string(stem) + std::to_string(i) + "='1'";
    return x;
}

std::string Decls(int n, int from = 0)
{
    std::string x;
    for (int i = from; i < from + n; i++)
        x += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
    return x;
}

std::string Decl(const char* encoding) { return "<?xml version='1.0' encoding='" + std::string(encoding) + "'?>"; }

// Names that all hash alike under the parser's string hash.
std::string Colliding(int k)
{
    std::string s = "t1";
    for (int b = 0; b < 11; b++)
        s += (k >> b & 1) ? "bT" : "az";
    return s;
}

}  // namespace

TEST(XmlGate, EachBoundRefusesAtItsPlace)
{
    const std::string head = kHead;
    const size_t body = head.size();
    const std::string utf16 = "<?xml version='1.0' encoding='UTF-16'?><msg no='600' ver=''>";
    const std::string name127(XML_MAX_NAME_BYTES, 'n'), name128(XML_MAX_NAME_BYTES + 1, 'n');
    std::string distinct, distinctOver;
    for (int i = 0; i < XML_MAX_DISTINCT_NAMES - 3; i++)   // msg, no and ver are names too
        distinct += "<n" + std::to_string(i) + "/>";
    distinctOver = distinct + "<n" + std::to_string(XML_MAX_DISTINCT_NAMES) + "/>";
    // Names of one hash: as many elements as a bucket takes, then one more; the
    // same as local parts of prefixed names, and as attributes of one tag.
    std::string alike, alikeLocal, alikeAttrs;
    for (int i = 0; i < XML_MAX_NAMES_ALIKE; i++) {
        alike += "<" + Colliding(i) + "/>";
        std::string p = "p" + std::to_string(i % 4);
        alikeLocal += "<" + p + ":" + Colliding(i) + " xmlns:" + p + "='urn:u'/>";
        alikeAttrs += " " + Colliding(i) + "='1'";
    }
    std::string nested, nestedOver;
    for (int i = 0; i < 64; i++)
        nested += "<t2>";
    nestedOver = nested + "<t2>";
    // In scope: the same eight prefixes on two levels; one more on a third.
    std::string scoped = "<a" + Decls(8) + "><b" + Decls(8) + "><c/></b><d" + Decls(8) + "/></a>";
    std::string scopedOver = "<a" + Decls(8) + "><b" + Decls(8) + "><c" + Decls(1) + "/></b></a>";
    std::string uris, urisOver;   // one prefix bound to another URI at each level
    for (int i = 0; i < XML_MAX_NS_URIS; i++)
        uris += "<e xmlns:p='urn:" + std::to_string(i) + "'>";
    urisOver = uris + "<e xmlns:p='urn:x'>";

    struct {
        std::string text;
        std::string seen;
    } cases[] = {
        // names: element, attribute, end tag, entity reference, target
        {head + "<" + name127 + "/>", ""},
        {head + "<" + name128 + "/>", Over("Name", 127, "bytes", body + 1)},
        {head + "<a " + name128 + "='1'/>", Over("Name", 127, "bytes", body + 3)},
        {head + "<a></" + name128 + ">", Over("Name", 127, "bytes", body + 5)},
        {head + "<a>&" + name128 + ";</a>", Over("Name", 127, "bytes", body + 4)},
        {head + "<?" + name128 + " x?>", Over("Name", 127, "bytes", body + 2)},
        // values and namespace URIs
        {head + "<a v='" + std::string(XML_MAX_ATTR_VALUE_BYTES, 'v') + "'/>", ""},
        {head + "<a v=\"" + std::string(XML_MAX_ATTR_VALUE_BYTES + 1, 'v') + "\"/>",
         Over("Attribute value", XML_MAX_ATTR_VALUE_BYTES, "bytes", body + 6)},
        {head + "<a xmlns:q='" + std::string(XML_MAX_NS_URI_BYTES, 'u') + "'/>", ""},
        {head + "<a xmlns='" + std::string(XML_MAX_NS_URI_BYTES + 1, 'u') + "'/>",
         Over("Namespace URI", XML_MAX_NS_URI_BYTES, "bytes", body + 10)},
        // attributes of a tag, namespace declarations among them
        {head + "<a" + Attrs(XML_MAX_ATTRIBUTES) + "/>", ""},
        {head + "<a" + Attrs(XML_MAX_ATTRIBUTES - 1) + Decls(1) + "/>",
         ""},
        {head + "<a" + Attrs(XML_MAX_ATTRIBUTES) + Decls(1) + "/>",
         Over("Attributes", XML_MAX_ATTRIBUTES, "in a tag", body + 3 + Attrs(XML_MAX_ATTRIBUTES).size())},
        {head + "<a" + Attrs(XML_MAX_ATTRIBUTES) + " b c='1'>",   // not well-formed: still counted
         Over("Attributes", XML_MAX_ATTRIBUTES, "in a tag", body + 3 + Attrs(XML_MAX_ATTRIBUTES).size())},
        // namespace declarations in scope: those of closed elements no longer count
        {head + scoped, ""},
        {head + scopedOver, Over("Namespace declarations", XML_MAX_NS_IN_SCOPE, "in scope",
                                 body + scopedOver.size() - 10)},
        // distinct prefixes and URIs of namespace declarations
        {head + "<a" + Decls(XML_MAX_NS_PREFIXES - 1) + " xmlns='urn:d'/>", ""},
        {head + "<a" + Decls(XML_MAX_NS_PREFIXES) + " xmlns='urn:d'/>",
         Over("Namespace prefixes", XML_MAX_NS_PREFIXES, "distinct", body + 3 + Decls(XML_MAX_NS_PREFIXES).size())},
        {head + uris, ""},
        {head + urisOver, Over("Namespace URIs", XML_MAX_NS_URIS, "distinct", body + uris.size() + 12)},
        // distinct names, and names the parser's hash puts together
        {head + distinct, ""},
        {head + distinctOver, Over("Names", XML_MAX_DISTINCT_NAMES, "distinct", body + distinct.size() + 1)},
        {head + alike, ""},
        {head + alike + "<" + Colliding(99) + "/>",
         Over("Names hashed alike", XML_MAX_NAMES_ALIKE, "in a bucket", body + alike.size() + 1)},
        {head + alikeLocal + "<p0:" + Colliding(99) + " xmlns:p0='urn:u'/>",
         Over("Names hashed alike", XML_MAX_NAMES_ALIKE, "in a bucket", body + alikeLocal.size() + 1)},
        {head + "<a" + alikeAttrs + " b='1'/>", ""},
        {head + "<a" + alikeAttrs + " " + Colliding(99) + "='1'/>",
         Over("Names hashed alike", XML_MAX_NAMES_ALIKE, "in a bucket", body + 3 + alikeAttrs.size())},
        // nesting: 65 elements hold values of the deepest message level
        {head + nested, ""},
        {head + nestedOver, "-21 Nesting too deep(64 levels)"},
        // comments and processing instructions
        {head + "<!--" + std::string(XML_MAX_MARKUP_BYTES, 'c') + "-->", ""},
        {head + "<!--" + std::string(XML_MAX_MARKUP_BYTES + 1, 'c') + "-->",
         Over("Comment", XML_MAX_MARKUP_BYTES, "bytes", body)},
        {head + "<?pi " + std::string(XML_MAX_MARKUP_BYTES, 'd') + "?>",
         Over("Processing instruction", XML_MAX_MARKUP_BYTES, "bytes", body)},
        // what a comment, a CDATA section or a value holds is no markup
        {head + "<!-- <" + name128 + "> --><a v='<" + name128 + "'><![CDATA[<" + name128 + Attrs(40) + ">]]></a>",
         ""},
        // encodings the parser has no transcoder for, or that the text is not in
        {"<?xml version='1.0' encoding='x-none'?><msg/>", "-21 Encoding not read(x-none)"},
        {std::string("\0\0\0<", 4) + "msg", "-21 Encoding not read(UCS-4BE, at byte 4)"},
        {std::string("\0\0<\0", 4), "-21 Encoding not read(UCS-4)"},
        {"\x4C\x6F\xA7\x94", "-21 Encoding not read(EBCDIC)"},
        {"<?xml version='1.0' encoding='UTF-8'?><a>\xFF</a>", ""},   // the parser's to refuse
        // UTF-16 is followed unit by unit; its declaration names a form of it
        {Utf16Le(utf16 + "<" + name127 + "/>"), ""},
        {Utf16Le(utf16 + "<" + name128 + "/>"), Over("Name", 127, "bytes", 2 + 2 * (utf16.size() + 1))},
        {Utf16Le(utf16 + "<a" + Attrs(XML_MAX_ATTRIBUTES + 1) + "/>"),
         Over("Attributes", XML_MAX_ATTRIBUTES, "in a tag", 2 + 2 * (utf16.size() + 3 + Attrs(XML_MAX_ATTRIBUTES).size()))},
        {Utf16Le(head + "</msg>"), "-21 Encoding not read(ISO-8859-1)"},
        // the units gated are those the parser reads: other encodings through UTF-16
        {Wide("<msg" + Attrs(XML_MAX_ATTRIBUTES + 1) + "/>", 4, true, false),
         Over("Attributes", XML_MAX_ATTRIBUTES, "in a tag", 2 * (5 + Attrs(XML_MAX_ATTRIBUTES).size()))},
        {"<?xml version='1.0' encoding='windows-1252'?><msg" + Attrs(XML_MAX_ATTRIBUTES + 1) + "/>",
         Over("Attributes", XML_MAX_ATTRIBUTES, "in a tag", 2 * (50 + Attrs(XML_MAX_ATTRIBUTES).size()))},
        // every name the parser reads as ISO-8859-1 with its own transcoder is read so, byte by byte
        {"<?xml version='1.0' encoding='latin1'?><msg" + Attrs(XML_MAX_ATTRIBUTES + 1) + "/>",
         Over("Attributes", XML_MAX_ATTRIBUTES, "in a tag", 44 + Attrs(XML_MAX_ATTRIBUTES).size())},
        // a processing instruction ends at its first "?>", also one right after its target
        {head + "<?pi?><a" + Attrs(XML_MAX_ATTRIBUTES + 1) + "/><?x?>",
         Over("Attributes", XML_MAX_ATTRIBUTES, "in a tag", body + 9 + Attrs(XML_MAX_ATTRIBUTES).size())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Gate(c.text), c.seen) << c.text.substr(0, 160);
}

// The first pass's reader is kept for a thread's later parses, and its table
// of element names keeps the size an earlier parse grew it to: names that fall
// in one bucket of a grown table are refused however few the text holds.
TEST(XmlGate, NamesAlikeInATableAKeptReaderGrew)
{
    const size_t grown = XmlLibTableGrown(XMLLIB_PLAIN_ELEMENT_BUCKETS);
    std::string names;
    int found = 0;
    for (int i = 0; found <= XML_MAX_NAMES_ALIKE; i++) {
        std::string name = "n" + std::to_string(i);
        XMLCh units[16];
        for (size_t k = 0; k <= name.size(); k++)
            units[k] = (XMLCh)(unsigned char)name[k];
        if (xercesc::XMLString::hash(units, grown) != 0)
            continue;
        if (++found == XML_MAX_NAMES_ALIKE + 1) {
            EXPECT_EQ(Gate("<msg>" + names + "</msg>"), "") << "as many as a bucket takes";
            EXPECT_EQ(Gate("<msg>" + names + "<" + name + "/></msg>"),
                      "-21 Names hashed alike over the limit(8 in a bucket, at byte " +
                          std::to_string(5 + names.size() + 1) + ")");
        }
        names += "<" + name + "/>";
    }
}

// A refusal reaches the caller of either reader as the reader's other
// refusals do, before anything is read.
TEST(XmlGate, ReadersRefuseBeforeParsing)
{
    CMsgDic* dic = SampleDic();
    const std::string xml = std::string(kHead) + "<t1>x</t1><t2" + Attrs(XML_MAX_ATTRIBUTES + 1) + ">1</t2></msg>";
    const std::string want = "Handler error : " + Over("Attributes", XML_MAX_ATTRIBUTES, "in a tag",
                                                       std::string(kHead).size() + 14 +
                                                           Attrs(XML_MAX_ATTRIBUTES).size())
                                                      .substr(4);
    for (bool bounded : {false, true}) {
        CMsg r(0, 0, 0, dic);
        Caught c = Catch([&] {
            if (bounded)
                r.LoadXml(xml.data(), xml.size(), 1 << 20);
            else
                r.LoadXml(xml.c_str());
        });
        EXPECT_EQ(c.code, -21);
        EXPECT_EQ(c.text, want);
        EXPECT_EQ(r.m_iMsgNum, 0);
    }

    CMsgDic d;
    std::string path = WriteTemp("gate.xml", "<msg_dictionary><msg no='1' name='A'><tag no='1' name='x' type='string'" +
                                                 Attrs(XML_MAX_ATTRIBUTES) + "/></msg></msg_dictionary>");
    Caught c = Catch([&] { d.InitDictionary(path.c_str()); });
    EXPECT_EQ(c.code, -21);
    EXPECT_EQ(c.text.rfind("InitDictionary(Handler error : Attributes over the limit(32 in a tag, at byte ", 0), 0u)
        << c.text;
    EXPECT_EQ(d.GetMsgInfo(1), nullptr);
}

// The forms a peer may write read as the plain form does.
TEST(XmlGate, InteropFormsRead)
{
    CMsgDic* dic = SampleDic();
    const std::string plain = std::string(kHead) +
                              "<t1>a&lt;b</t1><t2>7</t2><t20><t1>in</t1></t20><t13>1.5</t13><t13>2.5</t13></msg>";
    const std::string forms[] = {
        plain,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<msg no=\"600\" ver=\"\">\n  <t1>a&lt;b</t1>\n"
        "  <t2>7</t2>\n  <t20>\n    <t1>in</t1>\n  </t20>\n  <t13>1.5</t13>\n  <t13>2.5</t13>\n</msg>\n",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n<msg no=\"600\" ver=\"\">\r\n<t1>a&lt;b</t1>\r\n"
        "<t2>7</t2>\r\n<t20><t1>in</t1></t20>\r\n<t13>1.5</t13><t13>2.5</t13>\r\n</msg>\r\n",
        "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><msg no='600' ver=''><t1>a&#60;b</t1><t2>&#x37;</t2>"
        "<t20><t1>in</t1></t20><t13>1.5</t13><t13>2.5</t13></msg>",
        "<msg no='600' ver=''><!-- made by a peer --><t1><![CDATA[a<b]]></t1><?note x?><t2>7</t2>"
        "<t20><t1>in</t1></t20><t13>1.5</t13><t13>2.5</t13></msg>",
        "<msg xmlns=\"urn:svc\" no=\"600\" ver=\"\"><t1>a&lt;b</t1><t2>7</t2><t20><t1>in</t1></t20>"
        "<t13>1.5</t13><t13>2.5</t13></msg>",
        "<s:msg xmlns:s=\"urn:svc\" no=\"600\" ver=\"\"><s:t1>a&lt;b</s:t1><s:t2>7</s:t2><s:t20><s:t1>in</s:t1>"
        "</s:t20><s:t13>1.5</s:t13><s:t13>2.5</s:t13></s:msg>",
        Utf16Le("<?xml version='1.0' encoding='UTF-16'?><msg no='600' ver=''><t1>a&lt;b</t1><t2>7</t2>"
                "<t20><t1>in</t1></t20><t13>1.5</t13><t13>2.5</t13></msg>"),
    };
    const std::string want = Dumped(dic, plain);
    EXPECT_NE(want.find("a<b"), std::string::npos) << want;
    for (const std::string& xml : forms)
        EXPECT_EQ(Dumped(dic, xml), want) << xml;
}

// The encoding and version are read once, strictly, and forced on the parser:
// nothing in a declaration switches what it reads after the gate.
TEST(XmlGate, OneReadingOfEachText)
{
    CMsgDic* dic = SampleDic();
    const std::string body = "<msg no='600' ver=''><t1>x</t1><t2 " + Attrs(100).substr(1) + ">7</t2></msg>";
    auto load = [&](const std::string& xml) {
        CMsg r(0, 0, 0, dic);
        Caught c = Catch([&] { r.LoadXml(xml.data(), xml.size(), -1); });
        return std::to_string(c.code) + " " + c.text;
    };
    std::string longDecl = "<?xml version='1.0'" + std::string(300, ' ') + "encoding='IBM037'?>";
    struct {
        std::string xml;
        std::string seen;
    } cases[] = {
        // a version value that runs into the encoding, the rest in EBCDIC
        {"<?xml version=\"1.0encoding='UTF-8'\" encoding=\"IBM037\"?>" + Encoded(body, "IBM037"),
         "-21 Handler error : XML declaration not read(at byte 26)"},
        // 1.1 makes NEL a blank
        {"<?xml version='1.1'?><msg\xC2\x85no='600'/>", "-21 Handler error : XML version not read(1.1)"},
        {"<?xml version='2.0'?><msg/>", "-21 Handler error : XML version not read(2.0)"},
        {"<?xml version='1.0' encoding='UTF-8' standalone='maybe'?><msg/>",
         "-21 Handler error : XML declaration not read(at byte 52)"},
        // UTF-16 whose declaration names the other order, or another encoding far on
        {Wide("<?xml version='1.0' encoding='UTF-16BE'?>" + body, 2, true, true),
         "-21 Handler error : Encoding not read(UTF-16BE)"},
        {Wide(longDecl + body, 2, true, true), "-21 Handler error : Encoding not read(IBM037)"},
        {Wide(longDecl + body, 2, false, false), "-21 Handler error : Encoding not read(IBM037)"},
        // a UTF-8 mark before another declared encoding
        {"\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?>" + body,
         "-21 Handler error : Encoding not read(ISO-8859-1)"},
        // UCS-4 without a mark: its units, not its bytes, are gated
        {Wide(body, 4, true, false), "-21 Handler error : Attributes over the limit(32 in a tag, at byte " +
                                         std::to_string(2 * (35 + Attrs(32).size())) + ")"},
        // a bare DOCTYPE wherever it stands
        {Wide("<?xml version='1.0'?><!DOCTYPE msg><msg/>", 2, true, true),
         "-21 Handler error : [F]MemData DOCTYPE not allowed"},
        {Encoded("<?xml version='1.0' encoding='IBM037'?><!DOCTYPE msg><msg/>", "IBM037"),
         "-21 Handler error : [F]MemData DOCTYPE not allowed"},
        {"<?xml version='1.0' encoding='UTF-8'?>\xC2\x85<!DOCTYPE msg><msg/>",
         "-21 Handler error : [F]MemData DOCTYPE not allowed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load(c.xml), c.seen) << c.xml.substr(0, 120);

    // The encoding the gate decides is forced on the parser: a declaration
    // that names another one does not switch what it reads.
    const std::string ebcdicDecl = "<?xml version='1.0' encoding='IBM037'?>" + body;
    CXmlGated forced;
    forced.SetUnits(ebcdicDecl.data(), ebcdicDecl.size(), 0, 1, false, XMLUni::fgUTF8EncodingString);
    CMsg r(0, 0, 0, dic);
    MsgHandler handler(&r, dic);
    Caught parsed = Catch([&] { handler.Parse(forced); });
    EXPECT_FALSE(parsed.thrown) << parsed.text;
    EXPECT_EQ(r.m_iMsgNum, 600);

    // A dictionary in the other order's declaration is refused and defines nothing.
    CMsgDic d;
    std::string path = WriteTemp("gate16.xml", Wide("<?xml version='1.0' encoding='UTF-16BE'?><msg_dictionary>"
                                                    "<msg no='1' name='A'><tag no='1' name='x' type='string'/>"
                                                    "</msg></msg_dictionary>",
                                                    2, true, true));
    Caught c = Catch([&] { d.InitDictionary(path.c_str()); });
    EXPECT_EQ(c.text, "InitDictionary(Handler error : Encoding not read(UTF-16BE))");
    EXPECT_EQ(d.GetMsgInfo(1), nullptr);
}

// Every encoding the parser reads is read, through the gate, to the same message.
TEST(XmlGate, EveryEncodingReads)
{
    CMsgDic* dic = SampleDic();
    const std::string root = "<msg no='600' ver=''><t1>a&lt;b</t1><t2>7</t2><t20><t1>in</t1></t20></msg>";
    const std::string want = Dumped(dic, root);
    EXPECT_NE(want.find("a<b"), std::string::npos) << want;
    auto decl = [&](const char* enc) { return "<?xml version='1.0' encoding='" + std::string(enc) + "'?>" + root; };
    const std::string forms[] = {
        Wide(decl("UTF-16"), 2, false, true),
        Wide(decl("UTF-16LE"), 2, true, false),
        Wide(root, 4, true, true),
        Wide(decl("UCS-4"), 4, false, false),
        Encoded(decl("IBM037"), "IBM037"),
        Encoded(decl("IBM1047"), "IBM1047"),
        decl("latin1"), decl("UTF8"), decl("utf-8"), decl("ISO8859-1"), decl("cp1252"), decl("windows-1252"),
        decl("US_ASCII"), decl("ISO-8859-2"), "<?xml version='1.5'?>" + root,
    };
    for (const std::string& xml : forms)
        EXPECT_EQ(Dumped(dic, xml), want) << xml.substr(0, 60);

    // A dictionary in another encoding loads as in UTF-8.
    CMsgDic d;
    std::string path = WriteTemp("gate1252.xml", "<?xml version='1.0' encoding='cp1252'?><msg_dictionary>"
                                                 "<msg no='1' name='A'><tag no='1' name='x' type='string'/>"
                                                 "</msg></msg_dictionary>");
    d.InitDictionary(path.c_str());
    EXPECT_NE(d.GetMsgInfo(1), nullptr);
}

namespace {

// The forms a text is read in, each in units of its own; anyByte: every
// byte makes a character of the encoding.
struct ZeroForm {
    const char* name;
    std::string (*make)(const std::string&);
    bool anyByte;
};

const std::vector<ZeroForm>& ZeroForms()
{
    static const std::vector<ZeroForm> forms = {
        {"UTF-8", [](const std::string& s) { return s; }, false},
        {"ISO-8859-1", [](const std::string& s) { return Decl("ISO-8859-1") + s; }, true},
        {"UTF-16LE mark", [](const std::string& s) { return Wide(Decl("UTF-16") + s, 2, true, true); }, false},
        {"UTF-16BE mark", [](const std::string& s) { return Wide(s, 2, false, true); }, false},
        {"UTF-16LE", [](const std::string& s) { return Wide(Decl("UTF-16LE") + s, 2, true, false); }, false},
        {"UTF-16BE", [](const std::string& s) { return Wide(Decl("UTF-16BE") + s, 2, false, false); }, false},
        {"UCS-4LE mark", [](const std::string& s) { return Wide(s, 4, true, true); }, false},
        {"UCS-4BE", [](const std::string& s) { return Wide(s, 4, false, false); }, false},   // starts 00 00 00 3C
        {"windows-1252", [](const std::string& s) { return Decl("windows-1252") + s; }, true},
        {"IBM037",
         [](const std::string& s) {
             // the writer substitutes 3F for U+0000; the byte 00 reads as U+0000
             std::string e = Encoded(Decl("IBM037") + s, "IBM037");
             std::replace(e.begin(), e.end(), '\x3F', '\0');
             return e;
         },
         true},
    };
    return forms;
}

// What the gate hands the parser of a text, byte by byte, or its refusal.
std::string Handed(const std::string& text)
{
    CXmlGated gated;
    Caught c = Catch([&] { MA_XmlGate(text.data(), text.size(), 65, 64, "MemData", &gated); });
    if (c.thrown)
        return "refused: " + c.text;
    std::string out;
    for (size_t i = 0; i < gated.Bytes(); i++)
        out += (char)gated.Handed(i);
    return out;
}

const char kZeroDic[] = "<msg_dictionary><msg no='1' name='A'><tag no='1' name='x' type='string'/></msg>"
                        "</msg_dictionary>";

}  // namespace

// A text ends at its first zero unit, wherever it stands, in every encoding:
// the gate and the parser see the text before it alone, and what follows is
// not read. After the root the text reads; anywhere inside, what is left is
// read or refused as that text is (in a value: the root is not closed).
TEST(XmlGate, ATextEndsAtItsFirstZero)
{
    using namespace std::string_literals;
    CMsgDic* dic = SampleDic();
    const std::string root = "<msg no='600' ver=''><t1>ab</t1><t20><t1>in</t1></t20></msg>";
    const std::string placed[] = {
        root + "\0<<< left over from a longer reply >>>"s,           // after the root
        "\0"s + root,                                                // at the start
        "<msg no='600' ver=''><t1>a\0b</t1></msg>"s,                 // in text
        "<msg no='6\0' ver=''><t1>ab</t1></msg>"s,                   // in an attribute value
        "<msg no='600'\0ver=''><t1>ab</t1></msg>"s,                  // in a tag
        "<msg no='600' ver=''><t1>ab</t\0></msg>"s,                  // in an end tag's name
        "<msg no='600' ver=''><abcdefghijklmnopq>x</abcdefghijklmnop\0><t2>7</t2></msg>"s,   // in a long one
        "<msg no='600' ver=''><t1><![CDATA[\0a]]></t1></msg>"s,      // in a CDATA section
        "<msg no='600' ver=''><!--\0--><t1>ab</t1></msg>"s,          // in a comment
        "<msg no='600' ver=''><?pi \0?><t1>ab</t1></msg>"s,          // in a processing instruction
        "<msg no='600' ver=''><t1>a&\0;</t1></msg>"s,                // in a reference
        root + std::string(40, ' ') + "\0\0 "s,                     // before a blank, past a full block
        root + "\0\0<t1/>\0"s,                                      // before more, however it ends
    };
    for (const ZeroForm& f : ZeroForms()) {
        for (const std::string& s : placed) {
            const std::string text = f.make(s), before = f.make(s.substr(0, s.find('\0')));
            EXPECT_EQ(Handed(text), Handed(before)) << f.name << ": " << s.substr(0, 40);
            EXPECT_EQ(Dumped(dic, text), Dumped(dic, before)) << f.name << ": " << s.substr(0, 40);
        }
        EXPECT_NE(Dumped(dic, f.make(placed[0])).find("MsgNum : 600"), std::string::npos) << f.name;
        EXPECT_NE(Dumped(dic, f.make(placed[2])).find("input ended before all started tags were ended"),
                  std::string::npos)
            << f.name;
        EXPECT_NE(Dumped(dic, f.make(placed[7])).find("unterminated CDATA section"), std::string::npos) << f.name;
    }
    // A UTF-16LE mark and a zero unit are the mark of UCS-4LE: what follows is
    // read as UCS-4LE, not as an empty UTF-16 text.
    EXPECT_EQ(Gate("\xFF\xFE\0\0<\0"s), "-21 Encoding not read(UCS-4LE, at byte 0)");
    EXPECT_NE(Dumped(dic, "\xFF\xFE\0\0<\0\0\0"s).find("element name expected"), std::string::npos);

    // What follows the zero is not even transcoded: bytes that make no
    // character of the encoding (nor a whole unit of it) read after a zero.
    const std::string junk = "\xFF\xFF\xFF\xFF\xC3\x28\xED\xA0\x80\x81\x8D\x8F\x90\x9D\xFE";
    for (const ZeroForm& f : ZeroForms()) {
        EXPECT_EQ(Dumped(dic, f.make(root) + junk).rfind(f.anyByte ? "Handler error : [F]MemData"
                                                                   : "Handler error : Encoding not read(", 0),
                  0u)
            << f.name;
        EXPECT_EQ(Dumped(dic, f.make(root + "\0"s) + junk), Dumped(dic, f.make(root))) << f.name;
    }
    // In the declaration: a declaration cut short, where the zero stands.
    EXPECT_EQ(Gate("<?xml version='1.0'\0 encoding='UTF-8'?>"s + root), "-21 XML declaration not read(at byte 19)");
    EXPECT_EQ(Gate(Wide("<?xml version='1.0' encoding='UTF-16'\0?>"s + root, 2, true, true)),
              "-21 XML declaration not read(at byte " + std::to_string(2 + 2 * 37) + ")");

    // U+0000 that a transcoder makes of other bytes (UTF-7's "+AAA-") is no
    // zero unit: it ends nothing, and the gate refuses it.
    EXPECT_EQ(Gate(Decl("UTF-7") + root + "+AAA-x").rfind("-21 Character not allowed(U+0000, at byte ", 0), 0u);

    // A dictionary reads alike, plain, in UTF-16 and enciphered: a zero after
    // its root ends it; one in its first entry's tag leaves the tag open, and
    // nothing is defined.
    auto enciphered = [](const std::string& text) {
        CStream in(0, 512), out(0, 512);
        CString err;
        in.AppendData(text.data(), (int)text.size());
        EXPECT_EQ(CCrypt::EncryptStream(in, out, err), 0) << err.ToStr();
        return std::string(out.m_pData, (size_t)out.m_iSize);
    };
    const std::string after = kZeroDic + "\0<<< not xml &&&"s;
    std::string inside = kZeroDic;
    inside.insert(inside.find(" name='A'"), 1, '\0');
    const struct {
        std::string file, text;
        bool loads;
    } dics[] = {
        {"zero.xml", after, true},
        {"zero16.xml", Wide(after, 2, true, true), true},
        {"zero.exml", enciphered(after), true},
        {"zeroin.xml", inside, false},
        {"zeroin16.xml", Wide(inside, 2, true, true), false},
        {"zeroin.exml", enciphered(inside), false},
    };
    for (const auto& c : dics) {
        CMsgDic d;
        Caught r = Catch([&] { d.InitDictionary(WriteTemp(c.file, c.text).c_str()); });
        EXPECT_EQ(r.thrown, !c.loads) << c.file << ": " << r.text;
        if (!c.loads) {
            EXPECT_EQ(r.code, -21) << c.file;
            EXPECT_NE(r.text.find("[F]"), std::string::npos) << c.file << ": " << r.text;
        }
        EXPECT_EQ(d.GetMsgInfo(1) != nullptr, c.loads) << c.file;
    }
}

// Zeros that only end a text (a C string's end, a block's padding) are no
// part of it, in every form: the text reads as what comes before them, as a
// reply and as a dictionary.
TEST(XmlGate, ZerosThatEndATextAreItsEnd)
{
    using namespace std::string_literals;
    CMsgDic* dic = SampleDic();
    const std::string root = "<msg no='600' ver=''><t1>ab</t1><t20><t1>in</t1></t20></msg>";
    for (const ZeroForm& f : ZeroForms()) {
        const std::string want = Dumped(dic, f.make(root));
        ASSERT_NE(want.find("MsgNum : 600"), std::string::npos) << f.name << ": " << want;
        for (size_t n : {1, 2, 16, 17}) {
            const std::string text = f.make(root + std::string(n, '\0'));
            EXPECT_EQ(Gate(text), "") << f.name << ", " << n;
            EXPECT_EQ(Dumped(dic, text), want) << f.name << ", " << n;
        }
    }

    // A text that ends in a part unit or within a character is refused as a
    // whole, unless a zero unit comes before: then it ends there. A zero byte
    // within a unit is no zero unit.
    const std::string le = Wide(root, 2, true, true), be32 = Wide(root, 4, false, false);
    const struct {
        std::string text, want;
    } ends[] = {
        {le + "\0"s, "-21 Encoding not read(UTF-16LE, at byte " + std::to_string(le.size()) + ")"},
        {le + "\0\0\0"s, ""},
        {le + "x\0\0y\0"s, "-21 Encoding not read(UTF-16LE, at byte " + std::to_string(le.size() + 4) + ")"},
        {be32 + "\0\0"s, "-21 Encoding not read(UCS-4BE, at byte " + std::to_string(be32.size()) + ")"},
        {be32 + "\0\0\0\0\0\0"s, ""},
        {root + "\xC3\0\0"s, "-21 Encoding not read(UTF-8, at byte " + std::to_string(root.size()) + ")"},
    };
    for (const auto& e : ends)
        EXPECT_EQ(Gate(e.text), e.want) << ::testing::PrintToString(e.text.substr(e.text.size() - 6));
    EXPECT_NE(Dumped(dic, std::string(3, '\0')).find("Handler error : "), std::string::npos);   // nothing left

    // A dictionary file that ends in zeros loads.
    const std::string files[] = {kZeroDic + std::string(5, '\0'), Wide(kZeroDic + "\0\0"s, 2, true, true)};
    for (int k = 0; k < 2; k++) {
        CMsgDic d;
        Caught c = Catch([&] { d.InitDictionary(WriteTemp("zeroend" + std::to_string(k) + ".xml", files[k]).c_str()); });
        EXPECT_FALSE(c.thrown) << c.text;
        EXPECT_NE(d.GetMsgInfo(1), nullptr);
    }
}
