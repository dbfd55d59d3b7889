/* Preloaded allocator shim: once armed on a thread, the nth allocation of that
   thread (malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign,
   valloc, pvalloc; operator new comes through malloc) fails with ENOMEM:
   once (transient: svckit_fail_arm), or with every later allocation of the
   thread too until disarmed (persistent: svckit_fail_arm_persistent).
   Other threads, and the thread before it is armed, are not touched. With
   SVCKIT_FAIL_TRACE set, the first failing allocation's stack goes to stderr. */
#define _GNU_SOURCE
#include <errno.h>
#include <execinfo.h>
#include <stdlib.h>
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

#define SHIM_TLS __attribute__((tls_model("initial-exec")))

static __thread int t_armed SHIM_TLS;
static __thread long t_left SHIM_TLS;   /* allocations to let through before the failure */
static __thread long t_seen SHIM_TLS;   /* allocations since armed */
static __thread int t_fired SHIM_TLS;
static __thread int t_persistent SHIM_TLS;   /* after the nth, every allocation fails */

#define SHIM_EXPORT __attribute__((visibility("default")))

/* From now on, the nth allocation of this thread fails (n >= 1). */
SHIM_EXPORT void svckit_fail_arm(long n)
{
    t_left = n - 1;
    t_seen = 0;
    t_fired = 0;
    t_persistent = 0;
    t_armed = n >= 1;
}

/* From now on, the nth allocation of this thread and every one after it fail,
   until disarmed (n >= 1). */
SHIM_EXPORT void svckit_fail_arm_persistent(long n)
{
    svckit_fail_arm(n);
    t_persistent = 1;
}

/* Stops counting; returns the allocations seen since armed. */
SHIM_EXPORT long svckit_fail_disarm(void)
{
    t_armed = 0;
    return t_seen;
}

/* Whether the armed failure has happened. */
SHIM_EXPORT int svckit_fail_fired(void)
{
    return t_fired;
}

static int Fail(void)
{
    if (!t_armed)
        return 0;
    t_seen++;
    if (t_fired) {
        if (!t_persistent)
            return 0;
        errno = ENOMEM;
        return 1;
    }
    if (t_left > 0) {
        t_left--;
        return 0;
    }
    t_fired = 1;
    if (getenv("SVCKIT_FAIL_TRACE") != NULL) {
        void* frames[64];
        t_armed = 0;   /* backtrace may allocate */
        backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
        t_armed = 1;
    }
    errno = ENOMEM;
    return 1;
}

SHIM_EXPORT void* malloc(size_t n)
{
    return Fail() ? NULL : __libc_malloc(n);
}

SHIM_EXPORT void* calloc(size_t n, size_t size)
{
    return Fail() ? NULL : __libc_calloc(n, size);
}

SHIM_EXPORT void* realloc(void* p, size_t n)
{
    /* realloc(p, 0) frees: it is no allocation. */
    if (p != NULL && n == 0)
        return __libc_realloc(p, n);
    return Fail() ? NULL : __libc_realloc(p, n);
}

SHIM_EXPORT void* memalign(size_t align, size_t n)
{
    return Fail() ? NULL : __libc_memalign(align, n);
}

SHIM_EXPORT void* aligned_alloc(size_t align, size_t n)
{
    return Fail() ? NULL : __libc_memalign(align, n);
}

SHIM_EXPORT int posix_memalign(void** out, size_t align, size_t n)
{
    if (align < sizeof(void*) || (align & (align - 1)) != 0)
        return EINVAL;
    if (Fail())
        return ENOMEM;
    void* p = __libc_memalign(align, n);
    if (p == NULL)
        return ENOMEM;
    *out = p;
    return 0;
}

SHIM_EXPORT void* valloc(size_t n)
{
    return Fail() ? NULL : __libc_memalign((size_t)sysconf(_SC_PAGESIZE), n);
}

SHIM_EXPORT void* pvalloc(size_t n)
{
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    if (Fail() || n > SIZE_MAX - page)
        return NULL;
    return __libc_memalign(page, (n + page - 1) & ~(page - 1));
}
