#include "msg.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>
#include "exception.h"
#include "msg_block_impl.h"
#include "msg_error_impl.h"
#include "msg_rows_impl.h"
#include "msg_store_impl.h"
#include "msg_types_impl.h"
#include "thread_release_impl.h"

// ---------------------------------------------------------------- message blocks

// A message block is larger than the allocator's per-thread cache takes, so each one
// would go through its slow path. Freed blocks wait on a bounded per-thread list
// instead; the blocks are plain operator new memory, so a block freed on another
// thread than the one that made it simply joins that thread's list, and a thread's
// list is freed when the thread ends. A block is a head and the message after it.
namespace {

const int kMsgBlocksKept = 1024;   // about 1.1 MB a thread at most

// Holds the block's link while it waits, so that the whole message stays poisoned
// there; the message after it is aligned as operator new aligns its blocks.
union MsgBlockHead {
    MsgFreeBlock* next;
    std::max_align_t dAlign;
};
static_assert(sizeof(MsgBlockHead) % alignof(CMsg) == 0, "a message after the head is aligned");

const size_t kMsgBlockBytes = sizeof(MsgBlockHead) + sizeof(CMsg);

struct MsgBlockList {
    MsgFreeBlock* head;
    int count;
    bool armed;    // the release below runs when the thread ends
    bool closed;   // the thread is ending, or cannot arm the release: blocks go back to operator delete
};

// Plain data, so that every message made or freed reaches it without a guard.
thread_local MsgBlockList t_msgBlocks __attribute__((tls_model("initial-exec")));

// Frees the thread's list when it ends; armed by the first block kept.
void ReleaseMsgBlocks()
{
    MsgBlockList& l = t_msgBlocks;
    l.closed = true;
    MA_FreeBlockList(l.head, kMsgBlockBytes);
    l.count = 0;
}

CThreadRelease s_cMsgBlockRelease(ReleaseMsgBlocks);

void* TakeMsgBlock(size_t size, bool nothrow)
{
    if (size == sizeof(CMsg)) {
        MsgBlockList& l = t_msgBlocks;
        if (void* b = MA_PopBlock(l.head, kMsgBlockBytes)) {
            l.count--;
            return static_cast<char*>(b) + sizeof(MsgBlockHead);
        }
    }
    size_t total = size + sizeof(MsgBlockHead);
    if (total < size) {
        if (nothrow)
            return NULL;
        throw std::bad_alloc();
    }
    void* b = nothrow ? ::operator new(total, std::nothrow) : ::operator new(total);
    return b != NULL ? static_cast<char*>(b) + sizeof(MsgBlockHead) : NULL;
}

void KeepMsgBlock(void* msg)
{
    if (msg == NULL)
        return;
    void* p = static_cast<char*>(msg) - sizeof(MsgBlockHead);
    MsgBlockList& l = t_msgBlocks;
    if (l.count >= kMsgBlocksKept || l.closed) {
        ::operator delete(p);
        return;
    }
    if (!l.armed) {
        // A thread whose release cannot be armed keeps nothing from now on.
        if (!s_cMsgBlockRelease.Arm()) {
            l.closed = true;
            ::operator delete(p);
            return;
        }
        l.armed = true;
    }
    MA_PushBlock(l.head, p, kMsgBlockBytes);
    l.count++;
}

}  // namespace

void* CMsg::operator new(size_t size)
{
    return TakeMsgBlock(size, false);
}

void* CMsg::operator new(size_t size, const std::nothrow_t&) noexcept
{
    return TakeMsgBlock(size, true);
}

void CMsg::operator delete(void* p) noexcept
{
    KeepMsgBlock(p);
}

void CMsg::operator delete(void* p, const std::nothrow_t&) noexcept
{
    KeepMsgBlock(p);
}

// ---------------------------------------------------------------- construction

CMsg::CMsg(int msgnum, int rootMsgNum, int parentTagNum, CMsgDic* dic)
    : m_iRootMsgNum(0), m_iMsgNum(0), m_iParentTagNum(0), m_bEmpty(true),
      m_pParent(NULL), m_pChildren(NULL), m_pMsgDic(dic), m_pMsgInfo(NULL)
{
    memset(m_szVer, 0, sizeof(m_szVer));
    if (dic == NULL)
        throw CException(-12, "CMsg: Parameter is NULL");
    if (msgnum >= 1) {
        Init(msgnum, rootMsgNum, parentTagNum);   // clears the buckets
        return;
    }
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++)
        m_paHashBag[i] = NULL;
}

CMsg::~CMsg()
{
    m_iRootMsgNum = 0;
    m_iMsgNum = 0;
    m_pParent = NULL;
    MA_FreeChildList(m_pChildren);
    m_pChildren = NULL;
    // Most heads are empty: they are read eight at a time.
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i += 8) {
        CMsgValue* const* b = m_paHashBag + i;
        if (((uintptr_t)b[0] | (uintptr_t)b[1] | (uintptr_t)b[2] | (uintptr_t)b[3] |
             (uintptr_t)b[4] | (uintptr_t)b[5] | (uintptr_t)b[6] | (uintptr_t)b[7]) == 0)
            continue;
        for (int j = 0; j < 8; j++) {
            if (b[j] != NULL)
                delete b[j];
        }
    }
}

void CMsg::Init(int msgnum, int rootMsgNum, int parentTagNum)
{
    int root = rootMsgNum > 0 ? rootMsgNum : msgnum;
    if (msgnum < 1 || msgnum > MSGDIC_MAX_MSGNUM)
        throw CException(-15, "1.msgnum=%d", msgnum);
    if (root < 1 || root > MSGDIC_MAX_MSGNUM)
        throw CException(-15, "2.msgnum=%d", root);
    m_pMsgInfo = m_pMsgDic->GetMsgInfo(msgnum);
    if (m_pMsgInfo == NULL)
        throw CException(-19, "3.msgnum=%d", msgnum);
    m_iRootMsgNum = root;
    m_iMsgNum = msgnum;
    m_iParentTagNum = parentTagNum;
    m_pParent = NULL;
    m_pChildren = NULL;
    memset(m_paHashBag, 0, sizeof(m_paHashBag));
}

CMsg* MA_NewMsg(int msgnum)
{
    try {
        return new CMsg(msgnum < 1 ? 0 : msgnum, 0, 0, MA_GetMsgDic());
    } catch (...) {
        return NULL;
    }
}

void MA_FreeMsg(CMsg* msg)
{
    delete msg;
}

int CMsg::AddChild(CMsg* child)
{
    if (m_pChildren == NULL) {
        m_pChildren = MA_NewChildList();
        if (m_pChildren == NULL)
            return -11;
    }
    if (child == NULL)
        return -12;
    int rc = MA_RecAdd(this, child);
    return rc < 0 ? rc : 0;
}

// ---------------------------------------------------------------- cells

static_assert((MSGDIC_HASH_BUCKETS & (MSGDIC_HASH_BUCKETS - 1)) == 0, "bucket count is a power of two");
static_assert(MSGDIC_HASH_BUCKETS % 8 == 0, "bucket heads are read eight at a time");

// The bucket of a tag (not negative).
static inline int Bucket(const CMsgInfo* info, int tag)
{
    int h = info->m_iHashKey;
    if (h == MSGDIC_HASH_BUCKETS)
        return tag & (MSGDIC_HASH_BUCKETS - 1);
    if (h < 1 || h > MSGDIC_HASH_BUCKETS)
        h = MSGDIC_HASH_BUCKETS;
    return tag % h;
}

