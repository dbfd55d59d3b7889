#include "ptr_array.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <new>
#include <string>

#include "array_core.h"
#include "exception.h"

static void PtrText(std::string& out, const void* data, int i)
{
    out += CFormat("%p", (void*)static_cast<CPtrArrayItem* const*>(data)[i]).ToStr();
}

// A cleared table of n slots, or null.
static CPtrArrayItem** NewTable(long long n)
{
    if (n < 1 || n > INT_MAX || (unsigned long long)n > SIZE_MAX / sizeof(CPtrArrayItem*))
        return nullptr;
    return new (std::nothrow) CPtrArrayItem*[(size_t)n]();
}

CPtrArray::CPtrArray(bool autoDelete)
    : m_pData(nullptr), m_iSize(0), m_iBufferSize(0), m_bAutoDelete(autoDelete)
{
}

CPtrArray::CPtrArray(int n, CPtrArrayItem* p, bool autoDelete)
    : m_pData(nullptr), m_iSize(0), m_iBufferSize(0), m_bAutoDelete(autoDelete)
{
    Reset(n, p);
}

CPtrArray::CPtrArray(const CPtrArray& o)
    : m_pData(nullptr), m_iSize(0), m_iBufferSize(0), m_bAutoDelete(false)
{
    *this = o;
}

CPtrArray::~CPtrArray()
{
    RemoveAll();
}

CPtrArray& CPtrArray::operator=(const CPtrArray& o)
{
    if (this == &o)
        return *this;
    RemoveAll();
    m_bAutoDelete = false;   // a copy never owns
    GrowBuffer(o.m_iSize);
    for (int i = 0; i < o.m_iSize; ++i)
        m_pData[i] = o.m_pData[i];
    m_iSize = o.m_iSize;
    return *this;
}

int CPtrArray::GetSize() const
{
    return m_iSize;
}

void CPtrArray::GrowBuffer(int n)
{
    long long cap = ArrayNewCapacity(n, m_iSize, m_iBufferSize);
    if (cap == 0)
        return;
    CPtrArrayItem** p = NewTable(cap);
    if (p == nullptr)
        throw CException("CPtrArray::GrowBuffer : Out of memory", 0);
    if (m_iSize > 0)
        memcpy(p, m_pData, sizeof(CPtrArrayItem*) * (size_t)m_iSize);
    delete[] m_pData;
    m_pData = p;
    m_iBufferSize = (int)cap;
}

int CPtrArray::Add(CPtrArrayItem* p)
{
    if (m_pData == nullptr) {
        m_pData = NewTable(16);
        if (m_pData == nullptr)
            throw CException("CPtrArray::Add : Out of memory", 0);
        m_iBufferSize = 16;
    } else if (m_iSize >= m_iBufferSize) {
        GrowBuffer(0);
    }
    m_pData[m_iSize] = p;
    return m_iSize++;
}

int CPtrArray::InsertAt(int i, CPtrArrayItem* p)
{
    if (i < 0)
        return -1;
    if (i > m_iSize)
        i = m_iSize;
    if (m_pData == nullptr) {
        m_pData = NewTable(16);
        if (m_pData == nullptr)
            throw CException("CPtrArray::Add : Out of memory", 0);
        m_iBufferSize = 16;
    }
    if (m_iSize >= m_iBufferSize) {
        long long cap = m_iBufferSize < 0x100000 ? (long long)m_iBufferSize * 2
                                                 : (long long)m_iBufferSize + 0x100000;
        CPtrArrayItem** t = NewTable(cap);
        if (t == nullptr)
            throw CException("CPtrArray::InsertAt : Out of memory", 0);
        if (i > 0)
            memcpy(t, m_pData, sizeof(CPtrArrayItem*) * (size_t)i);
        t[i] = p;
        if (m_iSize > i)
            memcpy(t + i + 1, m_pData + i, sizeof(CPtrArrayItem*) * (size_t)(m_iSize - i));
        delete[] m_pData;
        m_pData = t;
        m_iBufferSize = (int)cap;
        ++m_iSize;
        return i;
    }
    memmove(m_pData + i + 1, m_pData + i, sizeof(CPtrArrayItem*) * (size_t)(m_iSize - i));
    m_pData[i] = p;
    ++m_iSize;
    return i;
}

