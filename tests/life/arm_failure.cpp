// The process's thread keys are used up before the kit is first used, so no
// thread can arm the release of what it keeps. Threads then make and free
// messages and read replies: every result holds, the kit tries to make a key
// once per release at most (the failure is remembered), and after a thread's
// first free its frees and reads take no lock of the kit's.
//
// The test's own pthread_key_create and pthread_mutex_lock stand before the C
// library's and count the calls that come from the kit.
#include "exception.h"
#include "msg.h"
#include "msg_dic.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

extern "C" int __pthread_key_create(pthread_key_t*, void (*)(void*));

namespace {

std::atomic<long> g_nKitKeyCreates(0);
thread_local bool t_bCountLocks = false;
thread_local long t_nKitLocks = 0;

// Whether the code at a return address belongs to the kit's service library.
bool FromKit(void* p_pCaller)
{
    Dl_info info;
    return dladdr(p_pCaller, &info) != 0 && info.dli_fname != NULL && strstr(info.dli_fname, "libsvcclient") != NULL;
}

} // namespace

extern "C" int pthread_key_create(pthread_key_t* p_pKey, void (*p_pDestructor)(void*))
{
    if (FromKit(__builtin_return_address(0)))
        g_nKitKeyCreates++;
    return __pthread_key_create(p_pKey, p_pDestructor);
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* p_pMutex)
{
    typedef int (*FLock)(pthread_mutex_t*);
    static FLock s_pLock = (FLock)dlsym(RTLD_NEXT, "pthread_mutex_lock");
    if (t_bCountLocks && FromKit(__builtin_return_address(0)))
        t_nKitLocks++;
    return s_pLock(p_pMutex);
}

namespace {

const char kDictionary[] =
    "<msg_dictionary>\n"
    "  <msg no=\"500\" name=\"Deal\">\n"
    "    <tag no=\"1\" name=\"sCcy\" type=\"string\"/>\n"
    "    <tag no=\"2\" name=\"iCount\" type=\"integer\"/>\n"
    "    <tag no=\"3\" name=\"daRates\" type=\"double\" array=\"Y\"/>\n"
    "  </msg>\n"
    "</msg_dictionary>\n";

const char kReply[] = "<msg no=\"500\" ver=\"\"><t1>EUR</t1><t2>42</t2><t3>0.5</t3><t3>1.5</t3></msg>";

const int kThreads = 3;
const int kRounds = 20000;   // of a message made and freed
const int kReadEvery = 200;  // a reply read every so many rounds

// One round: a message with three values made and freed, and every so often
// a reply read. False when a result does not hold.
bool Round(int p_iRound)
{
    CMsg* pMsg = new CMsg(500, 0, 0, MA_GetMsgDic());
    bool bOk = pMsg->SetValue(1, "EUR") == 0 && pMsg->SetValue(2, p_iRound) == 0 && pMsg->SetValue(3, 0.5) == 0;
    delete pMsg;
    if (bOk && p_iRound % kReadEvery == 0) {
        CMsg cReply(0, 0, 0, MA_GetMsgDic());
        int iCount = 0;
        bOk = cReply.LoadXml(kReply) == 0 && cReply.GetValue(2, &iCount) == 0 && iCount == 42 &&
              cReply.GetArrSize(3) == 2;
    }
    return bOk;
}

} // namespace

int main()
{
    char szPath[] = "/tmp/svckit-arm-XXXXXX";
    int fd = mkstemp(szPath);
    if (fd < 0 || write(fd, kDictionary, sizeof(kDictionary) - 1) != (ssize_t)sizeof(kDictionary) - 1) {
        perror("dictionary");
        return 2;
    }
    close(fd);
    try {
        MA_GetMsgDic()->InitDictionary(szPath);
    } catch (const CException& e) {
        fprintf(stderr, "dictionary: %s\n", e.GetText());
        return 2;
    }
    unlink(szPath);

    // Every key of the process taken.
    int nTaken = 0;
    for (;;) {
        pthread_key_t k;
        int r = __pthread_key_create(&k, NULL);
        if (r == EAGAIN)
            break;
        if (r != 0 || ++nTaken > 1 << 20) {
            fprintf(stderr, "the thread keys do not run out (%d)\n", r);
            return 2;
        }
    }

    std::atomic<int> nFailed(0);
    std::atomic<long> nLocks(0);
    std::vector<std::thread> aThreads;
    for (int t = 0; t < kThreads; t++) {
        aThreads.emplace_back([&] {
            // The first round tries to arm the releases; the rest must not.
            if (!Round(0))
                nFailed++;
            t_bCountLocks = true;
            for (int i = 1; i <= kRounds; i++)
                if (!Round(i))
                    nFailed++;
            t_bCountLocks = false;
            nLocks += t_nKitLocks;
        });
    }
    for (std::thread& t : aThreads)
        t.join();

    // Three releases: message blocks, value cells, readers.
    long nCreates = g_nKitKeyCreates.load();
    printf("%d keys taken first; the kit tried %ld keys and took %ld locks in %d rounds of %d threads\n", nTaken,
           nCreates, nLocks.load(), kRounds, kThreads);
    if (nFailed > 0)
        fprintf(stderr, "%d rounds failed\n", nFailed.load());
    if (nCreates > 3)
        fprintf(stderr, "a failed key was tried again: %ld tries\n", nCreates);
    if (nLocks > 0)
        fprintf(stderr, "frees and reads took %ld locks of the kit's\n", nLocks.load());
    return nFailed == 0 && nCreates <= 3 && nLocks == 0 ? 0 : 1;
}
