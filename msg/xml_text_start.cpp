// The start of a text, read before the pass: the family of its encoding
// from the mark or the first bytes, the mark, where the text ends (its first
// zero unit), a strict reading of the declaration, how the parser's
// transcoder for the encoding reads, and the text transcoded where the parser
// would read it so.

#include "xml_gate_impl.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <new>
#include <xercesc/framework/XMLRecognizer.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XML88591Transcoder.hpp>
#include <xercesc/util/XMLASCIITranscoder.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUCS4Transcoder.hpp>
#include <xercesc/util/XMLUTF16Transcoder.hpp>
#include <xercesc/util/XMLUTF8Transcoder.hpp>
#include <xercesc/util/XMLUni.hpp>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "exception.h"
#include "msg_dic.h"
#include "xml_library_impl.h"

XERCES_CPP_NAMESPACE_USE

namespace xml_gate __attribute__((visibility("hidden"))) {

namespace {

// ---------------------------------------------------------------- the declaration

// The XML declaration at the start of n units, read strictly:
// '<?xml' S 'version' Eq '1.'[0-9]+ (S 'encoding' Eq EncName)? (S 'standalone' Eq
// ('yes'|'no'))? S? '?>', with either quote. Whatever else opens with '<?xml'
// and a blank is refused.
struct CDecl {
    bool bPresent;
    size_t nEnd;                // units past '?>'
    char szVersion[16];
    char szEncoding[64];        // "" when it names none
};

const size_t kMaxDeclUnits = 4096;

template <class U>
class CDeclReader {
public:
    CDeclReader(const unsigned char* p, size_t n, size_t base = 0) : m_p(p), m_n(n), m_nBase(base) {}

    void Read(CDecl* d)
    {
        memset(d, 0, sizeof(*d));
        if (!Is(0, "<?xml") || !(IsBlank(At(5)) || At(5) == '?'))
            return;   // no declaration (or a processing instruction such as <?xml-x?>)
        d->bPresent = true;
        size_t i = 5;
        size_t b = Blanks(i);
        if (b == i || !Is(b, "version"))
            Bad(b);
        i = Value(Eq(b + 7), d->szVersion, sizeof(d->szVersion), true);
        b = Blanks(i);
        if (b > i && Is(b, "encoding")) {
            i = Value(Eq(b + 8), d->szEncoding, sizeof(d->szEncoding), false);
            b = Blanks(i);
        }
        if (b > i && Is(b, "standalone")) {
            char sd[4];
            i = Value(Eq(b + 10), sd, sizeof(sd), false);
            if (strcmp(sd, "yes") != 0 && strcmp(sd, "no") != 0)
                Bad(b);
            b = Blanks(i);
        }
        if (!Is(b, "?>"))
            Bad(b);
        d->nEnd = b + 2;
        const char* v = d->szVersion;
        if (v[0] != '1' || v[1] != '.' || v[2] == '\0' || strspn(v + 2, "0123456789") != strlen(v + 2))
            throw CException(-21, "XML version not read(%s)", v);
        // 1.1 makes NEL and U+2028 blanks and line ends; the kit and its peer write 1.0.
        if (strcmp(v, "1.1") == 0)
            throw CException(-21, "XML version not read(%s)", v);
    }

private:
    const unsigned char* m_p;
    size_t m_n;
    size_t m_nBase;   // bytes before p, for a refusal

    unsigned At(size_t i) const { return i < m_n && i < kMaxDeclUnits ? U::At(m_p + i * U::kWidth) : 0x110000; }

    bool Is(size_t i, const char* lit) const
    {
        for (; *lit != '\0'; i++, lit++) {
            if (At(i) != (unsigned char)*lit)
                return false;
        }
        return true;
    }

    size_t Blanks(size_t i) const
    {
        while (IsBlank(At(i)))
            i++;
        return i;
    }

    size_t Eq(size_t i) const
    {
        i = Blanks(i);
        if (At(i) != '=')
            Bad(i);
        return Blanks(i + 1);
    }

