#include "date_array.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <string>

#include "array_core.h"

namespace {

// Typed slots of a CDateArray for the shared table logic; CDate copies by
// assignment.
class CSlots : public CValueArrayCore {
public:
    explicit CSlots(const CDateArray& a)
        : CValueArrayCore("CDateArray", sizeof(CDate), const_cast<CDateArray&>(a).m_iSize,
                          const_cast<CDateArray&>(a).m_iBufferSize),
          m_a(const_cast<CDateArray&>(a))
    {
    }

protected:
    void* Data() const override { return m_a.m_pData; }
    void* NewTable(size_t n) const override { return new (std::nothrow) CDate[n](); }
    void Adopt(void* table) override
    {
        delete[] m_a.m_pData;
        m_a.m_pData = static_cast<CDate*>(table);
    }
    bool Same(int i, const void* v) const override
    {
        return strncmp(m_a.m_pData[i].m_szDate, static_cast<const CDate*>(v)->m_szDate, 8) == 0;
    }
    void Put(int i, const void* v) override { m_a.m_pData[i] = *static_cast<const CDate*>(v); }
    void Copy(void* dst, int to, const void* src, int from, int n) const override
    {
        CDate* d = static_cast<CDate*>(dst) + to;
        const CDate* s = static_cast<const CDate*>(src) + from;
        if (d > s)
            std::copy_backward(s, s + n, d + n);
        else
            std::copy(s, s + n, d);
    }
    void Zero(int from, int n) override { std::fill(m_a.m_pData + from, m_a.m_pData + from + n, CDate()); }

private:
    CDateArray& m_a;
};

void ItemText(std::string& out, const void* data, int i)
{
    out += static_cast<const CDate*>(data)[i].ToStr();
}

} // namespace

CDateArray::CDateArray() : m_pData(nullptr), m_iSize(0), m_iBufferSize(0) {}

CDateArray::CDateArray(int n, CDate v) : m_pData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    Reset(n, v);
}

CDateArray::CDateArray(const CDateArray& o) : m_pData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    *this = o;
}

CDateArray::~CDateArray()
{
    RemoveAll();
}

CDateArray& CDateArray::operator=(const CDateArray& o)
{
    if (this != &o)
        CSlots(*this).Assign(o.m_pData, o.m_iSize, o.m_iBufferSize);
    return *this;
}

int CDateArray::GetSize() const { return m_iSize; }
void CDateArray::GrowBuffer(int n) { CSlots(*this).Grow(n); }

int CDateArray::Add(CDate v)
{
    int i = CSlots(*this).Append();
    m_pData[i] = v;
    return i;
}

int CDateArray::InsertAt(int i, CDate v)
{
    i = CSlots(*this).Open(i);
    m_pData[i] = v;
    return i;
}

int CDateArray::RemoveAt(int i) { return CSlots(*this).Remove(i); }
void CDateArray::RemoveLast() { CSlots(*this).DropLast(); }
void CDateArray::RemoveAll() { CSlots(*this).Release(); }
void CDateArray::Clear() { CSlots(*this).ClearAll(); }
void CDateArray::Reset(int n, CDate v) { CSlots(*this).Reset(n, &v); }
CDate CDateArray::GetAt(int i) const { return m_pData[CSlots(*this).At("GetAt", i)]; }
CDate& CDateArray::operator[](int i) const { return m_pData[CSlots(*this).At("operator[]", i)]; }
void CDateArray::SetAt(int i, CDate v) { m_pData[CSlots(*this).At("SetAt", i)] = v; }
CDate CDateArray::GetAtLast() const { return m_pData[CSlots(*this).Last()]; }
int CDateArray::Find(CDate v) const { return CSlots(*this).Find(&v); }
bool CDateArray::IsIn(CDate v) const { return Find(v) >= 0; }
void CDateArray::Sort() { CSlots(*this).Sort(CDateArray_SortCmp); }

int CDateArray_SortCmp(const void* a, const void* b)
{
    const CDate& x = *static_cast<const CDate*>(a);
    const CDate& y = *static_cast<const CDate*>(b);
    int c = strncmp(x.m_szDate, y.m_szDate, 8);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

CString CDateArray::Repr(const char* sep, bool header) const
{
    return CSlots(*this).Repr("CDateArr", sep, header, ItemText);
}
