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
    : m_pData(NULL), m_iSize(0), m_iBufferSize(0), m_bAdopt(adopt), m_iOwnerTag(0), m_pOwner(NULL)
{
}

void MA_OwnList(CMsgArray* list, CMsg* owner, int tag)
{
    list->m_pOwner = owner;
    list->m_iOwnerTag = tag;
}

// Rows from `from` on leave the list: a message's list forgets them in the
// message's record first, then an adopting list deletes them. Their slots are
// cleared; the size is the caller's to set.
void CMsgArray::DropRows(int from)
{
    if (m_pOwner != NULL) {
        bool left = false;
        for (int i = from; i < m_iSize; i++) {
            CMsg* p = m_pData[i];
            if (p != NULL && p->m_pParent == m_pOwner) {
                p->m_pParent = NULL;
                left = true;
            }
        }
        if (left)
            MA_ForgetRows(m_pOwner);
    }
    for (int i = from; i < m_iSize; i++) {
        CMsg* p = m_pData[i];
        m_pData[i] = NULL;
        if (m_bAdopt)
            delete p;
    }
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
    CMsg* old = m_pData[i];
    if (old == msg)
        return 0;
    if (m_pOwner != NULL) {
        // The row is checked and recorded as the message's before the old one goes.
        int rc = msg != NULL ? MA_CheckRow(m_pOwner, m_iOwnerTag, msg, this) : 0;
        if (rc == 0)
            rc = MA_HoldRow(m_pOwner, msg, old, i);
        if (rc < 0)
            return rc;
    }
    m_pData[i] = msg;
    if (m_bAdopt)
        delete old;
    return 0;
}

void CMsgArray::RemoveAll()
{
    if (m_pData != NULL) {
        if (m_bAdopt || m_pOwner != NULL)
            DropRows(0);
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
    if (n < m_iSize)
        DropRows(n);
    m_iSize = n;
}

int CMsgArray::Add(CMsg* msg)
{
    if (msg == NULL)
        return -12;
    if (m_pOwner == NULL)
        return MA_ListRows::Append(this, msg);
    int rc = MA_CheckRow(m_pOwner, m_iOwnerTag, msg, this);
    if (rc < 0)
        return rc;
    int at = MA_ListRows::Append(this, msg);
    if (at < 0)
        return at;
    rc = MA_HoldRow(m_pOwner, msg, NULL, -1);
    if (rc < 0) {
        m_pData[--m_iSize] = NULL;   // taken back out
        return rc;
    }
    return at;
}

int MA_ListRows::Append(CMsgArray* a, CMsg* msg)
{
    if (a->m_pData == NULL) {
        a->m_pData = NewTable(a, 1);
        if (a->m_pData == NULL)
            return -11;
        a->m_iBufferSize = 1;
        a->m_iSize = 0;
    }
    if (a->m_iSize >= a->m_iBufferSize) {
        a->GrowBuffer(0);
        if (a->m_iSize >= a->m_iBufferSize)
            return -11;
    }
    a->m_pData[a->m_iSize] = msg;
    return a->m_iSize++;
}

CMsg* MA_ListRows::Owner(const CMsgArray* list)
{
    return list->m_pOwner;
}
