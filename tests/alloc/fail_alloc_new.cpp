// operator new and delete of the fail_alloc shim linked into a sanitized
// program (fail_alloc.c, SVCKIT_FAIL_LINKED): the sanitizer's operator new
// does not go through malloc, so every form is an entry of its own. A form
// fails as the shim's malloc does (one allocation each time it asks, the new
// handler called between, as the C++ runtime's new does) and forwards to the
// sanitizer's same form, which checks that a block is freed by the form that
// suits how it was made.
#include <dlfcn.h>

#include <cstddef>
#include <new>

extern "C" {
int SvckitFailNow(void);
void* SvckitFailTrack(void* p, const void* caller);
void SvckitFailUntrack(void* p);
void* SvckitFailNext(const char* name);
}

namespace {

enum Form {
    kNew, kNewArr, kNewNothrow, kNewArrNothrow,
    kNewAl, kNewArrAl, kNewAlNothrow, kNewArrAlNothrow,
    kDel, kDelArr, kDelSized, kDelArrSized, kDelNothrow, kDelArrNothrow,
    kDelAl, kDelArrAl, kDelSizedAl, kDelArrSizedAl, kDelAlNothrow, kDelArrAlNothrow,
    kForms
};

const char* const kNames[kForms] = {
    "_Znwm", "_Znam", "_ZnwmRKSt9nothrow_t", "_ZnamRKSt9nothrow_t",
    "_ZnwmSt11align_val_t", "_ZnamSt11align_val_t", "_ZnwmSt11align_val_tRKSt9nothrow_t",
    "_ZnamSt11align_val_tRKSt9nothrow_t",
    "_ZdlPv", "_ZdaPv", "_ZdlPvm", "_ZdaPvm", "_ZdlPvRKSt9nothrow_t", "_ZdaPvRKSt9nothrow_t",
    "_ZdlPvSt11align_val_t", "_ZdaPvSt11align_val_t", "_ZdlPvmSt11align_val_t", "_ZdaPvmSt11align_val_t",
    "_ZdlPvSt11align_val_tRKSt9nothrow_t", "_ZdaPvSt11align_val_tRKSt9nothrow_t",
};

void* g_aNext[kForms];

template <typename F>
F Next(Form f)
{
    void* p = __atomic_load_n(&g_aNext[f], __ATOMIC_ACQUIRE);
    if (p == nullptr) {
        p = SvckitFailNext(kNames[f]);
        if (p == nullptr)
            __builtin_trap();   // no sanitizer's operator under this one
        __atomic_store_n(&g_aNext[f], p, __ATOMIC_RELEASE);
    }
    return reinterpret_cast<F>(p);
}

// Returns when the allocation may go ahead; throws bad_alloc when it fails
// with no new handler (a handler that throws throws).
void MayThrowing()
{
    while (SvckitFailNow()) {
        std::new_handler h = std::get_new_handler();
        if (h == nullptr)
            throw std::bad_alloc();
        h();
    }
}

// Whether the allocation may go ahead, for the nothrow forms.
bool MayNothrow()
{
    while (SvckitFailNow()) {
        std::new_handler h = std::get_new_handler();
        if (h == nullptr)
            return false;
        try {
            h();
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

using NewFn = void* (*)(std::size_t);
using NewNtFn = void* (*)(std::size_t, const std::nothrow_t&);
using NewAlFn = void* (*)(std::size_t, std::align_val_t);
using NewAlNtFn = void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&);
using DelFn = void (*)(void*);
using DelSzFn = void (*)(void*, std::size_t);
using DelNtFn = void (*)(void*, const std::nothrow_t&);
using DelAlFn = void (*)(void*, std::align_val_t);
using DelSzAlFn = void (*)(void*, std::size_t, std::align_val_t);
using DelAlNtFn = void (*)(void*, std::align_val_t, const std::nothrow_t&);

}  // namespace

#define CALLER __builtin_return_address(0)

void* operator new(std::size_t n)
{
    MayThrowing();
    return SvckitFailTrack(Next<NewFn>(kNew)(n), CALLER);
}

void* operator new[](std::size_t n)
{
    MayThrowing();
    return SvckitFailTrack(Next<NewFn>(kNewArr)(n), CALLER);
}

void* operator new(std::size_t n, const std::nothrow_t& nt) noexcept
{
    return MayNothrow() ? SvckitFailTrack(Next<NewNtFn>(kNewNothrow)(n, nt), CALLER) : nullptr;
}

void* operator new[](std::size_t n, const std::nothrow_t& nt) noexcept
{
    return MayNothrow() ? SvckitFailTrack(Next<NewNtFn>(kNewArrNothrow)(n, nt), CALLER) : nullptr;
}

void* operator new(std::size_t n, std::align_val_t al)
{
    MayThrowing();
    return SvckitFailTrack(Next<NewAlFn>(kNewAl)(n, al), CALLER);
}

void* operator new[](std::size_t n, std::align_val_t al)
{
    MayThrowing();
    return SvckitFailTrack(Next<NewAlFn>(kNewArrAl)(n, al), CALLER);
}

void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t& nt) noexcept
{
    return MayNothrow() ? SvckitFailTrack(Next<NewAlNtFn>(kNewAlNothrow)(n, al, nt), CALLER) : nullptr;
}

void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t& nt) noexcept
{
    return MayNothrow() ? SvckitFailTrack(Next<NewAlNtFn>(kNewArrAlNothrow)(n, al, nt), CALLER) : nullptr;
}

void operator delete(void* p) noexcept
{
    SvckitFailUntrack(p);
    Next<DelFn>(kDel)(p);
}

void operator delete[](void* p) noexcept
{
    SvckitFailUntrack(p);
    Next<DelFn>(kDelArr)(p);
}

void operator delete(void* p, std::size_t n) noexcept
{
    SvckitFailUntrack(p);
    Next<DelSzFn>(kDelSized)(p, n);
}

void operator delete[](void* p, std::size_t n) noexcept
{
    SvckitFailUntrack(p);
    Next<DelSzFn>(kDelArrSized)(p, n);
}

void operator delete(void* p, const std::nothrow_t& nt) noexcept
{
    SvckitFailUntrack(p);
    Next<DelNtFn>(kDelNothrow)(p, nt);
}

void operator delete[](void* p, const std::nothrow_t& nt) noexcept
{
    SvckitFailUntrack(p);
    Next<DelNtFn>(kDelArrNothrow)(p, nt);
}

void operator delete(void* p, std::align_val_t al) noexcept
{
    SvckitFailUntrack(p);
    Next<DelAlFn>(kDelAl)(p, al);
}

void operator delete[](void* p, std::align_val_t al) noexcept
{
    SvckitFailUntrack(p);
    Next<DelAlFn>(kDelArrAl)(p, al);
}

void operator delete(void* p, std::size_t n, std::align_val_t al) noexcept
{
    SvckitFailUntrack(p);
    Next<DelSzAlFn>(kDelSizedAl)(p, n, al);
}

void operator delete[](void* p, std::size_t n, std::align_val_t al) noexcept
{
    SvckitFailUntrack(p);
    Next<DelSzAlFn>(kDelArrSizedAl)(p, n, al);
}

void operator delete(void* p, std::align_val_t al, const std::nothrow_t& nt) noexcept
{
    SvckitFailUntrack(p);
    Next<DelAlNtFn>(kDelAlNothrow)(p, al, nt);
}

void operator delete[](void* p, std::align_val_t al, const std::nothrow_t& nt) noexcept
{
    SvckitFailUntrack(p);
    Next<DelAlNtFn>(kDelArrAlNothrow)(p, al, nt);
}
