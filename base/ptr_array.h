#ifndef SVCKIT_PTR_ARRAY_H
#define SVCKIT_PTR_ARRAY_H

#include "cstring.h"

// Base of every object kept by pointer in a CPtrArray or CPtrHash.
class CPtrArrayItem {
public:
    virtual ~CPtrArrayItem() {}
};

// Growable array of item pointers; deletes the items it drops when owning
// (Reset excepted: it deletes nothing).
class CPtrArray {
public:
    CPtrArrayItem** m_pData;
    int m_iSize;
    int m_iBufferSize;
    bool m_bAutoDelete;

    explicit CPtrArray(bool autoDelete = false);
    CPtrArray(int n, CPtrArrayItem* p, bool autoDelete);
    CPtrArray(const CPtrArray& o);   // a non-owning copy of the live pointers
    ~CPtrArray();
    CPtrArray& operator=(const CPtrArray& o);

    int GetSize() const;
    int Add(CPtrArrayItem* p);
    int InsertAt(int i, CPtrArrayItem* p);
    int RemoveAt(int i);
    void RemoveLast();
    void RemoveAll();
    void Clear();
    // Puts p into slots 0 to n - 1 without emptying the array first; deletes
    // none of the items it overwrites or leaves beyond n, owning or not.
    // An owning array refuses a non-null p for more than one slot (it would
    // be deleted twice) and throws, changing nothing.
    void Reset(int n, CPtrArrayItem* p);
    void GrowBuffer(int n);
    CPtrArrayItem* GetAt(int i) const;
    CPtrArrayItem* operator[](int i) const;
    void SetAt(int i, CPtrArrayItem* p);
    CPtrArrayItem* GetAtLast() const;
    bool IsIn(CPtrArrayItem* p) const;
    CString Repr(const char* sep, bool header) const;
};

#endif
