#include "int_hash.h"

#include <stddef.h>

#include <new>

#include "hash_core.h"

namespace {

typedef CIntHash::T_HashNode Node;

inline Node* N(const void* n)
{
    return static_cast<Node*>(const_cast<void*>(n));
}

// Bucket and node operations of a CIntHash for the shared chain logic; the
// read-only members of the hash run only the read operations.
class CChains : public CHashCore {
public:
    explicit CChains(const CIntHash& h, const int* v = nullptr)
        : CHashCore("CIntHash", const_cast<CIntHash&>(h).m_iHashSize, const_cast<CIntHash&>(h).m_iDataCnt),
          m_h(const_cast<CIntHash&>(h)), m_pValue(v)
    {
    }

protected:
    bool NewBag(int size) override
    {
        m_h.m_paHashBag = new (std::nothrow) Node*[(size_t)size]();
        return m_h.m_paHashBag != nullptr;
    }
    void FreeBag() override
    {
        delete[] m_h.m_paHashBag;
        m_h.m_paHashBag = nullptr;
    }
    void* Head(int b) const override { return m_h.m_paHashBag[b]; }
    void SetHead(int b, void* n) override { m_h.m_paHashBag[b] = N(n); }
    void* NewNode() const override { return new (std::nothrow) Node(); }
    void FreeNode(void* n) const override { delete N(n); }
    void* Next(const void* n) const override { return N(n)->pNext; }
    void SetNext(void* n, void* next) const override { N(n)->pNext = N(next); }
    void Label(void* n, int b, const char* key) const override
    {
        N(n)->iHash = b;
        N(n)->sKey = key;
    }
    int HashOf(const void* n) const override { return N(n)->iHash; }
    const CString& KeyOf(const void* n) const override { return N(n)->sKey; }
    int CountOf(const void* n) const override { return N(n)->aValue.GetSize(); }
    CString ValuesOf(const void* n) const override { return N(n)->aValue.Repr(", ", false); }
    void DropValues(void* n) const override { N(n)->aValue.Clear(); }
    void AddValue(void* n) const override { N(n)->aValue.Add(*m_pValue); }

private:
    CIntHash& m_h;
    const int* m_pValue;
};

} // namespace

CIntHash::CIntHash(int size) : m_paHashBag(nullptr), m_iHashSize(0), m_iDataCnt(0)
{
    CChains(*this).Init(size);
}

CIntHash::~CIntHash()
{
    CChains(*this).Destroy();
}

int CIntHash::HashFunc(const char* key, int len)
{
    return HashString(key, len);
}

int CIntHash::Set(const char* key, int v, bool replace)
{
    return CChains(*this, &v).Put(key, replace);
}

int CIntHash::Get(const char* key, int* out) const
{
    Node* n = N(CChains(*this).Find(key));
    if (n == nullptr)
        return -1;
    if (out != nullptr)
        *out = n->aValue.m_pData[0];
    return 0;
}

int CIntHash::Get(const char* key, CIntArray* out) const
{
    Node* n = N(CChains(*this).Find(key));
    if (n == nullptr)
        return -1;
    if (out != nullptr)
        *out = n->aValue;
    return 0;
}

void CIntHash::Remove(const char* key)
{
    CChains(*this).Remove(key);
}

void CIntHash::Clear()
{
    CChains(*this).Clear();
}

void CIntHash::GetKeys(CStrArray& keys) const
{
    CChains(*this).Keys(keys);
}

void CIntHash::Dump(CStream* s) const
{
    CChains(*this).Dump(s);
}