CMsgValue* CMsg::GetHashBag(int tag) const
{
    if (m_pMsgInfo == NULL || tag < 0)
        return NULL;
    for (CMsgValue* p = m_paHashBag[Bucket(m_pMsgInfo, tag)]; p != NULL; p = p->m_pNext) {
        if (p->m_iTagNum == tag)
            return p;
    }
    return NULL;
}

void CMsg::SetHashBag(int tag, CMsgValue* cell)
{
    if (m_pMsgInfo == NULL || tag < 0 || cell == NULL)
        return;
    cell->m_iTagNum = tag;
    cell->m_pNext = NULL;
    CMsgValue** pp = &m_paHashBag[Bucket(m_pMsgInfo, tag)];
    while (*pp != NULL)
        pp = &(*pp)->m_pNext;
    *pp = cell;
}

// The cell of tag in m, or NULL with *slot set to the end of its chain.
static CMsgValue* FindCell(CMsg* m, int tag, CMsgValue*** slot)
{
    CMsgValue** pp = &m->m_paHashBag[Bucket(m->m_pMsgInfo, tag)];
    for (; *pp != NULL; pp = &(*pp)->m_pNext) {
        if ((*pp)->m_iTagNum == tag)
            return *pp;
    }
    *slot = pp;
    return NULL;
}

// A new cell of a defined tag, typed and shaped as the definition says, appended at slot;
// a single string or date cell holds first already when it is not NULL. NULL when out
// of memory.
static CMsgValue* AppendCell(CMsgValue** slot, const CTagInfo* ti, const void* first)
{
    CMsgValue* c = MA_NewCell(ti->m_iTagNum, ti->m_eType, ti->m_bArray, first);
    if (c != NULL)
        *slot = c;
    return c;
}

// The cell of a defined tag, appended to its chain when absent. NULL when out of memory;
// *made tells whether it is new.
static CMsgValue* CellOf(CMsg* m, const CTagInfo* ti, bool* made)
{
    CMsgValue** slot = NULL;
    CMsgValue* c = FindCell(m, ti->m_iTagNum, &slot);
    *made = c == NULL;
    return c != NULL ? c : AppendCell(slot, ti, NULL);
}

// The definition of a tag in the message of m, or NULL with -19 / -18 in *rc (recorded).
static const CTagInfo* TagDef(CMsg* m, int tag, int* rc)
{
    if (m->m_pMsgInfo == NULL) {
        m->SetLastError(-19, "msgnum=%d, tagnum=%d", m->m_iMsgNum, tag);
        *rc = -19;
        return NULL;
    }
    const CTagInfo* ti = m->m_pMsgInfo->GetTagInfo(tag);
    if (ti == NULL) {
        m->SetLastError(-18, "msgnum=%d, tagnum=%d", m->m_iMsgNum, tag);
        *rc = -18;
    }
    return ti;
}

static int TypeMismatch(CMsg* m, int line, int tag, E_TagType have, E_TagType want)
{
    m->SetLastError(-17, "Line:%d, tagnum=%d,type=(%s/%s)", line, tag,
                    CTagInfo::ReprType(have).ToStr(), CTagInfo::ReprType(want).ToStr());
    return -17;
}

// The list holder of a list cell, made on first use; NULL when out of memory.
static void* ListHolder(CMsgValue* c, const MsgTypeRow* row)
{
    if (c->m_pValue.m_pHolder == NULL) {
        void* h = row->newList();
        if (h == NULL)
            return NULL;
        c->m_pValue.m_pHolder = h;
        c->m_bSet = true;
    }
    return c->m_pValue.m_pHolder;
}

// Takes back a list holder made for a value that it did not get: the cell is
// unset again, as before the store.
static void DropNewList(CMsgValue* c, const MsgTypeRow* row)
{
    row->freeList(c->m_pValue.m_pHolder);
    c->m_pValue.m_pHolder = NULL;
    c->m_bSet = false;
}

// One value into a cell: appended to a list cell, else as the single value (with keepFirst
// a single value already set stays). 0, or -11 with *what naming the holder not made.
static int PutValue(CMsgValue* c, const MsgTypeRow* row, const void* v, bool keepFirst,
                    const char** what)
{
    if (c->m_bArray) {
        bool made = c->m_pValue.m_pHolder == NULL;
        void* list = ListHolder(c, row);
        if (list == NULL) {
            *what = row->listName;
            return -11;
        }
        if (!made) {
            row->addToList(list, v);
            return 0;
        }
        try {
            row->addToList(list, v);
        } catch (...) {
            DropNewList(c, row);
            throw;
        }
        return 0;
    }
    if (keepFirst && c->m_bSet)
        return 0;
    if (row->putSingle(c, v) != 0) {
        *what = row->singleName;
        return -11;
    }
    c->m_bSet = true;
    return 0;
}

// ---------------------------------------------------------------- storing

// The steps every store by a caller begins with: the tag defined, of the value's
// type, and its cell (made on first store; a single string or date cell made here
// holds first already, and *stored says so). The cell, or NULL with *rc recorded.
static CMsgValue* StoreCell(CMsg* m, int tag, E_TagType type, int line, const void* first,
                            bool* stored, int* rc)
{
    *stored = false;
    if (m->m_pMsgInfo == NULL || tag < 0) {
        TagDef(m, tag, rc);
        return NULL;
    }
    // A cell exists only for a defined tag, typed as its definition says.
    CMsgValue** slot = NULL;
    CMsgValue* c = FindCell(m, tag, &slot);
    if (c != NULL) {
        if (c->m_eType != type) {
            *rc = TypeMismatch(m, line, tag, c->m_eType, type);
            return NULL;
        }
        return c;
    }
    const CTagInfo* ti = TagDef(m, tag, rc);
    if (ti == NULL)
        return NULL;
    if (ti->m_eType != type) {
        *rc = TypeMismatch(m, line, tag, ti->m_eType, type);
        return NULL;
    }
    c = AppendCell(slot, ti, first);
    if (c == NULL) {
        m->SetLastError(-11, "new CMsgValue failed");
        *rc = -11;
        return NULL;
    }
    *stored = c->m_bSet;
    return c;
}

// One store of a plain value by a caller: the tag's type must be the value's.
static int StoreValue(CMsg* m, int tag, E_TagType type, int line, const void* value)
{
    int rc = 0;
    bool stored = false;
    CMsgValue* c = StoreCell(m, tag, type, line, value, &stored, &rc);
    if (c == NULL)
        return rc;
    const char* what = "";
    if (!stored && PutValue(c, MA_TypeRow(type), value, false, &what) != 0) {
        m->SetLastError(-11, "new %s failed", what);
        return -11;
    }
    m->m_bEmpty = false;
    return 0;
}

