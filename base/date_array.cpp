#include "date_array.h"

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

int CDateArray::GetSize() const
{
    return m_iSize;
}

void CDateArray::GrowBuffer(int n)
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
    CDate* p = nullptr;
    if (cap <= INT_MAX && (unsigned long long)cap <= (unsigned long long)SIZE_MAX / sizeof(CDate))
        p = new (std::nothrow) CDate[cap]();
    if (p == nullptr)
        throw CException("CDateArray - Out of memory", 0);
    for (int i = 0; i < m_iSize; ++i)
        p[i] = m_pData[i];
    delete[] m_pData;
    m_pData = p;
    m_iBufferSize = (int)cap;
}

int CDateArray::Add(CDate v)
{
    if (m_pData == nullptr || m_iSize >= m_iBufferSize)
        GrowBuffer(m_pData == nullptr ? 4 : 0);
    m_pData[m_iSize] = v;
    return m_iSize++;
}

int CDateArray::InsertAt(int i, CDate v)
{
    if (i < 0 || i > m_iSize)
        ThrowIndex("CDateArray::InsertAt : Invalid Index(%d:%d)", m_iSize - 1, i);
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

int CDateArray::RemoveAt(int i)
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CDateArray::RemoveAt : Invalid Index(%d:%d)", m_iSize - 1, i);
    for (int k = i; k < m_iSize - 1; ++k)
        m_pData[k] = m_pData[k + 1];
    m_pData[m_iSize - 1] = CDate();
    --m_iSize;
    return i;
}

void CDateArray::RemoveLast()
{
    if (m_iSize < 1)
        return;
    --m_iSize;
    m_pData[m_iSize] = CDate();
}

void CDateArray::RemoveAll()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_iSize = 0;
    m_iBufferSize = 0;
}

void CDateArray::Clear()
{
    for (int i = 0; i < m_iBufferSize; ++i)
        m_pData[i] = CDate();
    m_iSize = 0;
}

void CDateArray::Reset(int n, CDate v)
{
    RemoveAll();
    if (n < 0)
        n = 0;
    GrowBuffer(n);
    for (int i = 0; i < n; ++i)
        m_pData[i] = v;
    m_iSize = n;
}

CDate CDateArray::GetAt(int i) const
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CDateArray::GetAt : Invalid Index(%d:%d)", m_iSize - 1, i);
    return m_pData[i];
}

CDate& CDateArray::operator[](int i) const
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CDateArray::operator[] : Invalid Index(%d:%d)", m_iSize - 1, i);
    return m_pData[i];
}

void CDateArray::SetAt(int i, CDate v)
{
    if (i < 0 || i >= m_iSize)
        ThrowIndex("CDateArray::SetAt : Invalid Index(%d:%d)", m_iSize - 1, i);
    m_pData[i] = v;
}

CDate CDateArray::GetAtLast() const
{
    if (m_iSize < 1)
        throw CException("CDateArray::GetAtLast : Empty", 0);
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
    if (m_iSize < 1)
        return CString("<CDateArr: unset>");
    if (sep == nullptr)
        sep = "";
    std::string out;
    if (header)
        out += CFormat("CDateArr:(%d/%d)%s", m_iSize, m_iBufferSize, sep).ToStr();
    for (int i = 0; i < m_iSize; ++i) {
        if (i > 0)
            out += sep;
        out += m_pData[i].ToStr();
    }
    return CString(out.c_str());
}
