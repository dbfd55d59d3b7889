#ifndef SVCKIT_MSG_DIC_IMPL_H
#define SVCKIT_MSG_DIC_IMPL_H

// Dictionary building from plain texts, shared by the public setters and the
// file loader.

#include <stddef.h>

#include "hash_core.h"
#include "msg_dic.h"

// Memory of one dictionary entry, taken in a few blocks and freed with it:
// its loaded tag records with their names and its name index.
class CEntryStore : public CHashStore {
public:
    CEntryStore() : m_pBlock(NULL), m_pFree(NULL), m_pEnd(NULL) {}
    ~CEntryStore() override;

    void* Take(size_t bytes) override;
    bool Holds(const void* p) const override;

private:
    struct CBlock {
        CBlock* m_pPrev;
        size_t m_uBytes;   // of the whole block, this header included
    };
    CBlock* m_pBlock;      // newest block; older ones follow m_pPrev
    char* m_pFree;         // free room of the newest block
    char* m_pEnd;

    CEntryStore(const CEntryStore&);
    CEntryStore& operator=(const CEntryStore&);
};

// The store of an entry: a base listed before CMsgInfo, it is made before the
// name index and goes after it.
struct CEntryStoreHolder {
    CEntryStore m_cStore;
};

// The dictionary's own entries: tags loaded from a file, and the name index
// with its buckets, live in the entry's store.
class CDicEntry : public CEntryStoreHolder, public CMsgInfo {
public:
    CDicEntry(int msgnum, const char* name, const char* ver, int hashKey)
        : CMsgInfo(msgnum, name, ver, hashKey, &m_cStore)
    {
    }
    // Lets go of the tags in the store; the name index goes with CMsgInfo,
    // before the store.
    ~CDicEntry() override;
};

// Last entry of each bucket chain of one message entry, so that a tag is
// appended without walking its chain. Valid while nothing else appends to
// that entry; it resets itself when used for another entry. A store set by
// the loader takes the tag records of that entry.
struct CTagTails {
    const CMsgInfo* m_pOwner;
    CDicEntry* m_pStoreOf;   // the entry whose store takes its tags, or NULL
    CTagInfo* m_paTail[MSGDIC_HASH_BUCKETS];

    CTagTails() : m_pOwner(NULL), m_pStoreOf(NULL) {}
};

// CMsgDic::SetMsgInfo with the hash already read as a number; returns the new entry.
CDicEntry* MA_DicDefineMsg(CMsgDic& dic, int msgnum, const char* name, const char* ver, int hashKey);

// CMsgDic::SetMsgDetail with the list form already decided. tails may be NULL.
void MA_DicDefineTag(CMsgDic& dic, int msgnum, int tagnum, const char* name, const char* type,
                     bool array, CTagTails* tails);

// Whether a load may read first without namespace processing, falling back
// to the namespace-aware read (on by default); tests compare the two.
void MA_DicAllowPlainScan(bool allow);

#endif