// MA_StoreParsed with the tag's definition, when the caller has it (else NULL).
static void StoreParsed(CMsg* m, int tag, const CTagInfo* ti, const char* text, long long* bytes)
{
    if (m->m_pMsgInfo == NULL)
        throw CException(-19, "msgnum=%d", m->m_iMsgNum);
    // A cell exists only for a defined tag: the definition is looked up only without one.
    CMsgValue** slot = NULL;
    CMsgValue* c = tag < 0 ? NULL : FindCell(m, tag, &slot);
    bool made = c == NULL;
    MsgParsed tmp;
    const void* value = NULL;
    bool stored = false;
    if (made) {
        if (ti == NULL)
            ti = m->m_pMsgInfo->GetTagInfo(tag);
        if (ti == NULL)
            throw CException(-18, "tagnum=%d", tag);
        const MsgTypeRow* row = MA_TypeRow(ti->m_eType);
        if (row != NULL && ti->m_eType != TAG_SUBMSG)
            value = row->fromText(text, &tmp);
        c = AppendCell(slot, ti, value);
        if (c == NULL)
            throw CException(-11, "new CMsgValue failed");
        stored = c->m_bSet;
    }
    E_TagType type = c->m_eType;
    const MsgTypeRow* row = MA_TypeRow(type);
    if (row == NULL || type == TAG_SUBMSG)
        throw CException(-17, "tagnum=%d,type=%d", tag, (int)type);
    bool hadHolder = !made && c->m_pValue.m_pHolder != NULL;
    bool wasSet = !made && c->m_bSet;
    if (value == NULL)
        value = row->fromText(text, &tmp);
    const char* what = "";
    if (!stored && PutValue(c, row, value, true, &what) != 0)
        throw CException(-11, "new %s failed", what);
    m->m_bEmpty = false;
    if (bytes != NULL) {
        long long n = made ? (long long)sizeof(CMsgValue) : 0;
        size_t textBytes = type == TAG_STRING ? strlen(text) + 1 : 0;
        if (c->m_bArray)
            n += (long long)(row->itemBytes + textBytes) + (hadHolder ? 0 : (long long)sizeof(CDblArray));
        else if (!wasSet && row->singleName != NULL)
            n += (long long)(type == TAG_STRING ? sizeof(CString) + textBytes : sizeof(CDate));
        *bytes += n;
    }
}

void MA_StoreParsed(CMsg* m, int tag, const char* text, long long* bytes)
{
    StoreParsed(m, tag, NULL, text, bytes);
}

void MA_StoreParsed(CMsg* m, const CTagInfo* ti, const char* text, long long* bytes)
{
    StoreParsed(m, ti->m_iTagNum, ti, text, bytes);
}

CMsg* MA_SubMsgEntry(CMsg* m, int tag, long long* bytes)
{
    if (m->m_pMsgInfo == NULL)
        throw CException(-19, "tagnum=%d,submsgnum=%d", tag, m->m_iMsgNum);
    const CTagInfo* ti = m->m_pMsgInfo->GetTagInfo(tag);
    if (ti == NULL)
        throw CException(-18, "tagnum=%d", tag);
    return MA_SubMsgEntry(m, ti, bytes);
}

CMsg* MA_SubMsgEntry(CMsg* m, const CTagInfo* ti, long long* bytes)
{
    int tag = ti->m_iTagNum;
    if (m->m_pMsgInfo == NULL)
        throw CException(-19, "tagnum=%d,submsgnum=%d", tag, m->m_iMsgNum);
    if (ti->m_eType != TAG_SUBMSG)
        throw CException(-17, "tagnum=%d,type=%d", tag, (int)ti->m_eType);
    bool made = false;
    CMsgValue* c = CellOf(m, ti, &made);
    if (c == NULL)
        throw CException(-11, "new CMsgValue failed");
    long long n = made ? (long long)sizeof(CMsgValue) : 0;
    CMsg* sub = NULL;
    CMsgArray* list = NULL;
    bool hadHolder = true;
    if (c->m_bArray) {
        hadHolder = c->m_pValue.m_pHolder != NULL;
        list = static_cast<CMsgArray*>(ListHolder(c, MA_TypeRow(TAG_SUBMSG)));
        if (list == NULL)
            throw CException(-11, "new CMsgArray failed");
        if (!hadHolder) {
            MA_OwnList(list, m, tag);
            n += (long long)sizeof(MA_RowList);
        }
        try {
            sub = new CMsg(ti->m_iSubMsgNum, m->m_iRootMsgNum, tag, m->m_pMsgDic);
        } catch (...) {
            sub = NULL;
        }
        if (sub == NULL || MA_ListRows::Append(list, sub) < 0) {
            delete sub;
            if (!hadHolder)
                DropNewList(c, MA_TypeRow(TAG_SUBMSG));
            throw CException(-11, "new CMsg1 failed");
        }
        n += (long long)(sizeof(CMsg) + sizeof(CMsg*));
    } else {
        sub = static_cast<CMsg*>(c->m_pValue.m_pHolder);
        if (sub != NULL)
            return sub;   // a repeated single element goes on filling the same message
        try {
            sub = new CMsg(ti->m_iSubMsgNum, m->m_iRootMsgNum, tag, m->m_pMsgDic);
        } catch (...) {
            throw CException(-11, "new CMsg2 failed");
        }
        c->m_pValue.m_pHolder = sub;
        c->m_bSet = true;
        n += (long long)sizeof(CMsg);
    }
    int at = MA_RecAdd(m, sub);
    if (at < 0) {
        // Not recorded, it is not held: it goes, with a list made for it.
        if (list != NULL) {
            list->m_pData[--list->m_iSize] = NULL;
            if (!hadHolder)
                DropNewList(c, MA_TypeRow(TAG_SUBMSG));
        } else {
            c->m_pValue.m_pHolder = NULL;
            c->m_bSet = false;
        }
        delete sub;
        throw CException(at, "tagnum=%d,msgnum=%d", tag, m->m_iMsgNum);
    }
    if (!c->m_bArray)
        c->m_iChildEntry = at;
    sub->m_pParent = m;
    m->m_bEmpty = false;
    if (bytes != NULL)
        *bytes += n + (long long)sizeof(CMsg*);
    return sub;
}

void MA_ClearMsg(CMsg* m)
{
    MA_FreeChildList(m->m_pChildren);
    m->m_pChildren = NULL;
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++) {
        delete m->m_paHashBag[i];
        m->m_paHashBag[i] = NULL;
    }
    m->m_bEmpty = true;
}

CMsg* CMsg::MakeSubMsgEntry(int tag)
{
    return MA_SubMsgEntry(this, tag, NULL);
}

void CMsg::SetParsedData(int tag, CString text)
{
    MA_StoreParsed(this, tag, text.ToStr(), NULL);
}

int CMsg::SetValue(int tag, int value)
{
    return StoreValue(this, tag, TAG_INTEGER, __LINE__, &value);
}

int CMsg::SetValue(int tag, double value)
{
    return StoreValue(this, tag, TAG_DOUBLE, __LINE__, &value);
}

int CMsg::SetValue(int tag, bool value)
{
    return StoreValue(this, tag, TAG_BOOL, __LINE__, &value);
}

int CMsg::SetValue(int tag, const char* value)
{
    if (value == NULL || value[0] == '\0')
        return 0;
    return StoreValue(this, tag, TAG_STRING, __LINE__, value);
}

int CMsg::SetValue(int tag, CInt value)
{
    if (!value.IsSet())
        return 0;
    return SetValue(tag, value.Get());
}

int CMsg::SetValue(int tag, CDbl value)
{
    if (!value.IsSet())
        return 0;
    return SetValue(tag, value.Get());
}

int CMsg::SetValue(int tag, CBool value)
{
    if (!value.IsSet())
        return 0;
    return SetValue(tag, value.Get());
}

int CMsg::SetValue(int tag, CDate value)
{
    if (!value.IsSet())
        return 0;
    return StoreValue(this, tag, TAG_DATE, __LINE__, &value);
}

