#include "msgframe.h"
#include "msg_dic.h"

#include <limits.h>

// ---------------------------------------------------------------- Load

int MF_LoadCheck(CMsgBase* self, CMsg* msg) {
    if (msg == 0) return -12;
    if (msg->m_iMsgNum != self->m_iMsgNum) {
        self->m_sErrText.Format("invalid input message of service(%d,%d)", msg->m_iMsgNum, self->m_iMsgNum);
        return -28;
    }
    return 0;
}

static int GetFailed(CMsgBase* self, const char* what, int tag, int r) {
    self->m_sErrText.Format("%s:%s(M%04d.T%d) fail", self->m_sMsgName.ToStr(), what, self->m_iMsgNum, tag);
    return r;
}

// r of 0 or -1 (absent) goes on; below -1 stops the load.
static int GetValueResult(CMsgBase* self, int tag, int r) {
    return r < -1 ? GetFailed(self, "GET_VAL_ONE", tag, r) : 0;
}

// The cell of a tag when it holds one value of the type, set (and with its
// holder when the value is held apart): what GetValue reads without a word.
// Anything else goes through GetValue, which records why on the message.
static inline const CMsgValue* SingleCell(CMsg* msg, int tag, E_TagType type, bool held) {
    const CMsgValue* c = msg->GetHashBag(tag);
    if (c == 0 || c->m_eType != type || !c->m_bSet || c->m_bArray) return 0;
    return held && c->m_pValue.m_pHolder == 0 ? 0 : c;
}

int MF_Get(CMsgBase* self, CMsg* msg, int tag, CInt* v) {
    if (const CMsgValue* c = SingleCell(msg, tag, TAG_INTEGER, false)) {
        v->Set(c->m_pValue.m_iValue);
        return 0;
    }
    return GetValueResult(self, tag, msg->GetValue(tag, v));
}
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CDbl* v) {
    if (const CMsgValue* c = SingleCell(msg, tag, TAG_DOUBLE, false)) {
        v->Set(c->m_pValue.m_dValue);
        return 0;
    }
    return GetValueResult(self, tag, msg->GetValue(tag, v));
}
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CBool* v) {
    if (const CMsgValue* c = SingleCell(msg, tag, TAG_BOOL, false)) {
        v->Set(c->m_pValue.m_bValue);
        return 0;
    }
    return GetValueResult(self, tag, msg->GetValue(tag, v));
}
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CDate* v) {
    if (const CMsgValue* c = SingleCell(msg, tag, TAG_DATE, true)) {
        *v = *static_cast<const CDate*>(c->m_pValue.m_pHolder);
        return 0;
    }
    return GetValueResult(self, tag, msg->GetValue(tag, v));
}
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CString* v) {
    if (const CMsgValue* c = SingleCell(msg, tag, TAG_STRING, true)) {
        v->Set(*static_cast<const CString*>(c->m_pValue.m_pHolder));
        return 0;
    }
    return GetValueResult(self, tag, msg->GetValue(tag, v));
}
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CDblArray* v) {
    return GetValueResult(self, tag, msg->GetValue(tag, v));
}
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CIntArray* v) {
    return GetValueResult(self, tag, msg->GetValue(tag, v));
}

int MF_GetSub(CMsgBase* self, CMsg* msg, int tag, CMsgBase& member) {
    CMsg* sub = 0;
    if (const CMsgValue* c = SingleCell(msg, tag, TAG_SUBMSG, false))
        sub = static_cast<CMsg*>(c->m_pValue.m_pHolder);
    else if (msg->GetValue(tag, &sub) < 0)
        return 0;
    int r = member.Load(sub);
    return r < 0 ? GetFailed(self, "GET_SUB_ONE", tag, r) : 0;
}

// The message's own list when it has no empty rows (GetValue would copy it
// as it is), else null.
static CMsgArray* WholeList(CMsg* msg, int tag) {
    const CMsgValue* c = msg->GetHashBag(tag);
    if (c == 0 || c->m_eType != TAG_SUBMSG || !c->m_bSet || !c->m_bArray || c->m_pValue.m_pHolder == 0)
        return 0;
    CMsgArray* list = static_cast<CMsgArray*>(c->m_pValue.m_pHolder);
    for (int i = 0; i < list->m_iSize; i++)
        if (list->m_pData[i] == 0) return 0;
    return list;
}

