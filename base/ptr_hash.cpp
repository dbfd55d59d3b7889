#include "ptr_hash.h"

#include <new>

#include "hash_core.h"

namespace {

typedef CPtrHash::T_HashNode Node;

inline Node* N(const void* n)
{
    return static_cast<Node*>(const_cast<void*>(n));
}

// Typed buckets, nodes and values of a CPtrHash for the shared chain logic.
class CChains : public CHashCore {
public:
    explicit CChains(const CPtrHash& h)
        : CHashCore("CPtrHash", const_cast<CPtrHash&>(h).m_iHashSize, const_cast<CPtrHash&>(h).m_iDataCnt),
          m_h(const_cast<CPtrHash&>(h))
    {
    }

protected:
    void* Bag() const override { return m_h.m_paHashBag; }
    void SetBag(void* bag) override { m_h.m_paHashBag = static_cast<Node**>(bag); }
    void* Head(int b) const override { return m_h.m_paHashBag[b]; }
    void SetHead(int b, void* n) override { m_h.m_paHashBag[b] = N(n); }
    void* NewNode() const override { return new (std::nothrow) Node(m_h.m_bAutoDelete); }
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
    void DropValues(void* n, const void* v) const override
    {
        // The new value itself is never deleted, even when it is held already.
        CPtrArray& a = N(n)->aValue;
        bool owning = a.m_bAutoDelete;
        a.m_bAutoDelete = false;
        for (int i = 0; owning && i < a.m_iSize; ++i) {
            if (a.m_pData[i] != nullptr && a.m_pData[i] != *static_cast<CPtrArrayItem* const*>(v))
                delete a.m_pData[i];
        }
        a.Clear();
        a.m_bAutoDelete = owning;
    }
    void AddValue(void* n, const void* v) const override { N(n)->aValue.Add(*static_cast<CPtrArrayItem* const*>(v)); }
    void CopyFirst(const void* n, void* out) const override { *static_cast<CPtrArrayItem**>(out) = N(n)->aValue.m_pData[0]; }
    void CopyAll(const void* n, void* out) const override { *static_cast<CPtrArray*>(out) = N(n)->aValue; }

private:
    CPtrHash& m_h;
};

} // namespace

CPtrHash::CPtrHash(bool owning, int size)
    : m_paHashBag(nullptr), m_iHashSize(0), m_iDataCnt(0), m_bAutoDelete(owning)
{
    CChains(*this).Init(size);
}

CPtrHash::~CPtrHash()
{
    CChains(*this).Destroy();
}

int CPtrHash::HashFunc(const char* key, int len) { return HashString(key, len); }
int CPtrHash::Set(const char* key, CPtrArrayItem* v, bool replace) { return CChains(*this).Put(key, &v, replace); }
int CPtrHash::Get(const char* key, CPtrArrayItem** out) const { return CChains(*this).Get(key, out, false); }
CPtrArrayItem* CPtrHash::Get(const char* key) const
{
    CPtrArrayItem* item = nullptr;
    if (Get(key, &item) != 0)
        return nullptr;
    return item;
}

int CPtrHash::Get(const char* key, CPtrArray* out) const { return CChains(*this).Get(key, out, true); }
void CPtrHash::Remove(const char* key) { CChains(*this).Remove(key); }
void CPtrHash::Clear() { CChains(*this).Clear(); }
void CPtrHash::GetKeys(CStrArray& keys) const { CChains(*this).Keys(keys); }
void CPtrHash::Dump(CStream* s) const { CChains(*this).Dump(s); }