// Whether m is root, a message no other holds, or lies below it. Walks up from
// m and through root's tree by turns, one step each, and stops when either
// walk ends: the cost is the smaller of m's depth and root's tree. A message
// that holds nothing is a tree of one.
static bool InTreeOf(const CMsg* root, const CMsg* m)
{
    if (root == m)
        return true;
    if (root->m_pChildren == NULL || root->m_pChildren->m_iSize == 0)
        return false;
    struct Step {
        const CMsg* msg;
        int next;   // the next slot of its record of children
    };
    std::vector<Step> down;
    bool walkDown = true;   // without room for the walk down, the walk up decides
    try {
        down.push_back(Step{root, 0});
    } catch (const std::bad_alloc&) {
        walkDown = false;
    }
    for (const CMsg* up = m->m_pParent; up != NULL; up = up->m_pParent) {
        if (up == root)
            return true;
        if (!walkDown)
            continue;
        if (down.empty())
            return false;   // root's tree walked through
        Step& s = down.back();
        const CMsgArray* kids = s.msg->m_pChildren;
        if (kids == NULL || s.next >= kids->m_iSize) {
            down.pop_back();
            continue;
        }
        const CMsg* k = kids->m_pData[s.next++];
        if (k == m)
            return true;
        if (k != NULL && k->m_pChildren != NULL && k->m_pChildren->m_iSize > 0) {
            try {
                down.push_back(Step{k, 0});
            } catch (const std::bad_alloc&) {
                walkDown = false;
            }
        }
    }
    return false;   // m's top is not root
}

int MA_CheckRow(CMsg* m, int tag, CMsg* child, CLastError* rec)
{
    if (child->m_pParent != NULL) {
        for (const CMsg* up = m; up != NULL; up = up->m_pParent) {
            if (up == child) {
                rec->SetLastError(-12, "tagnum=%d,msgnum=%d,would hold itself", tag, m->m_iMsgNum);
                return -12;
            }
        }
        rec->SetLastError(-12, "tagnum=%d,msgnum=%d,held already", tag, m->m_iMsgNum);
        return -12;
    }
    // A message no other holds would hold itself if m is it or lies below it.
    if (InTreeOf(child, m)) {
        rec->SetLastError(-12, "tagnum=%d,msgnum=%d,would hold itself", tag, m->m_iMsgNum);
        return -12;
    }
    // A tag typed m<n> (single or list) holds messages n only.
    const CTagInfo* ti = m->m_pMsgInfo != NULL ? m->m_pMsgInfo->GetTagInfo(tag) : NULL;
    if (ti != NULL && ti->m_eType == TAG_SUBMSG && ti->m_iSubMsgNum >= 1 && child->m_iMsgNum != ti->m_iSubMsgNum) {
        rec->SetLastError(-17, "Line:%d, tagnum=%d,type=(m%04d/m%04d)", __LINE__, tag, ti->m_iSubMsgNum,
                          child->m_iMsgNum);
        return -17;
    }
    return 0;
}

int MA_HoldRow(CMsg* owner, CMsg* row, CMsg* old, int* entry)
{
    // old's entry, when it is owner's, goes to row (or out).
    bool oldHeld = old != NULL && old->m_pParent == owner;
    int at = oldHeld ? MA_RecSwap(owner, old, *entry, row) : -1;
    if (row != NULL && at < 0) {
        int rc = MA_RecAdd(owner, row);
        if (rc < 0)
            return rc;
    }
    *entry = at;
    if (row != NULL) {
        row->m_iRootMsgNum = owner->m_iRootMsgNum;
        row->m_pParent = owner;
        owner->m_bEmpty = false;
    }
    if (oldHeld)
        old->m_pParent = NULL;
    return 0;
}

int CMsg::SetValue(int tag, CMsg* child)
{
    if (child == NULL) {
        SetLastError(-12, "%s", "");
        return -12;
    }
    // Refusals come before anything is touched: the child stays where it was.
    // A message is held by one message at a time, under one tag; set again
    // under the single tag that holds it, nothing changes.
    if (child->m_pParent == this) {
        CMsgValue* c = GetHashBag(tag);
        if (c != NULL && !c->m_bArray && c->m_pValue.m_pHolder == child)
            return 0;
    }
    int rc = MA_CheckRow(this, tag, child, this);
    if (rc < 0)
        return rc;
    if (child->m_bEmpty) {
        delete child;
        return 0;
    }
    bool stored = false;
    CMsgValue* c = StoreCell(this, tag, TAG_SUBMSG, __LINE__, NULL, &stored, &rc);
    if (c == NULL)
        return rc;
    if (c->m_bArray) {
        bool hadHolder = c->m_pValue.m_pHolder != NULL;
        CMsgArray* list = static_cast<CMsgArray*>(ListHolder(c, MA_TypeRow(TAG_SUBMSG)));
        if (list == NULL) {
            SetLastError(-11, "new CMsgArray failed");
            return -11;
        }
        if (!hadHolder)
            MA_OwnList(list, this, tag);
        rc = MA_ListRows::Append(list, child);
        if (rc >= 0) {
            rc = MA_RecAdd(this, child);
            if (rc < 0)
                list->m_pData[--list->m_iSize] = NULL;   // take it back out
        } else {
            rc = -11;
        }
        if (rc < 0) {
            if (!hadHolder)
                DropNewList(c, MA_TypeRow(TAG_SUBMSG));
            SetLastError(rc, "tagnum=%d,msgnum=%d", tag, m_iMsgNum);
            return rc;
        }
    } else {
        // A replaced message gives its entry among the children to the new one,
        // so that the record does not grow with replacements; the cell keeps
        // where the entry is.
        CMsg* old = static_cast<CMsg*>(c->m_pValue.m_pHolder);
        int at = old != NULL ? MA_RecSwap(this, old, c->m_iChildEntry, child) : -1;
        if (at < 0) {
            at = MA_RecAdd(this, child);
            if (at < 0) {
                SetLastError(at, "tagnum=%d,msgnum=%d", tag, m_iMsgNum);
                return at;
            }
        }
        c->m_iChildEntry = at;
        if (old != child)
            delete old;
        c->m_pValue.m_pHolder = child;
        c->m_bSet = true;
    }
    child->m_iRootMsgNum = m_iRootMsgNum;
    child->m_pParent = this;
    m_bEmpty = false;
    return 0;
}


// ---------------------------------------------------------------- reading

// Items of a list cell.
static int ListSize(const CMsgValue* c)
{
    const MsgTypeRow* row = MA_TypeRow(c->m_eType);
    void* h = c->m_pValue.m_pHolder;
    return (h == NULL || row == NULL) ? 0 : row->listSize(h);
}

// The checks of every read up to the cell's type (no entry, undefined tag, no
// cell, another type). 0 with the cell, or the code (recorded). TAG_UNKNOWN
// takes a cell of any type.
static int FindReadCell(CMsg* m, int tag, E_TagType type, int line, CMsgValue** cellOut)
{
    if (m->m_pMsgInfo == NULL) {
        m->SetLastError(-19, "msgnum=%d, tagnum=%d", m->m_iMsgNum, tag);
        return -19;
    }
    // Cells exist only for defined tags: the definition is looked up only without one.
    CMsgValue* cell = m->GetHashBag(tag);
    if (cell == NULL) {
        if (tag < 0 || !m->m_pMsgInfo->IsDefinedTag(tag)) {
            m->SetLastError(-18, "msgnum=%d, tagnum=%d", m->m_iMsgNum, tag);
            return -18;
        }
        MA_SetTagError(m, -1, tag, "");
        return -1;
    }
    if (type != TAG_UNKNOWN && cell->m_eType != type)
        return TypeMismatch(m, line, tag, cell->m_eType, type);
    *cellOut = cell;
    return 0;
}

