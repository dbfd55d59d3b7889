#include "msg_value.h"

#include <new>
#include "msg.h"
#include "msg_block_impl.h"
#include "msg_types_impl.h"
#include "thread_release_impl.h"

// The entry of a single sub-message lies in what would be padding: a cell
// is no larger for it, as the tree bound of a reply counts cells.
static_assert(sizeof(void*) != 8 || sizeof(CMsgValue) == 32, "a cell is four words");

CMsgValue::CMsgValue()
    : m_iTagNum(0), m_eType(TAG_UNKNOWN), m_bSet(false), m_bArray(false), m_iChildEntry(-1), m_pNext(NULL)
{
    m_pValue.m_pHolder = NULL;
    m_pValue.m_dValue = 0.0;   // all 8 bytes zero
}

// ---------------------------------------------------------------- cell blocks

// Every tree makes and frees a cell per value; freed cell blocks wait on bounded
// per-thread lists by size, so that the next tree's cells come from there rather
// than from the allocator's shared paths. A block is plain operator new memory
// with a head word naming its size class; a cell freed on another thread than the
// one that made it joins that thread's lists, and they are freed when it ends.
namespace {

const size_t kCellGrain = 16;
const int kCellClasses = 16;                  // blocks of up to 256 bytes are kept
const size_t kCellBytesKept = 64 * 1024;     // by a thread at most
const size_t kCellUnkept = (size_t)-1;        // head of a block never kept

union CellHead {
    size_t nClass;
    double dAlign;   // the cell after the head is aligned as its values are
};
static_assert(alignof(CMsgValue) <= sizeof(CellHead), "a cell after the head is aligned");

struct CellLists {
    MsgFreeBlock* head[kCellClasses];
    size_t bytes;
    bool armed;    // the release below runs when the thread ends
    bool closed;   // the thread is ending, or cannot arm the release: blocks go back to operator delete

    static size_t ClassBytes(size_t k) { return (k + 1) * kCellGrain; }
};

// Plain data, so that every cell made or freed reaches it without a guard.
thread_local CellLists t_cells __attribute__((tls_model("initial-exec")));

// Frees the thread's lists when it ends; armed by the first block kept.
void ReleaseCells()
{
    CellLists& l = t_cells;
    l.closed = true;
    for (int k = 0; k < kCellClasses; k++)
        MA_FreeBlockList(l.head[k], CellLists::ClassBytes(k));
    l.bytes = 0;
}

CThreadRelease s_cCellRelease(ReleaseCells);

void* TakeCellBlock(size_t size, bool nothrow)
{
    size_t k = kCellUnkept;
    size_t total = size + sizeof(CellHead);
    if (total >= size && (total - 1) / kCellGrain < (size_t)kCellClasses) {
        k = (total - 1) / kCellGrain;
        total = CellLists::ClassBytes(k);
    }
    CellLists& l = t_cells;
    void* p = k != kCellUnkept ? MA_PopBlock(l.head[k], total) : NULL;
    if (p != NULL) {
        l.bytes -= total;
    } else if (total < size) {
        if (nothrow)
            return NULL;
        throw std::bad_alloc();
    } else {
        p = nothrow ? ::operator new(total, std::nothrow) : ::operator new(total);
        if (p == NULL)
            return NULL;
    }
    static_cast<CellHead*>(p)->nClass = k;
    return static_cast<char*>(p) + sizeof(CellHead);
}

void KeepCellBlock(void* cell)
{
    if (cell == NULL)
        return;
    void* p = static_cast<char*>(cell) - sizeof(CellHead);
    size_t k = static_cast<CellHead*>(p)->nClass;
    CellLists& l = t_cells;
    size_t total = k < (size_t)kCellClasses ? CellLists::ClassBytes(k) : 0;
    if (total == 0 || l.closed || l.bytes + total > kCellBytesKept) {
        ::operator delete(p);
        return;
    }
    if (!l.armed) {
        // A thread whose release cannot be armed keeps nothing from now on.
        if (!s_cCellRelease.Arm()) {
            l.closed = true;
            ::operator delete(p);
            return;
        }
        l.armed = true;
    }
    MA_PushBlock(l.head[k], p, total);
    l.bytes += total;
}

}  // namespace

void* CMsgValue::operator new(size_t size)
{
    return TakeCellBlock(size, false);
}

void* CMsgValue::operator new(size_t size, const std::nothrow_t&) noexcept
{
    return TakeCellBlock(size, true);
}

void CMsgValue::operator delete(void* p) noexcept
{
    KeepCellBlock(p);
}

void CMsgValue::operator delete(void* p, const std::nothrow_t&) noexcept
{
    KeepCellBlock(p);
}

void CMsgValue::FreeValue()
{
    const MsgTypeRow* row = MA_TypeRow(m_eType);
    void* p = m_pValue.m_pHolder;
    if (row != NULL && p != NULL) {
        if (m_bArray)
            row->freeList(p);
        else if (p == MA_CellRoom(this))
            MA_DropCellHolder(this);
        else if (row->freeSingle != NULL)
            row->freeSingle(p);
    }
    m_pValue.m_dValue = 0.0;
    m_pValue.m_pHolder = NULL;
}

CMsgValue::~CMsgValue()
{
    FreeValue();
    // The rest of the chain, without recursion.
    CMsgValue* p = m_pNext;
    m_pNext = NULL;
    while (p != NULL) {
        CMsgValue* next = p->m_pNext;
        p->m_pNext = NULL;
        delete p;
        p = next;
    }
}
