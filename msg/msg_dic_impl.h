#ifndef SVCKIT_MSG_DIC_IMPL_H
#define SVCKIT_MSG_DIC_IMPL_H

// Dictionary building from plain texts, shared by the public setters and the
// file loader.

#include "msg_dic.h"

// Last entry of each bucket chain of one message entry, so that a tag is
// appended without walking its chain. Valid while nothing else appends to
// that entry; it resets itself when used for another entry.
struct CTagTails {
    const CMsgInfo* m_pOwner;
    CTagInfo* m_paTail[MSGDIC_HASH_BUCKETS];

    CTagTails() : m_pOwner(NULL) {}
};

// CMsgDic::SetMsgInfo with the hash already read as a number; returns the new entry.
CMsgInfo* MA_DicDefineMsg(CMsgDic& dic, int msgnum, const char* name, const char* ver, int hashKey);

// CMsgDic::SetMsgDetail with the list form already decided. tails may be NULL.
void MA_DicDefineTag(CMsgDic& dic, int msgnum, int tagnum, const char* name, const char* type,
                     bool array, CTagTails* tails);

#endif
