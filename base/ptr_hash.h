/*
 * Declares a hash from string keys to lists of item pointers, held in chained nodes, with a flag
 * that selects ownership.
 */
#ifndef SVCKIT_PTR_HASH_H
#define SVCKIT_PTR_HASH_H

#include "cstring.h"
#include "cstream.h"
#include "str_array.h"
#include "ptr_array.h"

// String-keyed hash table; each key holds a list of values.
class CPtrHash {
public:
    struct T_HashNode {
        int iHash;
        CString sKey;
        CPtrArray aValue;
        T_HashNode* pNext;
        // With owning true, aValue deletes its items when the node is destroyed.
        explicit T_HashNode(bool owning) : iHash(0), aValue(owning), pNext(nullptr) {}
    };

    T_HashNode** m_paHashBag;
    int m_iHashSize;
    int m_iDataCnt;
    bool m_bAutoDelete;

    CPtrHash(bool owning, int size);
    ~CPtrHash();

    static int HashFunc(const char* key, int len);
    int Set(const char* key, CPtrArrayItem* v, bool replace);
    int Get(const char* key, CPtrArrayItem** out) const;
    CPtrArrayItem* Get(const char* key) const;
    int Get(const char* key, CPtrArray* out) const;
    void Remove(const char* key);
    void Clear();
    void GetKeys(CStrArray& keys) const;
    void Dump(CStream* s) const;

    // A memberwise copy would share the same nodes between two tables, so copying is ruled out.
    CPtrHash(const CPtrHash&) = delete;
    CPtrHash& operator=(const CPtrHash&) = delete;
};

#endif
