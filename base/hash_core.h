#ifndef SVCKIT_HASH_CORE_H
#define SVCKIT_HASH_CORE_H

#include <stddef.h>
#include <stdint.h>

#include "cstring.h"
#include "cstream.h"
#include "str_array.h"

// ELF-style string hash, 30 bits.
int HashString(const char* key, int len);

// Memory an owner lends a table (CIntHash(size, store)) for its bucket heads,
// its nodes, their key texts and their first value slots (a dictionary entry
// keeps its name index in one block). The store must outlive the table, which
// frees nothing that lies there: a value list held there moves to the heap
// before it grows, and buckets or nodes the store has no room for come from
// the heap as usual.
class CHashStore {
public:
    virtual ~CHashStore() {}
    virtual void* Take(size_t bytes) = 0;           // 8-byte aligned; null when out of memory
    virtual bool Holds(const void* p) const = 0;
};

// Chain logic of the string-keyed hashes, run over one hash's fields; the
// subclass supplies the typed bucket and node operations. Nodes and values
// are passed as untyped pointers to the subclass's types.
//
// The bucket table is made by the constructor and kept until the destructor.
// Beneath the hashSize bucket heads it keeps one bit per bucket that has held
// a chain since the last Clear, so Clear and the destructor visit only those
// chains and read the bucket heads a word of bits at a time. Behind the bits
// it keeps the store the table was lent, or null.
class CHashCore {
public:
    CHashCore(const char* name, int& hashSize, int& dataCnt);
    virtual ~CHashCore() {}

    // Constructor: the table of size buckets, in store when it is given and
    // has room, else on the heap; throws when neither can hold it.
    void Init(int size, CHashStore* store = nullptr);
    void Destroy();                               // destructor
    void* Find(const char* key) const;            // the node of key, or null
    int Put(const char* key, const void* v, bool replace);   // Set
    int Get(const char* key, void* out, bool all) const;     // Get of the first value or the list
    void Remove(const char* key);
    void Clear();
    void Keys(CStrArray& keys) const;             // GetKeys
    void Dump(CStream* s) const;

protected:
    virtual void* Bag() const = 0;                // the bucket table
    virtual void SetBag(void* bag) = 0;
    virtual void* Head(int b) const = 0;
    virtual void SetHead(int b, void* n) = 0;
    virtual void* NewNode() const = 0;            // null when out of memory
    virtual void FreeNode(void* n) const = 0;
    // A node already labelled for bucket b and key (NewNode then Label, unless
    // the family builds it in one step); null when out of memory.
    virtual void* NewLabelledNode(int b, const char* key) const;
    // The same node made in store, or null when the family has no such form
    // or the store has no room.
    virtual void* NewStoreNode(CHashStore* store, int b, const char* key) const;
    virtual void* Next(const void* n) const = 0;
    virtual void SetNext(void* n, void* next) const = 0;
    virtual void Label(void* n, int b, const char* key) const = 0;   // iHash and sKey
    virtual int HashOf(const void* n) const = 0;
    virtual const CString& KeyOf(const void* n) const = 0;
    virtual int CountOf(const void* n) const = 0;
    virtual CString ValuesOf(const void* n) const = 0;
    // The replace of Set: v alone is left; v may lie in one of the values.
    // Keeps the data count itself (Recount), in step with the node before
    // anything dropped is deleted.
    virtual void ReplaceValues(void* n, const void* v) const = 0;
    virtual void AddValue(void* n, const void* v) const = 0;
    virtual void CopyFirst(const void* n, void* out) const = 0;
    virtual void CopyAll(const void* n, void* out) const = 0;

    void Recount(int delta) const { m_iDataCnt += delta; }
    CHashStore* Store() const;                    // the lent store, or null
    bool Lent(const void* p) const;               // p lies in the lent store

private:
    int Bucket(const char* key) const;
    uint64_t* Used() const;                       // per bucket: a bit, set once it held a chain
    void MarkUsed(int b);

    const char* m_szName;
    int& m_iHashSize;
    int& m_iDataCnt;
};

#endif
