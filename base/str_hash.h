/*
 * Lays out a table of bucket pointers leading to nodes linked through pNext, where a node stores
 * its hash, its key and its values together.
 */
#ifndef SVCKIT_STR_HASH_H
#define SVCKIT_STR_HASH_H

#include "cstring.h"
#include "cstream.h"
#include "str_array.h"

// String-keyed hash table; each key holds a list of values.
class CStrHash {
public:
    struct T_HashNode {
        int iHash;
        CString sKey;
        CStrArray aValue;
        T_HashNode* pNext;
    };

    T_HashNode** m_paHashBag;
    int m_iHashSize;
    int m_iDataCnt;

    explicit CStrHash(int size);
    ~CStrHash();

    static int HashFunc(const char* key, int len);
    int Set(const char* key, const char* v, bool replace);
    int Get(const char* key, CString* out) const;
    int Get(const char* key, CStrArray* out) const;
    void Remove(const char* key);
    void Clear();
    void GetKeys(CStrArray& keys) const;
    void Dump(CStream* s) const;

    // The table holds raw node pointers, so a member-wise copy would leave two tables pointing at
    // the same chains.
    CStrHash(const CStrHash&) = delete;
    CStrHash& operator=(const CStrHash&) = delete;
};

#endif
