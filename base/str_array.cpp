/*
 * Keeps a growable table of separately allocated strings. Each slot below m_iBufferSize holds a
 * string object; those from m_iSize on are cleared spares, ready for reuse. SetSize does the
 * growing for Add, InsertAt and copying, and reordering moves pointers rather than text. Clear and
 * the single removals turn strings into spares, whereas RemoveAll frees strings and table alike.
 */
#include "str_array.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "array_core.h"
#include "exception.h"

static const char* const s_szSource = "str_array.cpp";

// Builds the exception and returns it; the caller does the throwing.
static CException NoMemory(int line, const char* type, const std::bad_alloc& e)
{
    return CException(-11, "at %s(%d lines), (new %s) failed(%s)", s_szSource, line, type, e.what());
}

// A table of n string pointers, all null, in ArrayRoom(n) slots.
static CString** NewTable(long long n, int line, const char* type)
{
    try {
        // An impossible count is raised as bad_alloc so that it takes the same path as a failed
        // allocation.
        if (n < 1 || n > INT_MAX)
            throw std::bad_alloc();
        return new CString*[(size_t)ArrayRoom(n)]();
    } catch (const std::bad_alloc& e) {
        throw NoMemory(line, type, e);
    }
}

// Fills slots from..to-1 with new empty strings; on failure frees what it made.
static void FillTable(CString** table, int from, int to, int line)
{
    // Declared outside the try because the handlers need it: i is the first slot not filled, so
    // they delete just from..i-1. They reset those slots to null since table may be the array's
    // live one, when SetSize fills it in place.
    int i = from;
    try {
        for (; i < to; ++i)
            table[i] = new CString();
    } catch (const std::bad_alloc& e) {
        for (int k = from; k < i; ++k) {
            delete table[k];
            table[k] = nullptr;
        }
        throw NoMemory(line, "CString", e);
    } catch (...) {
        for (int k = from; k < i; ++k) {
            delete table[k];
            table[k] = nullptr;
        }
        throw;
    }
}

static void StrText(std::string& out, const void* data, int i)
{
    out += static_cast<CString* const*>(data)[i]->ToStr();
}

CStrArray::CStrArray() : m_pData(nullptr), m_iSize(0), m_iBufferSize(0) {}

CStrArray::CStrArray(int n) : m_pData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    SetSize(n);
}

CStrArray::CStrArray(const CStrArray& o) : m_pData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    SetSize(o.m_iSize);
    for (int i = 0; i < o.m_iSize; ++i)
        m_pData[i]->Set(o.m_pData[i]->ToStr());
}

CStrArray::~CStrArray()
{
    RemoveAll();
}

CStrArray& CStrArray::operator=(const CStrArray& o)
{
    if (this == &o)
        return *this;
    // The old strings become spares that SetSize hands out again, unless o is empty, in which case
    // the table is freed.
    Clear();
    SetSize(o.m_iSize);
    for (int i = 0; i < o.m_iSize; ++i)
        m_pData[i]->Set(o.m_pData[i]->ToStr());
    return *this;
}

int CStrArray::GetSize() const
{
    return m_iSize;
}

// Items below both the old and the new size keep their text, and added ones are empty. Returns -1
// for a negative n, else 0; a size of 0 frees the whole table. The first table gets a capacity of
// exactly n, and later growth adds a step.
int CStrArray::SetSize(int n)
{
    if (n < 0)
        return -1;
    if (n == 0) {
        RemoveAll();
        return 0;
    }
    if (m_pData == nullptr) {
        CString** table = NewTable(n, __LINE__, "CString*[m_iBufferSize]");
        try {
            FillTable(table, 0, n, __LINE__);
        } catch (...) {
            delete[] table;
            throw;
        }
        m_pData = table;
        m_iBufferSize = n;
        m_iSize = n;
        return 0;
    }
    if (n <= m_iBufferSize) {
        // Both branches clear the strings between the old and new size: going from 5 to 2 clears
        // slots 2 to 4, which become spares.
        if (n > m_iSize) {
            for (int i = m_iSize; i < n; ++i)
                m_pData[i]->Clear();
        } else {
            for (int i = n; i < m_iSize; ++i)
                m_pData[i]->Clear();
        }
        m_iSize = n;
        return 0;
    }
    // Summed in long long so that it cannot wrap; NewTable refuses a result above INT_MAX.
    long long iNewMax = (long long)m_iBufferSize + ArrayGrowStep(m_iSize);
    if (iNewMax < n)
        iNewMax = n;
    // Filling starts at m_iSize, so any spares there would be overwritten and lost; hence the test
    // that there are none.
    if (m_iSize == m_iBufferSize && iNewMax <= ArrayRoom(m_iBufferSize)) {
        // No spares, and the table has room beneath: the new slots are filled in place.
        FillTable(m_pData, m_iSize, (int)iNewMax, __LINE__);
    } else {
        CString** table = NewTable(iNewMax, __LINE__, "CString*[iNewMax]");
        try {
            FillTable(table, m_iSize, (int)iNewMax, __LINE__);
        } catch (...) {
            delete[] table;
            throw;
        }
        // Only pointers move, so the string objects stay where they are. The old table is
        // untouched until every allocation has succeeded.
        for (int i = 0; i < m_iSize; ++i)
            table[i] = m_pData[i];
        for (int i = m_iSize; i < m_iBufferSize; ++i)
            delete m_pData[i];   // spares the new table does not take
        delete[] m_pData;
        m_pData = table;
    }
    m_iBufferSize = (int)iNewMax;
    m_iSize = n;
    return 0;
}

