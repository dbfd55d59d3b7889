/*
 * Builds the inputs and captures the outcomes that the message tests compare. A sample dictionary
 * is written to a per-process temporary directory and loaded on first use; messages made against
 * it are then written, read or dumped through a CStream whose bytes come back as a std::string.
 * Calls that may throw go through a wrapper that turns a CException into plain data, so a refusal
 * can be compared like any other result. Further helpers re-encode text, either through the Xerces
 * transcoders or byte by byte.
 */
#ifndef SVCKIT_MSG_TEST_UTIL_H
#define SVCKIT_MSG_TEST_UTIL_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <memory>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include "cstream.h"
#include "exception.h"
#include "msg.h"
#include "msg_dic.h"
#include "xml_guard_impl.h"

// Outcome of a call that may throw CException.
struct Caught {
    // Test this flag rather than code to learn whether a call was refused, because an exception
    // can carry code 0.
    bool thrown = false;
    int code = 0;
    std::string text;
};

// Catches CException alone; any other exception type passes through to the test framework. Without
// a throw the defaults stay: false, 0 and an empty text.
inline Caught Catch(const std::function<void()>& f)
{
    Caught c;
    try {
        f();
    } catch (const CException& e) {
        c.thrown = true;
        c.code = e.GetCode();
        c.text = e.GetText();
    }
    return c;
}

// A directory of this test process for dictionary and document files.
inline const std::string& TempDir()
{
    static std::string dir;
    if (dir.empty()) {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/msg_tests.XXXXXX";
        const char* d = mkdtemp(tmpl);
        dir = d ? d : "/tmp";
        // Cleanup is registered just for a directory created here, so the fallback /tmp is never
        // removed. The handler is registered after dir was constructed, so it runs before dir is
        // destroyed and may still call TempDir.
        if (d != NULL)
            atexit([] {
                // The error_code overload reports failure without throwing; an exception leaving
                // an exit handler would terminate the process.
                std::error_code ec;
                std::filesystem::remove_all(TempDir(), ec);
            });
    }
    return dir;
}

// Binary mode keeps the bytes exactly as given, and a second call with the same name replaces the
// earlier content.
inline std::string WriteTemp(const std::string& name, const std::string& content)
{
    std::string path = TempDir() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f != NULL) {
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }
    return path;
}

inline std::string StreamText(const CStream& s)
{
    // Taking the length from m_iSize keeps zero bytes inside the data, which a C string conversion
    // would cut off.
    return s.m_pData ? std::string(s.m_pData, (size_t)s.m_iSize) : std::string();
}

// The dictionary the message tests are built against.
// n attributes " a0='0' a1='1' ..." for one start tag.
inline std::string ManyAttributes(int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    return s;
}

// Type "m601" makes a tag a sub-message of message 601. Message 600 has the value types as single
// and list tags, 601 and 602 nest below it, and 700 refers to itself so that input can nest to any
// depth. Tag numbers belong to their message: 2 is an integer in 600 but a sub-message in 700.
// Output follows the tag order given here, so moving a line changes the expected texts.
inline const char* SampleDicXml()
{
    return
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<msg_dictionary>\n"
        " <msg no=\"500\" name=\"Sample\" ver=\"1.0\">\n"
        "  <tag no=\"802\" name=\"sCalcCcy\" type=\"string\"/>\n"
        "  <tag no=\"383\" name=\"iPeriodNo\" type=\"integer\"/>\n"
        "  <tag no=\"2990\" name=\"dFixingRate\" type=\"double\"/>\n"
        "  <tag no=\"874\" name=\"bFixingYN\" type=\"bool\"/>\n"
        "  <tag no=\"558\" name=\"nCalcDate\" type=\"date\"/>\n"
        "  <tag no=\"941\" name=\"daRungPrices\" type=\"double\" array=\"Y\"/>\n"
        "  <tag no=\"4569\" name=\"maTrmPeriod\" type=\"m3404\" array=\"Y\"/>\n"
        " </msg>\n"
        " <msg no=\"3404\" name=\"TrmPeriod\">\n"
        "  <tag no=\"451\" name=\"nStartDate\" type=\"date\"/>\n"
        "  <tag no=\"205\" name=\"nEndDate\" type=\"date\"/>\n"
        " </msg>\n"
        " <msg no=\"600\" name=\"AllTypes\" hash=\"16\">\n"
        "  <tag no=\"1\" name=\"sName\" type=\"string\"/>\n"
        "  <tag no=\"2\" name=\"iCount\" type=\"integer\"/>\n"
        "  <tag no=\"3\" name=\"dRate\" type=\"double\"/>\n"
        "  <tag no=\"4\" name=\"bFlag\" type=\"bool\"/>\n"
        "  <tag no=\"5\" name=\"nDate\" type=\"date\"/>\n"
        "  <tag no=\"11\" name=\"saNames\" type=\"string\" array=\"Y\"/>\n"
        "  <tag no=\"12\" name=\"iaCounts\" type=\"integer\" array=\"Y\"/>\n"
        "  <tag no=\"13\" name=\"daRates\" type=\"double\" array=\"Y\"/>\n"
        "  <tag no=\"14\" name=\"baFlags\" type=\"bool\" array=\"Y\"/>\n"
        "  <tag no=\"15\" name=\"naDates\" type=\"date\" array=\"Y\"/>\n"
        "  <tag no=\"17\" name=\"sOther\" type=\"string\"/>\n"
        "  <tag no=\"20\" name=\"mInner\" type=\"m601\"/>\n"
        "  <tag no=\"21\" name=\"maInner\" type=\"m601\" array=\"Y\"/>\n"
        " </msg>\n"
        " <msg no=\"601\" name=\"Inner\">\n"
        "  <tag no=\"1\" name=\"sName\" type=\"string\"/>\n"
        "  <tag no=\"2\" name=\"iCount\" type=\"integer\"/>\n"
        "  <tag no=\"30\" name=\"mDeep\" type=\"m602\"/>\n"
        "  <tag no=\"31\" name=\"maDeep\" type=\"m602\" array=\"Y\"/>\n"
        " </msg>\n"
        " <msg no=\"602\" name=\"Deep\">\n"
        "  <tag no=\"5\" name=\"nDate\" type=\"date\"/>\n"
        "  <tag no=\"13\" name=\"daRates\" type=\"double\" array=\"Y\"/>\n"
        " </msg>\n"
        " <msg no=\"700\" name=\"Chain\">\n"
        "  <tag no=\"1\" name=\"iVal\" type=\"integer\"/>\n"
        "  <tag no=\"2\" name=\"mNext\" type=\"m700\"/>\n"
        " </msg>\n"
        " <msg no=\"10\" name=\"SysReject\">\n"
        "  <tag no=\"6\" name=\"iSysCode\" type=\"integer\"/>\n"
        "  <tag no=\"7\" name=\"sSysReasonText\" type=\"string\"/>\n"
        "  <tag no=\"8\" name=\"iSysRefMsgNo\" type=\"integer\"/>\n"
        " </msg>\n"
        "</msg_dictionary>\n";
}

