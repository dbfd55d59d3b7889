#include "dbl_array.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "exception.h"

// Growth step of a full table: an eighth of the size, 4 to 1024 slots.
static int GrowStep(int size)
{
    int step = size / 8;
    if (step < 4)
        step = 4;
    if (step > 1024)
        step = 1024;
    return step;
}

static void ThrowIndex(const char* fmt, int last, int i)
{
    throw CException(CFormat(fmt, last, i).ToStr(), 0);
}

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
    if (this == &o)
        return *this;
    RemoveAll();
    if (o.m_pData == nullptr || o.m_iBufferSize < 1)
        return *this;
    GrowBuffer(o.m_iBufferSize);
    for (int i = 0; i < o.m_iBufferSize; ++i)
        m_pData[i] = o.m_pData[i];
    m_iSize = o.m_iSize;
    return *this;
}

int CDblArray::GetSize() const
{
    return m_iSize;
}

void CDblArray::GrowBuffer(int n)
{
    long long cap;
    if (n >= 1) {
        if (n <= m_iBufferSize)
            return;
        cap = (long long)m_iBufferSize + n;
    } else {
        cap = (long long)m_iBufferSize + GrowStep(m_iSize);
    }
    if (cap < (long long)m_iSize + 1)
        cap = (long long)m_iSize + 1;
    double* p = nullptr;
    if (cap <= INT_MAX && (unsigned long long)cap <= (unsigned long long)SIZE_MAX / sizeof(double))
        p = new (std::nothrow) double[cap]();
    if (p == nullptr)
        throw CException("CDblArray - Out of memory", 0);
    for (int i = 0; i < m_iSize; ++i)
        p[i] = m_pData[i];
    delete[] m_pData;
    m_pData = p;
    m_iBufferSize = (int)cap;
}

int CDblArray::Add(double v)
{
    if (m_pData == nullptr || m_iSize >= m_iBufferSize)
        GrowBuffer(m_pData == nullptr ? 4 : 0);
    m_pData[m_iSize] = v;
    return m_iSize++;
}

int CDblArray::InsertAt(int i, double v)
{
    if (i < 0 || i > m_iSize)
        ThrowIndex("CDblArray::InsertAt : Invalid Index(%d:%d)", m_iSize - 1, i);
    if (i == m_iSize)
        return Add(v);
    if (m_iSize >= m_iBufferSize)
        GrowBuffer(0);
    for (int k = m_iSize; k > i; --k)
        m_pData[k] = m_pData[k - 1];
    m_pData[i] = v;
    ++m_iSize;
    return i;
}

int CDblArray::RemoveAt(int i)
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CDblArray::RemoveAt : Invalid Index(%d:%d)", m_iSize - 1, i);
    for (int k = i; k < m_iSize - 1; ++k)
        m_pData[k] = m_pData[k + 1];
    m_pData[m_iSize - 1] = double();
    --m_iSize;
    return i;
}

void CDblArray::RemoveLast()
{
    if (m_iSize < 1)
        return;
    --m_iSize;
    m_pData[m_iSize] = double();
}

void CDblArray::RemoveAll()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_iSize = 0;
    m_iBufferSize = 0;
}

void CDblArray::Clear()
{
    for (int i = 0; i < m_iBufferSize; ++i)
        m_pData[i] = double();
    m_iSize = 0;
}

void CDblArray::Reset(int n, double v)
{
    RemoveAll();
    if (n < 0)
        n = 0;
    GrowBuffer(n);
    for (int i = 0; i < n; ++i)
        m_pData[i] = v;
    m_iSize = n;
}

double CDblArray::GetAt(int i) const
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CDblArray::GetAt : Invalid Index(%d:%d)", m_iSize - 1, i);
    return m_pData[i];
}

double& CDblArray::operator[](int i) const
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CDblArray::operator[] : Invalid Index(%d:%d)", m_iSize - 1, i);
    return m_pData[i];
}

void CDblArray::SetAt(int i, double v)
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CDblArray::SetAt : Invalid Index(%d:%d)", m_iSize - 1, i);
    m_pData[i] = v;
}

double CDblArray::GetAtLast() const
{
    if (m_iSize < 1)
        throw CException("CDblArray::GetAtLast : Empty", 0);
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
    if (m_iSize < 1)
        return CString("<CDblArr: unset>");
    if (sep == nullptr)
        sep = "";
    std::string out;
    if (header)
        out += CFormat("CDblArr:(%d/%d)%s", m_iSize, m_iBufferSize, sep).ToStr();
    for (int i = 0; i < m_iSize; ++i) {
        if (i > 0)
            out += sep;
        out += CFormat("%f", m_pData[i]).ToStr();
    }
    return CString(out.c_str());
}
