#include "dbl_array.h"

#include <new>
#include <string>

#include "array_core.h"

namespace {

// Typed slots of a CDblArray for the shared table logic.
class CSlots : public CValueArrayCore {
public:
    explicit CSlots(const CDblArray& a)
        : CValueArrayCore("CDblArray", sizeof(double), const_cast<CDblArray&>(a).m_iSize,
                          const_cast<CDblArray&>(a).m_iBufferSize),
          m_a(const_cast<CDblArray&>(a))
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
    bool Same(int i, const void* v) const override { return m_a.m_pData[i] == *static_cast<const double*>(v); }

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

int CDblArray::GetSize() const { return m_iSize; }
void CDblArray::GrowBuffer(int n) { CSlots(*this).Grow(n); }

int CDblArray::Add(double v)
{
    int i = CSlots(*this).Append();
    m_pData[i] = v;
    return i;
}

int CDblArray::InsertAt(int i, double v)
{
    i = CSlots(*this).Open(i);
    m_pData[i] = v;
    return i;
}

int CDblArray::RemoveAt(int i) { return CSlots(*this).Remove(i); }
void CDblArray::RemoveLast() { CSlots(*this).DropLast(); }
void CDblArray::RemoveAll() { CSlots(*this).Release(); }
void CDblArray::Clear() { CSlots(*this).ClearAll(); }
void CDblArray::Reset(int n, double v) { CSlots(*this).Reset(n, &v); }
double CDblArray::GetAt(int i) const { return m_pData[CSlots(*this).At("GetAt", i)]; }
double& CDblArray::operator[](int i) const { return m_pData[CSlots(*this).At("operator[]", i)]; }
void CDblArray::SetAt(int i, double v) { m_pData[CSlots(*this).At("SetAt", i)] = v; }
double CDblArray::GetAtLast() const { return m_pData[CSlots(*this).Last()]; }
int CDblArray::Find(double v) const { return CSlots(*this).Find(&v); }
bool CDblArray::IsIn(double v) const { return Find(v) >= 0; }
void CDblArray::Sort() { CSlots(*this).Sort(CDblArray_SortCmp); }

int CDblArray_SortCmp(const void* a, const void* b)
{
    const double& x = *static_cast<const double*>(a);
    const double& y = *static_cast<const double*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

CString CDblArray::Repr(const char* sep, bool header) const
{
    return CSlots(*this).Repr("CDblArr", sep, header, ItemText);
}