// The checks of every read. 0 with the cell, or the code (recorded).
static int ReadPrelude(CMsg* m, int tag, E_TagType type, int line, CMsgValue** cellOut)
{
    CMsgValue* cell = NULL;
    int rc = FindReadCell(m, tag, type, line, &cell);
    if (rc != 0)
        return rc;
    if (!cell->m_bSet) {
        MA_SetTagError(m, -1, tag, ",Unset");
        return -1;
    }
    bool needsHolder = cell->m_bArray || type == TAG_STRING || type == TAG_DATE;
    if (needsHolder && cell->m_pValue.m_pHolder == NULL) {
        MA_SetTagError(m, -1, tag, ",NULL");
        return -1;
    }
    *cellOut = cell;
    return 0;
}

static int NullOut(CMsg* m)
{
    m->SetLastError(-12, "%s", "");
    return -12;
}

// One item of a tag into *out (int, double, bool, CString, CDate or CMsg*, as the type
// says). A single cell gives its value whatever idx is. Checked, an index outside the list
// is -27; unchecked, it leaves *out as reset and returns 0.
static int ReadItem(CMsg* m, int tag, E_TagType type, int line, int idx, bool checked, void* out)
{
    if (out == NULL)
        return NullOut(m);
    // The output is reset only where nothing is fetched into it: it may be the
    // value read.
    const MsgTypeRow* row = MA_TypeRow(type);
    CMsgValue* c = NULL;
    int rc;
    try {
        rc = ReadPrelude(m, tag, type, line, &c);
    } catch (...) {
        // The refusal could not be recorded: the output is reset all the same.
        if (row->reset != NULL)
            row->reset(out);
        throw;
    }
    if (rc == 0 && c->m_bArray && (idx < 0 || idx >= ListSize(c)))
        rc = checked ? -27 : 1;
    if (rc != 0) {
        if (row->reset != NULL)
            row->reset(out);
        if (rc == -27)
            MA_SetTagError(m, -1, tag, "");
        return rc == 1 ? 0 : rc;
    }
    row->fetch(c, c->m_bArray ? idx : -1, out);
    return 0;
}

// Every item of a tag into the list *out (CIntArray, CDblArray, CBoolArray, CStrArray,
// CDateArray or a non-adopting CMsgArray, as the type says), emptied first.
static int ReadAll(CMsg* m, int tag, E_TagType type, int line, void* out)
{
    if (out == NULL)
        return NullOut(m);
    const MsgTypeRow* row = MA_TypeRow(type);
    CMsgValue* c = m->GetHashBag(tag);
    if (c != NULL && c->m_bArray && c->m_pValue.m_pHolder == out)
        return ReadPrelude(m, tag, type, line, &c);   // the tag's own list holds what it would get
    if (type == TAG_SUBMSG && MA_ListRows::Owner(static_cast<CMsgArray*>(out)) != NULL) {
        // Another message's list holds its rows as its own: it takes no borrowed
        // ones. The read's own refusals come first; the list is not touched.
        int rc = FindReadCell(m, tag, type, line, &c);
        if (rc != 0)
            return rc;
        m->SetLastError(-12, "tagnum=%d,msgnum=%d,list held already", tag, m->m_iMsgNum);
        return -12;
    }
    row->emptyOut(out);
    int rc = ReadPrelude(m, tag, type, line, &c);
    if (rc != 0)
        return rc;
    // A read that cannot give every item gives none: the list is left emptied.
    try {
        rc = row->appendAll(out, c);
    } catch (...) {
        row->emptyOut(out);
        throw;
    }
    if (rc != 0) {
        row->emptyOut(out);
        m->SetLastError(rc, "tagnum=%d,msgnum=%d", tag, m->m_iMsgNum);
    }
    return rc;
}

int CMsg::GetValue(int tag, int* out)
{
    return ReadItem(this, tag, TAG_INTEGER, __LINE__, 0, false, out);
}

int CMsg::GetValue(int tag, double* out)
{
    return ReadItem(this, tag, TAG_DOUBLE, __LINE__, 0, false, out);
}

int CMsg::GetValue(int tag, bool* out)
{
    return ReadItem(this, tag, TAG_BOOL, __LINE__, 0, false, out);
}

int CMsg::GetValue(int tag, CString* out)
{
    return ReadItem(this, tag, TAG_STRING, __LINE__, 0, false, out);
}

int CMsg::GetValue(int tag, CInt* out)
{
    if (out == NULL)
        return NullOut(this);
    out->SetNull();
    int v = 0;
    int rc = GetValue(tag, &v);
    if (rc == 0)
        out->Set(v);
    return rc;
}

int CMsg::GetValue(int tag, CDbl* out)
{
    if (out == NULL)
        return NullOut(this);
    out->SetNull();
    double v = 0.0;
    int rc = GetValue(tag, &v);
    if (rc == 0)
        out->Set(v);
    return rc;
}

int CMsg::GetValue(int tag, CBool* out)
{
    if (out == NULL)
        return NullOut(this);
    out->SetNull();
    bool v = false;
    int rc = GetValue(tag, &v);
    if (rc == 0)
        out->Set(v);
    return rc;
}

int CMsg::GetValue(int tag, CDate* out)
{
    return ReadItem(this, tag, TAG_DATE, __LINE__, 0, false, out);
}

int CMsg::GetValue(int tag, CMsg** out)
{
    return ReadItem(this, tag, TAG_SUBMSG, __LINE__, 0, false, out);
}

CMsg* CMsg::GetValue(int tag)
{
    CMsg* sub = NULL;
    if (GetValue(tag, &sub) != 0)
        return NULL;
    return sub;
}

int CMsg::GetValue(int tag, CIntArray* out)
{
    return ReadAll(this, tag, TAG_INTEGER, __LINE__, out);
}

int CMsg::GetValue(int tag, CDblArray* out)
{
    return ReadAll(this, tag, TAG_DOUBLE, __LINE__, out);
}

int CMsg::GetValue(int tag, CBoolArray* out)
{
    return ReadAll(this, tag, TAG_BOOL, __LINE__, out);
}

int CMsg::GetValue(int tag, CStrArray* out)
{
    return ReadAll(this, tag, TAG_STRING, __LINE__, out);
}

int CMsg::GetValue(int tag, CDateArray* out)
{
    return ReadAll(this, tag, TAG_DATE, __LINE__, out);
}

int CMsg::GetValue(int tag, CMsgArray* out)
{
    return ReadAll(this, tag, TAG_SUBMSG, __LINE__, out);
}

// ---------------------------------------------------------------- one element

int CMsg::GetValueAt(int tag, int idx, int* out)
{
    return ReadItem(this, tag, TAG_INTEGER, __LINE__, idx, true, out);
}

int CMsg::GetValueAt(int tag, int idx, double* out)
{
    return ReadItem(this, tag, TAG_DOUBLE, __LINE__, idx, true, out);
}

int CMsg::GetValueAt(int tag, int idx, bool* out)
{
    return ReadItem(this, tag, TAG_BOOL, __LINE__, idx, true, out);
}

