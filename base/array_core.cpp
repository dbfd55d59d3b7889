#include "array_core.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "exception.h"

int ArrayGrowStep(int size)
{
    int step = size / 8;
    if (step < 4)
        step = 4;
    if (step > 1024)
        step = 1024;
    return step;
}

long long ArrayNewCapacity(int n, int size, int bufSize)
{
    long long cap;
    if (n >= 1) {
        if (n <= bufSize)
            return 0;
        cap = (long long)bufSize + n;
    } else {
        cap = (long long)bufSize + ArrayGrowStep(size);
    }
    if (cap < (long long)size + 1)
        cap = (long long)size + 1;
    return cap;
}

void ArrayCheckIndex(const char* fmt, int i, int limit, int size)
{
    if (i < 0 || i >= limit)
        throw CException(CFormat(fmt, size - 1, i).ToStr(), 0);
}

void ArrayCheckNotEmpty(const char* text, int size)
{
    if (size < 1)
        throw CException(text, 0);
}

CString ArrayRepr(const char* name, const void* data, int size, int bufSize,
                  const char* sep, bool header, ArrayItemText item)
{
    if (size < 1)
        return CString(CFormat("<%s: unset>", name).ToStr());
    if (sep == nullptr)
        sep = "";
    std::string out;
    if (header)
        out += CFormat("%s:(%d/%d)%s", name, size, bufSize, sep).ToStr();
    for (int i = 0; i < size; ++i) {
        if (i > 0)
            out += sep;
        item(out, data, i);
    }
    return CString(out.c_str());
}

CValueArrayCore::CValueArrayCore(const char* oomText, size_t slotSize, int& size, int& bufSize)
    : m_szOom(oomText), m_uSlot(slotSize), m_iSize(size), m_iBufferSize(bufSize)
{
}

void CValueArrayCore::Grow(int n)
{
    long long cap = ArrayNewCapacity(n, m_iSize, m_iBufferSize);
    if (cap == 0)
        return;
    void* p = nullptr;
    if (cap <= INT_MAX && (unsigned long long)cap <= (unsigned long long)SIZE_MAX / m_uSlot)
        p = NewTable((size_t)cap);
    if (p == nullptr)
        throw CException(m_szOom, 0);
    Copy(p, 0, Data(), 0, m_iSize);
    Adopt(p);
    m_iBufferSize = (int)cap;
}

int CValueArrayCore::Append()
{
    if (Data() == nullptr || m_iSize >= m_iBufferSize)
        Grow(Data() == nullptr ? 4 : 0);
    return m_iSize++;
}

int CValueArrayCore::Open(int i, const char* fmt)
{
    ArrayCheckIndex(fmt, i, m_iSize + 1, m_iSize);
    if (i == m_iSize)
        return Append();
    if (m_iSize >= m_iBufferSize)
        Grow(0);
    Copy(Data(), i + 1, Data(), i, m_iSize - i);
    ++m_iSize;
    return i;
}

void CValueArrayCore::Close(int i, const char* fmt)
{
    ArrayCheckIndex(fmt, i, m_iSize, m_iSize);
    Copy(Data(), i, Data(), i + 1, m_iSize - 1 - i);
    Zero(m_iSize - 1, 1);
    --m_iSize;
}

void CValueArrayCore::DropLast()
{
    if (m_iSize < 1)
        return;
    --m_iSize;
    Zero(m_iSize, 1);
}

void CValueArrayCore::Release()
{
    Adopt(nullptr);
    m_iSize = 0;
    m_iBufferSize = 0;
}

void CValueArrayCore::ClearAll()
{
    Zero(0, m_iBufferSize);
    m_iSize = 0;
}

int CValueArrayCore::Refill(int n)
{
    Release();
    if (n < 0)
        n = 0;
    Grow(n);
    return n;
}

void CValueArrayCore::Assign(const void* other, int otherSize, int otherBufSize)
{
    Release();
    if (other == nullptr || otherBufSize < 1)
        return;
    Grow(otherBufSize);
    Copy(Data(), 0, other, 0, otherBufSize);
    m_iSize = otherSize;
}

void CValueArrayCore::Copy(void* dst, int to, const void* src, int from, int n) const
{
    if (n > 0)
        memmove(static_cast<char*>(dst) + m_uSlot * (size_t)to,
                static_cast<const char*>(src) + m_uSlot * (size_t)from, m_uSlot * (size_t)n);
}

void CValueArrayCore::Zero(int from, int n)
{
    if (n > 0)
        memset(static_cast<char*>(Data()) + m_uSlot * (size_t)from, 0, m_uSlot * (size_t)n);
}