// A dictionary of its own, loaded once per test process.
inline CMsgDic* SampleDic()
{
    static CMsgDic* dic = NULL;
    if (dic == NULL) {
        // The dictionary is kept until the process ends, since messages made from it hold on to
        // this pointer. The temporary path string lives until InitDictionary returns.
        dic = new CMsgDic;
        dic->InitDictionary(WriteTemp("sample.xml", SampleDicXml()).c_str());
    }
    return dic;
}

// A row of the sample dictionary's list tag 21 (message 601), its iCount set.
inline CMsg* SampleRow(int count)
{
    CMsg* r = new CMsg(601, 0, 0, SampleDic());
    r->SetValue(2, count);
    return r;
}

// The message's XML as the writer gives it.
inline std::string XmlText(CMsg* m)
{
    CStream s(0, 512);
    m->ToXml(&s, false, false, 1);
    return StreamText(s);
}

// UTF-16 text in an encoding the XML parser's transcoders write ("" when it
// has none); a character the encoding lacks becomes its replacement.
inline std::string EncodedBy(const std::u16string& s, const char* encoding)
{
    using namespace xercesc;
    // The platform must be initialised first: fgTransService is not set up before that.
    MA_InitXmlPlatform();
    XMLTransService::Codes code;
    std::unique_ptr<XMLTranscoder> tc(XMLPlatformUtils::fgTransService->makeNewTranscoderFor(encoding, code, 4096));
    if (tc == NULL)
        return std::string();
    // Eight bytes per UTF-16 unit plus 16 leaves ample room for one transcodeTo call; three units
    // get 40 bytes. The string is cut to the bytes produced afterwards.
    std::string out(8 * s.size() + 16, '\0');
    XMLSize_t eaten = 0;
    XMLSize_t made = tc->transcodeTo(reinterpret_cast<const XMLCh*>(s.data()), s.size(),
                                     reinterpret_cast<XMLByte*>(&out[0]), out.size(), eaten,
                                     XMLTranscoder::UnRep_RepChar);
    out.resize(made);
    return out;
}

// ASCII text in an encoding the parser's transcoders write.
inline std::string Encoded(const std::string& s, const char* encoding)
{
    // Each char is widened to one UTF-16 unit, which is right for ASCII alone: where char is
    // signed, byte 0xE9 would become 0xFFE9.
    return EncodedBy(std::u16string(s.begin(), s.end()), encoding);
}

// ASCII text in UTF-16 or UCS-4 of either order, with or without a mark.
inline std::string Wide(const std::string& s, int width, bool le, bool mark)
{
    std::string out;
    // Writes one character as width bytes. With width 2, 'A' (0x41) gives 41 00 in little-endian
    // order, from shifts 0 and 8, and 00 41 in big-endian order, from shifts 8 and 0. The mark
    // 0xFEFF takes the same path and becomes FF FE or FE FF.
    auto put = [&](unsigned c) {
        for (int k = 0; k < width; k++) {
            int shift = 8 * (le ? k : width - 1 - k);
            out += (char)(c >> shift & 0xFF);
        }
    };
    if (mark)
        put(0xFEFF);
    for (char c : s)
        put((unsigned char)c);
    return out;
}

inline std::string Utf16Le(const std::string& s) { return Wide(s, 2, true, true); }

// What the gate says of text: "" when it lets the text through.
inline std::string Gate(const std::string& text, int maxDepth = 65)
{
    CXmlGated gated;
    // A refusal comes back as its code, a blank and its text; what the gate stored in gated is
    // dropped.
    Caught c = Catch([&] { MA_XmlGate(text.data(), text.size(), maxDepth, 64, "MemData", &gated); });
    return c.thrown ? std::to_string(c.code) + " " + c.text : std::string();
}

// The dump of a message read from xml, or the text of its refusal.
inline std::string Dumped(CMsgDic* dic, const std::string& xml)
{
    // The receiver starts at number 0 and takes its number from the root element. The bound -1
    // means no limit on the tree, and a partly read tree is not dumped after a refusal.
    CMsg r(0, 0, 0, dic);
    Caught c = Catch([&] { r.LoadXml(xml.data(), xml.size(), -1); });
    if (c.thrown)
        return c.text;
    CStream s(0, 512);
    r.Dump(&s, false, 1);
    return StreamText(s);
}

#endif