// Cuts the capacity down to the size by moving the items to a smaller table and deleting the
// spares. An empty array gives up its table altogether.
void CStrArray::FreeExtra()
{
    if (m_iSize == m_iBufferSize)
        return;
    if (m_iSize > 0) {
        CString** table = NewTable(m_iSize, __LINE__, "CString*[m_iSize]");
        for (int i = 0; i < m_iSize; ++i)
            table[i] = m_pData[i];
        for (int i = m_iSize; i < m_iBufferSize; ++i)
            delete m_pData[i];
        delete[] m_pData;
        m_pData = table;
        m_iBufferSize = m_iSize;
        return;
    }
    RemoveAll();
}

// Add to an array that holds no table: when s cannot be copied, the table
// made for it goes.
static int AddToNone(CStrArray& a, const char* s)
{
    a.SetSize(1);
    try {
        a.m_pData[0]->Set(s);
    } catch (...) {
        a.RemoveAll();
        throw;
    }
    return 0;
}

// When s cannot be copied the items are as they were and the exception
// passes: the table the array held stays (grown, when the call grew it).
int CStrArray::Add(const char* s)
{
    if (m_pData == nullptr)
        return AddToNone(*this, s);
    int index = m_iSize;
    // Growth leaves the existing strings in place, so s may be the text of an item of this array.
    SetSize(index + 1);
    try {
        m_pData[index]->Set(s);
    } catch (...) {
        m_iSize = index;   // the cleared string stays a spare
        throw;
    }
    return index;
}

int CStrArray::InsertAt(int i, const char* s)
{
    if (i < 0)
        return -1;
    if (i > m_iSize)
        i = m_iSize;
    // Appends first, then moves the new string's pointer down into place: x inserted at 1 in a, b,
    // c goes through a, b, c, x to a, x, b, c. If Add throws, the order has not changed.
    Add(s);
    CString* moved = m_pData[m_iSize - 1];
    for (int k = m_iSize - 1; k > i; --k)
        m_pData[k] = m_pData[k - 1];
    m_pData[i] = moved;
    return i;
}

int CStrArray::RemoveAt(int i)
{
    if (i < 0 || i >= m_iSize)
        return -1;
    CString* out = m_pData[i];
    for (int k = i; k < m_iSize - 1; ++k)
        m_pData[k] = m_pData[k + 1];
    // The removed string is cleared and parked behind the last item as a spare, which keeps every
    // slot below m_iBufferSize filled.
    out->Clear();
    m_pData[m_iSize - 1] = out;
    --m_iSize;
    return i;
}

void CStrArray::RemoveLast()
{
    if (m_iSize < 1)
        return;
    --m_iSize;
    m_pData[m_iSize]->Clear();
}

void CStrArray::Clear()
{
    for (int i = 0; i < m_iSize; ++i)
        m_pData[i]->Clear();
    m_iSize = 0;
}

void CStrArray::RemoveAll()
{
    // Runs to the capacity, not the size, because the spares are allocated strings too.
    for (int i = 0; i < m_iBufferSize; ++i)
        delete m_pData[i];
    delete[] m_pData;
    m_pData = nullptr;
    m_iSize = 0;
    m_iBufferSize = 0;
}

// An index out of range yields an empty text, whereas operator[] passes its index to
// ArrayCheckIndex.
const char* CStrArray::GetAt(int i) const
{
    static const char szEmpty[1] = "";
    if (i < 0 || i >= m_iSize)
        return szEmpty;
    return m_pData[i]->ToStr();
}

void CStrArray::SetAt(int i, const char* s)
{
    if (i < 0 || i >= m_iSize)
        return;
    m_pData[i]->Set(s);
}

CString& CStrArray::operator[](int i) const
{
    ArrayCheckIndex("CStrArray::operator[] : Invalid index(%d:%d)", i, m_iSize, m_iSize);
    return *m_pData[i];
}

CString CStrArray::GetAtLast() const
{
    ArrayCheckNotEmpty("CStrArray::GetAtLast : Empty", m_iSize);
    return *m_pData[m_iSize - 1];
}

// Returns the index of the first equal string, or -1 when there is none or s is null.
int CStrArray::Find(const char* s) const
{
    if (s == nullptr)
        return -1;
    for (int i = 0; i < m_iSize; ++i) {
        if (*m_pData[i] == s)
            return i;
    }
    return -1;
}

bool CStrArray::IsIn(const char* s) const
{
    return Find(s) >= 0;
}

// Puts sep between items only, so a and b with a comma give a,b. A null sep joins them with
// nothing between.
CString CStrArray::Join(const char* sep) const
{
    if (sep == nullptr)
        sep = "";
    std::string out;
    for (int i = 0; i < m_iSize; ++i) {
        if (i > 0)
            out += sep;
        out += m_pData[i]->ToStr();
    }
    return CString(out.c_str());
}

int CStrArray_SortCmp(const void* a, const void* b)
{
    // The table holds pointers, so qsort passes pointers to pointers and two dereferences reach
    // the string.
    const CString& x = **static_cast<CString* const*>(a);
    const CString& y = **static_cast<CString* const*>(b);
    if (x < y)
        return -1;
    if (x > y)
        return 1;
    return 0;
}

void CStrArray::Sort()
{
    // Sorting swaps the pointers and leaves the strings in place. The size test also keeps a null
    // table away from qsort.
    if (m_iSize >= 2)
        qsort(m_pData, (size_t)m_iSize, sizeof(CString*), CStrArray_SortCmp);
}

CString CStrArray::Repr(const char* sep, bool header) const
{
    return ArrayRepr("CStrArr", m_pData, m_iSize, m_iBufferSize, sep, header, StrText);
}
