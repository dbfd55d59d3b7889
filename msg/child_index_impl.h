#ifndef SVCKIT_CHILD_INDEX_IMPL_H
#define SVCKIT_CHILD_INDEX_IMPL_H

#include <cstddef>
#include <cstdint>
#include <new>

class CMsg;

// Entry of each sub-message of a record, by its address: open addressing with
// linear probing in a table of a power of two slots, at most half full.
class MA_ChildIndex {
public:
    MA_ChildIndex() : m_pSlots(NULL), m_iBits(0), m_nUsed(0) {}
    ~MA_ChildIndex() { delete[] m_pSlots; }

    // Room for n entries; false when out of memory.
    bool Reserve(size_t n)
    {
        int bits = 4;
        while (((size_t)1 << bits) < 2 * n)
            bits++;
        return bits <= m_iBits || Rehash(bits);
    }

    // false when out of memory (the index is then incomplete).
    bool Put(const CMsg* key, int at)
    {
        if (2 * (m_nUsed + 1) > Capacity() && !Rehash(m_iBits + 1))
            return false;
        size_t i = Home(key);
        while (m_pSlots[i].key != NULL && m_pSlots[i].key != key)
            i = (i + 1) & Mask();
        if (m_pSlots[i].key == NULL)
            m_nUsed++;
        m_pSlots[i].key = key;
        m_pSlots[i].at = at;
        return true;
    }

    int Get(const CMsg* key) const
    {
        if (m_pSlots == NULL)
            return -1;
        for (size_t i = Home(key); m_pSlots[i].key != NULL; i = (i + 1) & Mask()) {
            if (m_pSlots[i].key == key)
                return m_pSlots[i].at;
        }
        return -1;
    }

    // Takes key out, moving back the entries of its run that may stand in its slot.
    void Erase(const CMsg* key)
    {
        if (m_pSlots == NULL)
            return;
        size_t i = Home(key);
        while (m_pSlots[i].key != key) {
            if (m_pSlots[i].key == NULL)
                return;
            i = (i + 1) & Mask();
        }
        for (size_t j = (i + 1) & Mask(); m_pSlots[j].key != NULL; j = (j + 1) & Mask()) {
            size_t home = Home(m_pSlots[j].key);
            bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!stays) {
                m_pSlots[i] = m_pSlots[j];
                i = j;
            }
        }
        m_pSlots[i].key = NULL;
        m_nUsed--;
    }

private:
    struct Slot {
        const CMsg* key;   // NULL: free
        int at;
    };
    Slot* m_pSlots;
    int m_iBits;
    size_t m_nUsed;

    size_t Capacity() const { return m_pSlots != NULL ? (size_t)1 << m_iBits : 0; }
    size_t Mask() const { return Capacity() - 1; }
    size_t Home(const CMsg* key) const
    {
        return (size_t)(((uint64_t)(uintptr_t)key * 0x9E3779B97F4A7C15ull) >> (64 - m_iBits));
    }

    bool Rehash(int bits)
    {
        Slot* old = m_pSlots;
        size_t oldCap = Capacity();
        Slot* fresh = new (std::nothrow) Slot[(size_t)1 << bits]();
        if (fresh == NULL)
            return false;
        m_pSlots = fresh;
        m_iBits = bits;
        m_nUsed = 0;
        for (size_t i = 0; i < oldCap; i++) {
            if (old[i].key != NULL)
                Put(old[i].key, old[i].at);
        }
        delete[] old;
        return true;
    }

    MA_ChildIndex(const MA_ChildIndex&);
    MA_ChildIndex& operator=(const MA_ChildIndex&);
};

#endif
