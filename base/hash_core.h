#ifndef SVCKIT_HASH_CORE_H
#define SVCKIT_HASH_CORE_H

#include "cstring.h"
#include "cstream.h"
#include "str_array.h"

// ELF-style string hash, 30 bits.
int HashString(const char* key, int len);

// Chain logic shared by the string-keyed hashes, run over one hash's fields;
// the subclass supplies the typed bucket and node operations. Nodes are
// passed as untyped pointers to the subclass's node type.
class CHashCore {
public:
    CHashCore(const char* name, int& hashSize, int& dataCnt);
    virtual ~CHashCore() {}

    void Init(int size);                          // constructor: a cleared bag of size buckets
    void Destroy();                               // destructor
    void* Find(const char* key) const;            // the node of key, or null
    int Put(const char* key, bool replace);       // Set
    void Remove(const char* key);
    void Clear();
    void Keys(CStrArray& keys) const;             // GetKeys
    void Dump(CStream* s) const;

protected:
    virtual bool NewBag(int size) = 0;            // false when out of memory
    virtual void FreeBag() = 0;
    virtual void* Head(int b) const = 0;
    virtual void SetHead(int b, void* n) = 0;
    virtual void* NewNode() const = 0;            // null when out of memory
    virtual void FreeNode(void* n) const = 0;
    virtual void* Next(const void* n) const = 0;
    virtual void SetNext(void* n, void* next) const = 0;
    virtual void Label(void* n, int b, const char* key) const = 0;   // iHash and sKey
    virtual int HashOf(const void* n) const = 0;
    virtual const CString& KeyOf(const void* n) const = 0;
    virtual int CountOf(const void* n) const = 0;
    virtual CString ValuesOf(const void* n) const = 0;
    virtual void DropValues(void* n) const = 0;   // the replace of Set
    virtual void AddValue(void* n) const = 0;     // the value being Set

private:
    int Bucket(const char* key) const;

    const char* m_szName;
    int& m_iHashSize;
    int& m_iDataCnt;
};

#endif
