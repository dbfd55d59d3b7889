#ifndef SVCKIT_MSG_STORE_IMPL_H
#define SVCKIT_MSG_STORE_IMPL_H

class CMsg;

// The XML reader's side of the message store; all throw CException. bytes, when not
// NULL, grows by the memory the call adds to the tree.

// Parsed text under a tag: appended to a list tag; a single value keeps the first text read.
void MA_StoreParsed(CMsg* m, int tag, const char* text, long long* bytes);

// A new sub-message under a list tag, or the single tag's sub-message (made on first use).
CMsg* MA_SubMsgEntry(CMsg* m, int tag, long long* bytes);

// The same two with the tag's definition in the message of m already looked up (not
// NULL): the store does not look it up again.
class CTagInfo;
void MA_StoreParsed(CMsg* m, const CTagInfo* ti, const char* text, long long* bytes);
CMsg* MA_SubMsgEntry(CMsg* m, const CTagInfo* ti, long long* bytes);

// Frees every value and child of a message and marks it empty; the number stays.
void MA_ClearMsg(CMsg* m);

// CMsg::Dump, telling what it cannot: 0, or -11 when the stream could not
// take every line (it holds those before the first that did not fit).
class CStream;
int MA_DumpMsg(const CMsg* m, CStream* stream, bool byName, int depth);

#endif
