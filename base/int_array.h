/*
 * Declares a growable int buffer, with its item count and capacity in separate fields, and a
 * comparator for sorting ints.
 */
#ifndef SVCKIT_INT_ARRAY_H
#define SVCKIT_INT_ARRAY_H

#include "cstring.h"

// Growable array of int values.
class CIntArray {
public:
    int* m_pData;
    int m_iSize;
    int m_iBufferSize;

    CIntArray();
    CIntArray(int n, int v);
    CIntArray(const CIntArray& o);
    ~CIntArray();
    CIntArray& operator=(const CIntArray& o);

    int GetSize() const;
    int Add(int v);
    int InsertAt(int i, int v);
    int RemoveAt(int i);
    void RemoveLast();
    void RemoveAll();
    void Clear();
    void Reset(int n, int v);
    void GrowBuffer(int n);
    int GetAt(int i) const;
    // Returns a writable reference although const, so items can be changed through a const array.
    int& operator[](int i) const;
    void SetAt(int i, int v);
    int GetAtLast() const;
    int Find(int v) const;
    bool IsIn(int v) const;
    void Sort();
    CString Repr(const char* sep, bool header) const;
};

// Follows the qsort convention: 3 against 7 gives -1.
int CIntArray_SortCmp(const void* a, const void* b);

#endif