int CMsg::GetValueAt(int tag, int idx, CString* out)
{
    return ReadItem(this, tag, TAG_STRING, __LINE__, idx, true, out);
}

int CMsg::GetValueAt(int tag, int idx, CDate* out)
{
    return ReadItem(this, tag, TAG_DATE, __LINE__, idx, true, out);
}

int CMsg::GetValueAt(int tag, int idx, CMsg** out)
{
    return ReadItem(this, tag, TAG_SUBMSG, __LINE__, idx, true, out);
}

int CMsg::GetArrSize(int tag)
{
    CMsgValue* c = NULL;
    int rc = ReadPrelude(this, tag, TAG_UNKNOWN, 0, &c);
    if (rc != 0)
        return rc;
    return c->m_bArray ? ListSize(c) : 1;
}

// ---------------------------------------------------------------- by name

// The tag number of a name (-1 when unknown) into *tag; false, with -19 recorded, on an
// empty receiver.
static bool TagOfName(CMsg* m, const char* name, int* tag)
{
    if (m->m_pMsgInfo == NULL) {
        m->SetLastError(-19, "msgnum=%d", m->m_iMsgNum);
        return false;
    }
    *tag = m->m_pMsgInfo->GetTagNumByName(name);
    return true;
}

int CMsg::SetValue(const char* name, int value) { int t; return TagOfName(this, name, &t) ? SetValue(t, value) : -19; }
int CMsg::SetValue(const char* name, double value) { int t; return TagOfName(this, name, &t) ? SetValue(t, value) : -19; }
int CMsg::SetValue(const char* name, bool value) { int t; return TagOfName(this, name, &t) ? SetValue(t, value) : -19; }
int CMsg::SetValue(const char* name, const char* value) { int t; return TagOfName(this, name, &t) ? SetValue(t, value) : -19; }
int CMsg::SetValue(const char* name, CInt value) { int t; return TagOfName(this, name, &t) ? SetValue(t, value) : -19; }
int CMsg::SetValue(const char* name, CDbl value) { int t; return TagOfName(this, name, &t) ? SetValue(t, value) : -19; }
int CMsg::SetValue(const char* name, CBool value) { int t; return TagOfName(this, name, &t) ? SetValue(t, value) : -19; }
int CMsg::SetValue(const char* name, CDate value) { int t; return TagOfName(this, name, &t) ? SetValue(t, value) : -19; }
int CMsg::SetValue(const char* name, CMsg* child) { int t; return TagOfName(this, name, &t) ? SetValue(t, child) : -19; }
int CMsg::GetValue(const char* name, int* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, double* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, bool* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CString* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CInt* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CDbl* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CBool* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CDate* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CMsg** out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CIntArray* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CDblArray* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CBoolArray* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CStrArray* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CDateArray* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }
int CMsg::GetValue(const char* name, CMsgArray* out) { int t; return TagOfName(this, name, &t) ? GetValue(t, out) : -19; }

CMsg* CMsg::GetValue(const char* name)
{
    int t;
    return TagOfName(this, name, &t) ? GetValue(t) : NULL;
}

// ---------------------------------------------------------------- writers

#include <climits>
#include <cstdlib>

namespace {

// Appends to a stream, reserving room ahead so that a long text is not moved
// at every growth step of the stream. Finish leaves the stream as the same
// pieces appended one by one with AppendData would: the same bytes, size,
// capacity and cleared tail; a piece that cannot be appended stops the output.
class XmlOut {
public:
    bool ok;

    explicit XmlOut(CStream* stream)
        : ok(true), s(stream), m_pBuf(stream->m_pData),
          m_uSize(stream->m_pData != NULL && stream->m_iSize > 0 ? (size_t)stream->m_iSize : 0),
          m_uRoom(stream->m_pData != NULL && stream->m_iBufferSize > 0 ? (size_t)stream->m_iBufferSize : 0),
          m_uStartRoom(m_uRoom), m_uGrow(stream->m_iGrowSize > 0 ? (size_t)stream->m_iGrowSize : 1),
          m_bHadBuffer(stream->m_pData != NULL), m_bWrote(false), m_bMoved(false)
    {
    }
    ~XmlOut() { Finish(); }

    // Room for n more bytes: where to write them, or NULL once the output has stopped.
    char* Reserve(size_t n)
    {
        if (!ok || (m_uSize + n >= m_uRoom && !Grow(n)))
            return NULL;
        char* at = m_pBuf + m_uSize;
        m_uSize += n;
        m_bWrote = true;
        return at;
    }
    void Put(const char* p, size_t n)
    {
        if (n == 0)
            return;
        char* at = Reserve(n);
        if (at != NULL)
            memcpy(at, p, n);
    }
    void Put(const char* p) { Put(p, strlen(p)); }
    void Put(const CString& t) { Put(t.ToStr(), (size_t)t.GetLength()); }
    // Three pieces, in one step when they fit.
    void Put3(const char* a, size_t na, const char* b, size_t nb, const char* c, size_t nc)
    {
        if (ok && m_uSize + na + nb + nc < m_uRoom) {
            char* at = m_pBuf + m_uSize;
            memcpy(at, a, na);
            memcpy(at + na, b, nb);
            memcpy(at + na + nb, c, nc);
            m_uSize += na + nb + nc;
            m_bWrote = true;
            return;
        }
        Put(a, na);
        Put(b, nb);
        Put(c, nc);
    }

    // Sets the stream's size, terminating NUL and capacity; nothing more is put.
    void Finish()
    {
        if (!m_bWrote)
            return;
        m_bWrote = false;
        ok = false;
        if (m_bMoved) {
            // The room reserved past that capacity stays allocated unseen: handed
            // back, the next text of this size would outgrow the allocator's
            // mapping threshold again and take fresh pages every time.
            size_t cap = Capacity(m_uSize);
            s->m_pData = m_pBuf;
            s->m_iBufferSize = (int)cap;
            // Bytes past the old capacity are cleared, as the stream's growth clears them.
            size_t from = m_uSize + 1 > m_uStartRoom ? m_uSize + 1 : m_uStartRoom;
            if (from < cap)
                memset(m_pBuf + from, 0, cap - from);
        }
        s->m_iSize = (int)m_uSize;
        m_pBuf[m_uSize] = '\0';
    }

private:
    CStream* s;
    char* m_pBuf;
    size_t m_uSize;        // bytes of text, the stream's own first
    size_t m_uRoom;        // bytes allocated, the stream's capacity or more
    size_t m_uStartRoom;   // the stream's capacity before this output
    size_t m_uGrow;
    bool m_bHadBuffer;
    bool m_bWrote;         // something to hand over
    bool m_bMoved;         // the buffer was reallocated here

    // The capacity AppendData leaves for a text of size bytes: the first one
    // while it exceeds size, else whole growth steps beyond that.
    size_t Capacity(size_t size) const
    {
        if (m_bHadBuffer && m_uStartRoom > size)
            return m_uStartRoom;
        return m_uStartRoom + ((size - m_uStartRoom) / m_uGrow + 1) * m_uGrow;
    }

