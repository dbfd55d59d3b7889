/* Preloaded allocator shim: once armed on a thread, the nth allocation of that
   thread (malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign,
   valloc, pvalloc; operator new comes through malloc) fails with ENOMEM:
   once (transient: svckit_fail_arm), or with every later allocation of the
   thread too until disarmed (persistent: svckit_fail_arm_persistent).
   Other threads, and the thread before it is armed, are not touched. With
   SVCKIT_FAIL_TRACE set, the first failing allocation's stack goes to stderr.

   The blocks let through on an armed thread are kept in a table until they
   are freed, on any thread (free is intercepted; a realloc moves a block's
   entry): svckit_fail_live counts them, svckit_fail_live_clear forgets them,
   and while svckit_fail_stacks is on each one keeps its allocation stack
   (svckit_fail_live_frames).

   Compiled with SVCKIT_FAIL_LINKED, the shim is linked into a program built
   with the sanitizers instead (their allocator admits no preloaded one): its
   entries, the program's own, fail as above and forward to the sanitizer's
   through dlsym(RTLD_NEXT); the sanitizer allocates strdup's and operator
   new's blocks itself, so those are entries too (operator new and delete in
   fail_alloc_new.cpp). What dlsym allocates before the forwards are known
   comes from a small arena of the shim's, which free ignores. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <stdlib.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#define SHIM_TLS __attribute__((tls_model("initial-exec")))

#ifdef SVCKIT_FAIL_LINKED
/* The sanitizer's entries, found on first use. */
static struct {
    void* (*malloc)(size_t);
    void* (*calloc)(size_t, size_t);
    void* (*realloc)(void*, size_t);
    void (*free)(void*);
    void* (*memalign)(size_t, size_t);
    void* (*alignedAlloc)(size_t, size_t);
    int (*posixMemalign)(void**, size_t, size_t);
    void* (*valloc)(size_t);
    void* (*pvalloc)(size_t);
    char* (*strdup)(const char*);
    char* (*strndup)(const char*, size_t);
} s_next;
static int s_nextFound;
static __thread int t_finding SHIM_TLS;   /* in dlsym: allocations come from the arena */

/* The arena: blocks with their size before them, never reused. */
#define ARENA_BYTES (64 * 1024)
static _Alignas(16) char s_arena[ARENA_BYTES];
static size_t s_arenaUsed;

static void* ArenaAlloc(size_t n)
{
    size_t need = 16 + ((n + 15) & ~(size_t)15);
    size_t at = __atomic_fetch_add(&s_arenaUsed, need, __ATOMIC_RELAXED);
    if (n > ARENA_BYTES || at + need > ARENA_BYTES)
        return NULL;
    *(size_t*)(s_arena + at) = n;
    return s_arena + at + 16;
}

static int InArena(const void* p)
{
    return (const char*)p >= s_arena && (const char*)p < s_arena + ARENA_BYTES;
}

__attribute__((visibility("hidden"))) void* SvckitFailNext(const char* name)
{
    void* f;
    t_finding++;
    f = dlsym(RTLD_NEXT, name);
    t_finding--;
    return f;
}

/* Whether the forwards are known (found now if need be); not while dlsym runs. */
static int Found(void)
{
    if (__atomic_load_n(&s_nextFound, __ATOMIC_ACQUIRE))
        return 1;
    if (t_finding)
        return 0;
    s_next.malloc = (void* (*)(size_t))SvckitFailNext("malloc");
    s_next.calloc = (void* (*)(size_t, size_t))SvckitFailNext("calloc");
    s_next.realloc = (void* (*)(void*, size_t))SvckitFailNext("realloc");
    s_next.free = (void (*)(void*))SvckitFailNext("free");
    s_next.memalign = (void* (*)(size_t, size_t))SvckitFailNext("memalign");
    s_next.alignedAlloc = (void* (*)(size_t, size_t))SvckitFailNext("aligned_alloc");
    s_next.posixMemalign = (int (*)(void**, size_t, size_t))SvckitFailNext("posix_memalign");
    s_next.valloc = (void* (*)(size_t))SvckitFailNext("valloc");
    s_next.pvalloc = (void* (*)(size_t))SvckitFailNext("pvalloc");
    s_next.strdup = (char* (*)(const char*))SvckitFailNext("strdup");
    s_next.strndup = (char* (*)(const char*, size_t))SvckitFailNext("strndup");
    if (s_next.malloc == NULL || s_next.calloc == NULL || s_next.realloc == NULL || s_next.free == NULL ||
        s_next.memalign == NULL || s_next.alignedAlloc == NULL || s_next.posixMemalign == NULL ||
        s_next.valloc == NULL || s_next.pvalloc == NULL || s_next.strdup == NULL || s_next.strndup == NULL) {
        static const char msg[] = "fail_alloc: the allocator's entries are not found\n";
        write(2, msg, sizeof(msg) - 1);
        abort();
    }
    __atomic_store_n(&s_nextFound, 1, __ATOMIC_RELEASE);
    return 1;
}

