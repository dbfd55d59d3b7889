// The gate every XML text passes before the parser sees it: one linear pass over
// the units of the text that refuses what is over the bounds of xml_guard_impl.h.
//
// The pass follows the text as the parser would as long as the text is
// well-formed. Where it is not, the parser stops at the first fault, so what the
// pass makes of the rest only needs to be no less strict: it goes on lexing
// every unit and checks whatever looks like a name, a value or a tag.

#include "xml_gate_impl.h"
#include "xml_names_impl.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "exception.h"

XERCES_CPP_NAMESPACE_USE

namespace xml_gate __attribute__((visibility("hidden"))) {

[[noreturn]] void Refuse(const char* what, long long limit, const char* unit, size_t at)
{
    throw CException(-21, "%s over the limit(%lld %s, at byte %llu)", what, limit, unit,
                     (unsigned long long)at);
}

}  // namespace xml_gate

using namespace xml_gate;

namespace {

// Units that end a name (1): blanks and controls, and the characters that end
// a name in a tag or a reference. Others that are no name characters may stand
// in a run: a run is never shorter than the name the parser reads from it. The
// colon (2) is noted in passing.
struct CDelimiters {
    unsigned char a[256];
    CDelimiters() : a()
    {
        for (int c = 0; c <= ' '; c++)
            a[c] = 1;
        for (const char* s = "<>/=\"'&;"; *s != '\0'; s++)
            a[(unsigned char)*s] = 1;
        a[(unsigned char)':'] = 2;
    }
};
const CDelimiters s_delim;

inline bool IsDelimiter(unsigned u) { return u < 256 && (s_delim.a[u] & 1) != 0; }

// U+0000 is no character of a text; the parser would take it as the end of
// its input and not read on. The text ends at its first zero unit before the
// pass (ReadStart), so only a transcoder's U+0000 made of other units is met.
[[noreturn]] __attribute__((cold, noinline)) void RefuseZero(size_t at)
{
    throw CException(-21, "Character not allowed(U+0000, at byte %llu)", (unsigned long long)at);
}

// ---------------------------------------------------------------- the pass

const int kMaxDepth = 128;   // most open elements a gate follows

template <class U>
class CGate {
public:
    CGate(const unsigned char* text, size_t bytes, size_t base, int maxDepth, int levels, const char* sysId)
        : m_pText(text), m_nEnd(bytes / U::kWidth), m_nBase(base), m_iMaxDepth(maxDepth),
          m_iLevels(levels), m_pSysId(sysId), m_iDepth(0), m_iNsInScope(0), m_cNames(text, bytes, XML_MAX_DISTINCT_NAMES, true), m_nColon(0),
          m_bNsDecl(false), m_nPrefixes(0), m_nUris(0), m_cAlike(text, bytes)
    {
    }

    bool Colon() const { return m_nColon != 0; }
    bool NamespaceDecl() const { return m_bNsDecl; }

    // The pass from unit i on (past the declaration).
    void Run(size_t i)
    {
        const unsigned char* const t = m_pText;
        const size_t end = m_nEnd;
        for (;;) {
            // Content up to the next markup, reference or U+0000.
            unsigned c = kNone;
            if (i < end && U::At(t + i * U::kWidth) == '<')
                c = '<';   // markup follows markup
#ifdef __SSE2__
            else if (U::kWidth == 1) {
                const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), zero = _mm_setzero_si128();
                while (i + 16 <= end) {
                    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
                    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)),
                                               _mm_cmpeq_epi8(v, zero));
                    int m = _mm_movemask_epi8(hit);
                    if (m != 0) {
                        i += (size_t)__builtin_ctz((unsigned)m);
                        c = t[i];
                        break;
                    }
                    i += 16;
                }
            }
#endif
            if (c == kNone) {
                while (i < end && !EndsContent(c = U::At(t + i * U::kWidth)))
                    i++;
            }
            if (i >= end) {
                Finish();
                break;
            }
            if (c == '<') {
                i = Markup(i);
                continue;
            }
            if (c != '&')
                RefuseZero(Offset(i));
            size_t e = NameEnd(i + 1, end);
            CheckName(i + 1, e, kNotCounted);
            i = e;
        }
    }

