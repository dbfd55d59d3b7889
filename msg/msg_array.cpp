#include "msg_array.h"

#include <climits>
#include <cstring>
#include <new>
#include "array_core.h"
#include "msg.h"
#include "msg_types_impl.h"

// A child record made by MA_NewChildList has its first slot just past the array.
static const size_t kSlotAt = (sizeof(CMsgArray) + alignof(CMsg*) - 1) / alignof(CMsg*) * alignof(CMsg*);

static CMsg** InlineSlot(CMsgArray* a)
{
    return reinterpret_cast<CMsg**>(reinterpret_cast<char*>(a) + kSlotAt);
}

// A table of n slots of its own; never where an inline slot would be, so that the
// free tells them apart by the address.
static CMsg** NewTable(CMsgArray* a, size_t n)
{
    CMsg** t = new (std::nothrow) CMsg*[n]();
    if (t != NULL && t == InlineSlot(a)) {
        CMsg** other = new (std::nothrow) CMsg*[n]();
        delete[] t;
        t = other;
    }
    return t;
}

// Not inlined: the compiler cannot see that an inline slot never reaches the delete.
__attribute__((noinline)) static void FreeTable(CMsgArray* a)
{
    if (a->m_pData != InlineSlot(a))
        delete[] a->m_pData;
}

CMsgArray* MA_NewChildList()
{
    void* mem = ::operator new(kSlotAt + sizeof(CMsg*), std::nothrow);
    if (mem == NULL)
        return NULL;
    CMsgArray* a = ::new (mem) CMsgArray(false);
    a->m_pData = InlineSlot(a);
    a->m_pData[0] = NULL;
    a->m_iBufferSize = 1;
    return a;
}

void MA_FreeChildList(CMsgArray* list)
{
    if (list == NULL)
        return;
    list->~CMsgArray();
    ::operator delete(list);
}

CMsgArray::CMsgArray(bool adopt)
    : m_pData(NULL), m_iSize(0), m_iBufferSize(0), m_bAdopt(adopt)
{
}

CMsgArray::~CMsgArray()
{
    RemoveAll();
}

int CMsgArray::GetSize() const
{
    return m_iSize;
}

void CMsgArray::SetAdoptFlag(bool adopt)
{
    m_bAdopt = adopt;
}

CMsg* CMsgArray::GetAt(int i)
{
    if (i < 0 || i >= m_iSize) {
        SetLastError(-27, "<CMsgArray::GetAt:(0 <= %d < %d)>", i, m_iSize);
        return NULL;
    }
    return m_pData[i];
}

int CMsgArray::SetAt(int i, CMsg* msg)
{
    if (i < 0 || i >= m_iSize) {
        SetLastError(-27, "<CMsgArray::SetAt:(0 <= %d < %d)>", i, m_iSize);
        return -27;
    }
    if (m_bAdopt && m_pData[i] != NULL && m_pData[i] != msg)
        delete m_pData[i];
    m_pData[i] = msg;
    return 0;
}

void CMsgArray::RemoveAll()
{
    if (m_pData != NULL) {
        if (m_bAdopt) {
            for (int i = 0; i < m_iSize; i++) {
                CMsg* p = m_pData[i];
                m_pData[i] = NULL;
                delete p;
            }
        }
        FreeTable(this);
    }
    m_pData = NULL;
    m_iSize = 0;
    m_iBufferSize = 0;
}

void CMsgArray::GrowBuffer(int n)
{
    int step;
    if (n >= 1) {
        if (n <= m_iBufferSize)
            return;
        step = n;
    } else {
        step = m_iSize / 8;
        if (step < 4)
            step = 4;
        if (step > 1024)
            step = 1024;
    }
    long long llMax = (long long)m_iBufferSize + step;
    if (llMax <= m_iSize)
        llMax = (long long)m_iSize + 1;
    if (llMax > INT_MAX)
        return;   // a capacity beyond int cannot be held: keep the table
    int newMax = (int)llMax;
    // The table has ArrayRoom(m_iBufferSize) slots: within them the capacity
    // grows in place, beyond them the table moves to ArrayRoom(newMax) slots.
    if (m_pData != NULL && newMax <= ArrayRoom(m_iBufferSize)) {
        for (int i = m_iSize; i < newMax; i++)
            m_pData[i] = NULL;
        m_iBufferSize = newMax;
        return;
    }
    CMsg** table = NewTable(this, (size_t)ArrayRoom(newMax));
    if (table == NULL)
        return;
    if (m_iSize > 0)
        memcpy(table, m_pData, sizeof(CMsg*) * (size_t)m_iSize);
    FreeTable(this);
    m_pData = table;
    m_iBufferSize = newMax;
}

void CMsgArray::SetBufferSize(int n)
{
    GrowBuffer(n);
}

void CMsgArray::SetSize(int n)
{
    if (n < 0 || n == INT_MAX)
        return;   // a size never becomes negative; n + 1 slots must fit in int
    GrowBuffer(n + 1);
    if (m_iBufferSize < n + 1)
        return;
    // Slots that leave the size are dropped (deleted when owning); slots that
    // come inside it hold NULL.
    for (int i = n; i < m_iSize; i++) {
        if (m_bAdopt)
            delete m_pData[i];
        m_pData[i] = NULL;
    }
    m_iSize = n;
}

int CMsgArray::Add(CMsg* msg)
{
    if (msg == NULL)
        return -12;
    if (m_pData == NULL) {
        m_pData = NewTable(this, 1);
        if (m_pData == NULL)
            return -11;
        m_iBufferSize = 1;
        m_iSize = 0;
    }
    if (m_iSize >= m_iBufferSize) {
        GrowBuffer(0);
        if (m_iSize >= m_iBufferSize)
            return -11;
    }
    m_pData[m_iSize] = msg;
    return m_iSize++;
}
