#ifndef SVCKIT_XML_NAMES_IMPL_H
#define SVCKIT_XML_NAMES_IMPL_H

// The names of a text as the gate counts them (msg/xml_names.cpp): the
// distinct ones, told apart by a keyed hash, and how they fall into the
// buckets of the parser's tables of names. Internal to the library.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>
#include <xercesc/util/XercesDefs.hpp>

#include "exception.h"
#include "xml_gate_impl.h"
#include "xml_library_impl.h"

namespace xml_gate __attribute__((visibility("hidden"))) {

// ---------------------------------------------------------------- distinct names

// Keys of the hash of names: made once per process from the system's random
// source, so that a peer cannot choose names that fall together.
struct CHashKeys {
    uint64_t k0, k1;
    CHashKeys();
};
extern const CHashKeys s_keys;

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

// Counts the element names of a text, and the attribute names of each tag,
// into the buckets of the parser's tables of names (msg/xml_names.cpp);
// refuses a text with a bucket over XML_MAX_NAMES_ALIKE.
template <class U>
class CAlike {
public:
    CAlike(const unsigned char* text, size_t bytes) : m_pText(text), m_nBytes(bytes) {}

    // Counts the element names met, in the order met, into the tables the
    // parser makes for so many: a table of the next size is made only once
    // the one before holds more than it may.
    void Finish();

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
    XMLSize_t Hash(size_t at, size_t len) const;

    // The attributes of one start tag, n of them, at the spans given in units.
    template <class Span>
    void CheckAttributes(const Span* names, size_t n, size_t unitOffset)
    {
        if (n <= (size_t)XML_MAX_NAMES_ALIKE)
            return;
        unsigned char counts[XMLLIB_PLAIN_ATTR_BUCKETS] = {};
        for (size_t k = 0; k < n; k++) {
            if (++counts[Hash(names[k].nAt * U::kWidth, names[k].nLen * U::kWidth) % XMLLIB_PLAIN_ATTR_BUCKETS] >
                XML_MAX_NAMES_ALIKE)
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

    void LocalPart(size_t at, size_t len, size_t offset);

    // The units the parser makes of a name of len bytes at p (at most 127 of
    // them), ended by 0.
    void Units(const unsigned char* p, size_t len, XMLCh* out) const;
};

}  // namespace xml_gate

#endif
