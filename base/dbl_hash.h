/*
 * Declares a hash table whose buckets are chains of nodes, each node pairing a key with an array
 * of doubles.
 */
#ifndef SVCKIT_DBL_HASH_H
#define SVCKIT_DBL_HASH_H

#include "cstring.h"
#include "cstream.h"
#include "str_array.h"
#include "dbl_array.h"

// String-keyed hash table; each key holds a list of values.
class CDblHash {
public:
    struct T_HashNode {
        int iHash;
        CString sKey;
        CDblArray aValue;
        T_HashNode* pNext;
    };

    T_HashNode** m_paHashBag;
    int m_iHashSize;
    int m_iDataCnt;

    explicit CDblHash(int size);
    ~CDblHash();

    static int HashFunc(const char* key, int len);
    int Set(const char* key, double v, bool replace);
    int Get(const char* key, double* out) const;
    int Get(const char* key, CDblArray* out) const;
    void Remove(const char* key);
    void Clear();
    void GetKeys(CStrArray& keys) const;
    void Dump(CStream* s) const;

    // Copying is ruled out because a member-wise copy would leave two tables pointing at the same
    // nodes.
    CDblHash(const CDblHash&) = delete;
    CDblHash& operator=(const CDblHash&) = delete;
};

#endif
