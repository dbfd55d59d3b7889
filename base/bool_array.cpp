#include "bool_array.h"

#include <stdlib.h>

#include <new>
#include <string>

#include "array_core.h"
#include "exception.h"

namespace {

// Table operations of a CBoolArray for the shared table logic; its slots copy
// and clear as plain bytes.
class CSlots : public CValueArrayCore {
public:
    explicit CSlots(CBoolArray& a)
        : CValueArrayCore("CBoolArray - Out of memory", sizeof(bool), a.m_iSize, a.m_iBufferSize), m_a(a)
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

int CBoolArray::GetSize() const
{
    return m_iSize;
}

void CBoolArray::GrowBuffer(int n)
{
    CSlots(*this).Grow(n);
}

int CBoolArray::Add(bool v)
{
    int i = CSlots(*this).Append();
    m_pData[i] = v;
    return i;
}

int CBoolArray::InsertAt(int i, bool v)
{
    i = CSlots(*this).Open(i, "CBoolArray::InsertAt : Invalid Index(%d:%d)");
    m_pData[i] = v;
    return i;
}

int CBoolArray::RemoveAt(int i)
{
    CSlots(*this).Close(i, "CBoolArray::RemoveAt : Invalid Index(%d:%d)");
    return i;
}

void CBoolArray::RemoveLast()
{
    CSlots(*this).DropLast();
}

void CBoolArray::RemoveAll()
{
    CSlots(*this).Release();
}

void CBoolArray::Clear()
{
    CSlots(*this).ClearAll();
}

void CBoolArray::Reset(int n, bool v)
{
    n = CSlots(*this).Refill(n);
    for (int i = 0; i < n; ++i)
        m_pData[i] = v;
    m_iSize = n;
}

bool CBoolArray::GetAt(int i) const
{
    ArrayCheckIndex("CBoolArray::GetAt : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    return m_pData[i];
}

bool& CBoolArray::operator[](int i) const
{
    ArrayCheckIndex("CBoolArray::operator[] : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    return m_pData[i];
}

void CBoolArray::SetAt(int i, bool v)
{
    ArrayCheckIndex("CBoolArray::SetAt : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    m_pData[i] = v;
}

bool CBoolArray::GetAtLast() const
{
    ArrayCheckNotEmpty("CBoolArray::GetAtLast : Empty", m_iSize);
    return m_pData[m_iSize - 1];
}

int CBoolArray::Find(bool v) const
{
    for (int i = 0; i < m_iSize; ++i) {
        if (m_pData[i] == v)
            return i;
    }
    return -1;
}

bool CBoolArray::IsIn(bool v) const
{
    return Find(v) >= 0;
}

int CBoolArray_SortCmp(const void* a, const void* b)
{
    const bool& x = *static_cast<const bool*>(a);
    const bool& y = *static_cast<const bool*>(b);
    return (!x && y) ? -1 : ((x && !y) ? 1 : 0);
}

void CBoolArray::Sort()
{
    if (m_iSize >= 2)
        qsort(m_pData, (size_t)m_iSize, sizeof(bool), CBoolArray_SortCmp);
}

CString CBoolArray::Repr(const char* sep, bool header) const
{
    return ArrayRepr("CBoolArr", m_pData, m_iSize, m_iBufferSize, sep, header, ItemText);
}
