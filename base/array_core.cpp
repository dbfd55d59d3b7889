/*
 * Runs the growing, shifting, searching and copying of the typed arrays once, on raw slots of a
 * given size, so that a typed array supplies its table and slot operations through virtual calls.
 * A request for room passes through ArrayNewCapacity to SetCapacity, which either uses slots
 * already allocated or moves the items to a new table. Count and capacity are references to the
 * owner's fields, so both sides see one state. Append and Open make a slot and count it; storing
 * the value is left to their caller.
 */
#include "array_core.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "exception.h"

// Size 100 gives a step of 12; up to size 39 the floor of 4 applies, and from 8192 on the cap of
// 1024.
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
        // n is added to the capacity and is not the new capacity itself: n = 20 on 16 slots gives
        // 36. The sum is 64-bit, so a result above INT_MAX reaches SetCapacity unwrapped and is
        // refused there.
        cap = (long long)bufSize + n;
    } else {
        cap = (long long)bufSize + ArrayGrowStep(size);
    }
    if (cap < (long long)size + 1)
        cap = (long long)size + 1;
    return cap;
}

long long ArrayRoom(long long bufSize)
{
    if (bufSize <= 4)
        return bufSize;
    // half ends as half the leading power of two: 100 gives 32 and so 128 slots, 5 gives 2 and so
    // 6.
    long long half = 1;
    while (half * 4 <= bufSize)
        half *= 2;
    return (bufSize + half - 1) / half * half;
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
    try {
        if (header)
            out += CFormat("%s:(%d/%d)%s", name, size, bufSize, sep).ToStr();
        for (int i = 0; i < size; ++i) {
            if (i > 0)
                out += sep;
            item(out, data, i);
        }
    } catch (const std::bad_alloc&) {
        throw CException(-11, "(%s::Repr) out of memory", name);
    }
    return CString(out.c_str());
}

CValueArrayCore::CValueArrayCore(const char* name, size_t slotSize, int& size, int& bufSize)
    : m_szName(name), m_uSlot(slotSize), m_iSize(size), m_iBufferSize(bufSize)
{
}

void* CValueArrayCore::Slot(int i) const
{
    return static_cast<char*>(Data()) + m_uSlot * (size_t)i;
}

void CValueArrayCore::Grow(int n)
{
    long long cap = ArrayNewCapacity(n, m_iSize, m_iBufferSize);
    if (cap != 0)
        SetCapacity(cap, nullptr);
}

void CValueArrayCore::Grow(int n, const char* oomText)
{
    long long cap = ArrayNewCapacity(n, m_iSize, m_iBufferSize);
    if (cap != 0)
        SetCapacity(cap, oomText);
}

void CValueArrayCore::SetCapacity(long long cap, const char* oomText)
{
    // Counts on the table having ArrayRoom(m_iBufferSize) slots, which is why NewTable below is
    // asked for the rounded room and not for cap.
    if (Data() != nullptr && cap <= ArrayRoom(m_iBufferSize)) {
        // The slots are there already; a new table would hold them cleared.
        Zero(m_iSize, (int)cap - m_iSize);
        m_iBufferSize = (int)cap;
        return;
    }
    void* p = nullptr;
    if (cap <= INT_MAX) {
        long long room = ArrayRoom(cap);
        if ((unsigned long long)room <= (unsigned long long)SIZE_MAX / m_uSlot)
            p = NewTable((size_t)room);
    }
    if (p == nullptr) {
        if (oomText != nullptr)
            throw CException(oomText, 0);
        throw CException(CFormat("%s - Out of memory", m_szName).ToStr(), 0);
    }
    // Adopt frees the old table, so the items are copied before it. A failure above leaves the
    // array as it was.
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

int CValueArrayCore::Open(int i)
{
    if (i < 0 || i > m_iSize)
        throw CException(CFormat("%s::InsertAt : Invalid Index(%d:%d)", m_szName, m_iSize - 1, i).ToStr(), 0);
    if (i == m_iSize)
        return Append();
    if (m_iSize >= m_iBufferSize)
        Grow(0);
    // Slot i keeps its old value after the shift until the caller overwrites it.
    Copy(Data(), i + 1, Data(), i, m_iSize - i);
    ++m_iSize;
    return i;
}

int CValueArrayCore::Remove(int i)
{
    At("RemoveAt", i);
    Copy(Data(), i, Data(), i + 1, m_iSize - 1 - i);
    Zero(m_iSize - 1, 1);
    --m_iSize;
    return i;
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

void CValueArrayCore::Reset(int n, const void* v)
{
    Release();
    if (n < 0)
        n = 0;
    // After Release the capacity is 0, so n >= 1 gives exactly n slots and n = 0 a growth step of
    // 4. v must not lie in the released table.
    Grow(n);
    for (int i = 0; i < n; ++i)
        Put(i, v);
    m_iSize = n;
}

void CValueArrayCore::Assign(const void* other, int otherSize, int otherBufSize)
{
    Release();
    if (other == nullptr || otherBufSize < 1)
        return;
    Grow(otherBufSize);
    // Spare slots are copied too. other must not be this array's own table, which Release has
    // freed by now.
    Copy(Data(), 0, other, 0, otherBufSize);
    m_iSize = otherSize;
}

int CValueArrayCore::At(const char* op, int i) const
{
    if (i < 0 || i >= m_iSize)
        throw CException(CFormat("%s::%s : Invalid Index(%d:%d)", m_szName, op, m_iSize - 1, i).ToStr(), 0);
    return i;
}

int CValueArrayCore::Last() const
{
    if (m_iSize < 1)
        throw CException(CFormat("%s::GetAtLast : Empty", m_szName).ToStr(), 0);
    return m_iSize - 1;
}

int CValueArrayCore::Find(const void* v) const
{
    for (int i = 0; i < m_iSize; ++i) {
        if (Same(i, v))
            return i;
    }
    return -1;
}

void CValueArrayCore::Sort(int (*cmp)(const void*, const void*))
{
    // Skipping short arrays keeps a null table away from qsort, which moves slots as raw bytes and
    // promises no order among equal items.
    if (m_iSize >= 2)
        qsort(Data(), (size_t)m_iSize, m_uSlot, cmp);
}

CString CValueArrayCore::Repr(const char* shortName, const char* sep, bool header, ArrayItemText item) const
{
    return ArrayRepr(shortName, Data(), m_iSize, m_iBufferSize, sep, header, item);
}

void CValueArrayCore::Put(int i, const void* v)
{
    memcpy(Slot(i), v, m_uSlot);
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
        memset(Slot(from), 0, m_uSlot * (size_t)n);
}
