#ifndef SVCKIT_MSG_ARRAY_H
#define SVCKIT_MSG_ARRAY_H

#include "msg_error.h"

class CMsg;

// Growable array of CMsg pointers; owns (deletes) its messages only when adopting.
//
// The list a message keeps for one of its list tags holds its rows as the
// message's own sub-messages. Add and SetAt on that list take a row as
// SetValue takes a sub-message, and also return -12 for a message held already
// or one that holds the list's message ("would hold itself"), -17 for one of
// another number than the tag's, and -11 when the message's record of
// sub-messages cannot grow, each recorded in the list's last error; a refused
// row stays where it was. A row that
// SetAt, SetSize or RemoveAll takes out leaves the message too: an adopting
// list deletes it, a non-adopting one leaves it free.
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
    int SetAt(int i, CMsg* msg);        // 0, -27 for a bad index (recorded); a list tag's list: see above
    void RemoveAll();
    void GrowBuffer(int n);
    void SetBufferSize(int n);
    void SetSize(int n);
    int Add(CMsg* msg);                 // the new index, -12 for NULL or -11; a list tag's list: see above

private:
    CMsgArray(const CMsgArray&);
    CMsgArray& operator=(const CMsgArray&);
};

#endif
