// The gate every XML text passes before the parser sees it: one linear pass over
// the units of the text that refuses what is over the bounds of xml_guard_impl.h.
//
// The pass follows the text as the parser would as long as the text is
// well-formed. Where it is not, the parser stops at the first fault, so what the
// pass makes of the rest only needs to be no less strict: it goes on lexing
// every unit and checks whatever looks like a name, a value or a tag.

#include "xml_guard_impl.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <xercesc/framework/XMLRecognizer.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>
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

namespace {

// ---------------------------------------------------------------- units

// Units of the forms the gate reads; kUtf8: a character may take several of them.
struct CBytes {
    static const size_t kWidth = 1;
    static const bool kUtf8 = false;
    static unsigned At(const unsigned char* p) { return *p; }
};
struct CUtf8 : CBytes {
    static const bool kUtf8 = true;
};
struct CUtf16Le {
    static const size_t kWidth = 2;
    static const bool kUtf8 = false;
    static unsigned At(const unsigned char* p) { return p[0] | (unsigned)p[1] << 8; }
};
struct CUtf16Be {
    static const size_t kWidth = 2;
    static const bool kUtf8 = false;
    static unsigned At(const unsigned char* p) { return (unsigned)p[0] << 8 | p[1]; }
};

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

inline bool IsBlank(unsigned u) { return u == ' ' || u == '\t' || u == '\r' || u == '\n'; }

// ---------------------------------------------------------------- distinct names

// Keys of the hash of names: made once per process from the system's random
// source, so that a peer cannot choose names that fall together.
struct CHashKeys {
    uint64_t k0, k1;
    CHashKeys()
    {
        uint64_t k[2];
        if (getrandom(k, sizeof(k), GRND_NONBLOCK) != (ssize_t)sizeof(k)) {
            struct timespec ts;
            clock_gettime(CLOCK_MONOTONIC, &ts);
            k[0] = (uint64_t)ts.tv_nsec * 0x9E3779B97F4A7C15ULL ^ (uint64_t)getpid() ^ (uintptr_t)&ts;
            k[1] = (uint64_t)ts.tv_sec * 0xC2B2AE3D27D4EB4FULL ^ (uintptr_t)this;
        }
        k0 = k[0] | 1;
        k1 = k[1];
    }
};
const CHashKeys s_keys;

inline uint64_t Mix(uint64_t a, uint64_t b)
{
    __uint128_t r = (__uint128_t)a * b;
    return (uint64_t)r ^ (uint64_t)(r >> 64);
}

inline uint64_t HashName(const unsigned char* p, size_t n)
{
    if (n <= 8) {   // most names: one step
        uint64_t w = 0;
        memcpy(&w, p, n);
        return Mix(w ^ s_keys.k0 ^ n, s_keys.k1 ^ 0xE7037ED1A0B428DBULL);
    }
    uint64_t h = Mix(s_keys.k0 ^ n, s_keys.k1);
    while (n >= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        h = Mix(h ^ w ^ s_keys.k1, s_keys.k0 ^ 0xA0761D6478BD642FULL);
        p += 8;
        n -= 8;
    }
    uint64_t w = 0;
    memcpy(&w, p, n);
    return Mix(h ^ w ^ s_keys.k0, s_keys.k1 ^ 0xE7037ED1A0B428DBULL);
}

// The one place that tells whether a name of a text is new: the distinct
// names, kept as spans of the text and told apart by their bytes (a keyed
// hash, then the bytes themselves). A lazy set first only notes the names
// met, as many as the bound allows distinct ones, so that a text of few names
// is never hashed whole; it tells them apart once there are more, or at the
// end. Names repeat: one met lately is known by its first eight bytes.
class CNameSet {
public:
    CNameSet(const unsigned char* text, size_t bytes, size_t max, bool lazy)
        : m_pText(text), m_pEnd(text + bytes), m_nMax(max), m_bNoting(lazy), m_nNotes(0), m_pSlot(m_aLocal),
          m_nMask(kLocal - 1), m_nCount(0)
    {
        if (lazy) {
            memset(m_aRecent, 0, sizeof(m_aRecent[0]) << (kNotingBits + 1));
        } else {
            memset(m_aRecent, 0, sizeof(m_aRecent));
            memset(m_aLocal, 0, sizeof(m_aLocal));
        }
    }
    ~CNameSet()
    {
        if (m_pSlot != m_aLocal)
            free(m_pSlot);
    }