    // A quoted value of ASCII letters, digits and ._- from i into out; returns
    // where it ends. An encoding name starts with a letter.
    size_t Value(size_t i, char* out, size_t cap, bool version) const
    {
        unsigned q = At(i);
        if (q != '"' && q != '\'')
            Bad(i);
        size_t k = 0;
        for (i++;; i++) {
            unsigned c = At(i);
            if (c == q)
                break;
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (k > 0 && ((c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')) ||
                      (version && ((c >= '0' && c <= '9') || c == '.'));
            if (!ok || k + 1 >= cap)
                Bad(i);
            out[k++] = (char)c;
        }
        if (k == 0)
            Bad(i);
        out[k] = '\0';
        return i + 1;
    }

    [[noreturn]] void Bad(size_t i) const
    {
        throw CException(-21, "XML declaration not read(at byte %llu)", (unsigned long long)(m_nBase + i * U::kWidth));
    }
};

// ---------------------------------------------------------------- encodings

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define NATIVE_UTF16 XMLUni::fgUTF16BEncodingString
#else
#define NATIVE_UTF16 XMLUni::fgUTF16LEncodingString
#endif

// Units of the transcoder's output, and the block it is asked for at a time.
const size_t kTranscodeBlock = XMLLIB_READER_CHARS;   // as the parser's reader does

XMLTranscoder* NewTranscoder(const char* encoding)
{
    MA_InitXmlPlatform();
    XMLTransService::Codes code;
    try {
        return XMLPlatformUtils::fgTransService->makeNewTranscoderFor(encoding, code, kTranscodeBlock);
    } catch (const OutOfMemoryException&) {
        throw CException(-11, "XML gate out of memory");
    } catch (...) {
    }
    return NULL;
}

// The n bytes at p in the named encoding, as the parser's transcoder for it
// gives them, in UTF-16 of the machine's order; what it cannot take is refused.
// tc: the transcoder for the encoding when made already.
void Transcode(const unsigned char* p, size_t n, const char* encoding, CXmlGated* out,
               std::unique_ptr<XMLTranscoder> tc = NULL)
{
    if (tc == NULL)
        tc.reset(NewTranscoder(encoding));
    if (tc == NULL)
        throw CException(-21, "Encoding not read(%s)", encoding);
    // Mostly a unit for each byte or fewer; the buffer grows when it is not.
    const size_t block = kTranscodeBlock;
    size_t cap = n + 2 * block;
    if (n > ((size_t)-1 / 2) / sizeof(XMLCh) - 2 * block)
        throw CException(-11, "XML gate out of memory");
    XMLCh* buf = static_cast<XMLCh*>(malloc(cap * sizeof(XMLCh)));
    if (buf == NULL)
        throw CException(-11, "XML gate out of memory");
    out->Adopt(buf);
    std::unique_ptr<unsigned char[]> sizes(new (std::nothrow) unsigned char[block]);
    if (sizes == NULL)
        throw CException(-11, "XML gate out of memory");
    size_t at = 0, units = 0;
    while (at < n) {
        if (cap - units < block) {
            size_t more = cap / 2;
            if (more > ((size_t)-1 / 2) / sizeof(XMLCh) - cap)
                throw CException(-11, "XML gate out of memory");
            XMLCh* grown = static_cast<XMLCh*>(realloc(buf, (cap + more) * sizeof(XMLCh)));
            if (grown == NULL)
                throw CException(-11, "XML gate out of memory");
            out->Release();
            buf = grown;
            out->Adopt(buf);
            cap += more;
        }
        XMLSize_t eaten = 0, made = 0;
        try {
            made = tc->transcodeFrom(p + at, n - at, buf + units, block, eaten, sizes.get());
        } catch (const OutOfMemoryException&) {
            throw CException(-11, "XML gate out of memory");
        } catch (...) {
            made = eaten = 0;
        }
        if (eaten == 0 || eaten > n - at || made > block)
            throw CException(-21, "Encoding not read(%s, at byte %llu)", encoding, (unsigned long long)at);
        at += eaten;
        units += made;
    }
    out->SetUnits(reinterpret_cast<const char*>(buf), units * sizeof(XMLCh), 0, 2, kNativeBig, NATIVE_UTF16);
}

// The family of a text's encoding, as its mark or its first bytes tell.
enum EFamily { kBytes, kUtf16Le, kUtf16Be, kUcs4Le, kUcs4Be, kEbcdic };

struct CFamily {
    EFamily family;
    size_t mark;   // bytes of the mark
};

CFamily FamilyOf(const unsigned char* p, size_t n)
{
    auto starts = [&](const char* lit, size_t len) { return n >= len && memcmp(p, lit, len) == 0; };
    if (starts("\xFF\xFE\0\0", 4) || starts("<\0\0\0", 4))
        return {kUcs4Le, p[0] == '<' ? 0u : 4u};
    if (starts("\0\0\xFE\xFF", 4) || starts("\0\0\0<", 4))
        return {kUcs4Be, p[3] == '<' ? 0u : 4u};
    if (starts("\0\0<\0", 4) || starts("\0<\0\0", 4))
        throw CException(-21, "Encoding not read(UCS-4)");
    if (starts("\xFF\xFE", 2) || starts("<\0?\0", 4))
        return {kUtf16Le, p[0] == '<' ? 0u : 2u};
    if (starts("\xFE\xFF", 2) || starts("\0<\0?", 4))
        return {kUtf16Be, p[1] == '<' ? 0u : 2u};
    if (starts("\x4C\x6F\xA7\x94", 4))
        return {kEbcdic, 0};
    return {kBytes, starts("\xEF\xBB\xBF", 3) ? 3u : 0u};
}

// tc: the transcoder made for the name, when one was.
ERead ReadOf(EFamily family, const char* encoding, bool mark, std::unique_ptr<XMLTranscoder>* tc)
{
    const bool any = encoding[0] == '\0';
    if (family == kBytes && (any || strcasecmp(encoding, "UTF-8") == 0))
        return kUtf8;
    if (family == kBytes && !mark && strcasecmp(encoding, "ISO-8859-1") == 0)
        return kLatin1;
    if (any) {
        if (family == kEbcdic)
            throw CException(-21, "Encoding not read(EBCDIC)");   // the page must be named
        return family == kUtf16Le || family == kUtf16Be ? kUtf16 : kTranscoded;
    }
    tc->reset(NewTranscoder(encoding));
    XMLTranscoder* t = tc->get();
    // A name of the other byte order than the text's is refused.
    XMLCh upper[64];
    XMLString::transcode(encoding, upper, 63);
    XMLString::upperCaseASCII(upper);
    // The generic names (UTF-16, UCS-4) stand for either order; the library
    // maps them to the machine's.
    XMLRecognizer::Encodings named = XMLString::equals(upper, XMLUni::fgUTF16EncodingString) ||
                                             XMLString::equals(upper, XMLUni::fgUCS4EncodingString)
                                         ? XMLRecognizer::OtherEncoding
                                         : XMLRecognizer::encodingForName(upper);
    ERead read = kTranscoded;
    bool fits = t != NULL;
    switch (family) {
    case kBytes:
        read = dynamic_cast<XMLUTF8Transcoder*>(t) != NULL     ? kUtf8
               : dynamic_cast<XML88591Transcoder*>(t) != NULL ? kLatin1
               : dynamic_cast<XMLASCIITranscoder*>(t) != NULL ? kAscii
                                                               : kTranscoded;
        fits = fits && (!mark || read == kUtf8);   // the mark says UTF-8
        break;
    case kUtf16Le:
    case kUtf16Be:
        read = kUtf16;
        fits = dynamic_cast<XMLUTF16Transcoder*>(t) != NULL &&
               named != (family == kUtf16Le ? XMLRecognizer::UTF_16B : XMLRecognizer::UTF_16L);
        break;
    case kUcs4Le:
    case kUcs4Be:
        fits = dynamic_cast<XMLUCS4Transcoder*>(t) != NULL &&
               named != (family == kUcs4Le ? XMLRecognizer::UCS_4B : XMLRecognizer::UCS_4L);
        break;
    case kEbcdic:
        break;
    }
    if (!fits)
        throw CException(-21, "Encoding not read(%s)", encoding);
    return read;
}

template <class U>
void ReadDecl(const unsigned char* p, size_t n, size_t base, CDecl* decl)
{
    CDeclReader<U>(p, n / U::kWidth, base).Read(decl);
}

// A mark where the text is to start: U+FEFF, or U+FFFE (a mark of the other
// order), at byte i of units of form U.
template <class U>
bool MarkAt(const unsigned char* p, size_t n, size_t i)
{
    if (U::kWidth == 2)
        return i + 2 <= n && (U::At(p + i) == 0xFEFF || U::At(p + i) == 0xFFFE);
    return i + 3 <= n && p[i] == 0xEF && ((p[i + 1] == 0xBB && p[i + 2] == 0xBF) || (p[i + 1] == 0xBF && p[i + 2] == 0xBE));
}

// How many of the n bytes at p come before the first zero unit of width
// bytes (1, 2 or 4), units counted from p: n when none does, a part unit that
// ends them included.
size_t BeforeFirstZero(const unsigned char* p, size_t n, size_t width)
{
    if (width == 1) {
        const void* z = memchr(p, 0, n);
        return z != NULL ? (size_t)(static_cast<const unsigned char*>(z) - p) : n;
    }
    const size_t whole = n - n % width;
    size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= whole; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        int m = _mm_movemask_epi8(width == 2 ? _mm_cmpeq_epi16(v, zero) : _mm_cmpeq_epi32(v, zero));
        if (m != 0)
            return i + (size_t)__builtin_ctz((unsigned)m);
    }
#endif
    for (; i < whole; i += width) {
        if (p[i] == 0 && p[i + 1] == 0 && (width == 2 || (p[i + 2] == 0 && p[i + 3] == 0)))
            return i;
    }
    return n;
}

// A UTF-8 text may not end within a character: the parser would leave the
// bytes unread where a transcoder refuses them. Its transcoder takes F8 to FB
// as the lead of five bytes and FC to FF as the lead of six.
void CheckUtf8End(const unsigned char* p, size_t n, size_t base)
{
    for (size_t k = 1; k <= 6 && k <= n; k++) {
        unsigned c = p[n - k];
        if ((c & 0xC0) == 0x80)
            continue;
        size_t len = c >= 0xFC ? 6 : c >= 0xF8 ? 5 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (len > k)
            throw CException(-21, "Encoding not read(UTF-8, at byte %llu)", (unsigned long long)(base + n - k));
        return;
    }
}

}  // namespace

// ---------------------------------------------------------------- the start

// What the parser does with what it is handed, read in its source (3.2): with
// the encoding forced, it skips one mark at the start (XMLReader's constructor:
// U+FEFF, or U+FFFE as a mark of the other order, in UTF-16 and UCS-4; EF BB BF
// in UTF-8, none in other encodings), then reads '<?xml' and a blank at line 1,
// column 1 as a declaration whose version it takes (XMLScanner::scanProlog),
// and refuses one anywhere else. So the gate strips the mark itself, refuses
// a second one where the text is to start, and hands the declaration it read
// as blanks: the parser meets no mark and no declaration, and reads version
// 1.0, its default, in the encoding forced.
void ReadStart(const char* text, size_t n, CXmlGated* out, CTextStart* start)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);

