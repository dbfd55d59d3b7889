#ifndef SVCKIT_MSG_VALUE_H
#define SVCKIT_MSG_VALUE_H

#include <stddef.h>
#include <new>
#include "msg_dic.h"

class CMsg;

// One tag's value inside a CMsg; cells of a bucket form a chain.
class CMsgValue {
public:
    int m_iTagNum;
    E_TagType m_eType;
    bool m_bSet;
    bool m_bArray;
private:
    // A single sub-message's entry in its holder's record of children, or -1;
    // kept by the message in what would be padding.
    int m_iChildEntry;
    friend class CMsg;
    friend CMsg* MA_SubMsgEntry(CMsg* m, const CTagInfo* ti, long long* bytes);

public:
    // Single int, double or bool in place; anything else is a pointer to its holder:
    // CString, CDate or CMsg (single), CStrArray, CIntArray, CDblArray, CBoolArray,
    // CDateArray or an owning CMsgArray (list). A single CString or CDate holder
    // may share the cell's block, a CString's text too; either can be changed in
    // place like any string or date.
    union {
        int m_iValue;
        double m_dValue;
        bool m_bValue;
        void* m_pHolder;
    } m_pValue;
    CMsgValue* m_pNext;

    CMsgValue();
    ~CMsgValue();     // frees the value and the rest of the chain

    // A cell may be made with its single value's holder in the same block
    // (size beyond sizeof(CMsgValue)); freed blocks are kept for reuse.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

private:
    void FreeValue();
    CMsgValue(const CMsgValue&);
    CMsgValue& operator=(const CMsgValue&);
};

#endif
