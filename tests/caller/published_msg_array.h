#ifndef CALLER_PUBLISHED_MSG_ARRAY_H
#define CALLER_PUBLISHED_MSG_ARRAY_H

// CMsgArray as an application declares it from the published member list: its
// base, its four members in order and its operations, nothing else. Included
// first, it stands in for the kit's own header.
#define SVCKIT_MSG_ARRAY_H

#include "msg_error.h"

class CMsg;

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
    CMsg* GetAt(int i);
    int SetAt(int i, CMsg* msg);
    void RemoveAll();
    void GrowBuffer(int n);
    void SetBufferSize(int n);
    void SetSize(int n);
    int Add(CMsg* msg);

private:
    CMsgArray(const CMsgArray&);
    CMsgArray& operator=(const CMsgArray&);
};

#endif