    bool Grow(size_t n)
    {
        size_t need = m_uSize + n;
        if (need < m_uSize || need > (size_t)INT_MAX || Capacity(need) > (size_t)INT_MAX) {
            ok = false;
            return false;
        }
        size_t cap = Capacity(need);
        size_t want = m_uRoom < (size_t)INT_MAX / 2 ? 2 * m_uRoom : (size_t)INT_MAX;
        if (want < 4096)
            want = 4096;
        if (want < cap)
            want = cap;
        char* q = (char*)realloc(m_pBuf, want);
        if (q == NULL && want > cap) {
            want = cap;
            q = (char*)realloc(m_pBuf, want);
        }
        if (q == NULL) {
            ok = false;
            return false;
        }
        // The stream holds the buffer at once; Finish sets its size and tail.
        m_pBuf = q;
        m_uRoom = want;
        s->m_pData = q;
        s->m_iBufferSize = (int)want;
        m_bMoved = true;
        return true;
    }

    XmlOut(const XmlOut&);
    XmlOut& operator=(const XmlOut&);
};

bool IsWritable(const CMsgValue* c)
{
    return c != NULL && c->m_bSet && c->m_eType > TAG_UNKNOWN && c->m_eType <= TAG_SUBMSG;
}

CMsg* SubMsgAt(const CMsgValue* c, int i)
{
    void* h = c->m_pValue.m_pHolder;
    if (h == NULL)
        return NULL;
    if (!c->m_bArray)
        return static_cast<CMsg*>(h);
    CMsgArray* a = static_cast<CMsgArray*>(h);
    return (i >= 0 && i < a->m_iSize) ? a->m_pData[i] : NULL;
}

// The one traversal behind ToXml, DumpXml and Dump: the items of a message tree
// in dictionary tag order, sub-messages in place. V has
//   Ok()                            false stops the walk
//   Cell(m, tag, c, depth)          before the items of a cell
//   Item(c, i, t, form, depth)      item i of a cell that has text (a single cell's is 0)
//   ListEnd(depth)                  after the items of a list cell of plain values
//   SubOpen(tag, c, i, sub, depth)  before a sub-message's own items
//   SubClose(m, tag, c, depth)      after them; the cell's state is to be taken up again
template <class V>
void Walk(const CMsg& m, V& v, int depth)
{
    const CMsgInfo* info = m.m_pMsgInfo;
    if (info == NULL)
        return;
    const CIntArray& order = info->m_aTagOrder;
    int nTags = order.m_iSize;
    // The bucket of a tag as GetHashBag takes it; a mask when the modulus is a power of two.
    int h = info->GetHashKey();
    if (h < 1 || h > MSGDIC_HASH_BUCKETS)
        h = MSGDIC_HASH_BUCKETS;
    int mask = (h & (h - 1)) == 0 ? h - 1 : -1;
    for (int k = 0; k < nTags && v.Ok(); k++) {
        int tag = order.m_pData[k];
        if (tag < 0)
            continue;
        const CMsgValue* c = m.m_paHashBag[mask >= 0 ? (tag & mask) : tag % h];
        while (c != NULL && c->m_iTagNum != tag)
            c = c->m_pNext;
        if (!IsWritable(c))
            continue;
        v.Cell(m, tag, *c, depth);
        int n = c->m_bArray ? ListSize(c) : 1;
        if (c->m_eType == TAG_SUBMSG) {
            for (int i = 0; i < n && v.Ok(); i++) {
                const CMsg* sub = SubMsgAt(c, i);
                if (sub == NULL)
                    continue;
                v.SubOpen(tag, *c, i, *sub, depth);
                Walk(*sub, v, depth + 1);
                v.SubClose(m, tag, *c, depth);
            }
            continue;
        }
        const MsgTypeRow* row = MA_TypeRow(c->m_eType);
        MsgItemText t;
        for (int i = 0; i < n; i++) {
            if (row->text(c, i, &t))
                v.Item(*c, i, t, row->xmlForm, depth);
        }
        if (c->m_bArray)
            v.ListEnd(depth);
    }
}

const char s_szXmlDecl[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>";

// The first "]]>" in [p, end), or NULL.
const char* FindCDataEnd(const char* p, const char* end)
{
    while (end - p >= 3) {
        const char* q = static_cast<const char*>(memchr(p, ']', (size_t)(end - p - 2)));
        if (q == NULL)
            return NULL;
        if (q[1] == ']' && q[2] == '>')
            return q;
        p = q + 1;
    }
    return NULL;
}

// Text in CDATA; "]]>" inside it is split across two sections.
void PutCData(XmlOut& o, const char* text, size_t len)
{
    const char* end = text + len;
    const char* q = FindCDataEnd(text, end);
    if (q == NULL) {
        o.Put3("<![CDATA[", 9, text, len, "]]>", 3);
        return;
    }
    o.Put("<![CDATA[", 9);
    const char* p = text;
    while (q != NULL) {
        o.Put(p, (size_t)(q - p) + 2);
        o.Put("]]><![CDATA[", 12);
        p = q + 2;
        q = FindCDataEnd(p, end);
    }
    o.Put(p, (size_t)(end - p));
    o.Put("]]>", 3);
}

// Markup characters as entity references.
void PutEscaped(XmlOut& o, const char* text)
{
    const char* run = text;
    for (const char* p = text; *p; p++) {
        const char* ent = NULL;
        switch (*p) {
        case '&':  ent = "&amp;"; break;
        case '<':  ent = "&lt;"; break;
        case '>':  ent = "&gt;"; break;
        case '"':  ent = "&quot;"; break;
        case '\'': ent = "&apos;"; break;
        default: break;
        }
        if (ent != NULL) {
            o.Put(run, (size_t)(p - run));
            o.Put(ent);
            run = p + 1;
        }
    }
    o.Put(run);
}

bool IsEightDigits(const char* t)
{
    for (int i = 0; i < 8; i++) {
        if (t[i] < '0' || t[i] > '9')
            return false;
    }
    return t[8] == '\0';
}

// An item's text inside an element, in the form its type takes.
void PutItem(XmlOut& o, E_XmlForm form, const MsgItemText& t)
{
    switch (form) {
    case XML_CDATA:
        PutCData(o, t.p, t.n);
        break;
    case XML_DATE:
        if (IsEightDigits(t.p))
            o.Put(t.p, t.n);
        else
            PutEscaped(o, t.p);
        break;
    default:
        o.Put(t.p, t.n);
        break;
    }
}

// Element name of a tag: its dictionary name, or 't' (or 'a' for a list when asked)
// and the number.
struct ElementName {
    char buf[16];
    const char* p;
    size_t n;

    ElementName() : p(""), n(0) { buf[0] = '\0'; }
    void Set(const CMsg& m, int tag, bool list, bool byName, bool arrTag)
    {
        if (byName) {
            p = m.m_pMsgInfo->GetTagName(tag);
            n = strlen(p);
            return;
        }
        buf[0] = (arrTag && list) ? 'a' : 't';
        n = MA_FormatInt(tag, buf + 1) + 1;
        p = buf;
    }
};

class XmlWriter {
public:
    XmlOut o;
    bool m_bArrTag, m_bByName;
    ElementName m_cName;

    XmlWriter(CStream* s, bool arrTag, bool byName) : o(s), m_bArrTag(arrTag), m_bByName(byName) {}
    bool Ok() const { return o.ok; }
    void Cell(const CMsg& m, int tag, const CMsgValue& c, int)
    {
        m_cName.Set(m, tag, c.m_bArray, m_bByName, m_bArrTag);
    }
    void Open() { o.Put3("<", 1, m_cName.p, m_cName.n, ">", 1); }
    void Close() { o.Put3("</", 2, m_cName.p, m_cName.n, ">", 1); }
    void Item(const CMsgValue&, int, const MsgItemText& t, E_XmlForm form, int)
    {
        Open();
        PutItem(o, form, t);
        Close();
    }
    void ListEnd(int) {}
    void SubOpen(int, const CMsgValue&, int, const CMsg&, int) { Open(); }
    void SubClose(const CMsg& m, int tag, const CMsgValue& c, int depth)
    {
        Cell(m, tag, c, depth);
        Close();
    }
};

}  // namespace

int CMsg::ToXml(CStream* p_pStream, bool p_bArrTag, bool p_bByName, int p_iDepth)
{
    if (p_pStream == NULL)
        return -12;
    if (p_iDepth == 1)
        p_pStream->Clear();
    bool ok;
    {
        XmlWriter w(p_pStream, p_bArrTag, p_bByName);
        if (p_iDepth == 1) {
            w.o.Put(s_szXmlDecl, sizeof(s_szXmlDecl) - 1);
            char buf[40];
            w.o.Put("<msg no=\"", 9);
            w.o.Put(buf, MA_FormatInt(m_iRootMsgNum, buf));
            w.o.Put("\"", 1);
            if (p_bByName)
                w.o.Put(" type=\"name\"");
            w.o.Put(" ver=\"", 6);
            PutEscaped(w.o, m_szVer);
            w.o.Put("\">", 2);
        }
        Walk(*this, w, p_iDepth);
        if (p_iDepth == 1)
            w.o.Put("</msg>", 6);
        ok = w.o.ok;
        w.o.Finish();
    }
    int rc = ok ? 0 : -11;
    if (rc != 0 && p_iDepth == 1)
        SetLastError(rc, "ToXml: stream cannot grow(%d bytes held)", p_pStream->m_iSize);
    return rc;
}


namespace {

class DumpWriter {
public:
    CStream* s;
    CString m_sLine;
    const char* m_pName;
    int m_iTag;

