#ifndef SVCKIT_STR_ARRAY_H
#define SVCKIT_STR_ARRAY_H

#include "cstring.h"

// Growable array of owned strings. Strings that leave the live range stay in
// the table as spares and are reused by later growth.
class CStrArray {
public:
    CString** m_pData;
    int m_iSize;
    int m_iBufferSize;

    CStrArray();
    explicit CStrArray(int n);
    CStrArray(const CStrArray& o);
    ~CStrArray();
    CStrArray& operator=(const CStrArray& o);

    int GetSize() const;
    int SetSize(int n);
    void FreeExtra();
    int Add(const char* s);
    int InsertAt(int i, const char* s);
    int RemoveAt(int i);
    void RemoveLast();
    void Clear();
    void RemoveAll();
    const char* GetAt(int i) const;
    void SetAt(int i, const char* s);
    CString& operator[](int i) const;
    CString GetAtLast() const;
    int Find(const char* s) const;
    bool IsIn(const char* s) const;
    CString Join(const char* sep) const;
    void Sort();
    CString Repr(const char* sep, bool header) const;
};

int CStrArray_SortCmp(const void* a, const void* b);

#endif
