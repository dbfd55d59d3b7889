#ifndef SVCKIT_MSG_ARRAY_H
#define SVCKIT_MSG_ARRAY_H

#include "msg_error.h"

class CMsg;

// Growable array of CMsg pointers; owns (deletes) its messages only when adopting.
// The list of a message's list tag holds its rows as the message's own: Add and
// SetAt refuse a message held already (-12), one that holds that message (-12)
// or one of another number than the tag's (-17); a row that leaves the list
// leaves the message too (deleted when adopting, else free again).
class CMsgArray : public CLastError {
public:
    CMsg** m_pData;
    int m_iSize;
    int m_iBufferSize;
    bool m_bAdopt;

    explicit CMsgArray(bool adopt = false);
    ~CMsgArray();

    int GetSize() const;
    void SetAdoptFlag(bool adopt);
    CMsg* GetAt(int i);                 // NULL and -27 recorded for a bad index
    int SetAt(int i, CMsg* msg);        // 0 or -27
    void RemoveAll();
    void GrowBuffer(int n);
    void SetBufferSize(int n);
    void SetSize(int n);
    int Add(CMsg* msg);                 // the new index, -12 or -11

private:
    // The message whose list tag this list is, and the tag; NULL for any other list.
    int m_iOwnerTag;
    CMsg* m_pOwner;
    friend void MA_OwnList(CMsgArray* list, CMsg* owner, int tag);
    friend struct MA_ListRows;
    void DropRows(int from);
    CMsgArray(const CMsgArray&);
    CMsgArray& operator=(const CMsgArray&);
};

#endif
