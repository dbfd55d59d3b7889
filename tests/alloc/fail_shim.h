#ifndef SVCKIT_TESTS_ALLOC_FAIL_SHIM_H
#define SVCKIT_TESTS_ALLOC_FAIL_SHIM_H

// The fail_alloc shim's entry points, looked up where it is loaded, and a call
// made with its nth allocation failing.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "exception.h"

namespace {

struct Shim {
    void (*arm)(long) = nullptr;
    void (*armPersistent)(long) = nullptr;
    long (*disarm)() = nullptr;
    int (*fired)() = nullptr;
    void (*liveClear)() = nullptr;
    void (*stacks)(int) = nullptr;
    int (*liveFrames)(long, void**, int) = nullptr;
};

const Shim& TheShim()
{
    static Shim s;
    if (s.arm == nullptr) {
        s.arm = reinterpret_cast<void (*)(long)>(dlsym(RTLD_DEFAULT, "svckit_fail_arm"));
        s.armPersistent = reinterpret_cast<void (*)(long)>(dlsym(RTLD_DEFAULT, "svckit_fail_arm_persistent"));
        s.disarm = reinterpret_cast<long (*)()>(dlsym(RTLD_DEFAULT, "svckit_fail_disarm"));
        s.fired = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "svckit_fail_fired"));
        s.liveClear = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "svckit_fail_live_clear"));
        s.stacks = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "svckit_fail_stacks"));
        s.liveFrames = reinterpret_cast<int (*)(long, void**, int)>(dlsym(RTLD_DEFAULT, "svckit_fail_live_frames"));
    }
    return s;
}

enum Mode { kTransient, kPersistent };

// What came out of a call made with its nth allocation failing.
struct Outcome {
    bool fired = false;      // the nth allocation was reached
    bool kitException = false;
    bool otherException = false;
    int code = 0;            // of the CException
    std::string text;
};

Outcome RunFailing(Mode mode, long n, const std::function<void()>& call)
{
    const Shim& shim = TheShim();
    Outcome o;
    char text[1024] = "";   // copied disarmed
    if (mode == kPersistent)
        shim.armPersistent(n);
    else
        shim.arm(n);
    try {
        call();
    } catch (const CException& e) {
        o.kitException = true;
        o.code = e.GetCode();
        snprintf(text, sizeof(text), "%s", e.GetText());
    } catch (...) {
        o.otherException = true;
    }
    shim.disarm();
    o.fired = shim.fired() != 0;
    o.text = text;
    return o;
}

// Runs step(mode, n) for n = 1, 2, ... until a step whose nth allocation is not reached.
void Sweep(const std::function<bool(Mode, long)>& step)
{
    for (Mode mode : {kTransient, kPersistent}) {
        long n = 1;
        for (; n < 100000 && step(mode, n); n++) {
        }
        EXPECT_GT(n, 1) << "no allocation failed";
    }
}

// CException -11, or the base types' own out-of-memory exception (code 0).
bool OutOfMemory(const Outcome& o)
{
    return o.kitException && (o.code == -11 || (o.code == 0 && o.text.find("Out of memory") != std::string::npos));
}

std::string ModeName(Mode m)
{
    return m == kTransient ? "transient" : "persistent";
}

}  // namespace

#endif