#define NEXT_MALLOC(n) s_next.malloc(n)
#define NEXT_CALLOC(n, size) s_next.calloc(n, size)
#define NEXT_REALLOC(p, n) s_next.realloc(p, n)
#define NEXT_FREE(p) s_next.free(p)
/* The entry's caller: its stack starts there. */
#define CALLER __builtin_return_address(0)
#define SHIM_INTERNAL __attribute__((visibility("hidden")))
#else
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

#define NEXT_MALLOC(n) __libc_malloc(n)
#define NEXT_CALLOC(n, size) __libc_calloc(n, size)
#define NEXT_REALLOC(p, n) __libc_realloc(p, n)
#define NEXT_FREE(p) __libc_free(p)
#define CALLER NULL
#define SHIM_INTERNAL static
#endif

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

/* ---- live blocks

   An open-addressing table of the blocks let through on an armed thread
   (linear probing, deletion by backward shift), in memory of its own: the
   bookkeeping never allocates. A block's home slot follows its address within
   a 4 MB window, and each window starts at a slot of its own: the blocks of a
   heap region fill a run of slots, so that a forked process touches few of
   the table's pages. Stacks live in a pool, their records beside the slots,
   mapped only once stacks are asked for. */

#define LIVE_SLOTS (1u << 18)            /* a power of two */
#define LIVE_MAX (LIVE_SLOTS / 4 * 3)    /* beyond this load, blocks go untracked */
#define LIVE_FRAMES 24

struct LiveFrames {
    int n;          /* frames held; the next free record's index while free */
    void* f[LIVE_FRAMES];
};

static void** s_live;                  /* LIVE_SLOTS blocks (NULL: a free slot), or NULL without a table */
static unsigned* s_rec;                /* per slot: 1 + its frames' index in the pool, or 0 */
static struct LiveFrames* s_frames;    /* LIVE_MAX records */
static unsigned s_freeRec;             /* 1 + first free record, 0: none freed */
static unsigned s_usedRecs;            /* records handed out from the pool's start */
static long s_count;                   /* blocks in the table */
static unsigned long s_changes;        /* adds and removals: the walk's cursor holds while unchanged */
static int s_full;                     /* a block went untracked */
static int s_stacks;
static volatile int s_lock;
static __thread int t_inShim SHIM_TLS; /* inside the shim's bookkeeping: pass through */

static void Lock(void)
{
    while (__atomic_exchange_n(&s_lock, 1, __ATOMIC_ACQUIRE))
        while (__atomic_load_n(&s_lock, __ATOMIC_RELAXED))
            __builtin_ia32_pause();
}

static void Unlock(void)
{
    __atomic_store_n(&s_lock, 0, __ATOMIC_RELEASE);
}

static size_t Home(const void* p)
{
    uintptr_t a = (uintptr_t)p;
    uint64_t w = (uint64_t)(a >> 22) * 0x9E3779B97F4A7C15ull;
    return (size_t)((a >> 4) + (size_t)(w >> 40)) & (LIVE_SLOTS - 1);
}

static void FreeRec(unsigned rec)
{
    if (rec == 0)
        return;
    s_frames[rec - 1].n = (int)s_freeRec;
    s_freeRec = rec;
}

