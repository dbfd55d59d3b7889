/*
 * Configures hash_typed.inc for int values through macros; the constructors and Set hand their
 * work to a temporary CChains over this table.
 */
#include "int_hash.h"

#include <string.h>

#include <new>

#include "hash_core.h"

#define HASH_CLASS CIntHash
#define HASH_NAME "CIntHash"
#define HASH_ARRAY CIntArray
#define HASH_IN int
#define HASH_OUT int
#define HASH_STORE_NODES
#include "hash_typed.inc"

CIntHash::CIntHash(int size) : m_paHashBag(nullptr), m_iHashSize(0), m_iDataCnt(0)
{
    CChains(*this).Init(size);
}

CIntHash::CIntHash(int size, CHashStore* store) : m_paHashBag(nullptr), m_iHashSize(0), m_iDataCnt(0)
{
    CChains(*this).Init(size, store);
}

// Put takes values untyped, hence the address of v.
int CIntHash::Set(const char* key, int v, bool replace) { return CChains(*this).Put(key, &v, replace); }