private:
    const unsigned char* m_pText;
    size_t m_nEnd;   // in units
    size_t m_nBase;   // bytes before the text in what the caller gave (a mark)
    int m_iMaxDepth, m_iLevels;
    const char* m_pSysId;
    int m_iDepth;
    int m_iNsInScope;
    CNameSet m_cNames;                     // the distinct names met
    unsigned char m_aNsDecls[kMaxDepth];   // declarations made by each open element
    uint16_t m_aNameLen[kMaxDepth];        // name length of each open element
    unsigned m_nColon;                     // a name run held a colon
    bool m_bNsDecl;                        // a namespace declaration was met
    struct CSpan {
        size_t nAt, nLen;   // units
    };
    size_t m_nPrefixes, m_nUris;
    CSpan m_aPrefixes[XML_MAX_NS_PREFIXES];  // distinct prefixes declared
    CSpan m_aUris[XML_MAX_NS_URIS];          // distinct namespace URIs
    CAlike<U> m_cAlike;

    unsigned At(size_t i) const { return U::At(m_pText + i * U::kWidth); }
    size_t Byte(size_t i) const { return i * U::kWidth; }
    size_t Offset(size_t i) const { return m_nBase + i * U::kWidth; }   // for a refusal

    static const unsigned kNone = 0x110000;   // no unit

    // A unit that ends content: markup, a reference or U+0000.
    static bool EndsContent(unsigned u) { return u < 64 && ((1ULL << '<' | 1ULL << '&' | 1ULL) >> u & 1) != 0; }

    // The first c from `from`, or end; U+0000 before it is refused. What it
    // looks for is mostly near.
    size_t Find(unsigned c, size_t from, size_t end) const
    {
#ifdef __SSE2__
        if (U::kWidth == 1) {
            const __m128i want = _mm_set1_epi8((char)c), zero = _mm_setzero_si128();
            for (; from + 16 <= end; from += 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_pText + from));
                int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, want), _mm_cmpeq_epi8(v, zero)));
                if (m != 0) {
                    from += (size_t)__builtin_ctz((unsigned)m);
                    if (m_pText[from] == 0)
                        RefuseZero(Offset(from));
                    return from;
                }
            }
        }
#endif
        unsigned u = kNone;
        while (from < end && (u = At(from)) != c && u != 0)
            from++;
        if (u == 0 && from < end)
            RefuseZero(Offset(from));
        return from;
    }

    // Whether the end tag whose name of len units starts at `from` closes
    // right after the name; if so, U+0000 in the name is refused. Mostly
    // sixteen units from `from` are looked at at once.
    bool ClosesAt(size_t from, size_t len) const
    {
#ifdef __SSE2__
        if (U::kWidth == 1 && len < 16 && from + 16 <= m_nEnd) {
            if (m_pText[from + len] != '>')
                return false;
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_pText + from));
            unsigned zeros = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
            if ((zeros & ((1u << len) - 1)) == 0)
                return true;
        }
