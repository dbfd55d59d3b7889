#ifndef SVCKIT_MSG_ROWS_IMPL_H
#define SVCKIT_MSG_ROWS_IMPL_H

// The lists the kit makes for messages: the list of a message's list tag, and
// a message's record of its sub-messages (m_pChildren). Both are CMsgArray
// objects with more members after the array's own, told apart by the kind of
// their last-error record: the array's bytes are its four members and nothing
// else, since a caller's class derived from CMsgArray keeps its own members
// right after m_bAdopt.

#include "msg_array.h"
#include "msg_error_impl.h"

class CMsg;
class CLastError;

enum E_ListKind { LIST_PLAIN = 0, LIST_ROWS = 1, LIST_RECORD = 2 };

struct MA_ListKind {
    static E_ListKind Of(const CMsgArray* a) { return static_cast<E_ListKind>(MA_ErrorRec::KindOf(a->m_pLastError)); }
    // A list made starts with the shared record of its kind; one that holds a
    // record of its own keeps it, of the new kind.
    static void Set(CMsgArray* a, E_ListKind k)
    {
        MA_ErrorRec* r = static_cast<MA_ErrorRec*>(a->m_pLastError);
        if (r == 0 || r->m_bShared)
            a->m_pLastError = k != LIST_PLAIN ? MA_SharedErrorRec(static_cast<unsigned char>(k)) : 0;
        else
            r->m_cKind = static_cast<unsigned char>(k);
    }
};

// The list of a list tag: its rows are owner's sub-messages under tag. Made
// adopting; owner is set when the message takes the list as the tag's holder.
struct MA_RowList : public CMsgArray {
    CMsg* m_pOwner;
    int m_iTag;
    int m_iShift;   // the entry in owner's record of the row in slot i: likely i + m_iShift

    MA_RowList() : CMsgArray(true), m_pOwner(0), m_iTag(0), m_iShift(0) { MA_ListKind::Set(this, LIST_ROWS); }
    // The rows go while the list is whole; the array's own end then finds it empty.
    ~MA_RowList() { RemoveAll(); }
};

// The list as a list tag's list of a message, or NULL.
inline MA_RowList* MA_AsRows(CMsgArray* a)
{
    return MA_ListKind::Of(a) == LIST_ROWS ? static_cast<MA_RowList*>(a) : 0;
}

void MA_OwnList(CMsgArray* list, CMsg* owner, int tag);

struct MA_ListRows {
    // Appends without the checks of Add: the message's own stores. The index, or -11.
    static int Append(CMsgArray* list, CMsg* row);
    // The message whose list tag holds its rows in list, or NULL.
    static CMsg* Owner(CMsgArray* list);
};

// Whether row may be held by owner under tag, as SetValue or the tag's list
// takes it: 0, or -12 (held already, or it would hold owner) / -17 (of another
// number than the tag's), recorded in rec.
int MA_CheckRow(CMsg* owner, int tag, CMsg* row, CLastError* rec);
// Records row (when not NULL) as owner's, in the entry of old when old is
// owner's, and old as owner's no more. *entry: in, where old's entry likely
// is; out, where it was (-1: old was not owner's). 0, or -11 with nothing
// changed.
int MA_HoldRow(CMsg* owner, CMsg* row, CMsg* old, int* entry);

// A message's record of sub-messages: entries in the order attached; the entry
// of one that left is NULL until the record is compacted, which it is when
// such entries pass half of it. The entry of a sub-message is found at its
// hint (a single tag's cell keeps its entry, a list the shift from its slots
// to their entries); a miss is searched for once between compactions, and the
// next miss makes an index of the record, kept from then on: finding an entry
// costs the same at any size.
CMsgArray* MA_NewChildList();
void MA_FreeChildList(CMsgArray* list);
// Appends child to m's record (made on first use): its entry, or -11.
int MA_RecAdd(CMsg* m, CMsg* child);
// The entry of old in m's record (hint: where it likely is) := child; NULL
// takes old out. The entry, or -1 (old not found: nothing changes). Entries
// move only when one is taken out.
int MA_RecSwap(CMsg* m, const CMsg* old, int hint, CMsg* child);

#endif
