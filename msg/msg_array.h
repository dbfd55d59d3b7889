#ifndef SVCKIT_MSG_ARRAY_H
#define SVCKIT_MSG_ARRAY_H

#include "msg_error.h"

class CMsg;

// Growable array of CMsg pointers; owns (deletes) its messages only when adopting.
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
    CMsgArray(const CMsgArray&);
    CMsgArray& operator=(const CMsgArray&);
};

#endif
