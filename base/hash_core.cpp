#include "hash_core.h"

#include <stdint.h>
#include <string.h>

#include <new>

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
    m_iHashSize = size;
}

void CHashCore::Destroy()
{
    Clear();
    ::operator delete(Bag());
    SetBag(nullptr);
    m_iHashSize = 0;
}

// One block: the bucket heads, the used count and list, the listed flags.
// Every head null, the count 0 and no bucket listed; the list itself is
// written before it is read, so it is left as it comes.
bool CHashCore::MakeBag()
{
    size_t n = (size_t)m_iHashSize;
    size_t heads = n * sizeof(void*);
    size_t bytes = heads + (n + 1) * sizeof(int) + n;
    void* bag = ::operator new(bytes, std::nothrow);
    if (bag == nullptr)
        return false;
    memset(bag, 0, heads + sizeof(int));
    SetBag(bag);
    memset(Listed(), 0, n);
    return true;
}

int* CHashCore::Used() const
{
    return reinterpret_cast<int*>(static_cast<char*>(Bag()) + (size_t)m_iHashSize * sizeof(void*));
}

unsigned char* CHashCore::Listed() const
{
    return reinterpret_cast<unsigned char*>(Used() + 1 + m_iHashSize);
}

void CHashCore::MarkUsed(int b)
{
    unsigned char* listed = Listed();
    if (listed[b])
        return;
    listed[b] = 1;
    int* used = Used();
    used[1 + used[0]++] = b;
}

int CHashCore::Bucket(const char* key) const
{
    return HashString(key, (int)strlen(key)) % m_iHashSize;
}

void* CHashCore::Find(const char* key) const
{
    if (key == nullptr || Bag() == nullptr)
        return nullptr;
    for (void* n = Head(Bucket(key)); n != nullptr; n = Next(n)) {
        if (KeyOf(n) == key)
            return n;
    }
    return nullptr;
}

int CHashCore::Put(const char* key, const void* v, bool replace)
{
    if (key == nullptr)
        return -1;
    if (Bag() == nullptr && !MakeBag())
        return -99;
    int b = Bucket(key);
    void* last = nullptr;
    for (void* n = Head(b); n != nullptr; n = Next(n)) {
        if (KeyOf(n) == key) {
            if (replace) {
                m_iDataCnt -= CountOf(n);
                DropValues(n, v);
            }
            AddValue(n, v);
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
        AddValue(node, v);
        SetNext(node, nullptr);
    } catch (...) {
        FreeNode(node);
        throw;
    }
    if (last == nullptr) {
        SetHead(b, node);
        MarkUsed(b);
    } else {
        SetNext(last, node);
    }
    ++m_iDataCnt;
    return 0;
}

int CHashCore::Get(const char* key, void* out, bool all) const
{
    void* n = Find(key);
    if (n == nullptr)
        return -1;
    if (out != nullptr && all)
        CopyAll(n, out);
    else if (out != nullptr)
        CopyFirst(n, out);
    return 0;
}

void CHashCore::Remove(const char* key)
{
    if (key == nullptr || Bag() == nullptr)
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
    if (Bag() != nullptr) {
        int* used = Used();
        unsigned char* listed = Listed();
        for (int k = 0; k < used[0]; ++k) {
            int b = used[1 + k];
            void* n = Head(b);
            while (n != nullptr) {
                void* next = Next(n);
                FreeNode(n);
                n = next;
            }
            SetHead(b, nullptr);
            listed[b] = 0;
        }
        used[0] = 0;
    }
    m_iDataCnt = 0;
}

void CHashCore::Keys(CStrArray& keys) const
{
    keys.Clear();
    if (Bag() == nullptr)
        return;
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
    if (Bag() == nullptr)
        return;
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