    enum { kNew = 1, kNewElement = 2 };

    // Adds the name of n bytes at p (within the text), met as an element name
    // or not: -1 when it makes more distinct names than the bound. Else kNew
    // when it is new, with kNewElement when it is met as an element name for
    // the first time, or 0 while the set only notes names. newElement(at,
    // len) is called for each name met as an element name for the first time,
    // in the order met, once the set tells names apart.
    template <class F>
    __attribute__((always_inline)) int Add(const unsigned char* p, size_t n, bool element, F newElement)
    {
        if (m_bNoting) {
            // An element name of up to eight bytes noted lately is not noted
            // again; two ways a set, so that two names that alternate and fall
            // together do not push each other out.
            if (element && n <= 8 && p + 8 <= m_pEnd) {
                uint64_t w = Head(p, n);
                CRecent* set = &m_aRecent[2 * ((w * s_keys.k0 + n) >> (64 - kNotingBits))];
                if ((set[0].nHead == w && set[0].nLen == n) || (set[1].nHead == w && set[1].nLen == n))
                    return 0;
                set[1] = set[0];
                set[0].nHead = w;
                set[0].nLen = (uint32_t)n;
            }
            if (m_nNotes < kNotes && m_nNotes < m_nMax) {
                m_aNotes[m_nNotes].nAt = (size_t)(p - m_pText);
                m_aNotes[m_nNotes].nLen = (uint32_t)n;
                m_aNotes[m_nNotes++].bElement = element;
                return 0;
            }
            if (Tell(newElement) < 0)
                return -1;
        }
        if (p + 8 > m_pEnd)
            return Miss(p, n, NULL, element, newElement);
        uint64_t head = Head(p, n);
        CRecent& r = m_aRecent[((head ^ s_keys.k1) * s_keys.k0 + n) >> (64 - kRecentBits)];
        if (r.nLen == n && r.nHead == head && r.nSlot != 0) {
            CSlot& s = m_pSlot[r.nSlot - 1];
            if (n <= 8 || memcmp(m_pText + s.nAt + 8, p + 8, n - 8) == 0)
                return element ? Element(s, (size_t)(p - m_pText), newElement) : 0;
        }
        r.nHead = head;
        r.nLen = (uint32_t)n;
        return Miss(p, n, &r.nSlot, element, newElement);
    }

    // At the end of the text: element names only noted are told apart now,
    // when more than few of them were noted.
    template <class F>
    void Finish(size_t few, F newElement)
    {
        if (!m_bNoting)
            return;
        size_t elements = 0;
        for (size_t k = 0; k < m_nNotes; k++)
            elements += m_aNotes[k].bElement;
        if (elements > few)
            TellElements(newElement);
    }

private:
    static const size_t kLocal = 64;
    static const size_t kNotes = XML_MAX_DISTINCT_NAMES;
    static const unsigned kNotingBits = 6, kRecentBits = 8;
    struct CRecent {
        uint64_t nHead;   // the name's first eight bytes, those past its end 0
        uint32_t nLen;
        uint32_t nSlot;   // its slot + 1; 0: none (noting: unused)
    };
    struct CNote {
        size_t nAt;
        uint32_t nLen;
        uint32_t bElement;
    };
    static const uint32_t kElementSeen = 0x80000000u;
    struct CSlot {
        uint32_t nHash;   // the low half of the name's hash
        uint32_t nLen;    // with kElementSeen once met as an element name; 0: free
        size_t nAt;
    };
    const unsigned char* m_pText;
    const unsigned char* m_pEnd;
    size_t m_nMax;
    bool m_bNoting;
    size_t m_nNotes;
    CRecent m_aRecent[1 << kRecentBits];   // names met lately, by a keyed digest of their head
    CSlot* m_pSlot;
    size_t m_nMask;
    size_t m_nCount;
    CSlot m_aLocal[kLocal];
    CNote m_aNotes[kNotes];                // while noting: the names met, in order

