#ifndef SVCKIT_MSG_POOL_IMPL_H
#define SVCKIT_MSG_POOL_IMPL_H

#include <cstddef>

// Per-thread free lists of the blocks of messages and value cells. A block may be
// returned on any thread; each thread keeps at most a bounded number and frees the
// rest. Sanitized builds allocate every block afresh.
enum E_MsgPool { POOL_MSG = 0, POOL_VALUE = 1 };

void* MA_PoolGet(E_MsgPool pool, size_t n);   // NULL when out of memory
void MA_PoolPut(E_MsgPool pool, void* p);

// Class-level new and delete of a pooled class of block size `block`; other sizes
// (a derived class) go to the global operators.
void* MA_PoolNew(E_MsgPool pool, size_t n, size_t block);              // throws std::bad_alloc
void* MA_PoolNewNothrow(E_MsgPool pool, size_t n, size_t block) noexcept;
void MA_PoolDelete(E_MsgPool pool, void* p, size_t n, size_t block) noexcept;

#endif
