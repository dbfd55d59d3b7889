#include "int_hash.h"

#include <new>

#include "hash_core.h"

namespace {

typedef CIntHash::T_HashNode Node;

inline Node* N(const void* n)
{
    return static_cast<Node*>(const_cast<void*>(n));
}

// Typed buckets, nodes and values of a CIntHash for the shared chain logic.
class CChains : public CHashCore {
public:
    explicit CChains(const CIntHash& h)
        : CHashCore("CIntHash", const_cast<CIntHash&>(h).m_iHashSize, const_cast<CIntHash&>(h).m_iDataCnt),
          m_h(const_cast<CIntHash&>(h))
    {
    }

protected:
    void* Bag() const override { return m_h.m_paHashBag; }
    void SetBag(void* bag) override { m_h.m_paHashBag = static_cast<Node**>(bag); }
    void* Head(int b) const override { return m_h.m_paHashBag[b]; }
    void SetHead(int b, void* n) override { m_h.m_paHashBag[b] = N(n); }
    void* NewNode() const override { return new (std::nothrow) Node(); }
    void FreeNode(void* n) const override { delete N(n); }
    // The key is copied straight into the node, not over an empty string.
    void* NewLabelledNode(int b, const char* key) const override
    {
        return new (std::nothrow) Node{b, CString(key), CIntArray(), nullptr};
    }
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
    void DropValues(void* n, const void*) const override { N(n)->aValue.Clear(); }
    void AddValue(void* n, const void* v) const override { N(n)->aValue.Add(*static_cast<const int*>(v)); }
    void CopyFirst(const void* n, void* out) const override { *static_cast<int*>(out) = N(n)->aValue.m_pData[0]; }
    void CopyAll(const void* n, void* out) const override { *static_cast<CIntArray*>(out) = N(n)->aValue; }

private:
    CIntHash& m_h;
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

int CIntHash::HashFunc(const char* key, int len) { return HashString(key, len); }
int CIntHash::Set(const char* key, int v, bool replace) { return CChains(*this).Put(key, &v, replace); }
int CIntHash::Get(const char* key, int* out) const { return CChains(*this).Get(key, out, false); }
int CIntHash::Get(const char* key, CIntArray* out) const { return CChains(*this).Get(key, out, true); }
void CIntHash::Remove(const char* key) { CChains(*this).Remove(key); }
void CIntHash::Clear() { CChains(*this).Clear(); }
void CIntHash::GetKeys(CStrArray& keys) const { CChains(*this).Keys(keys); }
void CIntHash::Dump(CStream* s) const { CChains(*this).Dump(s); }
