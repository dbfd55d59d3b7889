/*
 * Declares an array that keeps its dates by value in one table, with the item count held apart
 * from the buffer size.
 */
#ifndef SVCKIT_DATE_ARRAY_H
#define SVCKIT_DATE_ARRAY_H

#include "cstring.h"
#include "cdate.h"

// Growable array of CDate values.
class CDateArray {
public:
    CDate* m_pData;
    int m_iSize;
    int m_iBufferSize;

    CDateArray();
    CDateArray(int n, CDate v);
    CDateArray(const CDateArray& o);
    ~CDateArray();
    CDateArray& operator=(const CDateArray& o);

    int GetSize() const;
    int Add(CDate v);
    int InsertAt(int i, CDate v);
    int RemoveAt(int i);
    void RemoveLast();
    void RemoveAll();
    void Clear();
    void Reset(int n, CDate v);
    void GrowBuffer(int n);
    CDate GetAt(int i) const;
    // The reference is writable even through a const array, and it dangles once the table is
    // replaced.
    CDate& operator[](int i) const;
    void SetAt(int i, CDate v);
    CDate GetAtLast() const;
    int Find(CDate v) const;
    bool IsIn(CDate v) const;
    void Sort();
    CString Repr(const char* sep, bool header) const;
};

int CDateArray_SortCmp(const void* a, const void* b);

#endif
