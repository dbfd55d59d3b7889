#ifndef SVCKIT_THREAD_RELEASE_IMPL_H
#define SVCKIT_THREAD_RELEASE_IMPL_H

// What a thread keeps for its next messages is freed when the thread ends. A
// thread_local with a destructor would do that, but its first use ends the
// process when the C library cannot register the destructor for want of
// memory. A CThreadRelease registers through a thread-specific key instead,
// whose failure is reported: a thread whose arm fails keeps nothing from then
// on, and does not try again.

#include <pthread.h>
#include <atomic>

class CThreadRelease {
public:
    explicit constexpr CThreadRelease(void (*release)())
        : m_pRelease(release), m_cKey(), m_bReady(false), m_bLost(false), m_bKey(false)
    {
    }

    // Arms the release on the calling thread: it runs when the thread ends, or,
    // for the thread that ends the process, at exit, before the objects of
    // static duration made before the first arm are destroyed. False when it
    // cannot be armed; the caller's thread then keeps nothing and does not call
    // again. When no thread key can be had, that is remembered: every later
    // call returns false at once. Takes no lock once armed on some thread.
    bool Arm();

private:
    static void OnThreadEnd(void* self);
    static void OnExit(void* self);

    void (*m_pRelease)();
    pthread_key_t m_cKey;
    std::atomic<bool> m_bReady;   // the key made and the exit handler registered
    std::atomic<bool> m_bLost;    // no key could be made: the release is never armed
    bool m_bKey;                  // the key made (under the arm lock)

    CThreadRelease(const CThreadRelease&);
    CThreadRelease& operator=(const CThreadRelease&);
};

#endif
