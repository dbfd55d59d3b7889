/*
 * Moves data between generated message objects and CMsg, prints the objects to a stream, and runs
 * the owning arrays of their elements. A load calls MF_LoadCheck and then one getter per field;
 * sub-messages and lists call back into the member's own Load, so nesting recurses, as it does
 * when building and dumping. Load and build failures come back as negative codes or null, usually
 * with text in m_sErrText, while a full stream throws. The array functions share three fields
 * through MF_Slots, where only the first count slots hold elements.
 */
#include "msgframe.h"
#include "msg_dic.h"

#include <string.h>

// ---------------------------------------------------------------- Load

int MF_LoadCheck(CMsgBase* self, CMsg* msg) {
    // Tested before msg is read; this path leaves m_sErrText as it was, so the caller has only the
    // code.
    if (msg == 0) return -12;
    if (msg->m_iMsgNum != self->m_iMsgNum) {
        self->m_sErrText.Format("invalid input message of service(%d,%d)", msg->m_iMsgNum, self->m_iMsgNum);
        return -28;
    }
    return 0;
}

// Records the failing field and hands r back, so a caller can return the call itself. For name
// M_X, number 12 and tag 34 the text is "M_X:GET_VAL_ONE(M0012.T34) fail".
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
    // Pass held as true for types read through m_pHolder, since the callers dereference it without
    // a test of their own. A null result is not an error, it only sends the caller to GetValue.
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
    // A date lives behind the holder pointer, not in the cell, hence held is true; the type test
    // is what makes the cast valid.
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
    // Lists have no direct path: SingleCell refuses array cells, so GetValue does all the reading.
    return GetValueResult(self, tag, msg->GetValue(tag, v));
}
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CIntArray* v) {
    return GetValueResult(self, tag, msg->GetValue(tag, v));
}

// A tag that cannot be read returns 0 and leaves the member untouched, so only a failure inside
// the member's Load stops the outer load. The text set here names the outer tag; the member keeps
// its own text for the inner cause.
int MF_GetSub(CMsgBase* self, CMsg* msg, int tag, CMsgBase& member) {
    CMsg* sub = 0;
    // Because held is false, a set cell with a null holder is taken too, and the null goes on to
    // member.Load to accept or refuse.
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
    // One null row is enough to refuse the list, since the caller loads it row by row without
    // looking for gaps.
    for (int i = 0; i < list->m_iSize; i++)
        if (list->m_pData[i] == 0) return 0;
    return list;
}

// Loads straight from the message's own list when it can, which saves a copy; otherwise GetValue
// fills a local list first. Of the read errors only -11 stops the load, the others count as an
// absent list and return 0 with the member unchanged.
int MF_GetArr(CMsgBase* self, CMsg* msg, int tag, CMsgBase_Array& member) {
    int r;
    if (CMsgArray* whole = WholeList(msg, tag)) {
        r = member.Load(whole);
    } else {
        CMsgArray list(false);
        r = msg->GetValue(tag, &list);
        if (r == -11) return GetFailed(self, "GET_SUB_ARR", tag, r);   // rows not read: the load stops
        if (r < 0) return 0;
        r = member.Load(&list);
    }
    return r < 0 ? GetFailed(self, "GET_SUB_ARR", tag, r) : 0;
}

// ---------------------------------------------------------------- ToMsg

CMsg* MF_NewMsg(CMsgBase* self) {
    // Every exception is turned into null, so the caller has one failure to test for.
    try {
        return new CMsg(self->m_iMsgNum, 0, 0, MA_GetMsgDic());
    } catch (...) {
        self->m_sErrText = "Out of memory";
        return 0;
    }
}

// The null result lets a ToMsg clean up and fail in one statement: return MF_Drop(msg).
CMsg* MF_Drop(CMsg* msg) {
    delete msg;
    return 0;
}