int CPtrArray::RemoveAt(int i)
{
    if (i < 0 || i >= m_iSize)
        return -1;
    CPtrArrayItem* item = m_pData[i];
    memmove(m_pData + i, m_pData + i + 1, sizeof(CPtrArrayItem*) * (size_t)(m_iSize - i - 1));
    m_pData[m_iSize - 1] = nullptr;
    --m_iSize;
    if (m_bAutoDelete && item != nullptr)
        delete item;
    return i;
}

void CPtrArray::RemoveLast()
{
    if (m_iSize < 1)
        return;
    --m_iSize;
    CPtrArrayItem* item = m_pData[m_iSize];
    m_pData[m_iSize] = nullptr;
    if (m_bAutoDelete && item != nullptr)
        delete item;
}

void CPtrArray::RemoveAll()
{
    if (m_bAutoDelete) {
        for (int i = 0; i < m_iSize; ++i) {
            if (m_pData[i] != nullptr)
                delete m_pData[i];
        }
    }
    delete[] m_pData;
    m_pData = nullptr;
    m_iSize = 0;
    m_iBufferSize = 0;
}

void CPtrArray::Clear()
{
    if (m_bAutoDelete) {
        for (int i = 0; i < m_iSize; ++i) {
            if (m_pData[i] != nullptr)
                delete m_pData[i];
            m_pData[i] = nullptr;
        }
    } else {
        for (int i = 0; i < m_iBufferSize; ++i)
            m_pData[i] = nullptr;
    }
    m_iSize = 0;
}

void CPtrArray::Reset(int n, CPtrArrayItem* p)
{
    if (n < 0)
        n = 0;
    // An owning array holds each item once: one item cannot fill two slots.
    if (m_bAutoDelete && p != nullptr && n > 1)
        throw CException("CPtrArray::Reset : Item held twice", 0);
    GrowBuffer(n);
    int oldSize = m_iSize;
    for (int i = 0; i < oldSize; ++i) {
        // Items overwritten or dropped are deleted when owned, p excepted.
        if (m_bAutoDelete && m_pData[i] != nullptr && m_pData[i] != p)
            delete m_pData[i];
        m_pData[i] = nullptr;
    }
    for (int i = 0; i < n; ++i)
        m_pData[i] = p;
    m_iSize = n;
}

CPtrArrayItem* CPtrArray::GetAt(int i) const
{
    ArrayCheckIndex("CPtrArray::GetAt : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    return m_pData[i];
}

CPtrArrayItem* CPtrArray::operator[](int i) const
{
    ArrayCheckIndex("CPtrArray::operator[] : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    return m_pData[i];
}

void CPtrArray::SetAt(int i, CPtrArrayItem* p)
{
    ArrayCheckIndex("CPtrArray::SetAt : Invalid Index(%d:%d)", i, m_iSize, m_iSize);
    CPtrArrayItem* old = m_pData[i];
    m_pData[i] = p;
    if (m_bAutoDelete && old != nullptr && old != p)
        delete old;
}

CPtrArrayItem* CPtrArray::GetAtLast() const
{
    ArrayCheckNotEmpty("CPtrArray::GetAtLast : Empty", m_iSize);
    return m_pData[m_iSize - 1];
}

bool CPtrArray::IsIn(CPtrArrayItem* p) const
{
    for (int i = 0; i < m_iSize; ++i) {
        if (m_pData[i] == p)
            return true;
    }
    return false;
}

CString CPtrArray::Repr(const char* sep, bool header) const
{
    return ArrayRepr("CPtrArr", m_pData, m_iSize, m_iBufferSize, sep, header, PtrText);
}
