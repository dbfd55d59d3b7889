/*
 * Builds the double-valued hash table from the shared typed hash body, passing values by address
 * to the common chain logic.
 */
#include "dbl_hash.h"

#include <new>

#include "hash_core.h"

#define HASH_CLASS CDblHash
#define HASH_NAME "CDblHash"
#define HASH_ARRAY CDblArray
#define HASH_IN double
#define HASH_OUT double
#include "hash_typed.inc"

CDblHash::CDblHash(int size) : m_paHashBag(nullptr), m_iHashSize(0), m_iDataCnt(0)
{
    CChains(*this).Init(size);
}

int CDblHash::Set(const char* key, double v, bool replace) { return CChains(*this).Put(key, &v, replace); }
