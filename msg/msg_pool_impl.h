#ifndef SVCKIT_MSG_POOL_IMPL_H
#define SVCKIT_MSG_POOL_IMPL_H

#include <cstddef>

// Per-thread free lists of the blocks of messages and value cells. A block may be
// returned on any thread; each thread keeps at most a bounded number and frees the
// rest. Sanitized builds allocate every block afresh.
enum E_MsgPool { POOL_MSG = 0, POOL_VALUE = 1 };

void* MA_PoolGet(E_MsgPool pool, size_t n);   // NULL when out of memory
void MA_PoolPut(E_MsgPool pool, void* p);

#endif
