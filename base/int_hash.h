#ifndef SVCKIT_INT_HASH_H
#define SVCKIT_INT_HASH_H

#include "cstring.h"
#include "cstream.h"
#include "str_array.h"
#include "int_array.h"

class CHashStore;

// String-keyed hash table; each key holds a list of values.
class CIntHash {
public:
    struct T_HashNode {
        int iHash;
        CString sKey;
        CIntArray aValue;
        T_HashNode* pNext;
    };

    T_HashNode** m_paHashBag;
    int m_iHashSize;
    int m_iDataCnt;

    explicit CIntHash(int size);
    // Its buckets and nodes in store (hash_core.h) while it has room; the
    // store must outlive the table.
    CIntHash(int size, CHashStore* store);
    ~CIntHash();

    static int HashFunc(const char* key, int len);
    int Set(const char* key, int v, bool replace);
    int Get(const char* key, int* out) const;
    int Get(const char* key, CIntArray* out) const;
    void Remove(const char* key);
    void Clear();
    void GetKeys(CStrArray& keys) const;
    void Dump(CStream* s) const;

    CIntHash(const CIntHash&) = delete;
    CIntHash& operator=(const CIntHash&) = delete;
};

#endif
