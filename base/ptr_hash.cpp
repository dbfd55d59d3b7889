#include "ptr_hash.h"

#include <stdint.h>
#include <string.h>

#include <new>

#include "exception.h"

typedef CPtrHash::T_HashNode Node;

static Node* FindNode(Node* head, const char* key)
{
    for (Node* n = head; n != nullptr; n = n->pNext) {
        if (n->sKey == key)
            return n;
    }
    return nullptr;
}

CPtrHash::CPtrHash(bool owning, int size)
    : m_paHashBag(nullptr), m_iHashSize(0), m_iDataCnt(0), m_bAutoDelete(owning)
{
    if (size < 1)
        throw CException(CFormat("CPtrHash() Invalid size(%d)", size).ToStr(), 0);
    m_paHashBag = new (std::nothrow) Node*[(size_t)size]();
    if (m_paHashBag == nullptr)
        throw CException("CPtrHash() Out of memory", 0);
    m_iHashSize = size;
}

CPtrHash::~CPtrHash()
{
    Clear();
    delete[] m_paHashBag;
    m_paHashBag = nullptr;
    m_iHashSize = 0;
}

// ELF-style string hash over signed characters, kept in unsigned 32-bit
// arithmetic; the arithmetic right shift of the signed form is spelled out.
int CPtrHash::HashFunc(const char* key, int len)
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

int CPtrHash::Set(const char* key, CPtrArrayItem* v, bool replace)
{
    if (key == nullptr)
        return -1;
    int b = HashFunc(key, (int)strlen(key)) % m_iHashSize;
    Node* last = nullptr;
    for (Node* n = m_paHashBag[b]; n != nullptr; n = n->pNext) {
        if (n->sKey == key) {
            if (replace) {
                m_iDataCnt -= n->aValue.GetSize();
                // The new value itself is never deleted, even when it is held already.
                CPtrArray& a = n->aValue;
                bool owning = a.m_bAutoDelete;
                a.m_bAutoDelete = false;
                for (int i = 0; owning && i < a.m_iSize; ++i) {
                    if (a.m_pData[i] != nullptr && a.m_pData[i] != v)
                        delete a.m_pData[i];
                }
                a.Clear();
                a.m_bAutoDelete = owning;
            }
            n->aValue.Add(v);
            ++m_iDataCnt;
            return 0;
        }
        last = n;
    }
    Node* node = new (std::nothrow) Node(m_bAutoDelete);
    if (node == nullptr)
        return -99;
    try {
        node->iHash = b;
        node->sKey = key;
        node->aValue.Add(v);
        node->pNext = nullptr;
    } catch (...) {
        delete node;
        throw;
    }
    if (last == nullptr)
        m_paHashBag[b] = node;
    else
        last->pNext = node;
    ++m_iDataCnt;
    return 0;
}

int CPtrHash::Get(const char* key, CPtrArrayItem** out) const
{
    if (key == nullptr)
        return -1;
    Node* n = FindNode(m_paHashBag[HashFunc(key, (int)strlen(key)) % m_iHashSize], key);
    if (n == nullptr)
        return -1;
    if (out != nullptr)
        *out = n->aValue.m_pData[0];
    return 0;
}

CPtrArrayItem* CPtrHash::Get(const char* key) const
{
    CPtrArrayItem* item = nullptr;
    if (Get(key, &item) != 0)
        return nullptr;
    return item;
}

int CPtrHash::Get(const char* key, CPtrArray* out) const
{
    if (key == nullptr)
        return -1;
    Node* n = FindNode(m_paHashBag[HashFunc(key, (int)strlen(key)) % m_iHashSize], key);
    if (n == nullptr)
        return -1;
    if (out != nullptr)
        *out = n->aValue;
    return 0;
}

void CPtrHash::Remove(const char* key)
{
    if (key == nullptr)
        return;
    int b = HashFunc(key, (int)strlen(key)) % m_iHashSize;
    Node* prev = nullptr;
    for (Node* n = m_paHashBag[b]; n != nullptr; prev = n, n = n->pNext) {
        if (n->sKey == key) {
            if (prev == nullptr)
                m_paHashBag[b] = n->pNext;
            else
                prev->pNext = n->pNext;
            m_iDataCnt -= n->aValue.GetSize();
            delete n;
            return;
        }
    }
}

void CPtrHash::Clear()
{
    for (int b = 0; b < m_iHashSize; ++b) {
        Node* n = m_paHashBag[b];
        while (n != nullptr) {
            Node* next = n->pNext;
            delete n;
            n = next;
        }
        m_paHashBag[b] = nullptr;
    }
    m_iDataCnt = 0;
}

void CPtrHash::GetKeys(CStrArray& keys) const
{
    keys.Clear();
    for (int b = 0; b < m_iHashSize; ++b) {
        for (Node* n = m_paHashBag[b]; n != nullptr; n = n->pNext)
            keys.Add(n->sKey.ToStr());
    }
}

void CPtrHash::Dump(CStream* s) const
{
    if (s == nullptr)
        return;
    s->AppendLine(CFormat("Total HashBag size : %d, DataCnt : %d", m_iHashSize, m_iDataCnt));
    for (int b = 0; b < m_iHashSize; ++b) {
        Node* head = m_paHashBag[b];
        if (head == nullptr)
            continue;
        s->AppendLine(CFormat("Hash : %d", head->iHash));
        int count = 0;
        for (Node* n = head; n != nullptr; n = n->pNext) {
            s->AppendLine(CFormat("  Key : [%s](%d)", n->sKey.ToStr(), n->iHash));
            s->AppendLine(CFormat("      : [%s]", n->aValue.Repr(", ", false).ToStr()));
            ++count;
        }
        s->AppendLine(CFormat("      (Hash(%d) Cnt : %d)", b, count));
    }
}
