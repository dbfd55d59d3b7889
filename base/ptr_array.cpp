/*
 * Keeps a growable table of item pointers and, when the array owns them, deletes items as they are
 * dropped. Capacity, index and search work goes through a temporary CSlots that refers to the
 * array's own fields, while insertion, removal and ownership are handled here directly. Removal
 * takes an item out of its slot before deleting it, so a destructor that looks back at the array
 * does not find it.
 */
#include "ptr_array.h"

#include <string.h>

#include <new>
#include <string>

#include "array_core.h"
#include "exception.h"

namespace {

// Typed slots of a CPtrArray for the shared table logic; pointers copy as
// plain bytes and never own anything here.
class CSlots : public CValueArrayCore {
public:
    // The const_cast lets one adapter serve const methods such as GetAt as well as those that
    // change the array.
    explicit CSlots(const CPtrArray& a)
        : CValueArrayCore("CPtrArray", sizeof(CPtrArrayItem*), const_cast<CPtrArray&>(a).m_iSize,
                          const_cast<CPtrArray&>(a).m_iBufferSize),
          m_a(const_cast<CPtrArray&>(a))
    {
    }

protected:
    void* Data() const override { return m_a.m_pData; }
    void* NewTable(size_t n) const override { return new (std::nothrow) CPtrArrayItem*[n](); }
    void Adopt(void* table) override
    {
        // Frees only the old pointer table; the items it pointed to live on.
        delete[] m_a.m_pData;
        m_a.m_pData = static_cast<CPtrArrayItem**>(table);
    }
    // v points to a pointer, not to an item, which is why IsIn passes &p. Items match by address,
    // not by content.
    bool Same(int i, const void* v) const override { return m_a.m_pData[i] == *static_cast<CPtrArrayItem* const*>(v); }

private:
    CPtrArray& m_a;
};

void PtrText(std::string& out, const void* data, int i)
{
    out += CFormat("%p", (void*)static_cast<CPtrArrayItem* const*>(data)[i]).ToStr();
}

} // namespace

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
    // o may lie in an item this array deletes: the old table and its items
    // go only once o is copied, when old is destroyed.
    CPtrArray old(m_bAutoDelete);
    // old takes the table together with the ownership flag, so its destructor deletes the former
    // items on return. The fields are then emptied, or both arrays would free the same table. If
    // GrowBuffer throws, this array is left empty and non-owning.
    old.m_pData = m_pData;
    old.m_iSize = m_iSize;
    old.m_iBufferSize = m_iBufferSize;
    m_pData = nullptr;
    m_iSize = 0;
    m_iBufferSize = 0;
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
    CSlots(*this).Grow(n, "CPtrArray::GrowBuffer : Out of memory");
}

// Returns the index of the new item. The first item brings a table of 16 slots.
int CPtrArray::Add(CPtrArrayItem* p)
{
    if (m_pData == nullptr)
        CSlots(*this).SetCapacity(16, "CPtrArray::Add : Out of memory");
    else if (m_iSize >= m_iBufferSize)
        GrowBuffer(0);
    m_pData[m_iSize] = p;
    return m_iSize++;
}

int CPtrArray::InsertAt(int i, CPtrArrayItem* p)
{
    if (i < 0)
        return -1;
    // An index past the end appends: 9 in an array of 3 items becomes 3.
    if (i > m_iSize)
        i = m_iSize;
    if (m_pData == nullptr)
        CSlots(*this).SetCapacity(16, "CPtrArray::Add : Out of memory");
    if (m_iSize >= m_iBufferSize) {
        // Doubles the capacity below 0x100000 slots and adds 0x100000 from there on, so 16 becomes
        // 32. The sum is made in long long because it can pass the range of int.
        long long cap = m_iBufferSize < 0x100000 ? (long long)m_iBufferSize * 2
                                                 : (long long)m_iBufferSize + 0x100000;
        CSlots(*this).SetCapacity(cap, "CPtrArray::InsertAt : Out of memory");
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
    // Closes the gap: with 5 items and i of 1, three pointers move down. The last slot then holds
    // a duplicate and is set to null.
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

// An owning array's items leave it before they are deleted: an item's
// destructor that reads the array reads no deleted item.
void CPtrArray::RemoveAll()
{
    CPtrArrayItem** data = m_pData;
    int size = m_iSize;
    m_pData = nullptr;
    m_iSize = 0;
    m_iBufferSize = 0;
    if (m_bAutoDelete) {
        for (int i = 0; i < size; ++i) {
            if (data[i] != nullptr)
                delete data[i];
        }
    }
    delete[] data;
}

// Empties the array but keeps its table for reuse, unlike RemoveAll. In an owning array each slot
// is null before its item's destructor runs.
void CPtrArray::Clear()
{
    if (m_bAutoDelete) {
        for (int i = 0; i < m_iSize; ++i) {
            CPtrArrayItem* item = m_pData[i];
            m_pData[i] = nullptr;
            if (item != nullptr)
                delete item;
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
    // The items overwritten or left beyond the new size are not deleted,
    // owning or not: they stay the caller's.
    for (int i = n; i < m_iSize; ++i)
        m_pData[i] = nullptr;
    for (int i = 0; i < n; ++i)
        m_pData[i] = p;
    // The size changes last, since the loop above needs the old one: going from 5 items to 2 sets
    // slots 2 to 4 to null.
    m_iSize = n;
}

CPtrArrayItem* CPtrArray::GetAt(int i) const
{
    return m_pData[CSlots(*this).At("GetAt", i)];
}

CPtrArrayItem* CPtrArray::operator[](int i) const
{
    return m_pData[CSlots(*this).At("operator[]", i)];
}

void CPtrArray::SetAt(int i, CPtrArrayItem* p)
{
    CSlots(*this).At("SetAt", i);
    CPtrArrayItem* old = m_pData[i];
    // The new pointer is in place before the old item is deleted. Setting the pointer already held
    // deletes nothing, or the slot would keep a deleted item.
    m_pData[i] = p;
    if (m_bAutoDelete && old != nullptr && old != p)
        delete old;
}

CPtrArrayItem* CPtrArray::GetAtLast() const
{
    return m_pData[CSlots(*this).Last()];
}

bool CPtrArray::IsIn(CPtrArrayItem* p) const
{
    return CSlots(*this).Find(&p) >= 0;
}

CString CPtrArray::Repr(const char* sep, bool header) const
{
    return CSlots(*this).Repr("CPtrArr", sep, header, PtrText);
}
