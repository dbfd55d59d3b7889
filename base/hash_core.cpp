#include "hash_core.h"

#include <stdint.h>
#include <string.h>

#include "exception.h"

// Kept in unsigned 32-bit arithmetic over signed characters; the arithmetic
// right shift of the signed form is spelled out.
int HashString(const char* key, int len)
{
    if (key == nullptr)
        return 0;
    uint32_t h = 0;
    for (int i = 0; i < len; ++i) {
        int32_t c = (signed char)key[i];
        h = (h << 4) + (uint32_t)c;
        uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            uint32_t s = g >> 24;
            if (g & 0x80000000u)
                s |= 0xFFFFFF00u;
            h = h ^ g ^ s;
        }
    }
    return (int)(h & 0x3FFFFFFFu);
}

CHashCore::CHashCore(const char* name, int& hashSize, int& dataCnt)
    : m_szName(name), m_iHashSize(hashSize), m_iDataCnt(dataCnt)
{
}

void CHashCore::Init(int size)
{
    if (size < 1)
        throw CException(CFormat("%s() Invalid size(%d)", m_szName, size).ToStr(), 0);
    if (!NewBag(size))
        throw CException(CFormat("%s() Out of memory", m_szName).ToStr(), 0);
    m_iHashSize = size;
}

void CHashCore::Destroy()
{
    Clear();
    FreeBag();
    m_iHashSize = 0;
}

int CHashCore::Bucket(const char* key) const
{
    return HashString(key, (int)strlen(key)) % m_iHashSize;
}

void* CHashCore::Find(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    for (void* n = Head(Bucket(key)); n != nullptr; n = Next(n)) {
        if (KeyOf(n) == key)
            return n;
    }
    return nullptr;
}

int CHashCore::Put(const char* key, bool replace)
{
    if (key == nullptr)
        return -1;
    int b = Bucket(key);
    void* last = nullptr;
    for (void* n = Head(b); n != nullptr; n = Next(n)) {
        if (KeyOf(n) == key) {
            if (replace) {
                m_iDataCnt -= CountOf(n);
                DropValues(n);
            }
            AddValue(n);
            ++m_iDataCnt;
            return 0;
        }
        last = n;
    }
    void* node = NewNode();
    if (node == nullptr)
        return -99;
    try {
        Label(node, b, key);
        AddValue(node);
        SetNext(node, nullptr);
    } catch (...) {
        FreeNode(node);
        throw;
    }
    if (last == nullptr)
        SetHead(b, node);
    else
        SetNext(last, node);
    ++m_iDataCnt;
    return 0;
}

void CHashCore::Remove(const char* key)
{
    if (key == nullptr)
        return;
    int b = Bucket(key);
    void* prev = nullptr;
    for (void* n = Head(b); n != nullptr; prev = n, n = Next(n)) {
        if (KeyOf(n) == key) {
            if (prev == nullptr)
                SetHead(b, Next(n));
            else
                SetNext(prev, Next(n));
            m_iDataCnt -= CountOf(n);
            FreeNode(n);
            return;
        }
    }
}

void CHashCore::Clear()
{
    for (int b = 0; b < m_iHashSize; ++b) {
        void* n = Head(b);
        while (n != nullptr) {
            void* next = Next(n);
            FreeNode(n);
            n = next;
        }
        SetHead(b, nullptr);
    }
    m_iDataCnt = 0;
}

void CHashCore::Keys(CStrArray& keys) const
{
    keys.Clear();
    for (int b = 0; b < m_iHashSize; ++b) {
        for (void* n = Head(b); n != nullptr; n = Next(n))
            keys.Add(KeyOf(n).ToStr());
    }
}

void CHashCore::Dump(CStream* s) const
{
    if (s == nullptr)
        return;
    s->AppendLine(CFormat("Total HashBag size : %d, DataCnt : %d", m_iHashSize, m_iDataCnt));
    for (int b = 0; b < m_iHashSize; ++b) {
        void* head = Head(b);
        if (head == nullptr)
            continue;
        s->AppendLine(CFormat("Hash : %d", HashOf(head)));
        int count = 0;
        for (void* n = head; n != nullptr; n = Next(n)) {
            s->AppendLine(CFormat("  Key : [%s](%d)", KeyOf(n).ToStr(), HashOf(n)));
            s->AppendLine(CFormat("      : [%s]", ValuesOf(n).ToStr()));
            ++count;
        }
        s->AppendLine(CFormat("      (Hash(%d) Cnt : %d)", b, count));
    }
}