    static uint64_t Head(const unsigned char* p, size_t n)
    {
        uint64_t head;
        memcpy(&head, p, 8);
        return n < 8 ? head & ((1ULL << (8 * n)) - 1) : head;
    }

    template <class F>
    static int Element(CSlot& s, size_t at, F newElement)
    {
        if ((s.nLen & kElementSeen) != 0)
            return 0;
        s.nLen |= kElementSeen;
        newElement(at, (size_t)(s.nLen & ~kElementSeen));
        return kNewElement;
    }

    // At the end, the element names noted told apart, in order: the same
    // key, in a table of the notes' indices, since no name follows.
    template <class F>
    __attribute__((noinline)) void TellElements(F newElement)
    {
        uint16_t slots[2 * kNotes];   // note + 1; 0: free
        size_t size = 16;
        while (size < 2 * m_nNotes)
            size *= 2;
        memset(slots, 0, size * sizeof(slots[0]));
        for (size_t k = 0; k < m_nNotes; k++) {
            const CNote& note = m_aNotes[k];
            if (!note.bElement)
                continue;
            const unsigned char* p = m_pText + note.nAt;
            size_t i = (size_t)HashName(p, note.nLen) & (size - 1);
            for (; slots[i] != 0; i = (i + 1) & (size - 1)) {
                const CNote& o = m_aNotes[slots[i] - 1];
                if (o.nLen == note.nLen && memcmp(m_pText + o.nAt, p, note.nLen) == 0)
                    break;
            }
            if (slots[i] != 0)
                continue;
            slots[i] = (uint16_t)(k + 1);
            newElement(note.nAt, (size_t)note.nLen);
        }
    }

    // From noting to telling apart: the names noted, in order, into slots
    // for them all at once.
    template <class F>
    __attribute__((noinline)) int Tell(F newElement)
    {
        m_bNoting = false;
        size_t size = kLocal;
        while (size < 2 * m_nNotes)
            size *= 2;
        if (size > kLocal) {
            m_pSlot = static_cast<CSlot*>(calloc(size, sizeof(CSlot)));
            if (m_pSlot == NULL) {
                m_pSlot = m_aLocal;
                throw CException(-11, "XML gate out of memory");
            }
            m_nMask = size - 1;
        } else {
            memset(m_aLocal, 0, sizeof(m_aLocal));
        }
        memset(m_aRecent, 0, sizeof(m_aRecent));
        for (size_t k = 0; k < m_nNotes; k++) {
            const CNote& note = m_aNotes[k];
            if (Insert(m_pText + note.nAt, note.nLen, NULL, note.bElement != 0, newElement) < 0)
                return -1;
        }
        return 0;
    }

    template <class F>
    __attribute__((noinline)) int Miss(const unsigned char* p, size_t n, uint32_t* recent, bool element,
                                       F newElement)
    {
        return Insert(p, n, recent, element, newElement);
    }

