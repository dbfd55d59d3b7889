#include "msg.h"

#include <cstdio>
#include <cstring>
#include <new>
#include "exception.h"
#include "msg_handler.h"

// ---------------------------------------------------------------- construction

CMsg::CMsg(int msgnum, int rootMsgNum, int parentTagNum, CMsgDic* dic)
    : m_iRootMsgNum(0), m_iMsgNum(0), m_iParentTagNum(0), m_bEmpty(true),
      m_pParent(NULL), m_pChildren(NULL), m_pMsgDic(dic), m_pMsgInfo(NULL)
{
    memset(m_szVer, 0, sizeof(m_szVer));
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++)
        m_paHashBag[i] = NULL;
    if (dic == NULL)
        throw CException(-12, "CMsg: Parameter is NULL");
    if (msgnum >= 1)
        Init(msgnum, rootMsgNum, parentTagNum);
}

CMsg::~CMsg()
{
    m_iRootMsgNum = 0;
    m_iMsgNum = 0;
    m_pParent = NULL;
    delete m_pChildren;
    m_pChildren = NULL;
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++) {
        delete m_paHashBag[i];
        m_paHashBag[i] = NULL;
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
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++)
        m_paHashBag[i] = NULL;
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
        m_pChildren = new (std::nothrow) CMsgArray(false);
        if (m_pChildren == NULL)
            return -11;
    }
    int rc = m_pChildren->Add(child);
    return rc < 0 ? rc : 0;
}

// ---------------------------------------------------------------- cells

