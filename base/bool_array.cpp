#include "bool_array.h"

#include <new>
#include <string>

#include "array_core.h"

namespace {

// Typed slots of a CBoolArray for the shared table logic.
class CSlots : public CValueArrayCore {
public:
    explicit CSlots(const CBoolArray& a)
        : CValueArrayCore("CBoolArray", sizeof(bool), const_cast<CBoolArray&>(a).m_iSize,
                          const_cast<CBoolArray&>(a).m_iBufferSize),
          m_a(const_cast<CBoolArray&>(a))
    {
    }

protected:
    void* Data() const override { return m_a.m_pData; }
    void* NewTable(size_t n) const override { return new (std::nothrow) bool[n](); }
    void Adopt(void* table) override
    {
        delete[] m_a.m_pData;
        m_a.m_pData = static_cast<bool*>(table);
    }
    bool Same(int i, const void* v) const override { return m_a.m_pData[i] == *static_cast<const bool*>(v); }

private:
    CBoolArray& m_a;
};

void ItemText(std::string& out, const void* data, int i)
{
    out += (static_cast<const bool*>(data)[i] ? 'Y' : 'N');
}

} // namespace

CBoolArray::CBoolArray() : m_pData(nullptr), m_iSize(0), m_iBufferSize(0) {}

CBoolArray::CBoolArray(int n, bool v) : m_pData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    Reset(n, v);
}

CBoolArray::CBoolArray(const CBoolArray& o) : m_pData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    *this = o;
}

CBoolArray::~CBoolArray()
{
    RemoveAll();
}

CBoolArray& CBoolArray::operator=(const CBoolArray& o)
{
    if (this != &o)
        CSlots(*this).Assign(o.m_pData, o.m_iSize, o.m_iBufferSize);
    return *this;
}

int CBoolArray::GetSize() const { return m_iSize; }
void CBoolArray::GrowBuffer(int n) { CSlots(*this).Grow(n); }

int CBoolArray::Add(bool v)
{
    int i = CSlots(*this).Append();
    m_pData[i] = v;
    return i;
}

int CBoolArray::InsertAt(int i, bool v)
{
    i = CSlots(*this).Open(i);
    m_pData[i] = v;
    return i;
}

int CBoolArray::RemoveAt(int i) { return CSlots(*this).Remove(i); }
void CBoolArray::RemoveLast() { CSlots(*this).DropLast(); }
void CBoolArray::RemoveAll() { CSlots(*this).Release(); }
void CBoolArray::Clear() { CSlots(*this).ClearAll(); }
void CBoolArray::Reset(int n, bool v) { CSlots(*this).Reset(n, &v); }
bool CBoolArray::GetAt(int i) const { return m_pData[CSlots(*this).At("GetAt", i)]; }
bool& CBoolArray::operator[](int i) const { return m_pData[CSlots(*this).At("operator[]", i)]; }
void CBoolArray::SetAt(int i, bool v) { m_pData[CSlots(*this).At("SetAt", i)] = v; }
bool CBoolArray::GetAtLast() const { return m_pData[CSlots(*this).Last()]; }
int CBoolArray::Find(bool v) const { return CSlots(*this).Find(&v); }
bool CBoolArray::IsIn(bool v) const { return Find(v) >= 0; }
void CBoolArray::Sort() { CSlots(*this).Sort(CBoolArray_SortCmp); }

int CBoolArray_SortCmp(const void* a, const void* b)
{
    const bool& x = *static_cast<const bool*>(a);
    const bool& y = *static_cast<const bool*>(b);
    return (!x && y) ? -1 : ((x && !y) ? 1 : 0);
}

CString CBoolArray::Repr(const char* sep, bool header) const
{
    return CSlots(*this).Repr("CBoolArr", sep, header, ItemText);
}