    template <class F>
    __attribute__((always_inline)) int Insert(const unsigned char* p, size_t n, uint32_t* recent, bool element,
                                              F newElement)
    {
        uint32_t unused;
        if (recent == NULL)
            recent = &unused;
        uint64_t h = HashName(p, n);
        size_t at = (size_t)(p - m_pText);
        for (size_t i = (size_t)h & m_nMask;; i = (i + 1) & m_nMask) {
            CSlot& s = m_pSlot[i];
            if (s.nLen == 0) {
                if (m_nCount >= m_nMax)
                    return -1;
                s.nHash = (uint32_t)h;
                s.nAt = at;
                s.nLen = (uint32_t)n | (element ? kElementSeen : 0);
                *recent = (uint32_t)i + 1;
                if (++m_nCount * 2 > m_nMask + 1)
                    Grow();
                if (element)
                    newElement(at, n);
                return element ? kNew | kNewElement : kNew;
            }
            if (s.nHash == (uint32_t)h && (s.nLen & ~kElementSeen) == n && memcmp(m_pText + s.nAt, p, n) == 0) {
                *recent = (uint32_t)i + 1;
                return element ? Element(s, at, newElement) : 0;
            }
        }
    }

    void Grow()
    {
        size_t size = (m_nMask + 1) * 2;
        CSlot* slots = static_cast<CSlot*>(calloc(size, sizeof(CSlot)));
        if (slots == NULL)
            throw CException(-11, "XML gate out of memory");
        for (size_t i = 0; i <= m_nMask; i++) {
            const CSlot& s = m_pSlot[i];
            if (s.nLen == 0)
                continue;
            size_t j = (size_t)s.nHash & (size - 1);
            while (slots[j].nLen != 0)
                j = (j + 1) & (size - 1);
            slots[j] = s;
        }
        if (m_pSlot != m_aLocal)
            free(m_pSlot);
        m_pSlot = slots;
        m_nMask = size - 1;
        memset(m_aRecent, 0, sizeof(m_aRecent));   // slots moved
    }
};

// ---------------------------------------------------------------- names alike

[[noreturn]] void Refuse(const char* what, long long limit, const char* unit, size_t at)
{
    throw CException(-21, "%s over the limit(%lld %s, at byte %llu)", what, limit, unit,
                     (unsigned long long)at);
}

// U+0000 is no character of a text; the parser would take it as the end of
// its input and not read on.
[[noreturn]] __attribute__((cold, noinline)) void RefuseZero(size_t at)
{
    throw CException(-21, "Character not allowed(U+0000, at byte %llu)", (unsigned long long)at);
}

// Names that fall together under the parser's string hash (XMLString::hash,
// the hash of its tables of names). Its table of element names starts with 29
// buckets and its first-pass table with 109, and each grows to 2M + 1 buckets
// when three in four are used (a kept first-pass reader's table keeps the
// size it grew to); the first pass puts a start tag's attributes
// into a table of 109 buckets (the namespace-aware reader's tables of 7 and 57
// cost little even when every name falls in one bucket). So that no chain of
// them grows long, a bucket of any of these tables takes at most
// XML_MAX_NAMES_ALIKE distinct names: element names (and the local part of a
// prefixed one) of the text, counted into each table for as long as the table
// would hold them, and attribute names of each tag. Prefixes and namespace
// URIs are few (XML_MAX_NS_PREFIXES, XML_MAX_NS_URIS).

// Names a table of m buckets holds before it grows, and a margin.
constexpr size_t Holds(XMLSize_t m) { return XmlLibTableHolds(m) + 4; }

// The sizes the parser's tables of element names grow through: the
// namespace-aware reader's, and the first pass's, as far as the bound on
// distinct names takes them.
constexpr XMLSize_t kNs0 = XMLLIB_NS_ELEMENT_BUCKETS, kNs1 = XmlLibTableGrown(kNs0), kNs2 = XmlLibTableGrown(kNs1),
                    kNs3 = XmlLibTableGrown(kNs2), kNs4 = XmlLibTableGrown(kNs3), kNs5 = XmlLibTableGrown(kNs4),
                    kNs6 = XmlLibTableGrown(kNs5);
constexpr XMLSize_t kPlain0 = XMLLIB_PLAIN_ELEMENT_BUCKETS, kPlain1 = XmlLibTableGrown(kPlain0),
                    kPlain2 = XmlLibTableGrown(kPlain1), kPlain3 = XmlLibTableGrown(kPlain2),
                    kPlain4 = XmlLibTableGrown(kPlain3);
static_assert(XmlLibTableHolds(kNs6) >= XML_MAX_DISTINCT_NAMES && XmlLibTableHolds(kPlain4) >= XML_MAX_DISTINCT_NAMES,
              "the largest tables hold every name a text may have");

// Counts n names (their hashes, in the order met) into the tables a parser's
// table of element names grows through, M first, each table the names it
// holds, as far as the table grows for n names (every: into every table, for
// a reader kept from parse to parse, whose table keeps the size an earlier
// parse grew it to); refuses a text with a bucket over the bound.
template <class CName, XMLSize_t M, XMLSize_t... Next>
void CountTables(const CName* names, size_t n, bool every = false)
{
    unsigned char counts[M] = {};
    const size_t held = n < Holds(M) ? n : Holds(M);
    for (size_t k = 0; k < held; k++) {
        if (++counts[names[k].nHash % M] > XML_MAX_NAMES_ALIKE)
            Refuse("Names hashed alike", XML_MAX_NAMES_ALIKE, "in a bucket", names[k].nOffset);
    }
    if constexpr (sizeof...(Next) > 0) {
        if (every || n > Holds(M))
            CountTables<CName, Next...>(names, n, every);
    }
}

// The parser's hash of a name, before it is taken modulo a table's size.
inline XMLSize_t ParserHash(const XMLCh* name) { return XMLString::hash(name, ~(XMLSize_t)0); }

template <class U>
class CAlike {
public:
    CAlike(const unsigned char* text, size_t bytes) : m_pText(text), m_nBytes(bytes) {}