static int SetFailed(CMsgBase* self, const char* what, int tag, int r) {
    self->m_sErrText.Format("%s:%s(M%04d.T%d) fail", self->m_sMsgName.ToStr(), what, self->m_iMsgNum, tag);
    return r;
}

// Stricter than GetValueResult: here -1 is a failure as well, because storing has no "absent"
// case.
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
// Stores the elements one by one under the same tag. A failure midway leaves the earlier ones in
// msg, so the caller must discard the message rather than use it.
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

// Compares addresses, not contents: the question is whether msg already owns this very object.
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
        // If the store threw after taking sub, msg will delete it, and a second delete here would
        // free it twice; if it threw before, nobody else would free it.
        if (!HoldsChild(msg, sub)) delete sub;
        throw;
    }
    if (r < 0) {
        delete sub;
        return SetFailed(self, "SET_VAL_ONE", tag, r);
    }
    return 0;
}

// The text tells which half failed: SET_SUB_ONE when the member could not build its message,
// SET_VAL_ONE when msg refused it.
int MF_SetSub(CMsgBase* self, CMsg* msg, int tag, CMsgBase& member) {
    CMsg* sub = member.ToMsg();
    if (sub == 0) return SetFailed(self, "SET_SUB_ONE", tag, -1);
    return Attach(self, msg, tag, sub);
}

// Each row becomes a new message that passes to msg before the next is built, so at most one is
// unowned at a time. The first failure ends the loop with the earlier rows still attached.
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

__attribute__((cold, noinline)) static void StreamFull(const CStream* out) {
    // Kept out of line and marked cold so that Put, inlined into every dump function, stays small
    // on its usual path.
    throw CException(-11, "Dump: stream cannot grow(%d bytes held)", out->m_iSize);
}

// A line the stream cannot take ends the dump.
static inline void Put(CStream* out, const CString& line) {
    if (__builtin_expect(out->AppendData(line) < 0, 0)) StreamFull(out);
}

