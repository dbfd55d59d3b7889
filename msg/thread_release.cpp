#include "thread_release_impl.h"

#include <cxxabi.h>
#include <mutex>

extern "C" void* __dso_handle __attribute__((visibility("hidden")));

// The keys are never deleted: the library is linked not to be unloaded, so a
// thread that ends at any time, at exit too, finds its release in place.

namespace {

std::mutex s_mArm;

}  // namespace

void CThreadRelease::OnThreadEnd(void* self)
{
    static_cast<CThreadRelease*>(self)->m_pRelease();
}

void CThreadRelease::OnExit(void* self)
{
    CThreadRelease* r = static_cast<CThreadRelease*>(self);
    if (pthread_getspecific(r->m_cKey) != NULL) {
        pthread_setspecific(r->m_cKey, NULL);
        r->m_pRelease();
    }
}

bool CThreadRelease::Arm()
{
    if (!m_bReady.load(std::memory_order_acquire)) {
        if (m_bLost.load(std::memory_order_relaxed))
            return false;
        std::lock_guard<std::mutex> lock(s_mArm);
        if (!m_bReady.load(std::memory_order_relaxed)) {
            if (!m_bKey) {
                // The keys of the process used up (or none to be had): that
                // stays so, and no later call waits for the lock to learn it.
                if (m_bLost.load(std::memory_order_relaxed) || pthread_key_create(&m_cKey, &OnThreadEnd) != 0) {
                    m_bLost.store(true, std::memory_order_relaxed);
                    return false;
                }
                m_bKey = true;
            }
            if (abi::__cxa_atexit(&OnExit, this, &__dso_handle) != 0)
                return false;
            m_bReady.store(true, std::memory_order_release);
        }
    }
    return pthread_setspecific(m_cKey, this) == 0;
}