    // Counts the element names met, in the order met, into the tables the
    // parser makes for so many: a table of the next size is made only once
    // the one before holds more than it may.
    void Finish()
    {
        // The namespace-aware reader's tables, and the first pass's; local
        // parts, in the order met, as keys of the first kind of their own.
        if (m_cNames.n > (size_t)XML_MAX_NAMES_ALIKE) {
            CountTables<CName, kNs0, kNs1, kNs2, kNs3, kNs4, kNs5, kNs6>(m_cNames.p, m_cNames.n);
            // The first pass's reader is kept for the thread's later parses.
            CountTables<CName, kPlain0, kPlain1, kPlain2, kPlain3, kPlain4>(m_cNames.p, m_cNames.n, true);
        }
        if (m_cLocal.n > (size_t)XML_MAX_NAMES_ALIKE)
            CountTables<CName, kNs0, kNs1, kNs2, kNs3, kNs4, kNs5, kNs6>(m_cLocal.p, m_cLocal.n);
    }

    // An element name of len bytes at byte at met for the first time; offset:
    // where to say it is.
    void AddElement(size_t at, size_t len, size_t offset)
    {
        m_cNames.Add(Hash(at, len), offset);
        // The colon is the unit ':' in every form the gate reads.
        for (size_t i = 0; i + U::kWidth <= len; i += U::kWidth) {
            if (U::At(m_pText + at + i) == ':') {
                LocalPart(at + i + U::kWidth, len - i - U::kWidth, offset);
                return;
            }
        }
    }

    // The parser's hash of the name of len bytes at byte at.
    XMLSize_t Hash(size_t at, size_t len) const
    {
        XMLCh name[XML_MAX_NAME_BYTES + 1];
        Units(m_pText + at, len, name);
        return ParserHash(name);
    }