static int Bucket(const CMsgInfo* info, int tag)
{
    int h = info->GetHashKey();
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

static const char* ListHolderName(E_TagType type)
{
    switch (type) {
    case TAG_STRING:  return "CStrArray";
    case TAG_INTEGER: return "CIntArray";
    case TAG_DOUBLE:  return "CDblArray";
    case TAG_BOOL:    return "CBoolArray";
    case TAG_DATE:    return "CDateArray";
    case TAG_SUBMSG:  return "CMsgArray";
    default:          return "holder";
    }
}

static void* NewListHolder(E_TagType type)
{
    switch (type) {
    case TAG_STRING:  return new (std::nothrow) CStrArray;
    case TAG_INTEGER: return new (std::nothrow) CIntArray;
    case TAG_DOUBLE:  return new (std::nothrow) CDblArray;
    case TAG_BOOL:    return new (std::nothrow) CBoolArray;
    case TAG_DATE:    return new (std::nothrow) CDateArray;
    case TAG_SUBMSG:  return new (std::nothrow) CMsgArray(true);
    default:          return NULL;
    }
}

// A tag defined in the message of m: 0, or -19 / -18 (recorded).
static int CheckTag(CMsg* m, int tag)
{
    if (m->m_pMsgInfo == NULL) {
        m->SetLastError(-19, "msgnum=%d, tagnum=%d", m->m_iMsgNum, tag);
        return -19;
    }
    if (tag < 0 || !m->m_pMsgInfo->IsDefinedTag(tag)) {
        m->SetLastError(-18, "msgnum=%d, tagnum=%d", m->m_iMsgNum, tag);
        return -18;
    }
    return 0;
}

// Steps shared by every store: entry, tag, type, cell. 0 with the cell, or the code.
static int StorePrelude(CMsg* m, int tag, E_TagType type, int line, CMsgValue** cellOut)
{
    int rc = CheckTag(m, tag);
    if (rc != 0)
        return rc;
    E_TagType dicType = m->m_pMsgInfo->GetTagType(tag);
    if (dicType != type) {
        m->SetLastError(-17, "Line:%d, tagnum=%d,type=(%s/%s)", line, tag,
                        CTagInfo::ReprType(dicType).ToStr(), CTagInfo::ReprType(type).ToStr());
        return -17;
    }
    CMsgValue* cell = m->GetHashBag(tag);
    if (cell == NULL) {
        cell = new (std::nothrow) CMsgValue;
        if (cell == NULL) {
            m->SetLastError(-11, "new CMsgValue failed");
            return -11;
        }
        m->SetHashBag(tag, cell);
    }
    cell->m_eType = type;
    *cellOut = cell;
    return 0;
}

// The list holder of a cell, made on first use. 0 or -11 (recorded on m).
static int EnsureListHolder(CMsg* m, CMsgValue* cell)
{
    cell->m_bArray = true;
    if (cell->m_pValue.m_pHolder == NULL) {
        void* h = NewListHolder(cell->m_eType);
        if (h == NULL) {
            m->SetLastError(-11, "new %s failed", ListHolderName(cell->m_eType));
            return -11;
        }
        cell->m_pValue.m_pHolder = h;
        cell->m_bSet = true;
    }
    return 0;
}

// Items of a list cell.
static int ListSize(const CMsgValue* c)
{
    void* h = c->m_pValue.m_pHolder;
    if (h == NULL)
        return 0;
    switch (c->m_eType) {
    case TAG_STRING:  return static_cast<CStrArray*>(h)->GetSize();
    case TAG_INTEGER: return static_cast<CIntArray*>(h)->GetSize();
    case TAG_DOUBLE:  return static_cast<CDblArray*>(h)->GetSize();
    case TAG_BOOL:    return static_cast<CBoolArray*>(h)->GetSize();
    case TAG_DATE:    return static_cast<CDateArray*>(h)->GetSize();
    case TAG_SUBMSG:  return static_cast<CMsgArray*>(h)->GetSize();
    default:          return 0;
    }
}

// ---------------------------------------------------------------- storing


// The single value of a cell replaced by *value (int, double, bool, const char* or CDate,
// as the type says). 0 or -11 (recorded on m).
static int PutSingle(CMsg* m, CMsgValue* c, E_TagType type, const void* value)
{
    c->m_bArray = false;
    switch (type) {
    case TAG_INTEGER: c->m_pValue.m_iValue = *static_cast<const int*>(value); break;
    case TAG_DOUBLE:  c->m_pValue.m_dValue = *static_cast<const double*>(value); break;
    case TAG_BOOL:    c->m_pValue.m_bValue = *static_cast<const bool*>(value); break;
    case TAG_STRING:
        if (c->m_pValue.m_pHolder == NULL) {
            CString* s = new (std::nothrow) CString;
            if (s == NULL) {
                m->SetLastError(-11, "new CString failed");
                return -11;
            }
            c->m_pValue.m_pHolder = s;
        }
        static_cast<CString*>(c->m_pValue.m_pHolder)->Set(static_cast<const char*>(value));
        break;
    case TAG_DATE: {
        delete static_cast<CDate*>(c->m_pValue.m_pHolder);
        c->m_pValue.m_pHolder = NULL;
        c->m_bSet = true;
        CDate* d = new (std::nothrow) CDate(*static_cast<const CDate*>(value));
        if (d == NULL) {
            m->SetLastError(-11, "new CDate failed");
            return -11;
        }
        c->m_pValue.m_pHolder = d;
        break;
    }
    default:
        break;
    }
    c->m_bSet = true;
    return 0;
}

// *value added to the list of a cell (types as for PutSingle).
static void AddToList(CMsgValue* c, E_TagType type, const void* value)
{
    void* h = c->m_pValue.m_pHolder;
    switch (type) {
    case TAG_INTEGER: static_cast<CIntArray*>(h)->Add(*static_cast<const int*>(value)); break;
    case TAG_DOUBLE:  static_cast<CDblArray*>(h)->Add(*static_cast<const double*>(value)); break;
    case TAG_BOOL:    static_cast<CBoolArray*>(h)->Add(*static_cast<const bool*>(value)); break;
    case TAG_STRING:  static_cast<CStrArray*>(h)->Add(static_cast<const char*>(value)); break;
    case TAG_DATE:    static_cast<CDateArray*>(h)->Add(*static_cast<const CDate*>(value)); break;
    default:          break;
    }
}

// One store of a plain value: into the list of a multi tag, else as the single value.
static int StoreValue(CMsg* m, int tag, E_TagType type, int line, const void* value)
{
    CMsgValue* c = NULL;
    int rc = StorePrelude(m, tag, type, line, &c);
    if (rc != 0)
        return rc;
    if (m->m_pMsgInfo->IsMultiTag(tag)) {
        if ((rc = EnsureListHolder(m, c)) != 0)
            return rc;
        AddToList(c, type, value);
    } else if ((rc = PutSingle(m, c, type, value)) != 0) {
        return rc;
    }
    m->m_bEmpty = false;
    return 0;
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

int CMsg::SetValue(int tag, CMsg* child)
{
    if (child == NULL) {
        SetLastError(-12, "%s", "");
        return -12;
    }
    if (child->m_bEmpty) {
        delete child;
        return 0;
    }
    CMsgValue* c = NULL;
    int rc = StorePrelude(this, tag, TAG_SUBMSG, __LINE__, &c);
    if (rc != 0)
        return rc;
    if (m_pMsgInfo->IsMultiTag(tag)) {
        if ((rc = EnsureListHolder(this, c)) != 0)
            return rc;
        CMsgArray* list = static_cast<CMsgArray*>(c->m_pValue.m_pHolder);
        rc = list->Add(child);
        if (rc < 0) {
            SetLastError(-11, "tagnum=%d,msgnum=%d", tag, m_iMsgNum);
            return -11;
        }
        rc = AddChild(child);
        if (rc < 0) {
            list->m_pData[--list->m_iSize] = NULL;   // take it back out
            SetLastError(rc, "tagnum=%d,msgnum=%d", tag, m_iMsgNum);
            return rc;
        }
    } else {
        rc = AddChild(child);
        if (rc < 0) {
            SetLastError(rc, "tagnum=%d,msgnum=%d", tag, m_iMsgNum);
            return rc;
        }
        c->m_bArray = false;
        CMsg* old = static_cast<CMsg*>(c->m_pValue.m_pHolder);
        if (old != NULL && old != child) {
            for (int i = 0; i < m_pChildren->m_iSize; i++) {
                if (m_pChildren->m_pData[i] == old)
                    m_pChildren->m_pData[i] = NULL;
            }
            delete old;
        }
        c->m_pValue.m_pHolder = child;
        c->m_bSet = true;
    }
    child->m_iRootMsgNum = m_iRootMsgNum;
    child->m_pParent = this;
    m_bEmpty = false;
    return 0;
}


// ---------------------------------------------------------------- reading

// Steps 3 to 7 of every read. 0 with the cell, or the code (recorded).
// TAG_UNKNOWN takes a cell of any type.
static int ReadPrelude(CMsg* m, int tag, E_TagType type, int line, CMsgValue** cellOut)
{
    int rc = CheckTag(m, tag);
    if (rc != 0)
        return rc;
    CMsgValue* cell = m->GetHashBag(tag);
    if (cell == NULL) {
        m->SetLastError(-1, "tagnum=%d", tag);
        return -1;
    }
    if (type != TAG_UNKNOWN && cell->m_eType != type) {
        m->SetLastError(-17, "Line:%d, tagnum=%d,type=(%s/%s)", line, tag,
                        CTagInfo::ReprType(cell->m_eType).ToStr(), CTagInfo::ReprType(type).ToStr());
        return -17;
    }
    if (!cell->m_bSet) {
        m->SetLastError(-1, "tagnum=%d,Unset", tag);
        return -1;
    }
    bool needsHolder = cell->m_bArray || type == TAG_STRING || type == TAG_DATE;
    if (needsHolder && cell->m_pValue.m_pHolder == NULL) {
        m->SetLastError(-1, "tagnum=%d,NULL", tag);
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

// Item `at` of a read cell into *out (int, double, bool, CString, CDate or CMsg*, as the
// cell's type says); `at` below 0 takes the single value.
static void FetchItem(const CMsgValue* c, int at, void* out)
{
    void* h = c->m_pValue.m_pHolder;
    switch (c->m_eType) {
    case TAG_INTEGER:
        *static_cast<int*>(out) = at < 0 ? c->m_pValue.m_iValue : static_cast<CIntArray*>(h)->GetAt(at);
        break;
    case TAG_DOUBLE:
        *static_cast<double*>(out) = at < 0 ? c->m_pValue.m_dValue : static_cast<CDblArray*>(h)->GetAt(at);
        break;
    case TAG_BOOL:
        *static_cast<bool*>(out) = at < 0 ? c->m_pValue.m_bValue : static_cast<CBoolArray*>(h)->GetAt(at);
        break;
    case TAG_STRING:
        if (at < 0)
            static_cast<CString*>(out)->Set(*static_cast<CString*>(h));
        else
            static_cast<CString*>(out)->Set(static_cast<CStrArray*>(h)->GetAt(at));
        break;
    case TAG_DATE:
        *static_cast<CDate*>(out) = at < 0 ? *static_cast<CDate*>(h) : static_cast<CDateArray*>(h)->GetAt(at);
        break;
    case TAG_SUBMSG:
        *static_cast<CMsg**>(out) = at < 0 ? static_cast<CMsg*>(h) : static_cast<CMsgArray*>(h)->m_pData[at];
        break;
    default:
        break;
    }
}

// Clears the out value of a one-item read; strings and dates keep theirs.
static void ResetItem(E_TagType type, void* out)
{
    switch (type) {
    case TAG_INTEGER: *static_cast<int*>(out) = 0; break;
    case TAG_DOUBLE:  *static_cast<double*>(out) = 0.0; break;
    case TAG_BOOL:    *static_cast<bool*>(out) = false; break;
    case TAG_SUBMSG:  *static_cast<CMsg**>(out) = NULL; break;
    default:          break;
    }
}

// One item of a tag into *out (types as for FetchItem). A single cell gives its value
// whatever idx is. Checked, an index outside the list is -27; unchecked, it leaves *out
// as reset and returns 0.
static int ReadItem(CMsg* m, int tag, E_TagType type, int line, int idx, bool checked, void* out)
{
    if (out == NULL)
        return NullOut(m);
    ResetItem(type, out);
    CMsgValue* c = NULL;
    int rc = ReadPrelude(m, tag, type, line, &c);
    if (rc != 0)
        return rc;
    if (!c->m_bArray) {
        FetchItem(c, -1, out);
        return 0;
    }
    if (idx < 0 || idx >= ListSize(c)) {
        if (!checked)
            return 0;
        m->SetLastError(-1, "tagnum=%d", tag);
        return -27;
    }
    FetchItem(c, idx, out);
    return 0;
}

// Every item of a tag into the list *out (CIntArray, CDblArray, CBoolArray, CStrArray,
// CDateArray or a non-adopting CMsgArray, as the type says), emptied first.
static int ReadAll(CMsg* m, int tag, E_TagType type, int line, void* out)
{
    if (out == NULL)
        return NullOut(m);
    switch (type) {
    case TAG_INTEGER: static_cast<CIntArray*>(out)->RemoveAll(); break;
    case TAG_DOUBLE:  static_cast<CDblArray*>(out)->RemoveAll(); break;
    case TAG_BOOL:    static_cast<CBoolArray*>(out)->RemoveAll(); break;
    case TAG_STRING:  static_cast<CStrArray*>(out)->RemoveAll(); break;
    case TAG_DATE:    static_cast<CDateArray*>(out)->RemoveAll(); break;
    case TAG_SUBMSG:
        static_cast<CMsgArray*>(out)->RemoveAll();
        static_cast<CMsgArray*>(out)->SetAdoptFlag(false);
        break;
    default:
        break;
    }
    CMsgValue* c = NULL;
    int rc = ReadPrelude(m, tag, type, line, &c);
    if (rc != 0)
        return rc;
    int n = c->m_bArray ? ListSize(c) : 1;
    void* h = c->m_pValue.m_pHolder;
    for (int i = 0; i < n; i++) {
        int at = c->m_bArray ? i : -1;
        switch (type) {
        case TAG_INTEGER: { int v = 0; FetchItem(c, at, &v); static_cast<CIntArray*>(out)->Add(v); break; }
        case TAG_DOUBLE: { double v = 0.0; FetchItem(c, at, &v); static_cast<CDblArray*>(out)->Add(v); break; }
        case TAG_BOOL: { bool v = false; FetchItem(c, at, &v); static_cast<CBoolArray*>(out)->Add(v); break; }
        case TAG_STRING:
            static_cast<CStrArray*>(out)->Add(at < 0 ? static_cast<CString*>(h)->ToStr()
                                                     : static_cast<CStrArray*>(h)->GetAt(at));
            break;
        case TAG_DATE: { CDate v; FetchItem(c, at, &v); static_cast<CDateArray*>(out)->Add(v); break; }
        case TAG_SUBMSG: {
            CMsg* v = NULL;
            FetchItem(c, at, &v);
            if (at < 0 || v != NULL)   // empty rows of a list are passed over
                static_cast<CMsgArray*>(out)->Add(v);
            break;
        }
        default:
            break;
        }
    }
    return 0;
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

namespace {

// Appends to a stream and remembers whether every append succeeded.
struct XmlOut {
    CStream* s;
    bool ok;

    explicit XmlOut(CStream* stream) : s(stream), ok(true) {}
    void Put(const char* p, size_t n)
    {
        if (ok && n > 0 && s->AppendData(p, (int)n) != 0)
            ok = false;
    }
    void Put(const char* p) { Put(p, strlen(p)); }
    void Put(const CString& t) { Put(t.ToStr(), (size_t)t.GetLength()); }
};

}  // namespace

static const char s_szXmlDecl[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>";

// Text in CDATA; "]]>" inside it is split across two sections.
static void PutCData(XmlOut& o, const char* text)
{
    o.Put("<![CDATA[");
    const char* p = text;
    for (;;) {
        const char* q = strstr(p, "]]>");
        if (q == NULL) {
            o.Put(p);
            break;
        }
        o.Put(p, (size_t)(q - p) + 2);
        o.Put("]]><![CDATA[");
        p = q + 2;
    }
    o.Put("]]>");
}

// Markup characters as entity references.
static void PutEscaped(XmlOut& o, const char* text)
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

static bool IsEightDigits(const char* t)
{
    for (int i = 0; i < 8; i++) {
        if (t[i] < '0' || t[i] > '9')
            return false;
    }
    return t[8] == '\0';
}

// A date as written inside an element: eight digits as they are, anything else escaped.
static void PutDate(XmlOut& o, const char* t)
{
    if (IsEightDigits(t))
        o.Put(t);
    else
        PutEscaped(o, t);
}

static bool IsWritable(const CMsgValue* c)
{
    return c != NULL && c->m_bSet && c->m_eType > TAG_UNKNOWN && c->m_eType <= TAG_SUBMSG;
}

// Item i of a cell (0 for a single cell) as text; sub-messages are handled by the callers.
// Returns false for an item that has no text (a missing holder).
static bool ItemText(const CMsgValue* c, int i, CString& out, bool* date)
{
    void* h = c->m_pValue.m_pHolder;
    char buf[64];
    *date = false;
    switch (c->m_eType) {
    case TAG_STRING:
        if (h == NULL)
            return false;
        out = c->m_bArray ? static_cast<CStrArray*>(h)->GetAt(i) : static_cast<CString*>(h)->ToStr();
        return true;
    case TAG_INTEGER:
        snprintf(buf, sizeof(buf), "%d",
                 c->m_bArray ? static_cast<CIntArray*>(h)->GetAt(i) : c->m_pValue.m_iValue);
        break;
    case TAG_DOUBLE:
        snprintf(buf, sizeof(buf), "%.15e",
                 c->m_bArray ? static_cast<CDblArray*>(h)->GetAt(i) : c->m_pValue.m_dValue);
        break;
    case TAG_BOOL:
        snprintf(buf, sizeof(buf), "%s",
                 (c->m_bArray ? static_cast<CBoolArray*>(h)->GetAt(i) : c->m_pValue.m_bValue)
                     ? "true" : "false");
        break;
    case TAG_DATE:
        if (h == NULL)
            return false;
        if (c->m_bArray)
            out = static_cast<CDateArray*>(h)->GetAt(i).ToStr();
        else
            out = static_cast<CDate*>(h)->ToStr();
        *date = true;
        return true;
    default:
        return false;
    }
    out = buf;
    return true;
}

static CMsg* SubMsgAt(const CMsgValue* c, int i)
{
    void* h = c->m_pValue.m_pHolder;
    if (h == NULL)
        return NULL;
    if (!c->m_bArray)
        return static_cast<CMsg*>(h);
    CMsgArray* a = static_cast<CMsgArray*>(h);
    return (i >= 0 && i < a->m_iSize) ? a->m_pData[i] : NULL;
}

int CMsg::ToXml(CStream* p_pStream, bool p_bArrTag, bool p_bByName, int p_iDepth)
{
    if (p_pStream == NULL)
        return -12;
    XmlOut o(p_pStream);
    char buf[64];
    if (p_iDepth == 1) {
        p_pStream->Clear();
        o.Put(s_szXmlDecl);
        snprintf(buf, sizeof(buf), "<msg no=\"%d\"", m_iRootMsgNum);
        o.Put(buf);
        if (p_bByName)
            o.Put(" type=\"name\"");
        o.Put(" ver=\"");
        PutEscaped(o, m_szVer);
        o.Put("\">");
    }
    int rc = 0;
    int nTags = m_pMsgInfo != NULL ? m_pMsgInfo->GetNoTags() : 0;
    CString name, text;
    for (int t = 0; t < nTags && rc == 0 && o.ok; t++) {
        int tag = m_pMsgInfo->GetTagNumAt(t);
        CMsgValue* c = GetHashBag(tag);
        if (!IsWritable(c))
            continue;
        if (p_bByName)
            name = m_pMsgInfo->GetTagName(tag);
        else
            name.Format("%c%d", (p_bArrTag && c->m_bArray) ? 'a' : 't', tag);
        int n = c->m_bArray ? ListSize(c) : 1;
        for (int i = 0; i < n && rc == 0; i++) {
            if (c->m_eType == TAG_SUBMSG) {
                CMsg* sub = SubMsgAt(c, i);
                if (sub == NULL)
                    continue;
                o.Put("<"); o.Put(name); o.Put(">");
                if (o.ok)
                    rc = sub->ToXml(p_pStream, p_bArrTag, p_bByName, p_iDepth + 1);
                o.Put("</"); o.Put(name); o.Put(">");
                continue;
            }
            bool date = false;
            if (!ItemText(c, i, text, &date))
                continue;
            o.Put("<"); o.Put(name); o.Put(">");
            if (c->m_eType == TAG_STRING)
                PutCData(o, text.ToStr());
            else if (date)
                PutDate(o, text.ToStr());
            else
                o.Put(text);
            o.Put("</"); o.Put(name); o.Put(">");
        }
    }
    if (p_iDepth == 1)
        o.Put("</msg>");
    if (rc == 0 && !o.ok)
        rc = -11;
    if (rc != 0 && p_iDepth == 1)
        SetLastError(rc, "ToXml: stream cannot grow(%d bytes held)", p_pStream->m_iSize);
    return rc;
}

void CMsg::Dump(CStream* p_pStream, bool p_bByName, int p_iDepth)
{
    if (p_pStream == NULL)
        return;
    CString line;
    if (p_iDepth == 1) {
        p_pStream->Clear();
        p_pStream->AppendData("Msg Dump ======================================\n", 48);
        line.Format("  MsgNum : %d\n", m_iRootMsgNum);
        p_pStream->AppendData(line);
        line.Format("    Type : %s\n", p_bByName ? "name" : "index");
        p_pStream->AppendData(line);
        line.Format("     Ver : %s\n", m_szVer);
        p_pStream->AppendData(line);
    }
    int nTags = m_pMsgInfo != NULL ? m_pMsgInfo->GetNoTags() : 0;
    int w = 2 * p_iDepth;
    CString text;
    for (int t = 0; t < nTags; t++) {
        int tag = m_pMsgInfo->GetTagNumAt(t);
        CMsgValue* c = GetHashBag(tag);
        if (!IsWritable(c))
            continue;
        const char* name = m_pMsgInfo->GetTagName(tag);
        if (c->m_eType == TAG_SUBMSG) {
            int n = c->m_bArray ? ListSize(c) : 1;
            for (int i = 0; i < n; i++) {
                CMsg* sub = SubMsgAt(c, i);
                if (sub == NULL)
                    continue;
                if (c->m_bArray)
                    line.Format("  %*s[%d](%s) SUBMSG(%d) row %d\n", w, "  ", tag, name,
                                sub->m_iMsgNum, i);
                else
                    line.Format("  %*s[%d](%s) SUBMSG(%d)\n", w, "  ", tag, name, sub->m_iMsgNum);
                p_pStream->AppendData(line);
                sub->Dump(p_pStream, p_bByName, p_iDepth + 1);
            }
            continue;
        }
        bool date = false;
        if (!c->m_bArray) {
            if (!ItemText(c, 0, text, &date))
                continue;
            line.Format("  %*s[%d](%s) %s\n", w, "  ", tag, name, text.ToStr());
            p_pStream->AppendData(line);
            continue;
        }
        int n = ListSize(c);
        for (int i = 0; i < n; i++) {
            if (!ItemText(c, i, text, &date))
                continue;
            if (i == 0)
                line.Format("  %*s[%d](%s) %s", w, "  ", tag, name, text.ToStr());
            else
                line.Format(" %s", text.ToStr());
            p_pStream->AppendData(line);
        }
        p_pStream->AppendData("\n", 1);
    }
    if (p_iDepth == 1)
        p_pStream->AppendData("===============================================\n", 48);
}

void CMsg::DumpXml(CStream* p_pStream, bool p_bByName, int p_iDepth)
{
    if (p_pStream == NULL)
        return;
    XmlOut o(p_pStream);
    CString line;
    if (p_iDepth == 1) {
        o.Put("<?xml version='1.0' encoding='ISO-8859-1' ?>\n");
        line.Format("<msg no='%d' type='%s' ver='", m_iRootMsgNum, p_bByName ? "name" : "index");
        o.Put(line);
        PutEscaped(o, m_szVer);
        o.Put("'>\n");
    }
    int nTags = m_pMsgInfo != NULL ? m_pMsgInfo->GetNoTags() : 0;
    int w = 2 * p_iDepth;
    CString name, text, indent;
    indent.Format("%*s", w, "  ");
    for (int t = 0; t < nTags; t++) {
        int tag = m_pMsgInfo->GetTagNumAt(t);
        CMsgValue* c = GetHashBag(tag);
        if (!IsWritable(c))
            continue;
        if (p_bByName)
            name = m_pMsgInfo->GetTagName(tag);
        else
            name.Format("t%d", tag);
        int n = c->m_bArray ? ListSize(c) : 1;
        for (int i = 0; i < n; i++) {
            if (c->m_eType == TAG_SUBMSG) {
                CMsg* sub = SubMsgAt(c, i);
                if (sub == NULL)
                    continue;
                o.Put(indent); o.Put("<"); o.Put(name); o.Put(">\n");
                sub->DumpXml(p_pStream, p_bByName, p_iDepth + 1);
                o.Put(indent); o.Put("</"); o.Put(name); o.Put(">\n");
                continue;
            }
            bool date = false;
            if (!ItemText(c, i, text, &date))
                continue;
            o.Put(indent); o.Put("<"); o.Put(name); o.Put(">");
            if (c->m_eType == TAG_STRING)
                PutCData(o, text.ToStr());
            else if (date)
                PutDate(o, text.ToStr());
            else
                o.Put(text);
            o.Put("</"); o.Put(name); o.Put(">\n");
        }
    }
    if (p_iDepth == 1)
        o.Put("</msg>\n");
}
