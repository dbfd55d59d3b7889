#include "msg_array.h"

#include <climits>
#include <cstring>
#include <new>
#include "array_core.h"
#include "msg.h"
#include "child_index_impl.h"
#include "msg_rows_impl.h"

// The size of the four members; that no byte after m_bAdopt is the kit's (it is a
// derived class's) the caller's-view test holds.
static_assert(sizeof(CMsgArray) == sizeof(CLastError) + sizeof(CMsg**) + 2 * sizeof(int) + alignof(CMsg**),
              "CMsgArray is its four members");

namespace {

// A message's record: see msg_rows_impl.h.
struct ChildRecord : public CMsgArray {
    int m_iHoles;          // NULL entries below m_iSize
    bool m_bSearched;      // a miss was searched for since the record was made or compacted
    MA_ChildIndex* m_pIndex;  // entry of each sub-message; NULL until a search misses
    CMsg* m_pFirst;        // the first slot, in the record's own block

    ChildRecord() : CMsgArray(false), m_iHoles(0), m_bSearched(false), m_pIndex(NULL), m_pFirst(NULL)
    {
        MA_ListKind::Set(this, LIST_RECORD);
        m_pData = &m_pFirst;
        m_iBufferSize = 1;
    }
    // Ends the record while it is whole; the array's own end then finds it empty.
    ~ChildRecord()
    {
        DropIndex();
        if (m_pData != &m_pFirst)
            delete[] m_pData;
        m_pData = NULL;
        m_iSize = 0;
        m_iBufferSize = 0;
        MA_ListKind::Set(this, LIST_PLAIN);
    }

