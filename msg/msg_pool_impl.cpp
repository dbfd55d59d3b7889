/*
 * Recycles message and value blocks through two free lists per thread, so a block given back can
 * serve the next request without malloc. MA_PoolNew and MA_PoolDelete choose by size: n equal to
 * block uses the list, other sizes the global operators, so a delete must pass the same n and
 * block as its new. With AddressSanitizer on, the lists are bypassed.
 */
#include "msg_pool_impl.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define MSG_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MSG_POOL_OFF 1
#endif
#endif

namespace {

const int s_aCap[2] = {4096, 16384};   // blocks kept per thread: about 4.5 MB and 0.5 MB

// Trivially destructible, so it stays usable while the thread's other objects go.
struct FreeList {
    void* head;
    int count;
    bool registered;
    bool dead;
};

thread_local FreeList t_aLists[2];

struct Drain {
    ~Drain()
    {
        for (FreeList& l : t_aLists) {
            while (l.head != NULL) {
                void* p = l.head;
                // The link to the next block lies in the block's own first bytes, so it is read
                // before the free.
                l.head = *static_cast<void**>(p);
                free(p);
            }
            l.count = 0;
            l.dead = true;
        }
    }
};

thread_local Drain t_cDrain;

}  // namespace

void* MA_PoolGet(E_MsgPool pool, size_t n)
{
#ifndef MSG_POOL_OFF
    FreeList& l = t_aLists[pool];
    // A listed block is handed out without looking at n, so blocks put into one pool must share
    // one size.
    if (l.head != NULL) {
        void* p = l.head;
        l.head = *static_cast<void**>(p);
        l.count--;
        return p;
    }
#else
    (void)pool;
#endif
    return malloc(n);
}

void MA_PoolPut(E_MsgPool pool, void* p)
{
    if (p == NULL)
        return;
#ifndef MSG_POOL_OFF
    FreeList& l = t_aLists[pool];
    // Once Drain has run, blocks freed by later destructors of this thread go straight to free.
    if (!l.dead && l.count < s_aCap[pool]) {
        if (!l.registered) {
            Drain* d = &t_cDrain;   // first use on this thread: frees the lists at its exit
            (void)d;
            l.registered = true;
        }
        *static_cast<void**>(p) = l.head;
        l.head = p;
        l.count++;
        return;
    }
#else
    (void)pool;
#endif
    free(p);
}

void* MA_PoolNew(E_MsgPool pool, size_t n, size_t block)
{
    void* p = MA_PoolNewNothrow(pool, n, block);
    if (p == NULL)
        throw std::bad_alloc();
    return p;
}

void* MA_PoolNewNothrow(E_MsgPool pool, size_t n, size_t block) noexcept
{
    return n == block ? MA_PoolGet(pool, n) : ::operator new(n, std::nothrow);
}

void MA_PoolDelete(E_MsgPool pool, void* p, size_t n, size_t block) noexcept
{
    if (n == block)
        MA_PoolPut(pool, p);
    else
        ::operator delete(p);
}
