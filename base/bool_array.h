/*
 * Declares a bool array whose table pointer, count and capacity are public fields, along with a
 * matching sort comparison.
 */
#ifndef SVCKIT_BOOL_ARRAY_H
#define SVCKIT_BOOL_ARRAY_H

#include "cstring.h"

// Growable array of bool values.
class CBoolArray {
public:
    bool* m_pData;
    int m_iSize;
    int m_iBufferSize;

    CBoolArray();
    CBoolArray(int n, bool v);
    CBoolArray(const CBoolArray& o);
    ~CBoolArray();
    CBoolArray& operator=(const CBoolArray& o);

    int GetSize() const;
    int Add(bool v);
    int InsertAt(int i, bool v);
    int RemoveAt(int i);
    void RemoveLast();
    void RemoveAll();
    void Clear();
    void Reset(int n, bool v);
    void GrowBuffer(int n);
    bool GetAt(int i) const;
    // Gives a writable reference even on a const array.
    bool& operator[](int i) const;
    void SetAt(int i, bool v);
    bool GetAtLast() const;
    int Find(bool v) const;
    bool IsIn(bool v) const;
    void Sort();
    CString Repr(const char* sep, bool header) const;
};

// Comparison in the form qsort takes: false orders before true, equal values give 0.
int CBoolArray_SortCmp(const void* a, const void* b);

#endif
