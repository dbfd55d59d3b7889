#include "int_array.h"

#include <stdlib.h>

#include <new>
#include <string>

#include "array_core.h"
#include "exception.h"

namespace {

// Table operations of a CIntArray for the shared table logic; its slots copy
// and clear as plain bytes.
class CSlots : public CValueArrayCore {
public:
    explicit CSlots(CIntArray& a)
        : CValueArrayCore("CIntArray - Out of memory", sizeof(int), a.m_iSize, a.m_iBufferSize), m_a(a)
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

int CIntArray::GetSize() const
{
    return m_iSize;
}

void CIntArray::GrowBuffer(int n)
{
    CSlots(*this).Grow(n);
}

int CIntArray::Add(int v)
{
    int i = CSlots(*this).Append();
    m_pData[i] = v;
    return i;
}

int CIntArray::InsertAt(int i, int v)
{
    i = CSlots(*this).Open(i, "CIntArray::InsertAt : Invalid Index(%d:%d)");
    m_pData[i] = v;
    return i;
}

int CIntArray::RemoveAt(int i)
{
    CSlots(*this).Close(i, "CIntArray::RemoveAt : Invalid Index(%d:%d)");
    return i;
}

void CIntArray::RemoveLast()
{
    CSlots(*this).DropLast();
}

void CIntArray::RemoveAll()
{
    CSlots(*this).Release();
}

void CIntArray::Clear()
{
    CSlots(*this).ClearAll();
}

void CIntArray::Reset(int n, int v)
{
    n = CSlots(*this).Refill(n);
    for (int i = 0; i < n; ++i)
        m_pData[i] = v;
    m_iSize = n;
}

int CIntArray::GetAt(int i) const
{
    ArrayCheckIndex("CIntArray::GetAt : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    return m_pData[i];
}

int& CIntArray::operator[](int i) const
{
    ArrayCheckIndex("CIntArray::operator[] : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    return m_pData[i];
}

void CIntArray::SetAt(int i, int v)
{
    ArrayCheckIndex("CIntArray::SetAt : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    m_pData[i] = v;
}

int CIntArray::GetAtLast() const
{
    ArrayCheckNotEmpty("CIntArray::GetAtLast : Empty", m_iSize);
    return m_pData[m_iSize - 1];
}

int CIntArray::Find(int v) const
{
    for (int i = 0; i < m_iSize; ++i) {
        if (m_pData[i] == v)
            return i;
    }
    return -1;
}

bool CIntArray::IsIn(int v) const
{
    return Find(v) >= 0;
}

int CIntArray_SortCmp(const void* a, const void* b)
{
    const int& x = *static_cast<const int*>(a);
    const int& y = *static_cast<const int*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void CIntArray::Sort()
{
    if (m_iSize >= 2)
        qsort(m_pData, (size_t)m_iSize, sizeof(int), CIntArray_SortCmp);
}

CString CIntArray::Repr(const char* sep, bool header) const
{
    return ArrayRepr("CIntArr", m_pData, m_iSize, m_iBufferSize, sep, header, ItemText);
}