// One Format: the name is read before line is written, also when line is it.
void MF_DumpHead(CStream* out, CString& line, const CMsgBase* self) {
    // %20s right-aligns the label in 20 columns, so the colons line up; a longer name is not cut
    // and pushes its colon right.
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

// %.15e gives 16 significant digits: 2.5 prints as [2.500000000000000e+00].
void MF_Dump(CStream* out, CString& line, const char* name, const CDbl& v) {
    if (v.IsSet())
        line.Format("\n%20s : [%.15e]", name, v.Get());
    else
        line.Format("\n%20s : [%s]", name, "<CDbl: unset>");
    Put(out, line);
}

void MF_Dump(CStream* out, CString& line, const char* name, const CBool& v) {
    // The unset test comes first, so Get is called only on a set value.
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
    // The member gets the stream but not line, so its dump cannot disturb the text held here.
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
    // The flag is written after the text, so dst ends with the source's flag whatever Set did to
    // it.
    dst.Set(src.ToStr());
    dst.m_bSet = set;
}

// ---------------------------------------------------------------- arrays

int MF_GrowStep(int count) {
    // An eighth of the count, held between 4 and 1024: 0 gives 4, 100 gives 12, 10000 gives 1024.
    // Growth is thus proportional in the middle range, and a large table never gains more than
    // 1024 spare slots at once.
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

// ---------------------------------------------------------------- array operations

// Out of line: every array class calls these rather than making and
// destroying the two strings in its own code.
CMsgBase_Array::CMsgBase_Array() {}
// Pure virtual in the class, yet the body is required, because every derived destructor calls it.
CMsgBase_Array::~CMsgBase_Array() {}

// Deletes the elements, then the table, and zeroes all three fields, so a second call returns at
// once and a later MF_ArrGrow starts afresh.
void MF_ArrRemoveAll(MF_Slots& s) {
    if (s.items == 0) return;
    for (int i = 0; i < s.count; i++) {
        delete s.items[i];
        s.items[i] = 0;
    }
    delete[] s.items;
    s.items = 0;
    s.count = 0;
    s.capacity = 0;
}

// Reports both exception types as null, which the callers turn into -11; anything else thrown by
// make passes through.
static CMsgBase* NewItem(const MF_ItemType* type) {
    try {
        return type->make();
    } catch (std::bad_alloc&) {
    } catch (CException&) {
    }
    return 0;
}

// Replaces the contents with size new default elements; nothing of the old array survives, even
// when the size is unchanged. Returns size, 0 for a size of zero or less, or -11.
int MF_ArrSetSize(CMsgBase_Array* self, MF_Slots& s, const MF_ItemType* type, int size) {
    self->RemoveAll();
    if (size <= 0) return 0;
    s.items = new (std::nothrow) MF_Slot[size];
    if (s.items == 0) return MF_ArrNoMem(self);
    s.capacity = size;
    while (s.count < size) {
        CMsgBase* e = NewItem(type);
        if (e == 0) return MF_ArrNoMem(self);
        // count rises only once the element exists. If making the fourth of ten fails, the array
        // is left valid with three elements and ten slots, and RemoveAll frees exactly those.
        s.items[s.count++] = e;
    }
    return size;
}

// A full table moves to a new one of the step more slots.
int MF_ArrGrow(CMsgBase_Array* self, MF_Slots& s, const MF_ItemType* type) {
    // From empty the capacity runs 4, 8, 12 and on to 32, 36, 40, then 45, as the step passes 4 at
    // a count of 40.
    if (s.capacity <= s.count) {
        int capacity = s.capacity + MF_GrowStep(s.count);
        MF_Slot* t = new (std::nothrow) MF_Slot[capacity];
        if (t == 0) return MF_ArrNoMem(self);
        // Only pointers move, so the elements keep their addresses and just the old table is
        // freed. The count test avoids a memcpy from a null table.
        if (s.count > 0) memcpy(t, s.items, sizeof(MF_Slot) * s.count);
        delete[] s.items;
        s.items = t;
        s.capacity = capacity;
    }
    CMsgBase* e = NewItem(type);
    // A table enlarged above is kept, with count unchanged, so the next call can use the free
    // slot.
    if (e == 0) return MF_ArrNoMem(self);
    s.items[s.count++] = e;
    // This is the new count, so the added element is at the returned value minus one.
    return s.count;
}

int MF_ArrLoad(CMsgBase_Array* self, const MF_Slots& s, CMsgArray* list) {
    if (list == 0) return -12;
    // SetSize goes through self but changes the same fields s refers to, so s.count below is
    // already the new one. It also drops the old elements, even if a row then fails to load.
    int r = self->SetSize(list->GetSize());
    if (r < 0) return r;
    for (int i = 0; i < s.count; i++)
        if ((r = s.items[i]->Load(list->m_pData[i])) < 0) return r;
    return 0;
}

// An index out of range gives null, the same answer as an element whose ToMsg failed.
CMsg* MF_ArrToMsg(const MF_Slots& s, int index) {
    return index >= 0 && index < s.count ? s.items[index]->ToMsg() : 0;
}

void MF_ArrDump(const MF_Slots& s, const MF_ItemType* type, CStream* out) {
    CString line;
    for (int i = 0; i < s.count; i++) {
        MF_DumpItem(out, line, type->arrayName, i);
        s.items[i]->Dump(out);
    }
}

// Elements beyond those SetSize could make are not copied.
void MF_ArrCopy(CMsgBase_Array* self, const MF_Slots& s, const MF_ItemType* type, CMsgBase_Array& src) {
    // Copying onto itself must stop here, since SetSize would delete the very elements about to be
    // read.
    if (&src == self) return;
    self->SetSize(src.GetSize());
    int n = src.GetSize();
    for (int i = 0; i < n && i < s.count; i++) type->copy(s.items[i], src.GetAt(i));
}