int MF_GetArr(CMsgBase* self, CMsg* msg, int tag, CMsgBase_Array& member) {
    int r;
    if (CMsgArray* whole = WholeList(msg, tag)) {
        r = member.Load(whole);
    } else {
        CMsgArray list(false);
        if (msg->GetValue(tag, &list) < 0) return 0;
        r = member.Load(&list);
    }
    return r < 0 ? GetFailed(self, "GET_SUB_ARR", tag, r) : 0;
}

// ---------------------------------------------------------------- ToMsg

CMsg* MF_NewMsg(CMsgBase* self) {
    try {
        return new CMsg(self->m_iMsgNum, 0, 0, MA_GetMsgDic());
    } catch (...) {
        self->m_sErrText = "Out of memory";
        return 0;
    }
}

CMsg* MF_Drop(CMsg* msg) {
    delete msg;
    return 0;
}

static int SetFailed(CMsgBase* self, const char* what, int tag, int r) {
    self->m_sErrText.Format("%s:%s(M%04d.T%d) fail", self->m_sMsgName.ToStr(), what, self->m_iMsgNum, tag);
    return r;
}

static int SetValueResult(CMsgBase* self, int tag, int r) {
    return r < 0 ? SetFailed(self, "SET_VAL_ONE", tag, r) : 0;
}

// An unset value, an empty text and an empty list store nothing.
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CInt& v) {
    return v.IsSet() ? SetValueResult(self, tag, msg->SetValue(tag, v.Get())) : 0;
}
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CDbl& v) {
    return v.IsSet() ? SetValueResult(self, tag, msg->SetValue(tag, v.Get())) : 0;
}
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CBool& v) {
    return v.IsSet() ? SetValueResult(self, tag, msg->SetValue(tag, v.Get())) : 0;
}
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CDate& v) {
    return v.IsSet() ? SetValueResult(self, tag, msg->SetValue(tag, CDate(v))) : 0;
}
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CString& v) {
    const char* p = v.ToStr();
    return p[0] != '\0' ? SetValueResult(self, tag, msg->SetValue(tag, p)) : 0;
}
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CDblArray& v) {
    int n = v.GetSize();
    for (int i = 0; i < n; i++) {
        int r = msg->SetValue(tag, v.GetAt(i));
        if (r < 0) return SetFailed(self, "SET_VAL_ONE", tag, r);
    }
    return 0;
}
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CIntArray& v) {
    int n = v.GetSize();
    for (int i = 0; i < n; i++) {
        int r = msg->SetValue(tag, v.GetAt(i));
        if (r < 0) return SetFailed(self, "SET_VAL_ONE", tag, r);
    }
    return 0;
}

static bool HoldsChild(const CMsg* msg, const CMsg* sub) {
    const CMsgArray* kids = msg->m_pChildren;
    for (int i = 0; kids != 0 && i < kids->m_iSize; i++)
        if (kids->m_pData[i] == sub) return true;
    return false;
}

// Attaches one sub-message; a refused one stays ours and is deleted, also
// when the store throws before taking it.
static int Attach(CMsgBase* self, CMsg* msg, int tag, CMsg* sub) {
    int r;
    try {
        r = msg->SetValue(tag, sub);
    } catch (...) {
        if (!HoldsChild(msg, sub)) delete sub;
        throw;
    }
    if (r < 0) {
        delete sub;
        return SetFailed(self, "SET_VAL_ONE", tag, r);
    }
    return 0;
}

int MF_SetSub(CMsgBase* self, CMsg* msg, int tag, CMsgBase& member) {
    CMsg* sub = member.ToMsg();
    if (sub == 0) return SetFailed(self, "SET_SUB_ONE", tag, -1);
    return Attach(self, msg, tag, sub);
}

int MF_SetArr(CMsgBase* self, CMsg* msg, int tag, CMsgBase_Array& member) {
    for (int i = 0; i < member.GetSize(); i++) {
        CMsg* sub = member.ToMsg(i);
        if (sub == 0) return SetFailed(self, "SET_SUB_ARR", tag, -1);
        int r = Attach(self, msg, tag, sub);
        if (r < 0) return r;
    }
    return 0;
}

// ---------------------------------------------------------------- Dump

static void Put(CStream* out, const CString& line) {
    out->AppendData(line);
}

