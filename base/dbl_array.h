/*
 * Declares an array that keeps its doubles in one table, with separate counts for items in use and
 * for buffer size.
 */
#ifndef SVCKIT_DBL_ARRAY_H
#define SVCKIT_DBL_ARRAY_H

#include "cstring.h"

// Growable array of double values.
class CDblArray {
public:
    double* m_pData;
    int m_iSize;
    int m_iBufferSize;

    CDblArray();
    CDblArray(int n, double v);
    CDblArray(const CDblArray& o);
    ~CDblArray();
    CDblArray& operator=(const CDblArray& o);

    int GetSize() const;
    int Add(double v);
    int InsertAt(int i, double v);
    int RemoveAt(int i);
    void RemoveLast();
    void RemoveAll();
    void Clear();
    void Reset(int n, double v);
    void GrowBuffer(int n);
    double GetAt(int i) const;
    // Hands out a plain reference into the table, so don't hold it across calls that may grow the
    // array.
    double& operator[](int i) const;
    void SetAt(int i, double v);
    double GetAtLast() const;
    int Find(double v) const;
    bool IsIn(double v) const;
    void Sort();
    CString Repr(const char* sep, bool header) const;
};

int CDblArray_SortCmp(const void* a, const void* b);

#endif
