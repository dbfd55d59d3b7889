// The names of a text as the gate counts them: the keys of the hash that
// tells distinct names apart, and the model of the parser's hash buckets
// that names fall into.

#include "xml_names_impl.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <xercesc/util/XMLString.hpp>

XERCES_CPP_NAMESPACE_USE

namespace xml_gate __attribute__((visibility("hidden"))) {

// ---------------------------------------------------------------- distinct names

CHashKeys::CHashKeys()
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

const CHashKeys s_keys;

// ---------------------------------------------------------------- names alike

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
void CAlike<U>::Finish()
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

template <class U>
XMLSize_t CAlike<U>::Hash(size_t at, size_t len) const
{
    XMLCh name[XML_MAX_NAME_BYTES + 1];
    Units(m_pText + at, len, name);
    return ParserHash(name);
}

template <class U>
void CAlike<U>::LocalPart(size_t at, size_t len, size_t offset)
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

template <class U>
void CAlike<U>::Units(const unsigned char* p, size_t len, XMLCh* out) const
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

template class CAlike<CBytes>;
template class CAlike<CUtf8>;
template class CAlike<CUtf16Le>;
template class CAlike<CUtf16Be>;

}  // namespace xml_gate