    explicit DumpWriter(CStream* stream) : s(stream), m_pName(""), m_iTag(0), m_bWhole(true) {}
    // Every line went into the stream; the walk stops at the first that did not.
    bool Ok() const { return m_bWhole; }
    void Put(const char* p, int n) { m_bWhole = m_bWhole && s->AppendData(p, n) >= 0; }
    void Put(const CString& line) { Put(line.ToStr(), line.GetLength()); }
    void Cell(const CMsg& m, int tag, const CMsgValue&, int)
    {
        m_iTag = tag;
        m_pName = m.m_pMsgInfo->GetTagName(tag);
    }
    void Item(const CMsgValue& c, int i, const MsgItemText& t, E_XmlForm, int depth)
    {
        if (!c.m_bArray)
            m_sLine.Format("  %*s[%d](%s) %s\n", 2 * depth, "  ", m_iTag, m_pName, t.p);
        else if (i == 0)
            m_sLine.Format("  %*s[%d](%s) %s", 2 * depth, "  ", m_iTag, m_pName, t.p);
        else
            m_sLine.Format(" %s", t.p);
        Put(m_sLine);
    }
    void ListEnd(int) { Put("\n", 1); }
    void SubOpen(int tag, const CMsgValue& c, int i, const CMsg& sub, int depth)
    {
        if (c.m_bArray)
            m_sLine.Format("  %*s[%d](%s) SUBMSG(%d) row %d\n", 2 * depth, "  ", tag, m_pName,
                           sub.m_iMsgNum, i);
        else
            m_sLine.Format("  %*s[%d](%s) SUBMSG(%d)\n", 2 * depth, "  ", tag, m_pName, sub.m_iMsgNum);
        Put(m_sLine);
    }
    void SubClose(const CMsg& m, int tag, const CMsgValue& c, int depth)
    {
        Cell(m, tag, c, depth);
    }

private:
    bool m_bWhole;
};

class XmlDumpWriter {
public:
    XmlOut o;
    bool m_bByName;
    ElementName m_cName;

    XmlDumpWriter(CStream* stream, bool byName) : o(stream), m_bByName(byName) {}
    bool Ok() const { return o.ok; }
    void Cell(const CMsg& m, int tag, const CMsgValue&, int)
    {
        m_cName.Set(m, tag, false, m_bByName, false);
    }
    void Indent(int depth)
    {
        static const char blanks[] = "                                                                ";
        int w = depth < 0 ? -2 * depth : 2 * depth;   // as "%*s" pads "  "
        if (w < 2)
            w = 2;
        for (; w > 0; w -= 64)
            o.Put(blanks, (size_t)(w < 64 ? w : 64));
    }
    void Item(const CMsgValue&, int, const MsgItemText& t, E_XmlForm form, int depth)
    {
        Indent(depth);
        o.Put3("<", 1, m_cName.p, m_cName.n, ">", 1);
        PutItem(o, form, t);
        o.Put3("</", 2, m_cName.p, m_cName.n, ">\n", 2);
    }
    void ListEnd(int) {}
    void SubOpen(int, const CMsgValue&, int, const CMsg&, int depth)
    {
        Indent(depth);
        o.Put3("<", 1, m_cName.p, m_cName.n, ">\n", 2);
    }
    void SubClose(const CMsg& m, int tag, const CMsgValue& c, int depth)
    {
        Cell(m, tag, c, depth);
        Indent(depth);
        o.Put3("</", 2, m_cName.p, m_cName.n, ">\n", 2);
    }
};

}  // namespace

void CMsg::Dump(CStream* p_pStream, bool p_bByName, int p_iDepth)
{
    // A dump cut short is no dump: the caller has no code to read it from.
    if (MA_DumpMsg(this, p_pStream, p_bByName, p_iDepth) < 0)
        throw CException(-11, "Dump: stream cannot grow(%d bytes held)", p_pStream->m_iSize);
}

int MA_DumpMsg(const CMsg* m, CStream* p_pStream, bool p_bByName, int p_iDepth)
{
    if (p_pStream == NULL)
        return 0;
    DumpWriter w(p_pStream);
    if (p_iDepth == 1) {
        CString line;
        p_pStream->Clear();
        w.Put("Msg Dump ======================================\n", 48);
        line.Format("  MsgNum : %d\n", m->m_iRootMsgNum);
        w.Put(line);
        line.Format("    Type : %s\n", p_bByName ? "name" : "index");
        w.Put(line);
        line.Format("     Ver : %s\n", m->m_szVer);
        w.Put(line);
    }
    if (w.Ok())
        Walk(*m, w, p_iDepth);
    if (p_iDepth == 1)
        w.Put("===============================================\n", 48);
    return w.Ok() ? 0 : -11;
}

void CMsg::DumpXml(CStream* p_pStream, bool p_bByName, int p_iDepth)
{
    if (p_pStream == NULL)
        return;
    XmlDumpWriter w(p_pStream, p_bByName);
    if (p_iDepth == 1) {
        CString line;
        w.o.Put("<?xml version='1.0' encoding='ISO-8859-1' ?>\n");
        line.Format("<msg no='%d' type='%s' ver='", m_iRootMsgNum, p_bByName ? "name" : "index");
        w.o.Put(line);
        PutEscaped(w.o, m_szVer);
        w.o.Put("'>\n");
    }
    Walk(*this, w, p_iDepth);
    if (p_iDepth == 1)
        w.o.Put("</msg>\n");
    bool ok = w.o.ok;
    w.o.Finish();
    if (!ok)
        throw CException(-11, "DumpXml: stream cannot grow(%d bytes held)", p_pStream->m_iSize);
}