/* A pool record with the caller's stack, or 0 (no stacks, or the pool is used up). */
static unsigned NewRec(void** frames, int n)
{
    unsigned rec;
    if (n <= 0 || s_frames == NULL)
        return 0;
    if (s_freeRec != 0) {
        rec = s_freeRec;
        s_freeRec = (unsigned)s_frames[rec - 1].n;
    } else if (s_usedRecs < LIVE_MAX) {
        rec = ++s_usedRecs;
    } else {
        return 0;
    }
    s_frames[rec - 1].n = n;
    memcpy(s_frames[rec - 1].f, frames, sizeof(void*) * (size_t)n);
    return rec;
}

static void SetRec(size_t i, unsigned rec)
{
    if (s_rec != NULL) {
        FreeRec(s_rec[i]);
        s_rec[i] = rec;
    }
}

/* Under the lock. */
static void LiveAdd(void* p, void** frames, int n)
{
    size_t i;
    if (s_live == NULL || s_count >= (long)LIVE_MAX) {
        s_full = 1;
        return;
    }
    for (i = Home(p); s_live[i] != NULL; i = (i + 1) & (LIVE_SLOTS - 1)) {
        if (s_live[i] == p) {   /* cannot be: a block is not handed out twice */
            SetRec(i, NewRec(frames, n));
            return;
        }
    }
    s_live[i] = p;
    SetRec(i, NewRec(frames, n));
    s_count++;
    s_changes++;
}

/* Under the lock: whether p was in the table. */
static int LiveRemove(void* p)
{
    size_t i, j;
    if (s_live == NULL || s_count == 0)
        return 0;
    for (i = Home(p); s_live[i] != p; i = (i + 1) & (LIVE_SLOTS - 1))
        if (s_live[i] == NULL)
            return 0;
    SetRec(i, 0);
    /* Backward shift: later entries of the run move into the gap when their
       home does not lie between the gap and them. */
    for (j = (i + 1) & (LIVE_SLOTS - 1); s_live[j] != NULL; j = (j + 1) & (LIVE_SLOTS - 1)) {
        size_t h = Home(s_live[j]);
        if (((j - h) & (LIVE_SLOTS - 1)) >= ((j - i) & (LIVE_SLOTS - 1))) {
            s_live[i] = s_live[j];
            if (s_rec != NULL) {
                s_rec[i] = s_rec[j];
                s_rec[j] = 0;
            }
            i = j;
        }
    }
    s_live[i] = NULL;
    s_count--;
    s_changes++;
    return 1;
}

/* The stack of the allocation being made, when stacks are on: the shim's own
   frames left out (this one and the allocator's entry; or, given the entry's
   caller, all frames before it). */
static int TakeStack(void** frames, const void* caller)
{
    void* all[LIVE_FRAMES + 8];
    int n, skip = 2;
    if (!s_stacks)
        return 0;
    t_inShim = 1;
    n = backtrace(all, caller != NULL ? LIVE_FRAMES + 8 : LIVE_FRAMES + 2);
    t_inShim = 0;
    for (int k = 0; caller != NULL && k < n && k < 8; k++) {
        if (all[k] == caller) {
            skip = k;
            break;
        }
    }
    n -= skip;
    if (n > LIVE_FRAMES)
        n = LIVE_FRAMES;
    if (n <= 0)
        return 0;
    memcpy(frames, all + skip, sizeof(void*) * (size_t)n);
    return n;
}

/* A block let through: tracked when the thread is armed. */
SHIM_INTERNAL void* SvckitFailTrack(void* p, const void* caller)
{
    void* frames[LIVE_FRAMES];
    int n;
    if (p == NULL || !t_armed || t_inShim)
        return p;
    n = TakeStack(frames, caller);
    Lock();
    LiveAdd(p, frames, n);
    Unlock();
    return p;
}
#define Track(p) SvckitFailTrack(p, CALLER)

SHIM_INTERNAL void SvckitFailUntrack(void* p)
{
    if (p == NULL || __atomic_load_n(&s_count, __ATOMIC_RELAXED) == 0)
        return;
    Lock();
    LiveRemove(p);
    Unlock();
}
#define Untrack(p) SvckitFailUntrack(p)

/* Blocks let through while armed and not freed since; -1 when the table ran
   full and some went untracked. */
