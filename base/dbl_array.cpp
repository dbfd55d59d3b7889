#include "dbl_array.h"

#include <stdlib.h>

#include <new>
#include <string>

#include "array_core.h"
#include "exception.h"

namespace {

// Table operations of a CDblArray for the shared table logic; its slots copy
// and clear as plain bytes.
class CSlots : public CValueArrayCore {
public:
    explicit CSlots(CDblArray& a)
        : CValueArrayCore("CDblArray - Out of memory", sizeof(double), a.m_iSize, a.m_iBufferSize), m_a(a)
    {
    }

protected:
    void* Data() const override { return m_a.m_pData; }
    void* NewTable(size_t n) const override { return new (std::nothrow) double[n](); }
    void Adopt(void* table) override
    {
        delete[] m_a.m_pData;
        m_a.m_pData = static_cast<double*>(table);
    }

private:
    CDblArray& m_a;
};

void ItemText(std::string& out, const void* data, int i)
{
    out += CFormat("%f", static_cast<const double*>(data)[i]).ToStr();
}

} // namespace

CDblArray::CDblArray() : m_pData(nullptr), m_iSize(0), m_iBufferSize(0) {}

CDblArray::CDblArray(int n, double v) : m_pData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    Reset(n, v);
}

CDblArray::CDblArray(const CDblArray& o) : m_pData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    *this = o;
}

CDblArray::~CDblArray()
{
    RemoveAll();
}

CDblArray& CDblArray::operator=(const CDblArray& o)
{
    if (this != &o)
        CSlots(*this).Assign(o.m_pData, o.m_iSize, o.m_iBufferSize);
    return *this;
}

int CDblArray::GetSize() const
{
    return m_iSize;
}

void CDblArray::GrowBuffer(int n)
{
    CSlots(*this).Grow(n);
}

int CDblArray::Add(double v)
{
    int i = CSlots(*this).Append();
    m_pData[i] = v;
    return i;
}

int CDblArray::InsertAt(int i, double v)
{
    i = CSlots(*this).Open(i, "CDblArray::InsertAt : Invalid Index(%d:%d)");
    m_pData[i] = v;
    return i;
}

int CDblArray::RemoveAt(int i)
{
    CSlots(*this).Close(i, "CDblArray::RemoveAt : Invalid Index(%d:%d)");
    return i;
}

void CDblArray::RemoveLast()
{
    CSlots(*this).DropLast();
}

void CDblArray::RemoveAll()
{
    CSlots(*this).Release();
}

void CDblArray::Clear()
{
    CSlots(*this).ClearAll();
}

void CDblArray::Reset(int n, double v)
{
    n = CSlots(*this).Refill(n);
    for (int i = 0; i < n; ++i)
        m_pData[i] = v;
    m_iSize = n;
}

double CDblArray::GetAt(int i) const
{
    ArrayCheckIndex("CDblArray::GetAt : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    return m_pData[i];
}

double& CDblArray::operator[](int i) const
{
    ArrayCheckIndex("CDblArray::operator[] : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    return m_pData[i];
}

void CDblArray::SetAt(int i, double v)
{
    ArrayCheckIndex("CDblArray::SetAt : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    m_pData[i] = v;
}

double CDblArray::GetAtLast() const
{
    ArrayCheckNotEmpty("CDblArray::GetAtLast : Empty", m_iSize);
    return m_pData[m_iSize - 1];
}

int CDblArray::Find(double v) const
{
    for (int i = 0; i < m_iSize; ++i) {
        if (m_pData[i] == v)
            return i;
    }
    return -1;
}

bool CDblArray::IsIn(double v) const
{
    return Find(v) >= 0;
}

int CDblArray_SortCmp(const void* a, const void* b)
{
    const double& x = *static_cast<const double*>(a);
    const double& y = *static_cast<const double*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void CDblArray::Sort()
{
    if (m_iSize >= 2)
        qsort(m_pData, (size_t)m_iSize, sizeof(double), CDblArray_SortCmp);
}

CString CDblArray::Repr(const char* sep, bool header) const
{
    return ArrayRepr("CDblArr", m_pData, m_iSize, m_iBufferSize, sep, header, ItemText);
}
