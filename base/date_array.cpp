#include "date_array.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>

#include "array_core.h"
#include "exception.h"

namespace {

// Slot operations of a CDateArray for the shared table logic.
class CSlots : public CValueArrayCore {
public:
    explicit CSlots(CDateArray& a)
        : CValueArrayCore("CDateArray - Out of memory", sizeof(CDate), a.m_iSize, a.m_iBufferSize), m_a(a)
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

int CDateArray::GetSize() const
{
    return m_iSize;
}

void CDateArray::GrowBuffer(int n)
{
    CSlots(*this).Grow(n);
}

int CDateArray::Add(CDate v)
{
    int i = CSlots(*this).Append();
    m_pData[i] = v;
    return i;
}

int CDateArray::InsertAt(int i, CDate v)
{
    i = CSlots(*this).Open(i, "CDateArray::InsertAt : Invalid Index(%d:%d)");
    m_pData[i] = v;
    return i;
}

int CDateArray::RemoveAt(int i)
{
    CSlots(*this).Close(i, "CDateArray::RemoveAt : Invalid Index(%d:%d)");
    return i;
}

void CDateArray::RemoveLast()
{
    CSlots(*this).DropLast();
}

void CDateArray::RemoveAll()
{
    CSlots(*this).Release();
}

void CDateArray::Clear()
{
    CSlots(*this).ClearAll();
}

void CDateArray::Reset(int n, CDate v)
{
    n = CSlots(*this).Refill(n);
    for (int i = 0; i < n; ++i)
        m_pData[i] = v;
    m_iSize = n;
}

CDate CDateArray::GetAt(int i) const
{
    ArrayCheckIndex("CDateArray::GetAt : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    return m_pData[i];
}

CDate& CDateArray::operator[](int i) const
{
    ArrayCheckIndex("CDateArray::operator[] : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    return m_pData[i];
}

void CDateArray::SetAt(int i, CDate v)
{
    ArrayCheckIndex("CDateArray::SetAt : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    m_pData[i] = v;
}

CDate CDateArray::GetAtLast() const
{
    ArrayCheckNotEmpty("CDateArray::GetAtLast : Empty", m_iSize);
    return m_pData[m_iSize - 1];
}

int CDateArray::Find(CDate v) const
{
    for (int i = 0; i < m_iSize; ++i) {
        if (strncmp(m_pData[i].m_szDate, v.m_szDate, 8) == 0)
            return i;
    }
    return -1;
}

bool CDateArray::IsIn(CDate v) const
{
    return Find(v) >= 0;
}

int CDateArray_SortCmp(const void* a, const void* b)
{
    const CDate& x = *static_cast<const CDate*>(a);
    const CDate& y = *static_cast<const CDate*>(b);
    int c = strncmp(x.m_szDate, y.m_szDate, 8);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void CDateArray::Sort()
{
    if (m_iSize >= 2)
        qsort(m_pData, (size_t)m_iSize, sizeof(CDate), CDateArray_SortCmp);
}

CString CDateArray::Repr(const char* sep, bool header) const
{
    return ArrayRepr("CDateArr", m_pData, m_iSize, m_iBufferSize, sep, header, ItemText);
}
