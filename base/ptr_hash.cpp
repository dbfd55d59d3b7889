/*
 * Configures hash_typed.inc for item pointers, with ownership chosen at construction, and adds a
 * Get that returns the pointer itself.
 */
#include "ptr_hash.h"

#include <string.h>

#include <new>

#include "hash_core.h"

#define HASH_CLASS CPtrHash
#define HASH_NAME "CPtrHash"
#define HASH_ARRAY CPtrArray
#define HASH_IN CPtrArrayItem*
#define HASH_OUT CPtrArrayItem*
#define HASH_OWNING
#include "hash_typed.inc"

CPtrHash::CPtrHash(bool owning, int size)
    : m_paHashBag(nullptr), m_iHashSize(0), m_iDataCnt(0), m_bAutoDelete(owning)
{
    CChains(*this).Init(size);
}

int CPtrHash::Set(const char* key, CPtrArrayItem* v, bool replace) { return CChains(*this).Put(key, &v, replace); }

// Null means a missing key or a stored null; the int result of the other Get tells them apart.
CPtrArrayItem* CPtrHash::Get(const char* key) const
{
    CPtrArrayItem* item = nullptr;
    if (Get(key, &item) != 0)
        return nullptr;
    return item;
}
