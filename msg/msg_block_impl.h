#ifndef SVCKIT_MSG_BLOCK_IMPL_H
#define SVCKIT_MSG_BLOCK_IMPL_H

// Freed blocks that wait on a thread's list for reuse. A block starts with a head
// that holds its link to the next block while it waits, and the object comes after
// the head. Under the address sanitizer a waiting block is poisoned but for that
// link, so any use of the freed object is caught while the block waits (once the
// block is handed out again, it is not), and the leak checker, which reads no
// poisoned word, still reaches every waiting block from the list's head.

#include <stddef.h>

#if defined(__SANITIZE_ADDRESS__)
#define SVCKIT_MSG_BLOCK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SVCKIT_MSG_BLOCK_ASAN 1
#endif
#endif

#ifdef SVCKIT_MSG_BLOCK_ASAN
#include <sanitizer/asan_interface.h>
#define MSG_BLOCK_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MSG_BLOCK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define MSG_BLOCK_POISON(p, n) ((void)(p), (void)(n))
#define MSG_BLOCK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include <new>

// A block waiting on a list, linked through the first word of its head.
struct MsgFreeBlock {
    MsgFreeBlock* next;
};

// The first block of a list, taken off it, or NULL.
inline void* MA_PopBlock(MsgFreeBlock*& head, size_t bytes)
{
    MsgFreeBlock* b = head;
    if (b != NULL) {
        MSG_BLOCK_UNPOISON(b + 1, bytes - sizeof(MsgFreeBlock));
        head = b->next;
    }
    return b;
}

// Puts the block of `bytes` (its head and object) at p first on a list.
inline void MA_PushBlock(MsgFreeBlock*& head, void* p, size_t bytes)
{
    MsgFreeBlock* b = static_cast<MsgFreeBlock*>(p);
    b->next = head;
    head = b;
    MSG_BLOCK_POISON(b + 1, bytes - sizeof(MsgFreeBlock));
}

// Frees every block of a list.
inline void MA_FreeBlockList(MsgFreeBlock*& head, size_t bytes)
{
    while (void* p = MA_PopBlock(head, bytes))
        ::operator delete(p);
}

#endif
