// The start of a text as the gate reads it and as the parser then reads it:
// every sequence of up to three leading items (marks, mark characters, blanks,
// line ends of version 1.1, declarations) before a root, in each family of
// encodings, walked in full; then two marks, the bounds under every name of an
// encoding, non-ASCII values and the place of a parse error.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "msg_dic_handler.h"
#include "msg_test_util.h"
#include "xml_guard_impl.h"

XERCES_CPP_NAMESPACE_USE

namespace {

// ---------------------------------------------------------------- writers

// How the characters of a text are written; marks are bytes of their own.
enum EWriter { kUtf8, kLatin1, kWin1252, kUtf16Le, kUtf16Be, kUcs4Le, kUcs4Be, kIbm037, kWriters };

// How a text of a writer is told apart without a declaration: always (bytes),
// by its mark (UTF-16), by its mark or its first character (UCS-4), never (EBCDIC).
enum EDetect { kAlways, kByMark, kByMarkOrFirst, kNever };

// How a declared name reads a text of the writer, whose markup is ASCII: not
// at all, or (kReads) with the text's mark or (kUnmarked) only without one (a
// mark says UTF-8), every character as written (kExact) or only ASCII.
enum EReads { kNo = 0, kReads = 1, kUnmarked = 2, kExact = 4 };

struct CWriter {
    const char* szLabel;
    std::string mark;   // the mark of the family the writer's texts are in
    EDetect eDetect;
    std::vector<std::pair<const char*, int>> names;   // "": a declaration without one
};

const CWriter& Writer(int w)
{
    const int all = kReads | kExact, ascii = kReads, latin = kUnmarked | kExact;
    static const CWriter writers[kWriters] = {
        {"UTF-8", "\xEF\xBB\xBF", kAlways,
         {{"", all}, {"UTF-8", all}, {"utf8", all}, {"latin1", kUnmarked}, {"ISO-8859-1", kUnmarked},
          {"US-ASCII", kUnmarked}, {"windows-1252", kUnmarked}, {"UTF-16", kNo}, {"IBM037", kNo}}},
        {"ISO-8859-1", "\xEF\xBB\xBF", kAlways,
         {{"", ascii}, {"ISO-8859-1", latin}, {"latin1", latin}, {"L1", latin}, {"windows-1252", kUnmarked},
          {"UTF-8", ascii}}},
        {"windows-1252", "\xEF\xBB\xBF", kAlways,
         {{"", ascii}, {"windows-1252", latin}, {"cp1252", latin}, {"ISO-8859-1", kUnmarked}, {"UTF-8", ascii}}},
        {"UTF-16LE", std::string("\xFF\xFE", 2), kByMark,
         {{"", all}, {"UTF-16", all}, {"UTF-16LE", all}, {"UTF-16BE", kNo}, {"UCS-2", all}, {"UTF-8", kNo}}},
        {"UTF-16BE", std::string("\xFE\xFF", 2), kByMark,
         {{"", all}, {"UTF-16", all}, {"UTF-16LE", kNo}, {"UTF-16BE", all}, {"UCS-2", all}, {"UTF-8", kNo}}},
        {"UCS-4LE", std::string("\xFF\xFE\0\0", 4), kByMarkOrFirst,
         {{"", all}, {"UCS-4", all}, {"UCS-4LE", all}, {"UCS-4BE", kNo}, {"ISO-10646-UCS-4", all}, {"UTF-8", kNo}}},
        {"UCS-4BE", std::string("\0\0\xFE\xFF", 4), kByMarkOrFirst,
         {{"", all}, {"UCS-4", all}, {"UCS-4LE", kNo}, {"UCS-4BE", all}, {"ISO-10646-UCS-4", all}, {"UTF-8", kNo}}},
        {"IBM037", "", kNever, {{"", kNo}, {"IBM037", all}, {"EBCDIC-CP-US", all}, {"CP037", all}, {"UTF-8", kNo}}},
    };
    return writers[w];
}

// EBCDIC page 037 of the parser's transcoder: it holds every character below 256.
const std::string& Ibm037()
{
    static std::string page;
    if (page.empty()) {
        page.resize(256);
        for (int c = 1; c < 256; c++)
            page[c] = EncodedBy(std::u16string(1, (char16_t)c), "IBM037")[0];
    }
    return page;
}

// s as writer w writes it; false when it cannot write a character of it.
bool Write(int w, const std::u32string& s, std::string* out)
{
    out->clear();
    for (char32_t c : s) {
        switch (w) {
        case kUtf8:
            if (c < 0x80) {
                *out += (char)c;
            } else if (c < 0x800) {
                *out += (char)(0xC0 | c >> 6);
                *out += (char)(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *out += (char)(0xE0 | c >> 12);
                *out += (char)(0x80 | (c >> 6 & 0x3F));
                *out += (char)(0x80 | (c & 0x3F));
            } else {
                *out += (char)(0xF0 | c >> 18);
                *out += (char)(0x80 | (c >> 12 & 0x3F));
                *out += (char)(0x80 | (c >> 6 & 0x3F));
                *out += (char)(0x80 | (c & 0x3F));
            }
            break;
        case kLatin1:
            if (c >= 0x100)
                return false;
            *out += (char)c;
            break;
        case kWin1252:
            if (c == 0x20AC)
                *out += '\x80';
            else if (c < 0x80 || (c >= 0xA0 && c < 0x100))
                *out += (char)c;
            else
                return false;
            break;
        case kIbm037:
            if (c >= 0x100)
                return false;
            *out += c == 0 ? '\0' : Ibm037()[c];
            break;
        default: {
            const bool le = w == kUtf16Le || w == kUcs4Le;
            const int width = w == kUtf16Le || w == kUtf16Be ? 2 : 4;
            std::vector<unsigned> units;
            if (width == 2 && c >= 0x10000) {
                units.push_back(0xD800 + ((c - 0x10000) >> 10));
                units.push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                units.push_back(c);
            }
            for (unsigned u : units)
                for (int k = 0; k < width; k++)
                    *out += (char)(u >> (8 * (le ? k : width - 1 - k)) & 0xFF);
        }
        }
    }
    return true;
}

std::string Written(int w, const std::u32string& s)
{
    std::string out;
    EXPECT_TRUE(Write(w, s, &out)) << Writer(w).szLabel;
    return out;
}

std::u32string U32(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

std::u32string Decl(const std::string& version, const std::string& encoding)
{
    return U32("<?xml version='" + version + "'" + (encoding.empty() ? "" : " encoding='" + encoding + "'") + "?>");
}

// ---------------------------------------------------------------- items

struct CItem {
    enum EKind { kMark, kChar, kDecl } eKind;
    std::string bytes;     // as written
    size_t nChars;         // characters written (a mark: none)
    char32_t ch;           // kChar
    std::string version;   // kDecl
    int nReads;            // kDecl: how its name reads the writer's texts (EReads)
    std::string label;
};

// The items of the walk in writer w: the marks of every width as bytes,
// U+FEFF, U+FFFE, a blank, NEL, U+2028 and U+0000 as characters where w
// writes them,
// and declarations of four versions, without a name and with each name of w.
std::vector<CItem> Items(int w)
{
    std::vector<CItem> items;
    static const char* const marks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\xFF\xFE\0\0", "\0\0\xFE\xFF"};
    static const size_t markBytes[] = {3, 2, 2, 4, 4};
    for (int m = 0; m < 5; m++) {
        std::string b(marks[m], markBytes[m]);
        std::string hex;
        for (unsigned char c : b) {
            char x[4];
            snprintf(x, sizeof(x), "%02X", c);
            hex += x;
        }
        items.push_back({CItem::kMark, b, 0, 0, "", kNo, "mark " + hex});
    }
    // U+0000 ends the text where it stands: a start with it leaves no root.
    static const std::pair<char32_t, const char*> chars[] = {
        {0xFEFF, "U+FEFF"}, {0xFFFE, "U+FFFE"}, {' ', "blank"}, {0x85, "NEL"}, {0x2028, "U+2028"}, {0, "U+0000"}};
    for (const auto& c : chars) {
        std::string b;
        if (Write(w, std::u32string(1, c.first), &b))
            items.push_back({CItem::kChar, b, 1, c.first, "", kNo, c.second});
    }
    for (const char* v : {"1.0", "1.1", "1.5", "2.0"}) {
        for (const auto& n : Writer(w).names) {
            items.push_back({CItem::kDecl, Written(w, Decl(v, n.first)), Decl(v, n.first).size(), 0, v, n.second,
                             std::string("decl ") + v + (*n.first ? " " : "") + n.first});
        }
    }
    return items;
}

// Whether the items before a plain root make a text the parser reads as a
// well-formed one in writer w: the family's mark at most first, a declaration
// of a version read as 1.0 naming an encoding that reads the text at most
// next, blanks only after that, and the family told apart.
bool Readable(int w, const std::vector<const CItem*>& items, bool* exact)
{
    const CWriter& wr = Writer(w);
    size_t k = 0;
    const bool marked = !items.empty() && items[0]->bytes == wr.mark;
    *exact = (wr.names[0].second & kExact) != 0;   // no declaration
    if (marked)
        k = 1;
    bool decl = false;
    if (k < items.size() && items[k]->eKind == CItem::kDecl) {
        const CItem& d = *items[k];
        if (d.version == "1.1" || d.version == "2.0" || d.nReads == kNo || ((d.nReads & kUnmarked) && marked))
            return false;
        *exact = (d.nReads & kExact) != 0;
        decl = true;
        k++;
    }
    switch (wr.eDetect) {
    case kAlways:
        break;
    case kByMark:
        if (!marked && !decl)
            return false;
        break;
    case kByMarkOrFirst:
        if (!marked && !decl && k < items.size())
            return false;
        break;
    case kNever:
        if (!decl)
            return false;
        break;
    }
    for (; k < items.size(); k++) {
        if (items[k]->eKind != CItem::kChar || items[k]->ch != ' ')
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- the parser's view

// The declaration the parser reports, if any.
class CDeclSeen : public XMLDocumentHandler {
public:
    int nCalls = 0;
    std::u16string version, encoding;

    void XMLDecl(const XMLCh* const versionStr, const XMLCh* const encodingStr, const XMLCh* const,
                 const XMLCh* const) override
    {
        nCalls++;
        version = versionStr ? reinterpret_cast<const char16_t*>(versionStr) : u"";
        encoding = encodingStr ? reinterpret_cast<const char16_t*>(encodingStr) : u"";
    }
    void docCharacters(const XMLCh* const, const XMLSize_t, const bool) override {}
    void docComment(const XMLCh* const) override {}
    void docPI(const XMLCh* const, const XMLCh* const) override {}
    void endDocument() override {}
    void endElement(const XMLElementDecl&, const unsigned int, const bool, const XMLCh* const) override {}
    void endEntityReference(const XMLEntityDecl&) override {}
    void ignorableWhitespace(const XMLCh* const, const XMLSize_t, const bool) override {}
    void resetDocument() override {}
    void startDocument() override {}
    void startElement(const XMLElementDecl&, const unsigned int, const XMLCh* const, const RefVectorOf<XMLAttr>&,
                      const XMLSize_t, const bool, const bool) override
    {
    }
    void startEntityReference(const XMLEntityDecl&) override {}
};

// Stops a parse at its first problem, noting where.
class CStopAtFirst : public DefaultHandler {
public:
    long long nLine = 0, nColumn = 0;

    void fatalError(const SAXParseException& e) override { Stop(e); }
    void error(const SAXParseException& e) override { Stop(e); }

private:
    void Stop(const SAXParseException& e)
    {
        nLine = (long long)e.getLineNumber();
        nColumn = (long long)e.getColumnNumber();
        throw e;
    }
};

// Memory of a reader kept for many parses: the block of its read buffer (some
// 160 KB, made anew for every parse) is kept between parses, as the kit keeps
// it for the reader of a thread.
class CKeptMemory : public MemoryManager {
public:
    ~CKeptMemory() override
    {
        for (void* p : m_aKept)
            XMLPlatformUtils::fgMemoryManager->deallocate(p);
    }
    MemoryManager* getExceptionMemoryManager() override { return XMLPlatformUtils::fgMemoryManager; }
    void* allocate(XMLSize_t size) override
    {
        for (size_t i = 0; i < m_aKept.size(); i++) {
            if (*static_cast<XMLSize_t*>(m_aKept[i]) == size) {
                void* p = m_aKept[i];
                m_aKept.erase(m_aKept.begin() + (long)i);
                return static_cast<char*>(p) + kHead;
            }
        }
        void* p = XMLPlatformUtils::fgMemoryManager->allocate(size + kHead);
        *static_cast<XMLSize_t*>(p) = size;
        return static_cast<char*>(p) + kHead;
    }
    void deallocate(void* q) override
    {
        if (q == NULL)
            return;
        void* p = static_cast<char*>(q) - kHead;
        if (*static_cast<XMLSize_t*>(p) >= 64 * 1024 && m_aKept.size() < 4)
            m_aKept.push_back(p);
        else
            XMLPlatformUtils::fgMemoryManager->deallocate(p);
    }

private:
    static const size_t kHead = alignof(max_align_t);
    std::vector<void*> m_aKept;
};

// The readers of the kit, kept for every text they are given, with the
// declaration they report watched: the first pass's plain scan is the
// thread's own reader, lent for each parse; the namespace-aware reader is
// made as the kit makes it, and kept here.
class CKitReader {
public:
    explicit CKitReader(bool plainScan) : m_bPlain(plainScan)
    {
        MA_InitXmlPlatform();
        if (plainScan)
            return;
        m_cSecMgr.setEntityExpansionLimit(XML_ENTITY_EXPANSION_LIMIT);
        m_pReader.reset(XMLReaderFactory::createXMLReader(&m_cMemory));
        MA_SetXmlReaderFeatures(m_pReader.get(), &m_cSecMgr);
        m_pReader->setContentHandler(&m_cStop);
        m_pReader->setErrorHandler(&m_cStop);
        m_pReader->installAdvDocHandler(&m_cDecl);
    }

    // Parses a gated text: whether it read without a problem.
    bool Parse(const CXmlGated& gated)
    {
        m_cDecl.nCalls = 0;
        m_cStop.nLine = m_cStop.nColumn = 0;
        if (!m_bPlain)
            return Parse(m_pReader.get(), gated);
        CXmlReaderLease lease(&m_cStop);
        lease.Reader()->installAdvDocHandler(&m_cDecl);
        const bool ok = Parse(lease.Reader(), gated);
        lease.Reader()->removeAdvDocHandler(&m_cDecl);
        return ok;
    }

    const CDeclSeen& DeclSeen() const { return m_cDecl; }
    long long Line() const { return m_cStop.nLine; }
    long long Column() const { return m_cStop.nColumn; }

private:
    bool m_bPlain;
    CKeptMemory m_cMemory;
    SecurityManager m_cSecMgr;
    CStopAtFirst m_cStop;
    CDeclSeen m_cDecl;
    std::unique_ptr<SAX2XMLReader> m_pReader;

    static bool Parse(SAX2XMLReader* reader, const CXmlGated& gated)
    {
        CXmlGatedSource src(gated, "MemData");
        try {
            reader->parse(src);
            return reader->getErrorCount() == 0;
        } catch (const SAXParseException&) {
        }
        return false;
    }
};

// A mark at the start of what the parser is handed, which it would skip in
// the encoding forced on it (its reader skips EF BB BF in UTF-8 and either
// order of U+FEFF in UTF-16).
std::string SkippedMark(const CXmlGated& gated)
{
    CXmlGatedSource src(gated, "MemData");
    std::unique_ptr<BinInputStream> in(src.makeStream());
    unsigned char b[4] = {};
    XMLSize_t n = in->readBytes(b, sizeof(b));
    const XMLCh* enc = gated.Encoding();
    if (XMLString::equals(enc, XMLUni::fgUTF8EncodingString) && n >= 3 && b[0] == 0xEF && b[1] == 0xBB &&
        b[2] == 0xBF)
        return "EF BB BF";
    if ((XMLString::equals(enc, XMLUni::fgUTF16LEncodingString) ||
         XMLString::equals(enc, XMLUni::fgUTF16BEncodingString)) &&
        n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        return "U+FEFF";
    return "";
}

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

// Every start of up to three items in every family: the gate refuses the text,
// or the parser meets no mark and no declaration and reads version 1.0 in the
// gate's encoding, so that a NEL and a U+2028 in the root's start tag stop it
// where plain blanks read. One reader of each kind serves the whole walk, so
// that a version left over from one text would show in the texts after it.
TEST(XmlGateStart, EveryStartOfUpToThreeItems)
{
    CKitReader readers[2] = {CKitReader(true), CKitReader(false)};
    // A plain root, and one with the line ends of 1.1 where blanks go: the
    // first stops a reading of 1.0 at the NEL; a reading of 1.1 takes both
    // for blanks. Where the writer has no U+2028, the NEL alone.
    const std::u32string roots[] = {U"<r a='1'/>", U"<r\u0085a='1'\u2028b='2'/>", U"<r\u0085a='1'/>"};
    long long starts = 0, texts = 0, gated = 0, read = 0, readable = 0;
    int failures = 0;

    for (int w = 0; w < kWriters; w++) {
        const std::vector<CItem> items = Items(w);
        std::string bodies[2];
        bool bodyWritten[2];
        bodyWritten[0] = Write(w, roots[0], &bodies[0]);
        bodyWritten[1] = Write(w, roots[1], &bodies[1]) || Write(w, roots[2], &bodies[1]);
        ASSERT_TRUE(bodyWritten[0]);   // windows-1252 writes neither NEL nor U+2028

        const size_t n = items.size();
        std::vector<const CItem*> seq;
        // Sequences of 0..3 items, by counting in base n with a length.
        for (int len = 0; len <= 3; len++) {
            size_t total = 1;
            for (int i = 0; i < len; i++)
                total *= n;
            for (size_t code = 0; code < total; code++) {
                seq.clear();
                std::string start;
                for (size_t c = code, i = 0; i < (size_t)len; i++, c /= n) {
                    seq.push_back(&items[c % n]);
                    start += items[c % n].bytes;
                }
                starts++;
                bool exact = false;
                const bool wellFormed = Readable(w, seq, &exact);
                readable += wellFormed;
                auto fail = [&](int b, const std::string& what) {
                    std::string s = Writer(w).szLabel + std::string(":");
                    for (const CItem* it : seq)
                        s += " [" + it->label + "]";
                    ADD_FAILURE() << s << ", root " << b << ": " << what;
                    failures++;
                };
                // The column of the NEL after "<r": past the
                // characters of the start the parser reads (not the mark).
                long long column = 3;
                for (const CItem* it : seq)
                    column += it == seq[0] && it->bytes == Writer(w).mark ? 0 : it->nChars;
                bool plainGated = false, plainRead = false;
                for (int b = 0; b < 2; b++) {
                    if (!bodyWritten[b])
                        continue;
                    const std::string text = start + bodies[b];
                    texts++;
                    CXmlGated g;
                    try {
                        MA_XmlGate(text.data(), text.size(), 65, 64, "MemData", &g);
                    } catch (const CException&) {
                        continue;
                    }
                    gated++;
                    plainGated = plainGated || b == 0;
                    const std::string skipped = SkippedMark(g);
                    if (!skipped.empty())
                        fail(b, "the parser is handed a mark " + skipped);
                    bool readBoth = true;
                    for (CKitReader& reader : readers) {
                        const bool ok = reader.Parse(g);
                        readBoth = readBoth && ok;
                        const CDeclSeen& d = reader.DeclSeen();
                        if (d.nCalls != 0 &&
                            (d.version != u"1.0" || d.encoding != reinterpret_cast<const char16_t*>(g.Encoding())))
                            fail(b, "the parser read a declaration of " + Narrow(d.version) + " in " +
                                        Narrow(d.encoding));
                        if (b == 0 && ok != wellFormed)
                            fail(b, ok ? "read, not well-formed" : "not read");
                        if (b > 0 && ok)
                            fail(b, "line ends of 1.1 read as blanks");
                        if (b > 0 && !ok && wellFormed && exact && (reader.Line() != 1 || reader.Column() != column))
                            fail(b, "stopped at line " + std::to_string(reader.Line()) + ", column " +
                                        std::to_string(reader.Column()));
                    }
                    if (b == 0)
                        plainRead = readBoth;
                }
                read += plainRead;
                if (wellFormed && !plainGated)
                    fail(0, "refused");
                ASSERT_LT(failures, 50) << "stopped after many failures";
            }
        }
    }
    printf("walk: %lld starts, %lld texts, %lld gated, %lld starts read, %lld well-formed\n", starts, texts, gated,
           read, readable);
    EXPECT_GT(read, 0);
}

namespace {

const char kDicBody[] =
    "<msg_dictionary><msg no='1' name='A'><tag no='1' name='x' type='string'/></msg></msg_dictionary>";

// The refusal of a reply read with the sample dictionary ("" when read), and
// whether anything of it stayed in the receiver.
std::string ReplyRefusal(const std::string& xml, bool* left)
{
    CMsg r(0, 0, 0, SampleDic());
    Caught c = Catch([&] { r.LoadXml(xml.data(), xml.size(), -1); });
    *left = r.m_iMsgNum != 0;
    return c.thrown ? std::to_string(c.code) + " " + c.text : std::string();
}

// The refusal of a dictionary file, and whether it defined message 1.
std::string DictionaryRefusal(const std::string& name, const std::string& content, bool* defined)
{
    CMsgDic d;
    std::string path = WriteTemp(name, content);
    Caught c = Catch([&] { d.InitDictionary(path.c_str()); });
    *defined = d.GetMsgInfo(1) != nullptr;
    return c.thrown ? std::to_string(c.code) + " " + c.text : std::string();
}

}  // namespace

// Two marks before a declaration of 1.1, in every width and order: refused as
// a reply and as a dictionary, and nothing of either is read. The refusal
// names the encoding of the text and where the second mark stands (in UCS-4,
// read through UTF-16, the offset is not pinned here); a second mark of the
// other order in UCS-4 is no mark but a character out of range, and the text
// is refused all the same.
TEST(XmlGateForms, TwoMarksBeforeVersion11)
{
    const std::u32string decl = U"<?xml version=\"1.1\"?>";
    const std::u32string reply = U"<msg\u0085no='600' ver=''><t1>x</t1></msg>";
    const std::string le32("\xFF\xFE\0\0", 4), be32("\0\0\xFE\xFF", 4);
    struct {
        std::string marks;
        int writer;
        std::string seen;   // the refusal, or how it starts
    } rows[] = {
        {"\xEF\xBB\xBF\xEF\xBB\xBF", kUtf8, "Encoding not read(UTF-8, at byte 3)"},
        {"\xFF\xFE\xFF\xFE", kUtf16Le, "Encoding not read(UTF-16LE, at byte 2)"},
        {"\xFE\xFF\xFE\xFF", kUtf16Be, "Encoding not read(UTF-16BE, at byte 2)"},
        {"\xFF\xFE\xFE\xFF", kUtf16Le, "Encoding not read(UTF-16LE, at byte 2)"},
        {"\xFE\xFF\xFF\xFE", kUtf16Be, "Encoding not read(UTF-16BE, at byte 2)"},
        {le32 + le32, kUcs4Le, "Encoding not read(UCS-4LE, at byte "},
        {be32 + be32, kUcs4Be, "Encoding not read(UCS-4BE, at byte "},
        {le32 + be32, kUcs4Le, ""},
        {be32 + le32, kUcs4Be, ""},
    };
    int k = 0;
    for (const auto& row : rows) {
        const std::string label = Writer(row.writer).szLabel + std::string(" row ") + std::to_string(k);
        const bool exact = !row.seen.empty() && row.seen.back() == ')';
        auto seen = [&](const std::string& got, const std::string& want) {
            if (exact) {
                EXPECT_EQ(got, want) << label;
            } else {
                EXPECT_EQ(got.substr(0, want.size()), want) << label << ": " << got;
            }
        };
        bool left = true, defined = true;
        seen(ReplyRefusal(row.marks + Written(row.writer, decl + reply), &left), "-21 Handler error : " + row.seen);
        EXPECT_FALSE(left) << label;
        seen(DictionaryRefusal("twomarks" + std::to_string(k++) + ".xml",
                               row.marks + Written(row.writer, decl + U32(kDicBody)), &defined),
             "-21 InitDictionary(Handler error : " + row.seen + (exact ? ")" : ""));
        EXPECT_FALSE(defined) << label;
    }
}

// What version 1.1 would read as a declaration, a NEL or U+2028 for its first
// blank, at the start or after a declaration: the reply is refused, in UTF-8
// and UTF-16 (the gate lets the first through; the parser, reading 1.0, finds
// a processing instruction with the target xml).
TEST(XmlGateForms, DeclarationsOfVersion11Blanks)
{
    const std::u32string body = U"<msg\u0085no='600' ver=''><t1>x</t1></msg>";
    for (const char32_t blank : {U'\u0085', U'\u2028'}) {
        const std::u32string decl11 = U"<?xml" + std::u32string(1, blank) + U"version='1.1'?>";
        for (const std::u32string& text : {decl11 + body, Decl("1.0", "") + decl11 + body,
                                            Decl("1.0", "") + U"\n" + decl11 + body}) {
            for (int w : {kUtf8, kUtf16Le}) {
                bool left = true;
                const std::string got = ReplyRefusal((w == kUtf16Le ? Writer(w).mark : "") + Written(w, text), &left);
                EXPECT_EQ(got.substr(0, 20), "-21 Handler error : ") << Writer(w).szLabel << ": " << got;
                EXPECT_FALSE(left);
            }
        }
    }
}

namespace {

// n UTF-16 units of the characters of fill, in turn (one of two units left
// out where only one is left).
std::u32string Units(const std::u32string& fill, size_t n)
{
    std::u32string s;
    size_t units = 0;
    for (size_t i = 0; units < n; i++) {
        char32_t c = fill[i % fill.size()];
        size_t u = c >= 0x10000 ? 2 : 1;
        if (units + u > n)
            continue;
        s += c;
        units += u;
    }
    return s;
}

size_t UnitCount(const std::u32string& s)
{
    size_t n = 0;
    for (char32_t c : s)
        n += c >= 0x10000 ? 2 : 1;
    return n;
}

// A text of a row of the bounds table under one of its names.
struct CNamed {
    std::string name;   // "" no declaration; "mark": a mark and no declaration
    std::string Start(int w, std::u32string* prefix) const
    {
        if (name == "mark")
            return Writer(w).mark;
        if (!name.empty())
            *prefix = Decl("1.0", name);
        return w == kUtf16Le ? Writer(w).mark : std::string();
    }
};

}  // namespace

// Each length bound at its limit and one past it, under every name of an
// encoding: the names of a row read alike, and the length is counted in the
// UTF-16 units the parser reads, not in bytes (values of characters of two,
// three and four bytes in UTF-8).
TEST(XmlGateForms, BoundsUnderEveryNameOfAnEncoding)
{
    struct CRow {
        int writer;
        std::vector<std::string> names;
        std::u32string nameFill, textFill;
    };
    const CRow rows[] = {
        {kUtf8, {"", "UTF-8", "utf-8", "UTF8", "mark"}, U"é中", U"é中\U0001F600a"},
        {kLatin1, {"ISO-8859-1", "latin1", "ISO8859-1", "L1", "CP819", "IBM819"}, U"éa", U"éa"},
        {kWin1252, {"windows-1252", "cp1252"}, U"éa", U"é€a"},
        {kUtf16Le, {"UTF-16", "UTF-16LE", "UCS-2"}, U"é中", U"é中\U0001F600a"},
    };
    struct CBound {
        const char* what;
        long long limit;
        std::u32string before, after;   // around the run of limit units
        size_t tail;                    // units of the run counted before it: a target and a blank
        size_t at;                      // units of `before` not counted in the offset refused
        bool name;
    };
    const CBound bounds[] = {
        {"Name", XML_MAX_NAME_BYTES, U"<r><", U"/></r>", 0, 0, true},
        {"Attribute value", XML_MAX_ATTR_VALUE_BYTES, U"<r a='", U"'/>", 0, 0, false},
        {"Namespace URI", XML_MAX_NS_URI_BYTES, U"<r xmlns:p='", U"'/>", 0, 0, false},
        {"Comment", XML_MAX_MARKUP_BYTES, U"<r><!--", U"--></r>", 0, 4, false},
        {"Processing instruction", XML_MAX_MARKUP_BYTES, U"<r><?pi ", U"?></r>", 3, 5, false},
    };
    CKitReader reader(true);
    for (const CRow& row : rows) {
        for (const CBound& bound : bounds) {
            for (int past = 0; past <= 1; past++) {
                const std::u32string run =
                    Units(bound.name ? row.nameFill : row.textFill, (size_t)bound.limit + past - bound.tail);
                for (const std::string& name : row.names) {
                    CNamed named{name};
                    std::u32string prefix;
                    const std::string start = named.Start(row.writer, &prefix);
                    const std::string text = start + Written(row.writer, prefix + bound.before + run + bound.after);
                    const std::string label = std::string(Writer(row.writer).szLabel) + " named '" + name + "', " +
                                              bound.what + (past ? " past" : " at") + " the limit";
                    if (!past) {
                        CXmlGated g;
                        Caught c = Catch([&] { MA_XmlGate(text.data(), text.size(), 65, 64, "MemData", &g); });
                        EXPECT_FALSE(c.thrown) << label << ": " << c.text;
                        if (!c.thrown) {
                            EXPECT_TRUE(reader.Parse(g)) << label;
                        }
                        continue;
                    }
                    // Where the refusal says the run starts: in the bytes read
                    // (UTF-8, ISO-8859-1, UTF-16 with its mark), or in the
                    // UTF-16 units windows-1252 is transcoded to.
                    const std::u32string counted = prefix + bound.before.substr(0, bound.before.size() - bound.at);
                    size_t at = 0;
                    if (row.writer == kWin1252)
                        at = 2 * UnitCount(counted);
                    else
                        at = start.size() + Written(row.writer, counted).size();
                    EXPECT_EQ(Gate(text), "-21 " + std::string(bound.what) + " over the limit(" +
                                              std::to_string(bound.limit) + " bytes, at byte " +
                                              std::to_string(at) + ")")
                        << label;
                }
            }
        }
    }
}

// A UTF-8 text that ends within a character is refused under every name of
// UTF-8, also within a form of five or six bytes (F8..FF lead them to the
// parser's transcoder, which leaves the bytes unread at the end of a text, so
// the reply would read as if they were not there); the character whole reads.
TEST(XmlGateForms, Utf8EndingWithinACharacter)
{
    const struct {
        std::string cut, whole;
    } ends[] = {
        {"\xC3", "\xC3\xA9"},
        {"\xE4\xB8", "\xE4\xB8\xAD"},
        {"\xF0\x9F\x98", "\xF0\x9F\x98\x80"},
        {"\xF8\x88\x80\x80", ""},
        {"\xFC\x84\x80\x80\x80", ""},
    };
    const std::string root = "<msg no='600' ver=''><t1>\xC3\xA9</t1></msg>";
    for (const auto& end : ends) {
        for (const std::string& start : {std::string("<?xml version='1.0' encoding='UTF-8'?>"),
                                         std::string("<?xml version='1.0' encoding='UTF8'?>"),
                                         std::string("<?xml version='1.0' encoding='utf-8'?>"),
                                         std::string("\xEF\xBB\xBF"), std::string()}) {
            const std::string label = start + " cut " + std::to_string(end.cut.size());
            const std::string refused =
                "-21 Encoding not read(UTF-8, at byte " + std::to_string(start.size() + root.size()) + ")";
            EXPECT_EQ(Gate(start + root + end.cut), refused) << label;
            bool left = true;
            EXPECT_EQ(ReplyRefusal(start + root + end.cut, &left), "-21 Handler error : " + refused.substr(4))
                << label;
            EXPECT_FALSE(left) << label;
            if (!end.whole.empty()) {
                EXPECT_EQ(Gate(start + root + end.whole), "") << label;
            }
        }
    }
}

// A UTF-16 text of an odd number of bytes is refused at its last byte, which
// makes no unit and which the parser would leave unread; one byte shorter, the
// text reads, and so it does where a zero unit comes before the odd byte: the
// text ends there.
TEST(XmlGateForms, Utf16OfAnOddByteCount)
{
    const std::u32string root = U"<msg no='600' ver=''><t1>ab</t1></msg>";
    auto decl = [](const char* enc) { return Decl("1.0", enc); };
    const struct {
        std::string text;
        const char* name;
    } forms[] = {
        {Writer(kUtf16Le).mark + Written(kUtf16Le, root), "UTF-16LE"},
        {Writer(kUtf16Be).mark + Written(kUtf16Be, root), "UTF-16BE"},
        {Writer(kUtf16Le).mark + Written(kUtf16Le, decl("UTF-16") + root), "UTF-16"},
        {Written(kUtf16Le, decl("UTF-16LE") + root), "UTF-16LE"},
        {Written(kUtf16Be, decl("UTF-16BE") + root), "UTF-16BE"},
    };
    CMsgDic* dic = SampleDic();
    for (const auto& f : forms) {
        EXPECT_EQ(Gate(f.text), "") << f.name;
        for (char last : {'\0', '<', ' '}) {
            const std::string text = f.text + last;
            EXPECT_EQ(Gate(text), "-21 Encoding not read(" + std::string(f.name) + ", at byte " +
                                      std::to_string(f.text.size()) + ")")
                << f.name << " " << (int)last;
            EXPECT_EQ(Dumped(dic, f.text + std::string(2, '\0') + "<\x01" + last), Dumped(dic, f.text))
                << f.name << " " << (int)last;
        }
    }
}

// Only a zero unit ends a text early: after the root, in every writer's
// encoding and under a mark, a declaration or both, a piece that a reader
// might take for the end of its input (zero bytes and characters, a byte that
// makes no unit, the start of a character, a surrogate alone, marks, control
// characters), followed by markup that is not XML, by nothing or by zero
// units, reads only where a zero unit in the writer's units comes right after
// the root: the text then ends there and reads as the root alone. Else the
// gate or the parser refuses it, and so nothing from the piece on goes unread.
TEST(XmlGateForms, OnlyAZeroUnitEndsATextEarly)
{
    const std::u32string root = U"<msg no='600' ver=''><t1>ab</t1></msg>";
    const std::u32string junk = U"<<< not xml &&&";
    const std::string bytes[] = {
        "", std::string(1, '\0'), std::string(2, '\0'), std::string(4, '\0'), "\x1A", "\xFF", "\xFE\xFF",
        "\xFF\xFE", "\xEF\xBB\xBF", "\xC3", "\xE4\xB8", "\xF8\x88\x80\x80", std::string("\xD8\0", 2),
        std::string("\0\xD8", 2), std::string("\xDC\0", 2), "\x85", "\x25",
    };
    const char32_t chars[] = {0x0, 0x1A, 0x85, 0x2028, 0xFEFF, 0xFFFE, 0xFFFF, 0xD800, 0xDC00, 0x10FFFF};
    const char* named[kWriters] = {"UTF-8", "ISO-8859-1", "windows-1252", "UTF-16", "UTF-16", "UCS-4", "UCS-4",
                                   "IBM037"};
    const size_t unit[kWriters] = {1, 1, 1, 2, 2, 4, 4, 1};   // bytes a character's unit
    CMsgDic* dic = SampleDic();
    int texts = 0, ended = 0;
    for (int w = 0; w < kWriters; w++) {
        const CWriter& wr = Writer(w);
        const std::string decl = Written(w, Decl("1.0", named[w]));
        std::vector<std::string> starts = {decl};
        if (wr.eDetect != kNever)
            starts.push_back(wr.mark);
        if (w != kLatin1 && w != kWin1252 && w != kIbm037)   // whose mark says UTF-8
            starts.push_back(wr.mark + decl);
        std::vector<std::string> pieces(std::begin(bytes), std::end(bytes));
        for (char32_t c : chars) {
            std::string piece;
            if (Write(w, std::u32string(1, c), &piece))
                pieces.push_back(piece);
        }
        const std::string tails[] = {Written(w, junk), "", std::string(2 * unit[w], '\0')};
        for (const std::string& start : starts) {
            const std::string plain = start + Written(w, root);
            const std::string want = Dumped(dic, plain);
            ASSERT_EQ(Gate(plain), "") << wr.szLabel;
            for (const std::string& piece : pieces) {
                for (const std::string& tail : tails) {
                    // No piece is a blank but a line end of IBM037, which
                    // may end the text.
                    const std::string after = piece + tail, text = plain + after;
                    if (after.empty() || (w == kIbm037 && piece == "\x25" && &tail != &tails[0]))
                        continue;
                    bool left = true;
                    ++texts;
                    if (after.size() >= unit[w] && after.find_first_not_of('\0') >= unit[w]) {
                        ++ended;
                        EXPECT_EQ(Dumped(dic, text), want)
                            << wr.szLabel << " start " << start.size() << " then "
                            << ::testing::PrintToString(after.substr(0, 8));
                    } else {
                        EXPECT_NE(ReplyRefusal(text, &left), "")
                            << wr.szLabel << " start " << start.size() << " then "
                            << ::testing::PrintToString(after.substr(0, 8));
                    }
                }
            }
        }
    }
    EXPECT_GT(texts, 500);
    EXPECT_GT(ended, 0);
}

// Values of characters past ASCII read alike in every encoding that writes
// them: UTF-8 with or without a mark, ISO-8859-1 under two names,
// windows-1252, UTF-16 of either order, and character references.
TEST(XmlGateForms, NonAsciiValuesReadAlike)
{
    CMsgDic* dic = SampleDic();
    const std::u32string root = U"<msg no='600' ver=''><t1>café ñü ÿ</t1><t17>€ 5</t17></msg>";
    const std::u32string refs = U"<msg no='600' ver=''><t1>caf&#xE9; &#241;ü ÿ</t1><t17>&#x20AC; 5</t17></msg>";
    auto decl = [](const char* enc) { return Decl("1.0", enc); };
    const std::string want = Dumped(dic, Written(kUtf8, root));
    EXPECT_NE(want.find("caf\xE9 \xF1\xFC \xFF"), std::string::npos) << want;
    const std::string forms[] = {
        "\xEF\xBB\xBF" + Written(kUtf8, root),
        Written(kUtf8, decl("UTF-8") + root),
        Written(kUtf8, decl("UTF8") + refs),
        Written(kLatin1, decl("ISO-8859-1") + refs),
        Written(kLatin1, decl("latin1") + refs),
        Written(kWin1252, decl("windows-1252") + root),
        Written(kWin1252, decl("cp1252") + root),
        Writer(kUtf16Le).mark + Written(kUtf16Le, decl("UTF-16") + root),
        Written(kUtf16Be, decl("UTF-16BE") + root),
        Written(kUcs4Le, root),
    };
    for (const std::string& xml : forms)
        EXPECT_EQ(Dumped(dic, xml), want) << xml.substr(0, 60);
}

// A parse error is placed in the original text: the declaration the parser is
// handed as blanks keeps its columns and its line ends.
TEST(XmlGateForms, ErrorPlacedInTheOriginalText)
{
    CMsgDic* dic = SampleDic();
    const std::string root = "<msg no='600' ver=''><t1>&bad;</t1></msg>";
    const std::string bare = Dumped(dic, root);
    const size_t l = bare.find("(L:1, C:");
    ASSERT_NE(l, std::string::npos) << bare;
    const int column = atoi(bare.c_str() + l + 8);
    const std::string tail = bare.substr(bare.find(')', l) + 1);
    auto at = [&](int line, int col) {
        return bare.substr(0, l) + "(L:" + std::to_string(line) + ", C:" + std::to_string(col) + ")" + tail;
    };
    const std::string one = "<?xml version=\"1.0\"?>";
    const std::string two = "<?xml version=\"1.0\"\n   encoding=\"UTF-8\" ?>";
    const std::string crlf = "<?xml version=\"1.0\"\r\n encoding=\"UTF-16\"\r\n?>";
    const int after2 = 22, afterCrlf = 2;   // columns the second and the last line take
    EXPECT_EQ(Dumped(dic, one + root), at(1, column + (int)one.size()));
    EXPECT_EQ(Dumped(dic, two + root), at(2, column + after2));
    EXPECT_EQ(Dumped(dic, Utf16Le(crlf + root)), at(3, column + afterCrlf));
    EXPECT_EQ(Dumped(dic, Written(kUtf16Be, U32(one + root))), at(1, column + (int)one.size()));
    EXPECT_EQ(Dumped(dic, Written(kWin1252, U32("<?xml version='1.0'\n encoding='windows-1252'?>" + root))),
              at(2, column + 26));
    const std::string ucs4 = "<?xml version=\"1.0\"\n   encoding=\"UCS-4\" ?>";
    EXPECT_EQ(Dumped(dic, Written(kUcs4Be, U32(ucs4 + root))), at(2, column + after2));
}