SHIM_EXPORT long svckit_fail_live(void)
{
    long n;
    Lock();
    n = s_full ? -1 : s_count;
    Unlock();
    return n;
}

/* Forgets every tracked block. */
SHIM_EXPORT void svckit_fail_live_clear(void)
{
    size_t i;
    Lock();
    for (i = 0; s_live != NULL && s_count > 0 && i < LIVE_SLOTS; i++) {
        if (s_live[i] != NULL) {
            s_live[i] = NULL;
            if (s_rec != NULL)
                s_rec[i] = 0;
            s_count--;
        }
    }
    s_count = 0;
    s_changes++;
    s_full = 0;
    s_freeRec = 0;
    s_usedRecs = 0;
    Unlock();
}

/* While on, each block tracked from then on keeps its allocation stack. */
SHIM_EXPORT void svckit_fail_stacks(int on)
{
    Lock();
    if (on && s_frames == NULL && s_live != NULL) {
        void* f = mmap(NULL, sizeof(struct LiveFrames) * LIVE_MAX, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        void* r = mmap(NULL, sizeof(unsigned) * LIVE_SLOTS, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (f != MAP_FAILED && r != MAP_FAILED) {
            s_frames = (struct LiveFrames*)f;
            s_rec = (unsigned*)r;
        } else {
            if (f != MAP_FAILED)
                munmap(f, sizeof(struct LiveFrames) * LIVE_MAX);
            if (r != MAP_FAILED)
                munmap(r, sizeof(unsigned) * LIVE_SLOTS);
        }
    }
    s_stacks = on && s_frames != NULL;
    Unlock();
}

/* The allocation stack of the i-th live block in table order (innermost
   frame first, up to max frames): the frames given, 0 when it has none, -1
   past the last block. */
SHIM_EXPORT int svckit_fail_live_frames(long i, void** frames, int max)
{
    /* Where the last call found its block: walks in order start from there. */
    static unsigned long s_curChanges = (unsigned long)-1;
    static long s_curI;
    static size_t s_curK;
    size_t k = 0;
    long left = i;
    int n = -1;
    Lock();
    if (s_curChanges == s_changes && i >= s_curI) {
        k = s_curK;
        left = i - s_curI;
    }
    for (; s_live != NULL && k < LIVE_SLOTS; k++) {
        if (s_live[k] == NULL || left-- > 0)
            continue;
        n = 0;
        if (s_rec != NULL && s_rec[k] != 0) {
            const struct LiveFrames* r = &s_frames[s_rec[k] - 1];
            n = r->n < max ? r->n : max;
            memcpy(frames, r->f, sizeof(void*) * (size_t)(n > 0 ? n : 0));
        }
        s_curChanges = s_changes;
        s_curI = i;
        s_curK = k;
        break;
    }
    Unlock();
    return n;
}

static void ForkPrepare(void) { Lock(); }
static void ForkDone(void) { Unlock(); }

__attribute__((constructor)) static void ShimStart(void)
{
    void* frames[2];
    void* m = mmap(NULL, sizeof(void*) * LIVE_SLOTS, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    s_live = m == MAP_FAILED ? NULL : (void**)m;
    /* The unwinder's library is loaded now, so that no stack taken later allocates. */
    backtrace(frames, 2);
    /* No fork copies the table while another thread changes it. */
    pthread_atfork(ForkPrepare, ForkDone, ForkDone);
}

/* ---- failing */

static int Fail(void)
{
    if (!t_armed || t_inShim)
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

#ifdef SVCKIT_FAIL_LINKED
SHIM_INTERNAL int SvckitFailNow(void)
{
    return Fail();
}
#endif

SHIM_EXPORT void* malloc(size_t n)
{
#ifdef SVCKIT_FAIL_LINKED
    if (!Found())
        return ArenaAlloc(n);
#endif
    return Fail() ? NULL : Track(NEXT_MALLOC(n));
}

SHIM_EXPORT void* calloc(size_t n, size_t size)
{
#ifdef SVCKIT_FAIL_LINKED
    if (!Found())
        return size != 0 && n > SIZE_MAX / size ? NULL : ArenaAlloc(n * size);   /* never used: zero */
#endif
    return Fail() ? NULL : Track(NEXT_CALLOC(n, size));
}

SHIM_EXPORT void free(void* p)
{
#ifdef SVCKIT_FAIL_LINKED
    if (p == NULL || InArena(p) || !Found())
        return;
#endif
    Untrack(p);
    NEXT_FREE(p);
}

/* A tracked block keeps its entry through a realloc (at the new address, with
   the realloc's stack); one that fails leaves it as it was. */
SHIM_EXPORT void* realloc(void* p, size_t n)
{
    void* q;
    void* frames[LIVE_FRAMES];
    int k, tracked = 0;
#ifdef SVCKIT_FAIL_LINKED
    /* An arena block moves out: a new one, as from malloc. */
    if (p != NULL && InArena(p)) {
        size_t had = *(const size_t*)((const char*)p - 16);
        if (!Found())
            q = ArenaAlloc(n);
        else
            q = Fail() ? NULL : Track(NEXT_MALLOC(n));
        if (q != NULL)
            memcpy(q, p, had < n ? had : n);
        return q;
    }
    if (!Found())
        return p == NULL ? ArenaAlloc(n) : NULL;
#endif
    /* realloc(p, 0) frees: it is no allocation. */
    if (p != NULL && n == 0) {
        Untrack(p);
        return NEXT_REALLOC(p, n);
    }
    if (Fail())
        return NULL;
    q = NEXT_REALLOC(p, n);
    if (q == NULL || p == NULL)
        return Track(q);
    if (__atomic_load_n(&s_count, __ATOMIC_RELAXED) != 0 || t_armed) {
        k = t_inShim ? 0 : TakeStack(frames, CALLER);
        Lock();
        tracked = LiveRemove(p);
        if ((tracked || t_armed) && !t_inShim)
            LiveAdd(q, frames, k);
        Unlock();
    }
    return q;
}

#ifdef SVCKIT_FAIL_LINKED
/* The aligned forms and the string copies as the sanitizer makes them (its
   checks of the arguments included). */
SHIM_EXPORT void* memalign(size_t align, size_t n)
{
    Found();
    return Fail() ? NULL : Track(s_next.memalign(align, n));
}

SHIM_EXPORT void* aligned_alloc(size_t align, size_t n)
{
    Found();
    return Fail() ? NULL : Track(s_next.alignedAlloc(align, n));
}

SHIM_EXPORT int posix_memalign(void** out, size_t align, size_t n)
{
    int r;
    Found();
    if (align < sizeof(void*) || (align & (align - 1)) != 0)
        return EINVAL;
    if (Fail())
        return ENOMEM;
    r = s_next.posixMemalign(out, align, n);
    if (r == 0)
        *out = Track(*out);
    return r;
}

SHIM_EXPORT void* valloc(size_t n)
{
    Found();
    return Fail() ? NULL : Track(s_next.valloc(n));
}

SHIM_EXPORT void* pvalloc(size_t n)
{
    Found();
    return Fail() ? NULL : Track(s_next.pvalloc(n));
}

SHIM_EXPORT char* strdup(const char* s)
{
    Found();
    return Fail() ? NULL : (char*)Track(s_next.strdup(s));
}

SHIM_EXPORT char* strndup(const char* s, size_t n)
{
    Found();
    return Fail() ? NULL : (char*)Track(s_next.strndup(s, n));
}
#else
SHIM_EXPORT void* memalign(size_t align, size_t n)
{
    return Fail() ? NULL : Track(__libc_memalign(align, n));
}

SHIM_EXPORT void* aligned_alloc(size_t align, size_t n)
{
    return Fail() ? NULL : Track(__libc_memalign(align, n));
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
    *out = Track(p);
    return 0;
}

SHIM_EXPORT void* valloc(size_t n)
{
    return Fail() ? NULL : Track(__libc_memalign((size_t)sysconf(_SC_PAGESIZE), n));
}

SHIM_EXPORT void* pvalloc(size_t n)
{
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    if (Fail() || n > SIZE_MAX - page)
        return NULL;
    return Track(__libc_memalign(page, (n + page - 1) & ~(page - 1)));
}
#endif