    // The family and the mark; then the text ends at its first zero unit in
    // the family's units (a C string's end, what a buffer held before): what
    // follows is neither checked nor transcoded, and the parser gets none of it.
    const CFamily f = FamilyOf(p, n);
    const unsigned char* u = p + f.mark;
    const size_t un = BeforeFirstZero(u, n - f.mark,
                                      f.family == kUtf16Le || f.family == kUtf16Be ? 2
                                      : f.family == kUcs4Le || f.family == kUcs4Be ? 4
                                                                                   : 1);

    // The declaration, read in the family's units; UCS-4 through its
    // transcoder in the order of the text (the one it is read with, whichever
    // name of it is declared), EBCDIC through the common page, as far as a
    // declaration may go, in which every page reads the declaration alike.
    CDecl decl;
    CXmlGated head;
    const bool ucs4 = f.family == kUcs4Le || f.family == kUcs4Be;
    switch (f.family) {
    case kBytes:
        ReadDecl<CBytes>(u, un, f.mark, &decl);
        break;
    case kUtf16Le:
        ReadDecl<CUtf16Le>(u, un, f.mark, &decl);
        break;
    case kUtf16Be:
        ReadDecl<CUtf16Be>(u, un, f.mark, &decl);
        break;
    case kUcs4Le:
    case kUcs4Be:
        Transcode(u, un, f.family == kUcs4Le ? "UCS-4LE" : "UCS-4BE", out);
        ReadDecl<CNative16>(reinterpret_cast<const unsigned char*>(out->Units()), out->Bytes(), 0, &decl);
        break;
    case kEbcdic:
        Transcode(u, un < kMaxDeclUnits ? un : kMaxDeclUnits, "IBM037", &head);
        ReadDecl<CNative16>(reinterpret_cast<const unsigned char*>(head.Units()), head.Bytes(), 0, &decl);
        break;
    }

