#ifndef SVCKIT_MSG_BLOCK_IMPL_H
#define SVCKIT_MSG_BLOCK_IMPL_H

// Freed blocks that wait on a thread's list for reuse. Under the address
// sanitizer a waiting block is poisoned, so a use after free is still caught.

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

// Frees every block of a list linked through its first word, each of `bytes`.
template <class B>
inline void MA_FreeBlockList(B*& head, size_t bytes)
{
    while (head != NULL) {
        B* b = head;
        MSG_BLOCK_UNPOISON(b, bytes);
        head = b->next;
        ::operator delete(b);
    }
}

#endif
