#include "int_array.h"

#include <new>
#include <string>

#include "array_core.h"

namespace {

// Typed slots of a CIntArray for the shared table logic.
class CSlots : public CValueArrayCore {
public:
    explicit CSlots(const CIntArray& a)
        : CValueArrayCore("CIntArray", sizeof(int), const_cast<CIntArray&>(a).m_iSize,
                          const_cast<CIntArray&>(a).m_iBufferSize),
          m_a(const_cast<CIntArray&>(a))
    {
    }

protected:
    void* Data() const override { return m_a.m_pData; }
    void* NewTable(size_t n) const override { return new (std::nothrow) int[n](); }
    void Adopt(void* table) override
    {
        delete[] m_a.m_pData;
        m_a.m_pData = static_cast<int*>(table);
    }
    bool Same(int i, const void* v) const override { return m_a.m_pData[i] == *static_cast<const int*>(v); }

private:
    CIntArray& m_a;
};

void ItemText(std::string& out, const void* data, int i)
{
    out += CFormat("%d", static_cast<const int*>(data)[i]).ToStr();
}

} // namespace

CIntArray::CIntArray() : m_pData(nullptr), m_iSize(0), m_iBufferSize(0) {}

CIntArray::CIntArray(int n, int v) : m_pData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    Reset(n, v);
}

CIntArray::CIntArray(const CIntArray& o) : m_pData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    *this = o;
}

CIntArray::~CIntArray()
{
    RemoveAll();
}

CIntArray& CIntArray::operator=(const CIntArray& o)
{
    if (this != &o)
        CSlots(*this).Assign(o.m_pData, o.m_iSize, o.m_iBufferSize);
    return *this;
}

int CIntArray::GetSize() const { return m_iSize; }
void CIntArray::GrowBuffer(int n) { CSlots(*this).Grow(n); }

int CIntArray::Add(int v)
{
    int i = CSlots(*this).Append();
    m_pData[i] = v;
    return i;
}

int CIntArray::InsertAt(int i, int v)
{
    i = CSlots(*this).Open(i);
    m_pData[i] = v;
    return i;
}

int CIntArray::RemoveAt(int i) { return CSlots(*this).Remove(i); }
void CIntArray::RemoveLast() { CSlots(*this).DropLast(); }
void CIntArray::RemoveAll() { CSlots(*this).Release(); }
void CIntArray::Clear() { CSlots(*this).ClearAll(); }
void CIntArray::Reset(int n, int v) { CSlots(*this).Reset(n, &v); }
int CIntArray::GetAt(int i) const { return m_pData[CSlots(*this).At("GetAt", i)]; }
int& CIntArray::operator[](int i) const { return m_pData[CSlots(*this).At("operator[]", i)]; }
void CIntArray::SetAt(int i, int v) { m_pData[CSlots(*this).At("SetAt", i)] = v; }
int CIntArray::GetAtLast() const { return m_pData[CSlots(*this).Last()]; }
int CIntArray::Find(int v) const { return CSlots(*this).Find(&v); }
bool CIntArray::IsIn(int v) const { return Find(v) >= 0; }
void CIntArray::Sort() { CSlots(*this).Sort(CIntArray_SortCmp); }

int CIntArray_SortCmp(const void* a, const void* b)
{
    const int& x = *static_cast<const int*>(a);
    const int& y = *static_cast<const int*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

CString CIntArray::Repr(const char* sep, bool header) const
{
    return CSlots(*this).Repr("CIntArr", sep, header, ItemText);
}
