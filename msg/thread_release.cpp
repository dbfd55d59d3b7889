#include "thread_release_impl.h"

#include <cxxabi.h>
#include <mutex>

extern "C" void* __dso_handle __attribute__((visibility("hidden")));

namespace {

std::mutex s_mArm;

}  // namespace

// Deletes the keys when the library goes (at exit, after every exit handler of
// a release, which were all registered later): a thread that ends after that
// leaves what it keeps to the process's end rather than calling into code that
// is gone.
struct CThreadReleaseKeys {
    CThreadRelease* aMade[8];
    int nMade;

    ~CThreadReleaseKeys()
    {
        std::lock_guard<std::mutex> lock(s_mArm);
        for (int i = 0; i < nMade; i++) {
            aMade[i]->m_bReady.store(false, std::memory_order_relaxed);
            pthread_key_delete(aMade[i]->m_cKey);
        }
        nMade = 0;
    }
};

static CThreadReleaseKeys s_cKeys;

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
        std::lock_guard<std::mutex> lock(s_mArm);
        if (!m_bReady.load(std::memory_order_relaxed)) {
            const int kKeys = (int)(sizeof(s_cKeys.aMade) / sizeof(s_cKeys.aMade[0]));
            if (!m_bKey) {
                if (s_cKeys.nMade == kKeys || pthread_key_create(&m_cKey, &OnThreadEnd) != 0)
                    return false;
                s_cKeys.aMade[s_cKeys.nMade++] = this;
                m_bKey = true;
            }
            if (abi::__cxa_atexit(&OnExit, this, &__dso_handle) != 0)
                return false;
            m_bReady.store(true, std::memory_order_release);
        }
    }
    return pthread_setspecific(m_cKey, this) == 0;
}