#endif
        size_t gt = from + len;
        if (gt >= m_nEnd || At(gt) != '>')
            return false;
        for (; from < gt; from++) {
            if (At(from) == 0)
                RefuseZero(Offset(from));
        }
        return true;
    }

    // Where the first seq (len units, ending in '>') starts from `from`, or
    // the end; every unit on the way is looked at.
    size_t FindSeq(const char* seq, size_t len, size_t from) const
    {
        for (size_t gt = from;; gt++) {
            gt = Find('>', gt, m_nEnd);
            if (gt >= m_nEnd)
                return m_nEnd;
            size_t k = 1;
            while (k < len && At(gt - k) == (unsigned char)seq[len - 1 - k])
                k++;
            if (k == len && gt - from >= len - 1)
                return gt - (len - 1);
        }
    }

    bool Is(size_t i, const char* lit) const
    {
        for (; *lit != '\0'; i++, lit++) {
            if (i >= m_nEnd || At(i) != (unsigned char)*lit)
                return false;
        }
        return true;
    }

    size_t SkipBlanks(size_t i) const
    {
        while (i < m_nEnd && IsBlank(At(i)))
            i++;
        return i;
    }

    // Whether the units from `from` to `to` make more than bound UTF-16 units,
    // as the parser counts what it reads: in UTF-8, a character of four bytes
    // makes two, one of fewer bytes one.
    bool Over(size_t from, size_t to, size_t bound) const
    {
        if (to - from <= bound)
            return false;
        if (!U::kUtf8)
            return true;
        size_t units = 0;
        for (size_t i = from; i < to; i++) {
            unsigned c = m_pText[i];
            units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
        }
        return units > bound;
    }

    // A run of this many units holds more than a name may.
    static const size_t kNameRun = U::kUtf8 ? 3 * XML_MAX_NAME_BYTES + 1 : XML_MAX_NAME_BYTES + 1;

    // End of the name run from i; it runs no further than end, nor far past the bound.
    size_t NameEnd(size_t i, size_t end)
    {
        const unsigned char* const t = m_pText;
        size_t stop = end - i > kNameRun ? i + kNameRun : end;
        unsigned colon = 0;
        for (; i < stop; i++) {
            unsigned u = U::At(t + i * U::kWidth);
            if (u < 256) {
                unsigned k = s_delim.a[u];
                if (k & 1)
                    break;
                colon |= k;
            }
        }
        m_nColon |= colon;
        return i;
    }

    // Whether the span of len units at `at` is one of those in set (n of them);
    // if not, it is added, and false returned when that makes more than cap.
    bool Known(CSpan* set, size_t& n, size_t cap, size_t at, size_t len)
    {
        for (size_t k = 0; k < n; k++) {
            if (set[k].nLen == len && memcmp(m_pText + Byte(set[k].nAt), m_pText + Byte(at), Byte(len)) == 0)
                return true;
        }
        if (n >= cap)
            return false;
        set[n].nAt = at;
        set[n++].nLen = len;
        return true;
    }

    enum { kNotCounted, kElement, kOther };

    void CheckName(size_t from, size_t to, int kind)
    {
        if (Over(from, to, XML_MAX_NAME_BYTES))
            Refuse("Name", XML_MAX_NAME_BYTES, "bytes", Offset(from));
        if (kind != kNotCounted && to > from)
            CountName(from, to, kind == kElement);
    }

    // A name, counted once: the text may hold so many distinct ones, and an
    // element name is counted into the parser's tables when first met as one.
    __attribute__((always_inline)) void CountName(size_t from, size_t to, bool element)
    {
        const size_t at = Byte(from), len = Byte(to) - at;
        if (m_cNames.Add(m_pText + at, len, element, NewElement()) < 0)
            Refuse("Names", XML_MAX_DISTINCT_NAMES, "distinct", m_nBase + at);
    }

    auto NewElement()
    {
        return [this](size_t at, size_t len) { m_cAlike.AddElement(at, len, m_nBase + at); };
    }

    // At the end of the text: element names only noted are told apart now
    // (few of them cannot fill a bucket), and then all are counted.
    void Finish()
    {
        m_cNames.Finish(XML_MAX_NAMES_ALIKE, NewElement());
        m_cAlike.Finish();
    }

    // Markup at the '<' at i; returns where content goes on.
    size_t Markup(size_t i)
    {
        size_t j = i + 1;
        if (j >= m_nEnd)
            return m_nEnd;
        unsigned c = At(j);
        if (c == '/') {
            // The end tag of the open element, as a well-formed text has it; any
            // other is the parser's fault to find, here or earlier.
            size_t gt;
            if (m_iDepth > 0 && ClosesAt(j + 1, m_aNameLen[m_iDepth - 1])) {
                gt = j + 1 + m_aNameLen[m_iDepth - 1];
            } else {
                size_t e = NameEnd(j + 1, m_nEnd);
                CheckName(j + 1, e, kNotCounted);
                gt = e < m_nEnd && At(e) == '>' ? e : Find('>', e, m_nEnd);
            }
            if (m_iDepth > 0) {
                m_iDepth--;
                m_iNsInScope -= m_aNsDecls[m_iDepth];
            }
            return gt < m_nEnd ? gt + 1 : m_nEnd;
        }
        if (c == '?') {
            size_t e = NameEnd(j + 1, m_nEnd);
            CheckName(j + 1, e, kNotCounted);
            // The target xml, in any case: a declaration past the start, which
            // the parser would read as one (it does so for one at line 1,
            // column 1 of what it is handed, and refuses it elsewhere).
            if ((e == j + 4 || (e == j + 5 && At(j + 4) == '?')) && (At(j + 1) | 0x20) == 'x' &&
                (At(j + 2) | 0x20) == 'm' && (At(j + 3) | 0x20) == 'l')
                throw CException(-21, "XML declaration not read(at byte %llu)", (unsigned long long)Offset(i));
            size_t close = FindSeq("?>", 2, j + 1);   // the target's run may end in "?"
            if (Over(j + 1, close, XML_MAX_MARKUP_BYTES))
                Refuse("Processing instruction", XML_MAX_MARKUP_BYTES, "bytes", Offset(i));
            return close < m_nEnd ? close + 2 : m_nEnd;
        }
        if (c == '!') {
            if (Is(j + 1, "--")) {
                size_t close = FindSeq("-->", 3, j + 3);
                if (Over(j + 3, close, XML_MAX_MARKUP_BYTES))
                    Refuse("Comment", XML_MAX_MARKUP_BYTES, "bytes", Offset(i));
                return close < m_nEnd ? close + 3 : m_nEnd;
            }
            if (Is(j + 1, "[CDATA[")) {
                size_t close = FindSeq("]]>", 3, j + 8);
                return close < m_nEnd ? close + 3 : m_nEnd;
            }
            if (Is(j + 1, "DOCTYPE"))
                MA_XmlRefuseDoctype(m_pSysId);
            return Tag(j + 1, false);   // a declaration: lexed as a tag
        }
        // A start tag of a name alone, as most are.
        size_t e = NameEnd(j, m_nEnd);
        if (e < m_nEnd && At(e) == '>' && e > j && !Over(j, e, XML_MAX_NAME_BYTES)) {
            CountName(j, e, true);
            Open(e - j, 0, e, false);
            return e + 1;
        }
        return Tag(j, true);
    }

    // The name and attributes of a tag from i; returns where content goes on.
    size_t Tag(size_t i, bool element)
    {
        size_t e = NameEnd(i, m_nEnd);
        CheckName(i, e, element ? kElement : kNotCounted);
        int attrs = 0, decls = 0;
        CSpan names[XML_MAX_ATTRIBUTES];
        size_t k = e;
        for (;;) {
            k = SkipBlanks(k);
            if (k >= m_nEnd)
                return m_nEnd;
            unsigned c = At(k);
            if (c == '>') {
                m_cAlike.CheckAttributes(names, attrs, m_nBase);
                if (element)
                    Open(e - i, decls, k, false);
                return k + 1;
            }
            if (c == '<')
                return k;   // not well-formed: the parser stops here
            if (IsDelimiter(c) && c != '"' && c != '\'') {
                if (c == 0)
                    RefuseZero(Offset(k));
                if (c == '/' && k + 1 < m_nEnd && At(k + 1) == '>') {
                    m_cAlike.CheckAttributes(names, attrs, m_nBase);
                    if (element)
                        Open(e - i, decls, k, true);
                    return k + 2;
                }
                k++;
                continue;
            }
            bool ns = false;
            if (c != '"' && c != '\'') {
                size_t ne = NameEnd(k, m_nEnd);
                CheckName(k, ne, kOther);
                if (++attrs > XML_MAX_ATTRIBUTES)
                    Refuse("Attributes", XML_MAX_ATTRIBUTES, "in a tag", Offset(k));
                names[attrs - 1].nAt = k;
                names[attrs - 1].nLen = ne - k;
                ns = c == 'x' && Is(k, "xmlns") && (ne == k + 5 || At(k + 5) == ':');
                if (ns) {
                    decls++;
                    m_bNsDecl = true;
                    size_t pre = ne > k + 5 ? k + 6 : k + 5;
                    if (!Known(m_aPrefixes, m_nPrefixes, XML_MAX_NS_PREFIXES, pre, ne - pre))
                        Refuse("Namespace prefixes", XML_MAX_NS_PREFIXES, "distinct", Offset(k));
                }
                k = ne;
                if (k + 1 < m_nEnd && At(k) == '=' && ((c = At(k + 1)) == '"' || c == '\'')) {
                    k++;   // name="value", as most are
                } else {
                    k = SkipBlanks(k);
                    if (k >= m_nEnd || At(k) != '=')
                        continue;
                    k = SkipBlanks(k + 1);
                    if (k >= m_nEnd || (At(k) != '"' && At(k) != '\''))
                        continue;
                    c = At(k);
                }
            }
            size_t close = Find(c, k + 1, m_nEnd);
            if (ns && Over(k + 1, close, XML_MAX_NS_URI_BYTES))
                Refuse("Namespace URI", XML_MAX_NS_URI_BYTES, "bytes", Offset(k + 1));
            if (Over(k + 1, close, XML_MAX_ATTR_VALUE_BYTES))
                Refuse("Attribute value", XML_MAX_ATTR_VALUE_BYTES, "bytes", Offset(k + 1));
            if (ns && close > k + 1) {
                if (!Known(m_aUris, m_nUris, XML_MAX_NS_URIS, k + 1, close - (k + 1)))
                    Refuse("Namespace URIs", XML_MAX_NS_URIS, "distinct", Offset(k + 1));
                CountName(k + 1, close, false);
            }
            k = close < m_nEnd ? close + 1 : m_nEnd;
        }
    }

    // A start tag with a name of len units and decls namespace declarations
    // ends at k; an empty one closes at once.
    void Open(size_t len, int decls, size_t k, bool empty)
    {
        if (m_iNsInScope + decls > XML_MAX_NS_IN_SCOPE)
            Refuse("Namespace declarations", XML_MAX_NS_IN_SCOPE, "in scope", Offset(k));
        if (m_iDepth >= m_iMaxDepth)
            MA_XmlRefuseNesting(m_iLevels);
        if (empty)
            return;
        m_aNameLen[m_iDepth] = (uint16_t)len;
        m_aNsDecls[m_iDepth++] = (unsigned char)decls;
        m_iNsInScope += decls;
    }
};