    // How the parser's transcoder for the encoding reads.
    std::unique_ptr<XMLTranscoder> tc;
    const ERead read = ReadOf(f.family, decl.szEncoding, f.mark != 0, &tc);
    const char* name = decl.szEncoding[0] != '\0' ? decl.szEncoding
                       : f.family == kUcs4Le     ? "UCS-4LE"
                       : f.family == kUcs4Be     ? "UCS-4BE"
                       : f.family == kUtf16Le    ? "UTF-16LE"
                       : f.family == kUtf16Be    ? "UTF-16BE"
                                                 : "UTF-8";
    if (read == kTranscoded) {
        if (!ucs4) {
            Transcode(u, un, name, out, std::move(tc));
            // The declaration must read alike in the units transcoded.
            CDecl again;
            ReadDecl<CNative16>(reinterpret_cast<const unsigned char*>(out->Units()), out->Bytes(), 0, &again);
            if (again.bPresent != decl.bPresent || strcmp(again.szVersion, decl.szVersion) != 0 ||
                strcmp(again.szEncoding, decl.szEncoding) != 0)
                throw CException(-21, "Encoding not read(%s)", name);
            decl.nEnd = again.nEnd;
        }
        out->SetUnits(out->Units(), out->Bytes(), 2 * decl.nEnd, 2, kNativeBig, NATIVE_UTF16);
    } else {
        static const XMLCh* const kForced[] = {XMLUni::fgUTF8EncodingString, XMLUni::fgISO88591EncodingString,
                                               XMLUni::fgUSASCIIEncodingString};
        const bool le = f.family == kUtf16Le;
        const unsigned width = read == kUtf16 ? 2 : 1;
        out->SetUnits(reinterpret_cast<const char*>(u), un, decl.nEnd * width, width, read == kUtf16 && !le,
                      read == kUtf16   ? (le ? XMLUni::fgUTF16LEncodingString : XMLUni::fgUTF16BEncodingString)
                                       : kForced[read]);
    }

