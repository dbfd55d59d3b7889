/*
 * Runs chained hash tables for string keys without knowing the value type: a subclass supplies the
 * node operations, and the counters are references into the owning table. Init must come first,
 * since the other table operations read the block it makes, and Destroy releases that block.
 * HashString picks the bucket whose chain Find, Put and Remove walk, comparing keys. Put also
 * marks the bucket in the used bits, which let Clear skip buckets that held nothing, while Keys
 * and Dump visit every bucket.
 */
#include "hash_core.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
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
            // Copies the sign into the upper bits as a signed shift would: g of 0xF0000000 gives s
            // of 0xFFFFFFF0, while 0x10000000 gives 0x10.
            if (g & 0x80000000u)
                s |= 0xFFFFFF00u;
            h = h ^ g ^ s;
        }
    }
    // The mask keeps the result non-negative, so the remainder taken in Bucket is a valid index.
    // The key "ab" gives 97, then 97 * 16 + 98 = 1650.
    return (int)(h & 0x3FFFFFFFu);
}

// Holds references, not copies, so count changes land in the owner's fields and the core object
// itself can be a short-lived temporary.
CHashCore::CHashCore(const char* name, int& hashSize, int& dataCnt)
    : m_szName(name), m_iHashSize(hashSize), m_iDataCnt(dataCnt)
{
}

static uint64_t UsedWords(uint64_t buckets)
{
    // Rounds up to whole words: 64 buckets need 1 word, 65 need 2.
    return (buckets + 63) / 64;
}

// One block: the bucket heads, the used bits, the store; all zero, that is
// every head null, no bucket used and no store.
static uint64_t BagBytes(int buckets)
{
    uint64_t n = (uint64_t)buckets;
    return n * sizeof(void*) + UsedWords(n) * sizeof(uint64_t) + sizeof(CHashStore*);
}

void CHashCore::Init(int size, CHashStore* store)
{
    if (size < 1)
        throw CException(CFormat("%s() Invalid size(%d)", m_szName, size).ToStr(), 0);
    // A table past INT_MAX bytes is refused without asking for it.
    if (BagBytes(size) > (uint64_t)INT_MAX)
        throw CException(CFormat("%s() Out of memory", m_szName).ToStr(), 0);
    size_t bytes = (size_t)BagBytes(size);
    void* bag = store != nullptr ? store->Take(bytes) : nullptr;
    if (bag != nullptr) {
        memset(bag, 0, bytes - sizeof(CHashStore*));
        // The store is recorded only in a block it supplied. A heap block keeps null here, so Lent
        // answers false, Destroy frees the block, and Put makes its nodes on the heap too.
        memcpy(static_cast<char*>(bag) + bytes - sizeof(CHashStore*), &store, sizeof(CHashStore*));
    } else {
        bag = calloc(1, bytes);
        if (bag == nullptr)
            throw CException(CFormat("%s() Out of memory", m_szName).ToStr(), 0);
    }
    m_iHashSize = size;
    SetBag(bag);
}

void CHashCore::Destroy()
{
    // Clear and Lent find their data through the block and its size, so both are reset only
    // afterwards.
    Clear();
    if (!Lent(Bag()))
        free(Bag());
    SetBag(nullptr);
    m_iHashSize = 0;
}

uint64_t* CHashCore::Used() const
{
    return reinterpret_cast<uint64_t*>(static_cast<char*>(Bag()) + (size_t)m_iHashSize * sizeof(void*));
}

CHashStore* CHashCore::Store() const
{
    CHashStore* store;
    memcpy(&store, Used() + (size_t)UsedWords((uint64_t)m_iHashSize), sizeof(CHashStore*));
    return store;
}

bool CHashCore::Lent(const void* p) const
{
    CHashStore* store = Store();
    return store != nullptr && p != nullptr && store->Holds(p);
}

void CHashCore::MarkUsed(int b)
{
    Used()[b / 64] |= (uint64_t)1 << (b % 64);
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

// Returns 0 when stored, -1 for a null key and -99 when no node can be made. The data count is of
// values, not keys: a second value added to a lone key makes it 2.
int CHashCore::Put(const char* key, const void* v, bool replace)
{
    if (key == nullptr)
        return -1;
    int b = Bucket(key);
    void* last = nullptr;
    for (void* n = Head(b); n != nullptr; n = Next(n)) {
        if (KeyOf(n) == key) {
            if (replace) {
                ReplaceValues(n, v);
            } else {
                AddValue(n, v);
                ++m_iDataCnt;
            }
            return 0;
        }
        last = n;
    }
    CHashStore* store = Store();
    void* node = store != nullptr ? NewStoreNode(store, b, key) : nullptr;
    if (node == nullptr)
        node = NewLabelledNode(b, key);
    if (node == nullptr)
        return -99;
    // The node is linked only once its value is in, so a throw here leaves the chain and the count
    // as they were.
    try {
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

void* CHashCore::NewLabelledNode(int b, const char* key) const
{
    void* node = NewNode();
    if (node == nullptr)
        return nullptr;
    try {
        Label(node, b, key);
    } catch (...) {
        FreeNode(node);
        throw;
    }
    return node;
}

void* CHashCore::NewStoreNode(CHashStore*, int, const char*) const
{
    return nullptr;
}

// Returns -1 for a missing or null key; a null out just tests whether the key exists.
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
            // All values of the key go with the node: a key with three values lowers the count by
            // 3. The used bit stays set even if the chain is now empty; Clear then meets a null
            // head.
            m_iDataCnt -= CountOf(n);
            FreeNode(n);
            return;
        }
    }
}

void CHashCore::Clear()
{
    uint64_t* used = Used();
    size_t words = (size_t)UsedWords((uint64_t)m_iHashSize);
    for (size_t w = 0; w < words; ++w) {
        // Each pass handles the lowest set bit, then drops it; bit 3 of word 1 is bucket 67.
        for (uint64_t bits = used[w]; bits != 0; bits &= bits - 1) {
            int b = (int)(w * 64 + (size_t)__builtin_ctzll(bits));
            // The chain leaves the table before its nodes are freed: an owned
            // item's destructor that looks a key up reads no freed node.
            void* n = Head(b);
            SetHead(b, nullptr);
            while (n != nullptr) {
                void* next = Next(n);
                FreeNode(n);
                n = next;
            }
        }
        used[w] = 0;
    }
    m_iDataCnt = 0;
}

void CHashCore::Keys(CStrArray& keys) const
{
    keys.Clear();
    for (int b = 0; b < m_iHashSize; ++b) {
        // Put appends at the tail, so keys within one bucket come out in insertion order.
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