    void DropIndex()
    {
        delete m_pIndex;
        m_pIndex = NULL;
    }
};

ChildRecord* RecordOf(const CMsg* m)
{
    CMsgArray* a = m->m_pChildren;
    return a != NULL && MA_ListKind::Of(a) == LIST_RECORD ? static_cast<ChildRecord*>(a) : NULL;
}

int Linear(const CMsgArray* a, const CMsg* child)
{
    for (int i = 0; i < a->m_iSize; i++) {
        if (a->m_pData[i] == child)
            return i;
    }
    return -1;
}

// The index of every entry, or false (no index) when memory runs out.
bool BuildIndex(ChildRecord* r)
{
    r->DropIndex();
    MA_ChildIndex* ix = new (std::nothrow) MA_ChildIndex;
    if (ix == NULL || !ix->Reserve((size_t)r->m_iSize)) {
        delete ix;
        return false;
    }
    r->m_pIndex = ix;
    for (int i = 0; i < r->m_iSize; i++) {
        if (r->m_pData[i] != NULL)
            ix->Put(r->m_pData[i], i);   // room reserved
    }
    return true;
}

void IndexPut(ChildRecord* r, const CMsg* child, int at)
{
    if (r->m_pIndex != NULL && !r->m_pIndex->Put(child, at))
        r->DropIndex();
}

void IndexErase(ChildRecord* r, const CMsg* child)
{
    if (r->m_pIndex != NULL)
        r->m_pIndex->Erase(child);
}

// The entries of sub-messages that left go; the others keep their order.
void Compact(ChildRecord* r)
{
    int n = 0;
    for (int i = 0; i < r->m_iSize; i++) {
        if (r->m_pData[i] != NULL)
            r->m_pData[n++] = r->m_pData[i];
    }
    for (int i = n; i < r->m_iSize; i++)
        r->m_pData[i] = NULL;
    r->m_iSize = n;
    r->m_iHoles = 0;
    r->m_bSearched = false;
    r->DropIndex();   // made again when searches miss
}

// The list as a list tag's list that a message holds, or NULL.
inline MA_RowList* OwnedRows(CMsgArray* a, E_ListKind kind)
{
    MA_RowList* r = kind == LIST_ROWS ? static_cast<MA_RowList*>(a) : NULL;
    return r != NULL && r->m_pOwner != NULL ? r : NULL;
}

// A record changed through the array's own operations (not the record's)
// drops its index: found entries are checked against the record anyway.
inline void Touched(CMsgArray* a, E_ListKind kind)
{
    if (kind == LIST_RECORD)
        static_cast<ChildRecord*>(a)->DropIndex();
}

// A table of n slots of its own; NULL when out of memory.
CMsg** NewTable(size_t n)
{
    return new (std::nothrow) CMsg*[n]();
}

// Not inlined: the compiler cannot see that a record's own slot never reaches the delete.
__attribute__((noinline)) void FreeTable(CMsgArray* a, E_ListKind kind)
{
    if (kind == LIST_RECORD && a->m_pData == &static_cast<ChildRecord*>(a)->m_pFirst)
        return;
    delete[] a->m_pData;
}

// The entry of child in r, or -1.
int Find(ChildRecord* r, const CMsg* child, int hint)
{
    if (hint >= 0 && hint < r->m_iSize && r->m_pData[hint] == child)
        return hint;
    // One search a record lives through between compactions (it has seen as
    // many stores); the next miss indexes it.
    if (r->m_pIndex == NULL && (r->m_iSize <= 8 || !r->m_bSearched || !BuildIndex(r))) {
        r->m_bSearched = true;
        return Linear(r, child);
    }
    int at = r->m_pIndex->Get(child);
    if (at >= 0 && at < r->m_iSize && r->m_pData[at] == child)
        return at;
    // The record was changed from outside: searched, and indexed anew.
    at = Linear(r, child);
    if (at >= 0)
        BuildIndex(r);
    return at;
}

// Entry at (within the record) := child.
void Put(ChildRecord* r, int at, CMsg* child)
{
    CMsg* old = r->m_pData[at];
    r->m_pData[at] = child;
    if (old != NULL)
        IndexErase(r, old);
    if (child != NULL) {
        if (old == NULL && r->m_iHoles > 0)
            r->m_iHoles--;
        IndexPut(r, child, at);
        return;
    }
    if (old == NULL)
        return;
    if (at == r->m_iSize - 1) {
        // The last entry goes, and the holes before it.
        r->m_iSize--;
        while (r->m_iSize > 0 && r->m_pData[r->m_iSize - 1] == NULL) {
            r->m_iSize--;
            if (r->m_iHoles > 0)
                r->m_iHoles--;
        }
        return;
    }
    r->m_iHoles++;
    if (r->m_iHoles > 16 && r->m_iHoles * 2 > r->m_iSize)
        Compact(r);
}

// Rows from `from` on leave a's list (rows: a as a list tag's list, or NULL):
// a message's list takes them out of the message's record first, then an
// adopting list deletes them. Their slots are cleared; the size is the
// caller's to set.
void DropRows(CMsgArray* a, MA_RowList* rows, int from)
{
    CMsg* owner = rows != NULL ? rows->m_pOwner : NULL;
    for (int i = from; i < a->m_iSize; i++) {
        CMsg* p = a->m_pData[i];
        a->m_pData[i] = NULL;
        if (p == NULL)
            continue;
        if (owner != NULL && p->m_pParent == owner) {
            p->m_pParent = NULL;
            // A message that is ending has let its record go already.
            int at = owner->m_pChildren != NULL ? MA_RecSwap(owner, p, i + rows->m_iShift, NULL) : -1;
            if (at >= 0)
                rows->m_iShift = at - i;
        }
        if (a->m_bAdopt)
            delete p;
    }
}

}  // namespace

// ---------------------------------------------------------------- the record

CMsgArray* MA_NewChildList()
{
    return new (std::nothrow) ChildRecord;
}

void MA_FreeChildList(CMsgArray* list)
{
    if (list == NULL)
        return;
    if (MA_ListKind::Of(list) == LIST_RECORD)
        delete static_cast<ChildRecord*>(list);
    else
        delete list;
}

int MA_RecSwap(CMsg* m, const CMsg* old, int hint, CMsg* child)
{
    ChildRecord* r = RecordOf(m);
    if (r == NULL || old == NULL)
        return -1;
    int at = Find(r, old, hint);
    if (at >= 0)
        Put(r, at, child);
    return at;
}

int MA_RecAdd(CMsg* m, CMsg* child)
{
    if (m->m_pChildren == NULL) {
        m->m_pChildren = MA_NewChildList();
        if (m->m_pChildren == NULL)
            return -11;
    }
    int at = MA_ListRows::Append(m->m_pChildren, child);
    if (at >= 0) {
        if (ChildRecord* r = RecordOf(m))
            IndexPut(r, child, at);
    }
    return at;
}

// ---------------------------------------------------------------- CMsgArray