    const unsigned char* units = reinterpret_cast<const unsigned char*>(out->Units());
    const size_t base = read == kTranscoded ? 0 : f.mark;
    const size_t width = read == kUtf16 || read == kTranscoded ? 2 : 1;
    // A last byte that makes no UTF-16 unit, which the parser would leave unread.
    if (read == kUtf16 && out->Bytes() % 2 != 0)
        throw CException(-21, "Encoding not read(%s, at byte %llu)", name,
                         (unsigned long long)(base + out->Bytes() - 1));

    // Where the text is to start, after the mark and the declaration: no
    // second mark (in an encoding that has one).
    const size_t bytes = out->Bytes();
    bool second = false;
    switch (read) {
    case kUtf8:
        CheckUtf8End(units, bytes, base);
        second = MarkAt<CUtf8>(units, bytes, decl.nEnd);
        break;
    case kLatin1:
    case kAscii:
        break;
    case kUtf16:
        second = f.family == kUtf16Le ? MarkAt<CUtf16Le>(units, bytes, 2 * decl.nEnd)
                                      : MarkAt<CUtf16Be>(units, bytes, 2 * decl.nEnd);
        break;
    case kTranscoded:
        second = MarkAt<CNative16>(units, bytes, 2 * decl.nEnd);
        break;
    }
    if (second)
        throw CException(-21, "Encoding not read(%s, at byte %llu)", name,
                         (unsigned long long)(base + decl.nEnd * width));
    start->read = read;
    start->bLittle = f.family == kUtf16Le;
    start->nFrom = decl.nEnd;
    start->nBase = base;
}

}  // namespace xml_gate
