#ifndef SVCKIT_MSGFRAME_H
#define SVCKIT_MSGFRAME_H

// Helpers shared by every generated message class: each generated operation
// is one call per field into these functions.

#include <new>
#include "msgbase.h"
#include "cstring.h"
#include "cstream.h"
#include "cint.h"
#include "cdbl.h"
#include "cbool.h"
#include "cdate.h"
#include "int_array.h"
#include "dbl_array.h"
#include "exception.h"
#include "msg.h"
#include "msg_array.h"

// Load: -12 for a null message, -28 (with the text) for another message number.
int MF_LoadCheck(CMsgBase* self, CMsg* msg);

// Load of one value field: 0, or the code below -1 with GET_VAL_ONE text.
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CInt* v);
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CDbl* v);
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CBool* v);
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CDate* v);
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CString* v);
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CDblArray* v);
int MF_Get(CMsgBase* self, CMsg* msg, int tag, CIntArray* v);
// Load of a sub-message field and of a sub-message list; an unreadable tag is skipped.
int MF_GetSub(CMsgBase* self, CMsg* msg, int tag, CMsgBase& member);
int MF_GetArr(CMsgBase* self, CMsg* msg, int tag, CMsgBase_Array& member);

// ToMsg: a new message of the class's number, or null with "Out of memory".
CMsg* MF_NewMsg(CMsgBase* self);
// Deletes a half-built message; returns null.
CMsg* MF_Drop(CMsg* msg);
// Holds the message ToMsg builds: deleted unless released.
class MF_MsgOwner {
public:
    explicit MF_MsgOwner(CMsgBase* self) : m_pMsg(MF_NewMsg(self)) {}
    ~MF_MsgOwner() { delete m_pMsg; }
    operator CMsg*() const { return m_pMsg; }
    CMsg* Release() {
        CMsg* m = m_pMsg;
        m_pMsg = 0;
        return m;
    }

private:
    CMsg* m_pMsg;
    MF_MsgOwner(const MF_MsgOwner&);
    MF_MsgOwner& operator=(const MF_MsgOwner&);
};
// ToMsg of one field: 0, or a negative code with the SET_* text.
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CInt& v);
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CDbl& v);
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CBool& v);
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CDate& v);
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CString& v);
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CDblArray& v);
int MF_Set(CMsgBase* self, CMsg* msg, int tag, const CIntArray& v);
int MF_SetSub(CMsgBase* self, CMsg* msg, int tag, CMsgBase& member);
int MF_SetArr(CMsgBase* self, CMsg* msg, int tag, CMsgBase_Array& member);

// Dump: header lines, one line per field, the closing line. Every line starts
// with a line feed; line is the one work string of the dump.
void MF_DumpHead(CStream* out, CString& line, const CMsgBase* self);
void MF_Dump(CStream* out, CString& line, const char* name, const CInt& v);
void MF_Dump(CStream* out, CString& line, const char* name, const CDbl& v);
void MF_Dump(CStream* out, CString& line, const char* name, const CBool& v);
void MF_Dump(CStream* out, CString& line, const char* name, const CDate& v);
void MF_Dump(CStream* out, CString& line, const char* name, const CString& v);
void MF_Dump(CStream* out, CString& line, const char* name, const CDblArray& v);
void MF_Dump(CStream* out, CString& line, const char* name, const CIntArray& v);
void MF_DumpSub(CStream* out, CString& line, const char* name);
// The member line of a sub-message or a list, then the member's own dump.
void MF_DumpSub(CStream* out, CString& line, const char* name, const CMsgBase& member);
void MF_DumpSub(CStream* out, CString& line, const char* name, const CMsgBase_Array& member);
void MF_DumpEnd(CStream* out, CString& line);
void MF_DumpItem(CStream* out, CString& line, const char* arrayName, int index);

// Copy of a date: the source's text, then its set flag; src may be dst.
void MF_Copy(CDate& dst, const CDate& src);

// Array helpers.
int MF_GrowStep(int count);
int MF_ArrNoMem(CMsgBase_Array* self);
void MF_ThrowIndex(const char* arrayName, int index, int count) __attribute__((noreturn));

// What an array needs of its element class: one static record per array class.
struct MF_ItemType {
    const char* arrayName;                       // "M_X_Array"
    CMsgBase* (*make)();                         // a new default element
    void (*copy)(CMsgBase* dst, CMsgBase* src);  // the element's Copy
};

// A slot of an array's table as the frame sees it: the generated class types
// the same table as M_X**, and the CMsgBase of every M_X lies at its offset 0.
typedef CMsgBase* __attribute__((may_alias)) MF_Slot;

// The generated array's fields m_iCapacity, m_iCount and m_ppItems, declared
// in this order right after CMsgBase_Array, as the frame reads and writes them.
struct __attribute__((may_alias)) MF_Slots {
    int capacity;     // slots of the table
    int count;
    MF_Slot* items;   // null when there is no table
};

// The three fields of a generated array, given its m_iCapacity.
inline MF_Slots& MF_SlotsOf(int& capacity) { return *reinterpret_cast<MF_Slots*>(&capacity); }
inline const MF_Slots& MF_SlotsOf(const int& capacity) { return *reinterpret_cast<const MF_Slots*>(&capacity); }

// The body of every operation of a generated array class, on its three fields
// alone; the class forwards each of its virtual operations here with its
// element's type record. The table may be one a caller allocated
// (new M_X*[m_iCapacity]) and installed: every operation grows, copies and
// frees the table the fields describe. self is the array, whose RemoveAll,
// SetSize, GetSize and GetAt are called through its virtual table.
void MF_ArrRemoveAll(MF_Slots& s);
int MF_ArrSetSize(CMsgBase_Array* self, MF_Slots& s, const MF_ItemType* type, int size);
int MF_ArrGrow(CMsgBase_Array* self, MF_Slots& s, const MF_ItemType* type);
int MF_ArrLoad(CMsgBase_Array* self, const MF_Slots& s, CMsgArray* list);
CMsg* MF_ArrToMsg(const MF_Slots& s, int index);
void MF_ArrDump(const MF_Slots& s, const MF_ItemType* type, CStream* out);
void MF_ArrCopy(CMsgBase_Array* self, const MF_Slots& s, const MF_ItemType* type, CMsgBase_Array& src);

#endif
