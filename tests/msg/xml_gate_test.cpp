// The gate in front of the XML parser: each bound refuses with its own text at
// the right place, the forms a peer may write still read, and the refusals come
// through both readers.
#include <gtest/gtest.h>

#include <string>

#include "msg_test_util.h"
#include "xml_guard_impl.h"

namespace {

const char kHead[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"600\" ver=\"\">";

// What the gate says of text: "" when it lets the text through.
std::string Gate(const std::string& text, int maxDepth = 65)
{
    Caught c = Catch([&] { MA_XmlGate(text.data(), text.size(), maxDepth, 64); });
    return c.thrown ? std::to_string(c.code) + " " + c.text : std::string();
}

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

// Names that all hash alike under the parser's string hash.
std::string Colliding(int k)
{
    std::string s = "t1";
    for (int b = 0; b < 11; b++)
        s += (k >> b & 1) ? "bT" : "az";
    return s;
}

std::string Utf16Le(const std::string& s)
{
    std::string out = "\xFF\xFE";
    for (char c : s) {
        out += c;
        out += '\0';
    }
    return out;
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
        distinct += "<" + Colliding(i) + "/>";
    distinctOver = distinct + "<" + Colliding(XML_MAX_DISTINCT_NAMES) + "/>";
    std::string nested, nestedOver;
    for (int i = 0; i < 64; i++)
        nested += "<t2>";
    nestedOver = nested + "<t2>";
    std::string scoped = "<a" + Decls(8) + "><b" + Decls(8, 8) + "><c/></b><d" + Decls(8, 8) + "/></a>";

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
        {head + "<a" + Decls(8) + "><b" + Decls(9, 8) + "/></a>",
         Over("Namespace declarations", XML_MAX_NS_IN_SCOPE, "in scope", body + 3 + Decls(8).size() + 2 +
                                                                             Decls(9, 8).size())},
        // distinct names, which the parser's hash would put together
        {head + distinct, ""},
        {head + distinctOver, Over("Names", XML_MAX_DISTINCT_NAMES, "distinct", body + distinct.size() + 1)},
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
        // encodings the pass cannot follow
        {"<?xml version='1.0' encoding='ISO-8859-2'?><msg/>", "-21 Encoding not read(ISO-8859-2)"},
        {std::string("\0\0\0<", 4) + "msg", "-21 Encoding not read(UCS-4)"},
        {std::string("\xFF\xFE\0\0", 4), "-21 Encoding not read(UCS-4)"},
        {"\x4C\x6F\xA7\x94", "-21 Encoding not read(EBCDIC)"},
        // UTF-16 is followed unit by unit; its declaration names a form of it
        {Utf16Le(utf16 + "<" + name127 + "/>"), ""},
        {Utf16Le(utf16 + "<" + name128 + "/>"), Over("Name", 127, "bytes", 2 + 2 * (utf16.size() + 1))},
        {Utf16Le(utf16 + "<a" + Attrs(XML_MAX_ATTRIBUTES + 1) + "/>"),
         Over("Attributes", XML_MAX_ATTRIBUTES, "in a tag", 2 + 2 * (utf16.size() + 3 + Attrs(XML_MAX_ATTRIBUTES).size()))},
        {Utf16Le(head + "</msg>"), "-21 Encoding not read(ISO-8859-1)"},
        // a processing instruction ends at its first "?>", also one right after its target
        {head + "<?pi?><a" + Attrs(XML_MAX_ATTRIBUTES + 1) + "/><?x?>",
         Over("Attributes", XML_MAX_ATTRIBUTES, "in a tag", body + 9 + Attrs(XML_MAX_ATTRIBUTES).size())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Gate(c.text), c.seen) << c.text.substr(0, 160);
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
    auto dump = [&](const std::string& xml) {
        CMsg r(0, 0, 0, dic);
        Caught c = Catch([&] { r.LoadXml(xml.data(), xml.size(), -1); });
        if (c.thrown)
            return c.text;
        CStream s(0, 512);
        r.Dump(&s, false, 1);
        return StreamText(s);
    };
    const std::string want = dump(plain);
    EXPECT_NE(want.find("a<b"), std::string::npos) << want;
    for (const std::string& xml : forms)
        EXPECT_EQ(dump(xml), want) << xml;
}
