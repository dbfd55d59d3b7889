/*
 * Sets the names and value types as macros before including hash_typed.inc, and runs the
 * constructor and Set through CChains(*this).
 */
#include "str_hash.h"

#include <new>

#include "hash_core.h"

#define HASH_CLASS CStrHash
#define HASH_NAME "CStrHash"
#define HASH_ARRAY CStrArray
#define HASH_IN const char*
#define HASH_OUT CString
#include "hash_typed.inc"

CStrHash::CStrHash(int size) : m_paHashBag(nullptr), m_iHashSize(0), m_iDataCnt(0)
{
    CChains(*this).Init(size);
}

int CStrHash::Set(const char* key, const char* v, bool replace) { return CChains(*this).Put(key, &v, replace); }
