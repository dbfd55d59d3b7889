#include "int_array.h"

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

int CIntArray::GetSize() const
{
    return m_iSize;
}

void CIntArray::GrowBuffer(int n)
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
    int* p = nullptr;
    if (cap <= INT_MAX && (unsigned long long)cap <= (unsigned long long)SIZE_MAX / sizeof(int))
        p = new (std::nothrow) int[cap]();
    if (p == nullptr)
        throw CException("CIntArray - Out of memory", 0);
    for (int i = 0; i < m_iSize; ++i)
        p[i] = m_pData[i];
    delete[] m_pData;
    m_pData = p;
    m_iBufferSize = (int)cap;
}

int CIntArray::Add(int v)
{
    if (m_pData == nullptr || m_iSize >= m_iBufferSize)
        GrowBuffer(m_pData == nullptr ? 4 : 0);
    m_pData[m_iSize] = v;
    return m_iSize++;
}

int CIntArray::InsertAt(int i, int v)
{
    if (i < 0 || i > m_iSize)
        ThrowIndex("CIntArray::InsertAt : Invalid Index(%d:%d)", m_iSize - 1, i);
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

int CIntArray::RemoveAt(int i)
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CIntArray::RemoveAt : Invalid Index(%d:%d)", m_iSize - 1, i);
    for (int k = i; k < m_iSize - 1; ++k)
        m_pData[k] = m_pData[k + 1];
    m_pData[m_iSize - 1] = int();
    --m_iSize;
    return i;
}

void CIntArray::RemoveLast()
{
    if (m_iSize < 1)
        return;
    --m_iSize;
    m_pData[m_iSize] = int();
}

void CIntArray::RemoveAll()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_iSize = 0;
    m_iBufferSize = 0;
}

void CIntArray::Clear()
{
    for (int i = 0; i < m_iBufferSize; ++i)
        m_pData[i] = int();
    m_iSize = 0;
}

void CIntArray::Reset(int n, int v)
{
    RemoveAll();
    if (n < 0)
        n = 0;
    GrowBuffer(n);
    for (int i = 0; i < n; ++i)
        m_pData[i] = v;
    m_iSize = n;
}

int CIntArray::GetAt(int i) const
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CIntArray::GetAt : Invalid Index(%d:%d)", m_iSize - 1, i);
    return m_pData[i];
}

int& CIntArray::operator[](int i) const
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CIntArray::operator[] : Invalid Index(%d:%d)", m_iSize - 1, i);
    return m_pData[i];
}

void CIntArray::SetAt(int i, int v)
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CIntArray::SetAt : Invalid Index(%d:%d)", m_iSize - 1, i);
    m_pData[i] = v;
}

int CIntArray::GetAtLast() const
{
    if (m_iSize < 1)
        throw CException("CIntArray::GetAtLast : Empty", 0);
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
    if (m_iSize < 1)
        return CString("<CIntArr: unset>");
    if (sep == nullptr)
        sep = "";
    std::string out;
    if (header)
        out += CFormat("CIntArr:(%d/%d)%s", m_iSize, m_iBufferSize, sep).ToStr();
    for (int i = 0; i < m_iSize; ++i) {
        if (i > 0)
            out += sep;
        out += CFormat("%d", m_pData[i]).ToStr();
    }
    return CString(out.c_str());
}