    // The attributes of one start tag, n of them, at the spans given in units.
    template <class Span>
    void CheckAttributes(const Span* names, size_t n, size_t unitOffset)
    {
        if (n <= (size_t)XML_MAX_NAMES_ALIKE)
            return;
        unsigned char counts[XMLLIB_PLAIN_ATTR_BUCKETS] = {};
        for (size_t k = 0; k < n; k++) {
            XMLCh name[XML_MAX_NAME_BYTES + 1];
            Units(m_pText + names[k].nAt * U::kWidth, names[k].nLen * U::kWidth, name);
            if (++counts[ParserHash(name) % XMLLIB_PLAIN_ATTR_BUCKETS] > XML_MAX_NAMES_ALIKE)
                Refuse("Names hashed alike", XML_MAX_NAMES_ALIKE, "in a bucket",
                       unitOffset + names[k].nAt * U::kWidth);
        }
    }

private:
    const unsigned char* m_pText;
    size_t m_nBytes;
    struct CName {
        XMLSize_t nHash;
        size_t nOffset;
    };
    // Names in the order met; most texts have few enough for the array of
    // the pass.
    template <size_t Local>
    struct CNames {
        size_t n = 0;
        CName* p = a;
        CName a[Local];
        std::unique_ptr<CName[]> pMore;

        void Add(XMLSize_t h, size_t offset)
        {
            if (n == Local) {
                pMore.reset(new (std::nothrow) CName[XML_MAX_DISTINCT_NAMES]);
                if (pMore == NULL)
                    throw CException(-11, "XML gate out of memory");
                memcpy(pMore.get(), a, sizeof(a));
                p = pMore.get();
            }
            if (n < (size_t)XML_MAX_DISTINCT_NAMES) {
                p[n].nHash = h;
                p[n++].nOffset = offset;
            }
        }
    };
    CNames<256> m_cNames;   // element names
    CNames<16> m_cLocal;    // local parts of prefixed ones
    std::unique_ptr<CNameSet> m_pParts;   // the local parts met, so that each counts once

    void LocalPart(size_t at, size_t len, size_t offset)
    {
        if (len == 0)
            return;
        if (m_pParts == NULL) {
            m_pParts.reset(new (std::nothrow) CNameSet(m_pText, m_nBytes, (size_t)-1, false));
            if (m_pParts == NULL)
                throw CException(-11, "XML gate out of memory");
        }
        if (m_pParts->Add(m_pText + at, len, false, [](size_t, size_t) {}) > 0)
            m_cLocal.Add(Hash(at, len), offset);
    }