// One Format: the name is read before line is written, also when line is it.
void MF_DumpHead(CStream* out, CString& line, const CMsgBase* self) {
    line.Format("\n%20s : %d\n%20s : %s", "<msgnum>", self->m_iMsgNum, "<msgname>", self->m_sMsgName.ToStr());
    Put(out, line);
}

void MF_Dump(CStream* out, CString& line, const char* name, const CInt& v) {
    if (v.IsSet())
        line.Format("\n%20s : [%d]", name, v.Get());
    else
        line.Format("\n%20s : [%s]", name, "<CInt: unset>");
    Put(out, line);
}

void MF_Dump(CStream* out, CString& line, const char* name, const CDbl& v) {
    if (v.IsSet())
        line.Format("\n%20s : [%.15e]", name, v.Get());
    else
        line.Format("\n%20s : [%s]", name, "<CDbl: unset>");
    Put(out, line);
}

void MF_Dump(CStream* out, CString& line, const char* name, const CBool& v) {
    line.Format("\n%20s : [%s]", name, !v.IsSet() ? "<CBool: unset>" : v.Get() ? "Y" : "N");
    Put(out, line);
}

void MF_Dump(CStream* out, CString& line, const char* name, const CDate& v) {
    line.Format("\n%20s : [%s]", name, v.IsSet() ? v.ToStr() : "<CDate: unset>");
    Put(out, line);
}

void MF_Dump(CStream* out, CString& line, const char* name, const CString& v) {
    if (v.IsEmpty())
        line.Format("\n%20s : [%s]", name, v.Repr().ToStr());
    else
        line.Format("\n%20s : [%s]", name, v.ToStr());
    Put(out, line);
}

void MF_Dump(CStream* out, CString& line, const char* name, const CDblArray& v) {
    line.Format("\n%20s : [%s]", name, v.Repr(", ", false).ToStr());
    Put(out, line);
}

void MF_Dump(CStream* out, CString& line, const char* name, const CIntArray& v) {
    line.Format("\n%20s : [%s]", name, v.Repr(", ", false).ToStr());
    Put(out, line);
}

void MF_DumpSub(CStream* out, CString& line, const char* name) {
    line.Format("\n%20s :", name);
    Put(out, line);
}

void MF_DumpSub(CStream* out, CString& line, const char* name, const CMsgBase& member) {
    MF_DumpSub(out, line, name);
    member.Dump(out);
}

void MF_DumpSub(CStream* out, CString& line, const char* name, const CMsgBase_Array& member) {
    MF_DumpSub(out, line, name);
    member.Dump(out);
}

void MF_DumpEnd(CStream* out, CString& line) {
    line = "\n--------------------------------------";
    Put(out, line);
}

void MF_DumpItem(CStream* out, CString& line, const char* arrayName, int index) {
    line.Format("\n%s [%d]", arrayName, index);
    Put(out, line);
}

// ---------------------------------------------------------------- Copy

void MF_Copy(CDate& dst, const CDate& src) {
    bool set = src.m_bSet;   // read first: src may be dst
    dst.Set(src.ToStr());
    dst.m_bSet = set;
}

// ---------------------------------------------------------------- arrays

int MF_GrowStep(int count) {
    int step = count / 8;
    if (step < 4) step = 4;
    if (step > 1024) step = 1024;
    return step;
}

int MF_ArrNoMem(CMsgBase_Array* self) {
    self->m_sErrText.Format("%s : Out of memory", self->m_sMsgName.ToStr());
    return -11;
}

void MF_ThrowIndex(const char* arrayName, int index, int count) {
    throw CException(-27, "%s::[] out of index (0 <= %d < %d)", arrayName, index, count);
}

// ---------------------------------------------------------------- array frame

// fields is the generated class's m_iCapacity, the first of its three fields;
// they are set by that class's own constructor, after this one.
CMsgFrame_Array::CMsgFrame_Array(const MF_ItemType* type, int* fields)
    : m_iSlots(0), m_iShown(0), m_pTable(0), m_pType(type), m_pSlots(reinterpret_cast<MF_Slots*>(fields)) {}

CMsgFrame_Array::~CMsgFrame_Array() {}

void CMsgFrame_Array::RemoveAll() {
    MF_Slots& s = *m_pSlots;
    if (s.items == 0) return;
    for (int i = 0; i < s.count; i++) {
        delete s.items[i];
        s.items[i] = 0;
    }
    delete[] s.items;
    s.items = 0;
    s.count = 0;
    s.capacity = 0;
    m_iSlots = 0;
    m_iShown = 0;
    m_pTable = 0;
}