// The pass from unit `from` on.
template <class U>
void Pass(const unsigned char* p, size_t n, size_t from, size_t base, int maxDepth, int levels, const char* sysId,
          CXmlGated* out)
{
    CGate<U> gate(p, n, base, maxDepth, levels, sysId);
    gate.Run(from);
    out->SetFound(gate.Colon(), gate.NamespaceDecl());
}

}  // namespace

// ---------------------------------------------------------------- CXmlGated

CXmlGated::CXmlGated()
    : m_pUnits(NULL), m_nBytes(0), m_nDecl(0), m_nWidth(1), m_bBigEndian(false), m_pEncoding(NULL), m_pCopy(NULL),
      m_bColon(false), m_bNsDecl(false)
{
}

CXmlGated::~CXmlGated() { free(m_pCopy); }

void CXmlGated::Adopt(void* copy)
{
    free(m_pCopy);
    m_pCopy = copy;
}

void CXmlGated::Release() { m_pCopy = NULL; }

void CXmlGated::SetUnits(const char* units, size_t bytes, size_t decl, unsigned width, bool bigEndian,
                         const XMLCh* encoding)
{
    m_pUnits = units;
    m_nBytes = bytes;
    m_nDecl = decl;
    m_nWidth = width;
    m_bBigEndian = bigEndian;
    m_pEncoding = encoding;
}