    // The units the parser makes of a name of len bytes at p (at most 127 of
    // them), ended by 0.
    void Units(const unsigned char* p, size_t len, XMLCh* out) const
    {
        size_t n = 0;
        if (U::kWidth == 2) {
            for (size_t i = 0; i + 2 <= len && n < XML_MAX_NAME_BYTES; i += 2)
                out[n++] = (XMLCh)U::At(p + i);
        } else if (!U::kUtf8) {
            for (size_t i = 0; i < len && n < XML_MAX_NAME_BYTES; i++)
                out[n++] = p[i];
        } else {
            for (size_t i = 0; i < len && n < XML_MAX_NAME_BYTES;) {
                unsigned c = p[i], extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
                if (extra == 0 || i + extra >= len) {
                    out[n++] = (XMLCh)c;   // ASCII, or a sequence the parser refuses
                    i++;
                    continue;
                }
                unsigned cp = c & (0x3F >> extra);
                for (unsigned k = 1; k <= extra; k++)
                    cp = cp << 6 | (p[i + k] & 0x3F);
                i += extra + 1;
                if (cp >= 0x10000 && n + 1 < XML_MAX_NAME_BYTES) {
                    out[n++] = (XMLCh)(0xD800 + ((cp - 0x10000) >> 10));
                    out[n++] = (XMLCh)(0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else {
                    out[n++] = (XMLCh)cp;
                }
            }
        }
        out[n] = 0;
    }
};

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
typedef CUtf16Be CNative16;
const bool kNativeBig = true;
#define NATIVE_UTF16 XMLUni::fgUTF16BEncodingString
#else
typedef CUtf16Le CNative16;
const bool kNativeBig = false;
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

// How the parser reads a text of a family in the encoding it names: the
// parser's own transcoder for the name decides, so that every name of one
// encoding reads alike.
enum ERead { kUtf8, kLatin1, kAscii, kUtf16, kTranscoded };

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

// A mark where the text is to start (marks: the encoding has one) is refused
// under the encoding's name; then the pass from unit `from` on.
template <class U>
void Pass(const unsigned char* p, size_t n, size_t from, size_t base, bool marks, const char* name, int maxDepth,
          int levels, const char* sysId, CXmlGated* out)
{
    if (marks && MarkAt<U>(p, n, from * U::kWidth))
        throw CException(-21, "Encoding not read(%s, at byte %llu)", name,
                         (unsigned long long)(base + from * U::kWidth));
    CGate<U> gate(p, n, base, maxDepth, levels, sysId);
    gate.Run(from);
    out->SetFound(gate.Colon(), gate.NamespaceDecl());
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
    explicit CGatedStream(const CXmlGated& gated) : m_rGated(gated), m_nPos(0) {}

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
};

}  // namespace

CXmlGatedSource::CXmlGatedSource(const CXmlGated& gated, const char* sysId) : InputSource(sysId), m_rGated(gated)
{
    setEncoding(gated.Encoding());
}

BinInputStream* CXmlGatedSource::makeStream() const { return new (getMemoryManager()) CGatedStream(m_rGated); }

// ---------------------------------------------------------------- the gate

// What the parser does with what it is handed, read in its source (3.2): with
// the encoding forced, it skips one mark at the start (XMLReader's constructor:
// U+FEFF, or U+FFFE as a mark of the other order, in UTF-16 and UCS-4; EF BB BF
// in UTF-8, none in other encodings), then reads '<?xml' and a blank at line 1,
// column 1 as a declaration whose version it takes (XMLScanner::scanProlog),
// and refuses one anywhere else. So the gate strips the mark itself, refuses
// a second one where the text is to start, and hands the declaration it read
// as blanks: the parser meets no mark and no declaration, and reads version
// 1.0, its default, in the encoding forced.
void MA_XmlGate(const char* text, size_t n, int maxDepth, int levels, const char* sysId, CXmlGated* out)
{
    if (maxDepth > kMaxDepth)
        maxDepth = kMaxDepth;
    if (text == NULL) {
        text = "";
        n = 0;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);

    // The family and the mark.
    const CFamily f = FamilyOf(p, n);
    const unsigned char* u = p + f.mark;
    const size_t un = n - f.mark;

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

    // Where the text is to start, after the mark and the declaration: no
    // second mark (in an encoding that has one). Then the pass over what
    // follows the declaration.
    const unsigned char* units = reinterpret_cast<const unsigned char*>(out->Units());
    const size_t bytes = out->Bytes();
    const size_t base = read == kTranscoded ? 0 : f.mark;
    switch (read) {
    case kUtf8:
        CheckUtf8End(units, bytes, base);
        Pass<CUtf8>(units, bytes, decl.nEnd, base, true, name, maxDepth, levels, sysId, out);
        break;
    case kLatin1:
    case kAscii:
        Pass<CBytes>(units, bytes, decl.nEnd, base, false, name, maxDepth, levels, sysId, out);
        break;
    case kUtf16:
        if (f.family == kUtf16Le)
            Pass<CUtf16Le>(units, bytes, decl.nEnd, base, true, name, maxDepth, levels, sysId, out);
        else
            Pass<CUtf16Be>(units, bytes, decl.nEnd, base, true, name, maxDepth, levels, sysId, out);
        break;
    case kTranscoded:
        Pass<CNative16>(units, bytes, decl.nEnd, base, true, name, maxDepth, levels, sysId, out);
        break;
    }
}