CMsgBase* CMsgFrame_Array::NewItem() const {
    try {
        return m_pType->make();
    } catch (std::bad_alloc&) {
    } catch (CException&) {
    }
    return 0;
}

int CMsgFrame_Array::SetSize(int size) {
    RemoveAll();
    if (size <= 0) return 0;
    MF_Slots& s = *m_pSlots;
    s.items = new (std::nothrow) MF_Slot[size];
    if (s.items == 0) return MF_ArrNoMem(this);
    s.capacity = size;
    m_pTable = s.items;
    m_iSlots = m_iShown = size;
    while (s.count < size) {
        CMsgBase* e = NewItem();
        if (e == 0) return MF_ArrNoMem(this);
        s.items[s.count++] = e;
    }
    return size;
}

// The slots of the table the fields show: those the frame reserved while they
// show its own table with the capacity it set, else the capacity they give
// (a table a caller installed, or none).
int CMsgFrame_Array::Slots() const {
    const MF_Slots& s = *m_pSlots;
    if (s.items == m_pTable && s.capacity == m_iShown) return m_iSlots;
    return s.items != 0 ? s.capacity : 0;
}

// Moves the table of the given slots to at least capacity slots, reserving
// ahead geometrically so that appending stays linear; the visible capacity is
// the caller's.
bool CMsgFrame_Array::Reserve(int slots, int capacity) {
    MF_Slots& s = *m_pSlots;
    int want = slots < INT_MAX / 2 ? slots * 2 : INT_MAX;
    if (want < capacity) want = capacity;
    MF_Slot* t = new (std::nothrow) MF_Slot[want];
    if (t == 0 && want > capacity) {
        want = capacity;
        t = new (std::nothrow) MF_Slot[want];
    }
    if (t == 0) return false;
    for (int i = 0; i < s.count; i++) t[i] = s.items[i];
    delete[] s.items;
    s.items = t;
    m_pTable = t;
    m_iSlots = want;
    return true;
}

int CMsgFrame_Array::Grow() {
    MF_Slots& s = *m_pSlots;
    if (s.capacity <= s.count) {
        int capacity = s.capacity + MF_GrowStep(s.count);
        int slots = Slots();
        if (capacity > slots && !Reserve(slots, capacity)) return MF_ArrNoMem(this);
        s.capacity = m_iShown = capacity;
    }
    CMsgBase* e = NewItem();
    if (e == 0) return MF_ArrNoMem(this);
    s.items[s.count++] = e;
    return s.count;
}

int CMsgFrame_Array::GetSize() const { return m_pSlots->count; }

CMsgBase* CMsgFrame_Array::GetAt(int index) const { return ItemAt(index); }

CMsgBase* CMsgFrame_Array::CheckedItem(int index) const {
    const MF_Slots& s = *m_pSlots;
    if (index < 0 || index >= s.count) MF_ThrowIndex(m_pType->arrayName, index, s.count);
    return s.items[index];
}

CMsgBase* CMsgFrame_Array::operator[](int index) const { return CheckedItem(index); }

int CMsgFrame_Array::Load(CMsgArray* list) {
    if (list == 0) return -12;
    int r = SetSize(list->GetSize());
    if (r < 0) return r;
    const MF_Slots& s = *m_pSlots;
    for (int i = 0; i < s.count; i++)
        if ((r = s.items[i]->Load(list->m_pData[i])) < 0) return r;
    return 0;
}

CMsg* CMsgFrame_Array::ToMsg(int index) {
    const MF_Slots& s = *m_pSlots;
    return index >= 0 && index < s.count ? s.items[index]->ToMsg() : 0;
}

void CMsgFrame_Array::Dump(CStream* out) const {
    const MF_Slots& s = *m_pSlots;
    CString line;
    for (int i = 0; i < s.count; i++) {
        MF_DumpItem(out, line, m_pType->arrayName, i);
        s.items[i]->Dump(out);
    }
}

void CMsgFrame_Array::CopyItems(CMsgFrame_Array& src) {
    if (&src == this) return;
    SetSize(src.GetSize());
    const MF_Slots& s = *m_pSlots;
    const MF_Slots& from = *src.m_pSlots;
    for (int i = 0; i < from.count && i < s.count; i++) m_pType->copy(s.items[i], from.items[i]);
}