void CXmlGated::SetFound(bool colon, bool nsDecl)
{
    m_bColon = colon;
    m_bNsDecl = nsDecl;
}

unsigned char CXmlGated::Handed(size_t i) const
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_pUnits);
    if (i >= m_nDecl)
        return p[i];
    // The declaration: its line ends as they are, every other unit a blank.
    if (m_nWidth == 1)
        return p[i] == '\r' || p[i] == '\n' ? p[i] : ' ';
    size_t at = i & ~(size_t)1;
    unsigned u = m_bBigEndian ? (unsigned)p[at] << 8 | p[at + 1] : p[at] | (unsigned)p[at + 1] << 8;
    if (u == '\r' || u == '\n')
        return p[i];
    return (i == at) == m_bBigEndian ? 0 : ' ';
}

// ---------------------------------------------------------------- CXmlGatedSource

namespace {

class CGatedStream : public BinInputStream {
public:
    // *live names the stream while it lives (see ~CXmlGatedSource).
    CGatedStream(const CXmlGated& gated, BinInputStream** live) : m_rGated(gated), m_nPos(0), m_ppLive(live)
    {
        *live = this;
    }
    ~CGatedStream() override
    {
        if (*m_ppLive == this)
            *m_ppLive = NULL;
    }

    XMLFilePos curPos() const override { return m_nPos; }

    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        XMLSize_t k = 0;
        for (; m_nPos < m_rGated.DeclBytes() && k < maxToRead; m_nPos++)
            toFill[k++] = m_rGated.Handed(m_nPos);
        size_t rest = m_rGated.Bytes() - m_nPos;
        if (rest > maxToRead - k)
            rest = maxToRead - k;
        memcpy(toFill + k, m_rGated.Units() + m_nPos, rest);
        m_nPos += rest;
        return k + rest;
    }

