/*
 * Keeps a byte buffer that grows in steps and holds a NUL after its content. AppendData does the
 * growing and reports failure as -1, with the content unchanged. For direct writing, GetBuffer
 * discards the content and hands out zeroed memory, and ReleaseBuffer must follow to set the size,
 * which is 0 until then.
 */
#include "cstream.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "cstring.h"
#include "exception.h"

CStream::CStream(int initial, int grow)
    : m_iSize(0), m_iBufferSize(0), m_iGrowSize(grow < 1 ? 512 : grow), m_pData(nullptr)
{
    if (initial < 1)
        return;
    m_pData = (char*)calloc((size_t)initial, 1);
    if (m_pData == nullptr)
        throw CException("(CStream) Out of memory", 0);
    m_iBufferSize = initial;
}

CStream::~CStream()
{
    free(m_pData);
    m_pData = nullptr;
    m_iSize = 0;
    m_iBufferSize = 0;
}

void CStream::Clear()
{
    if (m_pData != nullptr)
        memset(m_pData, 0, (size_t)m_iBufferSize);
    m_iSize = 0;
}

int CStream::AppendData(const char* p, int n)
{
    if (p == nullptr || n < 1)
        return 0;
    long long need = (long long)m_iSize + n;
    // Equality grows too, since the NUL needs a byte past the content: on an empty stream with
    // steps of 512, 100 bytes give a capacity of 512 and 512 bytes give 1024.
    if (m_pData == nullptr || m_iBufferSize <= need) {
        // Grow in whole steps until the capacity exceeds the new length.
        long long steps = (need - m_iBufferSize) / m_iGrowSize + 1;
        long long cap = (long long)m_iBufferSize + steps * m_iGrowSize;
        if (cap > INT_MAX)
            return -1;
        // The data may lie in this very buffer, which realloc may move.
        long long inside = -1;
        if (m_pData != nullptr && p >= m_pData && p < m_pData + m_iBufferSize)
            inside = p - m_pData;
        // The result goes to q first, so a failed realloc leaves m_pData valid.
        char* q = (char*)realloc(m_pData, (size_t)cap);
        if (q == nullptr)
            return -1;
        memset(q + m_iBufferSize, 0, (size_t)(cap - m_iBufferSize));
        m_pData = q;
        m_iBufferSize = (int)cap;
        if (inside >= 0)
            p = m_pData + inside;
    }
    memmove(m_pData + m_iSize, p, (size_t)n);
    m_iSize += n;
    m_pData[m_iSize] = '\0';
    return 0;
}

int CStream::AppendData(const CString& s)
{
    return AppendData(s.ToStr(), s.GetLength());
}

int CStream::AppendLine(const CString& s)
{
    int r = AppendData(s);
    AppendData("\n", 1);
    return r;
}

char* CStream::GetBuffer(int n)
{
    // n is the whole size, terminator included. A buffer that is large enough is reused; null
    // comes back when allocation fails, or when n < 1 and there is no buffer yet.
    if (m_iBufferSize >= n) {
        if (m_pData != nullptr)
            memset(m_pData, 0, (size_t)m_iBufferSize);
        m_iSize = 0;
        return m_pData;
    }
    free(m_pData);
    m_pData = (char*)calloc((size_t)n, 1);
    m_iSize = 0;
    m_iBufferSize = m_pData != nullptr ? n : 0;
    return m_pData;
}

void CStream::ReleaseBuffer(int n)
{
    if (m_pData == nullptr || m_iBufferSize < 1) {
        m_iSize = 0;
        return;
    }
    if (n < 0) {
        // Up to the first NUL; a buffer filled to its end keeps room for one.
        size_t len = strnlen(m_pData, (size_t)m_iBufferSize);
        if (len >= (size_t)m_iBufferSize) {
            len = (size_t)m_iBufferSize - 1;
            m_pData[len] = '\0';
        }
        m_iSize = (int)len;
        return;
    }
    // A size at or past the capacity is cut so that the NUL still fits: 512 on 512 bytes becomes
    // 511.
    if (n >= m_iBufferSize)
        n = m_iBufferSize - 1;
    m_iSize = n;
    m_pData[n] = '\0';
}