CMsgArray::CMsgArray(bool adopt)
    : m_pData(NULL), m_iSize(0), m_iBufferSize(0), m_bAdopt(adopt)
{
}

void MA_OwnList(CMsgArray* list, CMsg* owner, int tag)
{
    if (MA_RowList* r = MA_AsRows(list)) {
        r->m_pOwner = owner;
        r->m_iTag = tag;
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
    E_ListKind kind = MA_ListKind::Of(this);
    Touched(this, kind);
    if (MA_RowList* rows = OwnedRows(this, kind)) {
        // The row is checked and recorded as the message's before the old one goes.
        CMsg* owner = rows->m_pOwner;
        int rc = msg != NULL ? MA_CheckRow(owner, rows->m_iTag, msg, this) : 0;
        if (rc < 0)
            return rc;
        int at = i + rows->m_iShift;
        rc = MA_HoldRow(owner, msg, old, &at);
        if (rc < 0) {
            SetLastError(rc, "tagnum=%d,msgnum=%d", rows->m_iTag, owner->m_iMsgNum);
            return rc;
        }
        if (at >= 0)
            rows->m_iShift = at - i;
    }
    m_pData[i] = msg;
    if (m_bAdopt)
        delete old;
    return 0;
}

void CMsgArray::RemoveAll()
{
    E_ListKind kind = MA_ListKind::Of(this);
    Touched(this, kind);
    if (m_pData != NULL) {
        if (m_bAdopt || kind == LIST_ROWS)
            DropRows(this, kind == LIST_ROWS ? static_cast<MA_RowList*>(this) : NULL, 0);
        FreeTable(this, kind);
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
    // The table has ArrayRoom(m_iBufferSize) slots (a record's own slot: one):
    // within them the capacity grows in place, beyond them the table moves to
    // ArrayRoom(newMax) slots.
    E_ListKind kind = MA_ListKind::Of(this);
    bool ownSlot = kind == LIST_RECORD && m_pData == &static_cast<ChildRecord*>(this)->m_pFirst;
    if (m_pData != NULL && !ownSlot && newMax <= ArrayRoom(m_iBufferSize)) {
        for (int i = m_iSize; i < newMax; i++)
            m_pData[i] = NULL;
        m_iBufferSize = newMax;
        return;
    }
    CMsg** table = NewTable((size_t)ArrayRoom(newMax));
    if (table == NULL)
        return;
    if (m_iSize > 0)
        memcpy(table, m_pData, sizeof(CMsg*) * (size_t)m_iSize);
    if (m_pData != NULL)
        FreeTable(this, kind);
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
    E_ListKind kind = MA_ListKind::Of(this);
    Touched(this, kind);
    GrowBuffer(n + 1);
    if (m_iBufferSize < n + 1)
        return;
    // Slots that leave the size are dropped (deleted when owning); slots that
    // come inside it hold NULL.
    if (n < m_iSize)
        DropRows(this, kind == LIST_ROWS ? static_cast<MA_RowList*>(this) : NULL, n);
    m_iSize = n;
}

int CMsgArray::Add(CMsg* msg)
{
    if (msg == NULL)
        return -12;
    E_ListKind kind = MA_ListKind::Of(this);
    Touched(this, kind);
    MA_RowList* rows = OwnedRows(this, kind);
    if (rows == NULL)
        return MA_ListRows::Append(this, msg);
    CMsg* owner = rows->m_pOwner;
    int tag = rows->m_iTag;
    int rc = MA_CheckRow(owner, tag, msg, this);
    if (rc < 0)
        return rc;
    int at = MA_ListRows::Append(this, msg);
    if (at < 0)
        return at;   // the list's own table: recorded nowhere, as on any list
    int entry = -1;
    rc = MA_HoldRow(owner, msg, NULL, &entry);
    if (rc < 0) {
        m_pData[--m_iSize] = NULL;   // taken back out
        SetLastError(rc, "tagnum=%d,msgnum=%d", tag, owner->m_iMsgNum);
        return rc;
    }
    return at;
}

int MA_ListRows::Append(CMsgArray* a, CMsg* msg)
{
    if (a->m_pData == NULL) {
        a->m_pData = NewTable(1);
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

CMsg* MA_ListRows::Owner(CMsgArray* list)
{
    MA_RowList* r = OwnedRows(list, MA_ListKind::Of(list));
    return r != NULL ? r->m_pOwner : NULL;
}