    const XMLCh* getContentType() const override { return NULL; }

private:
    const CXmlGated& m_rGated;
    size_t m_nPos;
    BinInputStream** m_ppLive;
};

}  // namespace

CXmlGatedSource::CXmlGatedSource(const CXmlGated& gated, const char* sysId)
    : InputSource(sysId), m_rGated(gated), m_pLive(NULL)
{
    setEncoding(gated.Encoding());
}

CXmlGatedSource::~CXmlGatedSource()
{
    // A stream still alive here was dropped by the library (see the header).
    delete m_pLive;
}

BinInputStream* CXmlGatedSource::makeStream() const
{
    return new (getMemoryManager()) CGatedStream(m_rGated, &m_pLive);
}

// ---------------------------------------------------------------- the gate

// The start of the text, read and transcoded where the parser would
// (ReadStart, msg/xml_text_start.cpp); then the pass over what follows its
// declaration.
void MA_XmlGate(const char* text, size_t n, int maxDepth, int levels, const char* sysId, CXmlGated* out)
{
    if (maxDepth > kMaxDepth)
        maxDepth = kMaxDepth;
    if (text == NULL) {
        text = "";
        n = 0;
    }
    CTextStart start;
    ReadStart(text, n, out, &start);

    // The pass over what follows the declaration.
    const unsigned char* units = reinterpret_cast<const unsigned char*>(out->Units());
    const size_t bytes = out->Bytes();
    switch (start.read) {
    case kUtf8:
        Pass<CUtf8>(units, bytes, start.nFrom, start.nBase, maxDepth, levels, sysId, out);
        break;
    case kLatin1:
    case kAscii:
        Pass<CBytes>(units, bytes, start.nFrom, start.nBase, maxDepth, levels, sysId, out);
        break;
    case kUtf16:
        if (start.bLittle)
            Pass<CUtf16Le>(units, bytes, start.nFrom, start.nBase, maxDepth, levels, sysId, out);
        else
            Pass<CUtf16Be>(units, bytes, start.nFrom, start.nBase, maxDepth, levels, sysId, out);
        break;
    case kTranscoded:
        Pass<CNative16>(units, bytes, start.nFrom, start.nBase, maxDepth, levels, sysId, out);
        break;
    }
}
