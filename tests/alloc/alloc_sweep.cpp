// Allocation-failure sweep of set-up and one call, through the C interface,
// the typed C++ interface and the message-level C++ calls. For every step n a
// child process makes the nth allocation from the start of Initialize fail
// (through the preloaded fail_alloc shim), then checks:
//   - Initialize returns 0 with the dictionary loaded, or a negative code with
//     a text, and then succeeds when called again (but after a start-up of the
//     parser platform that failed inside its library, which the library cannot
//     undo: then Initialize keeps failing with a text that says so);
//   - the call returns 0 with the reply read, or a negative code with a text,
//     and then succeeds when made again;
//   - the process ends normally (no abort, no exit from inside a library, no
//     crash, at exit neither).
// With --persistent, memory stays short instead: the nth allocation and every
// later one of the step's thread fail until the step disarms (after
// Initialize, after the call). The checks are the same but that a failure's
// text may then be empty (the text itself could not be made), and that after
// a failed start-up of the parser platform the first text may be any.
// The sweep of an interface ends at the first step its run no longer reaches.
// The first interface is swept from the start; the others from a process that
// has started the parser platform already, as the platform's own start-up is
// the same for every interface (and thousands of steps long).
//
// usage: alloc_sweep <dictionary> [--verbose] [--persistent] [--jobs n]
//                    [--from n] [--to n] [--step n] [c|typed|core ...]
#include "file_text.h"
#include "M_SwpDeal.h"
#include "ccrypt.h"
#include "msg.h"
#include "msg_dic.h"
#include "standin_server.h"
#include "svcclient.h"
#include "svcclient_c.h"

#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kSvc = 77;
const int kDeal = 9950, kLeg = 9951;
const char kKey[] = "SWEEP-KEY-0123456789";

// Exit codes of a step's child.
const int kStepFailed = 1;      // a check failed (the child says which on stderr)
const int kStepDone = 10;       // the nth allocation failed and every check held
const int kStepUnreached = 11;  // the run made fewer than n allocations

void (*g_pArm)(long);
void (*g_pArmPersistent)(long);
long (*g_pDisarm)();
int (*g_pFired)();
bool g_bVerbose = false;
bool g_bPersistent = false;   // --persistent: memory stays short from the nth allocation on

// Arms the nth allocation from now on to fail, in the sweep's mode.
void Arm(long p_lN)
{
    if (g_bPersistent)
        g_pArmPersistent(p_lN);
    else
        g_pArm(p_lN);
}

const char* FailureKind()
{
    return g_bPersistent ? "persistent" : "transient";
}

std::string g_sCfg, g_sKeyFile, g_sDic;
int g_iPort = 0;
long g_lStep = 0;
long g_lFrom = 1, g_lTo = 1000000;   // the steps swept
int g_iJobs = 0;                     // steps at a time (0: one a usable processor, at most four)

[[noreturn]] void Fail(const char* p_szFmt, ...) __attribute__((format(printf, 1, 2)));
void Fail(const char* p_szFmt, ...)
{
    va_list ap;
    va_start(ap, p_szFmt);
    fprintf(stderr, "step %ld: ", g_lStep);
    vfprintf(stderr, p_szFmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    fflush(stderr);
    _exit(kStepFailed);
}

// Whether the sweep's dictionary is loaded whole.
bool DictionaryLoaded()
{
    CMsgDic* pDic = MA_GetMsgDic();
    CMsgInfo* pDeal = pDic->GetMsgInfo(kDeal);
    CMsgInfo* pLeg = pDic->GetMsgInfo(kLeg);
    return pDeal != NULL && pLeg != NULL && pDeal->GetNoTags() == 8 && pLeg->GetNoTags() == 2 &&
           pDeal->GetTagType(8) == TAG_SUBMSG && pDeal->IsMultiTag(8);
}

// One interface's set-up and call. Init and Call run armed and keep their
// result for Text, which runs disarmed; so do Prepare, ReplyRead and Release.
class CRun {
public:
    virtual ~CRun() {}
    virtual int Init() = 0;
    virtual void Prepare() = 0;   // the request and the receiver of a call
    virtual int Call() = 0;
    virtual bool ReplyRead() = 0; // the receiver holds what the request held
    virtual void Release() = 0;
    // After a call that nothing failed in: the checks of what the reply is used for.
    virtual void AfterCall() {}
    virtual std::string Text() = 0;
    virtual int Code() = 0;
    // The reference a failed call is to give, and the one it gave; both 0
    // where the run does not tell.
    virtual int WantedRef() { return 0; }
    virtual int Ref() { return 0; }
};

// ---- C interface: SvcClient_Initialize and SvcClient_CallService

class CRunC : public CRun {
public:
    CRunC() : m_pReq(NULL), m_pRep(NULL) { memset(&m_cErr, 0, sizeof(m_cErr)); }
    int Init() override { return SvcClient_Initialize(g_sCfg.c_str(), &m_cErr); }
    void Prepare() override
    {
        memset(&m_cErr, 0, sizeof(m_cErr));
        m_pReq = MSG_GetNewMsg(kDeal, NULL);
        m_pRep = MSG_GetNewMsg(0, NULL);
        if (m_pReq == NULL || m_pRep == NULL)
            Fail("C: cannot make the messages");
        int r = MSG_SetInt(m_pReq, 1, 42) | MSG_SetDbl(m_pReq, 2, 1e7) | MSG_SetBool(m_pReq, 3, 1) |
                MSG_SetDate(m_pReq, 4, 20240131) | MSG_SetStr(m_pReq, 5, "EUR");
        for (int i = 0; i < 3; i++)
            r |= MSG_SetDbl(m_pReq, 6, 0.5 + i);
        for (int i = 0; i < 3; i++) {
            CMsg* pLeg = MSG_GetNewMsg(kLeg, NULL);
            if (pLeg == NULL)
                Fail("C: cannot make a leg");
            r |= MSG_SetInt(pLeg, 11, i) | MSG_SetDbl(pLeg, 12, 0.25 * i);
            r |= MSG_SetSub(m_pReq, i == 0 ? 7 : 8, pLeg);
        }
        if (r != 0)
            Fail("C: cannot fill the request");
    }
    int Call() override { return SvcClient_CallService(kSvc, m_pReq, m_pRep, &m_cErr); }
    bool ReplyRead() override
    {
        int iCount = 0, bCall = 0, r = 0;
        double dNotional = 0, dFix = 0;
        char szDate[9] = "", szCcy[8] = "";
        if (MSG_GetSelfNum(m_pRep) != kDeal || MSG_GetInt(m_pRep, 1, &iCount) != 0 || iCount != 42 ||
            MSG_GetDbl(m_pRep, 2, &dNotional) != 0 || dNotional != 1e7 || MSG_GetBool(m_pRep, 3, &bCall) != 0 ||
            !bCall || MSG_GetDate(m_pRep, 4, szDate) != 0 || strcmp(szDate, "20240131") != 0 ||
            MSG_GetStrLen(m_pRep, 5) != 3 || MSG_GetStr(m_pRep, 5, szCcy) != 0 || strcmp(szCcy, "EUR") != 0 ||
            MSG_GetArrSize(m_pRep, 6) != 3 || MSG_GetAtDblArr(m_pRep, 6, 2, &dFix) != 0 || dFix != 2.5 ||
            MSG_GetArrSize(m_pRep, 8) != 2)
            return false;
        CMsg* pLeg = MSG_GetSub(m_pRep, 7, &r);
        int iLeg = -1;
        if (pLeg == NULL || MSG_GetInt(pLeg, 11, &iLeg) != 0 || iLeg != 0)
            return false;
        pLeg = MSG_GetAtSubArr(m_pRep, 8, 1, &r);
        double dRate = 0;
        return pLeg != NULL && MSG_GetInt(pLeg, 11, &iLeg) == 0 && iLeg == 2 && MSG_GetDbl(pLeg, 12, &dRate) == 0 &&
               dRate == 0.5;
    }
    void Release() override
    {
        MSG_Destroy(m_pReq);
        MSG_Destroy(m_pRep);
        m_pReq = m_pRep = NULL;
    }
    // MSG_Dump of the reply with each of its allocations failing in turn:
    // it reports a failure, or it wrote the whole dump (the C library may go
    // on without a buffer of its own). With memory short from there on, the
    // failure's text may be empty.
    void AfterCall() override
    {
        const std::string sPath = g_sCfg + ".dump." + std::to_string(getpid());
        auto dump = [&](long n, SvcClient_Error* e) {
            unlink(sPath.c_str());
            Arm(n);
            int r = MSG_Dump(m_pRep, sPath.c_str(), e);
            g_pDisarm();
            return r;
        };
        SvcClient_Error e;
        if (dump(0, &e) != 0)
            Fail("MSG_Dump: %s", e.szText);
        const std::string sWhole = FileText(sPath);
        for (long n = 1;; n++) {
            memset(&e, 0, sizeof(e));
            int r = dump(n, &e);
            if (!g_pFired()) {
                if (r != 0)
                    Fail("MSG_Dump failed with no failed allocation: %d %s", r, e.szText);
                break;
            }
            if (r == 0 && FileText(sPath) != sWhole)
                Fail("MSG_Dump returned 0 when allocation %ld failed, the dump not written whole", n);
            if (r != 0 && (r > 0 || e.iCode >= 0 || (e.szText[0] == '\0' && !g_bPersistent)))
                Fail("MSG_Dump gave %d [code %d] '%s' when allocation %ld failed", r, e.iCode, e.szText, n);
        }
        unlink(sPath.c_str());
    }
    std::string Text() override { return m_cErr.szText; }
    int Code() override { return m_cErr.iCode; }

private:
    SvcClient_Error m_cErr;
    CMsg* m_pReq;
    CMsg* m_pRep;
};

// ---- typed C++ interface: CSvcClient::Initialize(config) and CallService

void FillDeal(M_SwpDeal& d)
{
    d.iCount.Set(42);
    d.dNotional.Set(1e7);
    d.bCall.Set(true);
    d.nStart.Set(20240131);
    d.sCcy = "EUR";
    for (int i = 0; i < 3; i++)
        d.daFixings.Add(0.5 + i);
    d.mLeg.iLeg.Set(0);
    d.mLeg.dRate.Set(0);
    for (int i = 1; i < 3; i++) {
        d.maLegs.Grow();
        d.maLegs[i - 1]->iLeg.Set(i);
        d.maLegs[i - 1]->dRate.Set(0.25 * i);
    }
}

// Whether a deal holds what FillDeal put in.
bool HoldsDeal(const M_SwpDeal& r)
{
    return r.iCount.Get() == 42 && r.dNotional.Get() == 1e7 && r.bCall.Get() &&
           strcmp(r.nStart.ToStr(), "20240131") == 0 && r.sCcy == "EUR" && r.daFixings.GetSize() == 3 &&
           r.daFixings.GetAt(2) == 2.5 && r.mLeg.iLeg.IsSet() && r.mLeg.iLeg.Get() == 0 && r.maLegs.GetSize() == 2 &&
           r.maLegs[1]->iLeg.Get() == 2 && r.maLegs[1]->dRate.Get() == 0.5;
}

class CRunTyped : public CRun {
public:
    int Init() override { return CSvcClient::Initialize(g_sCfg.c_str(), &m_cErr); }
    void Prepare() override
    {
        m_pReq.reset(new M_SwpDeal);
        m_pRes.reset(new M_SwpDeal);
        FillDeal(*m_pReq);
    }
    int Call() override { return CSvcClient::CallService(kSvc, m_pReq.get(), m_pRes.get(), &m_cErr); }
    bool ReplyRead() override { return HoldsDeal(*m_pRes); }
    void Release() override
    {
        m_pReq.reset();
        m_pRes.reset();
    }
    std::string Text() override { return m_cErr.GetText().ToStr(); }
    int Code() override { return m_cErr.GetCode(); }
    // -1 for a failed exchange step, the service number for the kit's own
    // failures (memory outside the exchange, ToMsg, Load).
    int WantedRef() override { return Code() <= -2 && Code() >= -7 ? -1 : kSvc; }
    int Ref() override { return m_cErr.GetRefSvcNum(); }

private:
    CSvcClientError m_cErr;
    std::unique_ptr<M_SwpDeal> m_pReq, m_pRes;
};

// ---- message-level C++ calls: CSvcClient::Initialize(settings) and CallServiceCore

class CRunCore : public CRun {
public:
    CRunCore() : m_pReq(NULL), m_pRep(NULL) {}
    int Init() override
    {
        m_bInit = true;
        return CSvcClient::Initialize(g_sKeyFile.c_str(), g_sDic.c_str(), "127.0.0.1", g_iPort, 60, &m_cErr);
    }
    void Prepare() override
    {
        M_SwpDeal d;
        FillDeal(d);
        m_pReq = d.ToMsg();
        m_pRep = new CMsg(0, 0, 0, MA_GetMsgDic());
        if (m_pReq == NULL)
            Fail("core: cannot make the request");
        m_sText = "";
    }
    int Call() override
    {
        m_bInit = false;
        return CSvcClient::CallServiceCore(kSvc, m_pReq, m_pRep, 0, m_sText);
    }
    bool ReplyRead() override
    {
        M_SwpDeal d;
        return d.Load(m_pRep) == 0 && HoldsDeal(d);
    }
    void Release() override
    {
        delete m_pReq;
        delete m_pRep;
        m_pReq = m_pRep = NULL;
    }
    std::string Text() override { return m_bInit ? m_cErr.GetText().ToStr() : m_sText.ToStr(); }
    int Code() override { return m_bInit ? m_cErr.GetCode() : 0; }

private:
    CSvcClientError m_cErr;
    CString m_sText;
    bool m_bInit = false;
    CMsg* m_pReq;
    CMsg* m_pRep;
};

CRun* NewRun(const std::string& p_sMode)
{
    if (p_sMode == "c")
        return new CRunC;
    if (p_sMode == "typed")
        return new CRunTyped;
    if (p_sMode == "core")
        return new CRunCore;
    return NULL;
}

void Note(const char* p_szWhat, int p_iRet, CRun& p_cRun)
{
    if (g_bVerbose)
        printf("step %ld %s: %d [code %d] %s\n", g_lStep, p_szWhat, p_iRet, p_cRun.Code(), p_cRun.Text().c_str());
}

// One step in the child: the nth allocation from the start of Initialize fails
// (and, persistent, every later one until disarmed).
int Step(CRun& p_cRun, long p_lN)
{
    Arm(p_lN);
    int iRet = p_cRun.Init();
    long lUsed = g_pDisarm();
    bool bFired = g_pFired() != 0;
    if (iRet != 0) {
        Note("Initialize", iRet, p_cRun);
        if (!bFired)
            Fail("Initialize failed with no failed allocation: %d %s", iRet, p_cRun.Text().c_str());
        if (iRet > 0 || (p_cRun.Text().empty() && !g_bPersistent))
            Fail("Initialize gave %d with text '%s'", iRet, p_cRun.Text().c_str());
        std::string sFirst = p_cRun.Text();
        iRet = p_cRun.Init();
        if (iRet != 0) {
            // The parser library cannot undo a start-up of its own that failed
            // inside it: the kit then stays without XML, and says so. With
            // memory short, the first text may not have been made whole.
            if (iRet < 0 && (g_bPersistent || sFirst.find("XMLParser panic(") != std::string::npos) &&
                p_cRun.Text().find("XMLParser cannot start after a failed start-up(") != std::string::npos) {
                Note("Initialize again", iRet, p_cRun);
                return kStepDone;
            }
            Fail("Initialize after the failure: %d %s", iRet, p_cRun.Text().c_str());
        }
    }
    if (!DictionaryLoaded())
        Fail("Initialize returned 0 without the dictionary loaded whole");

    p_cRun.Prepare();
    bool bCallFired = false;
    if (!bFired)
        Arm(p_lN - lUsed);
    iRet = p_cRun.Call();
    if (!bFired) {
        g_pDisarm();
        bCallFired = g_pFired() != 0;
    }
    if (iRet != 0) {
        Note("call", iRet, p_cRun);
        if (!bCallFired)
            Fail("the call failed with no failed allocation: %d %s", iRet, p_cRun.Text().c_str());
        bool bMade = !p_cRun.Text().empty();   // else memory stayed too short for a text
        if (iRet > 0 || (!bMade && !g_bPersistent))
            Fail("the call gave %d with text '%s'", iRet, p_cRun.Text().c_str());
        if ((bMade || p_cRun.Code() != 0) && p_cRun.Ref() != p_cRun.WantedRef())
            Fail("the call gave %d, code %d, with reference %d, not %d", iRet, p_cRun.Code(), p_cRun.Ref(),
                 p_cRun.WantedRef());
        p_cRun.Release();
        p_cRun.Prepare();
        iRet = p_cRun.Call();
        if (iRet != 0)
            Fail("the call after the failure: %d %s", iRet, p_cRun.Text().c_str());
    }
    if (!p_cRun.ReplyRead())
        Fail("the call returned 0 without the reply read whole");
    if (!bFired && !bCallFired)
        p_cRun.AfterCall();
    p_cRun.Release();
    return bFired || bCallFired ? kStepDone : kStepUnreached;
}

pid_t StartStep(const std::string& p_sMode, long p_lN)
{
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(30);   // a step that hangs fails
        g_lStep = p_lN;
        std::unique_ptr<CRun> pRun(NewRun(p_sMode));
        int iOutcome = Step(*pRun, p_lN);
        pRun.reset();
        fflush(stdout);
        exit(iOutcome);   // through the exit handlers and static destructors
    }
    return pid;
}

// Whether a step's child ended as a step may: done, or not reached.
bool StepHeld(int p_iStatus)
{
    return WIFEXITED(p_iStatus) && (WEXITSTATUS(p_iStatus) == kStepDone || WEXITSTATUS(p_iStatus) == kStepUnreached);
}

// How a step's child ended, for a report.
std::string StepOutcome(int p_iStatus)
{
    char szWhat[128];
    if (WIFSIGNALED(p_iStatus))
        snprintf(szWhat, sizeof(szWhat), "killed by signal %d (%s)", WTERMSIG(p_iStatus),
                 strsignal(WTERMSIG(p_iStatus)));
    else if (WIFEXITED(p_iStatus) && WEXITSTATUS(p_iStatus) == kStepDone)
        snprintf(szWhat, sizeof(szWhat), "done");
    else if (WIFEXITED(p_iStatus) && WEXITSTATUS(p_iStatus) == kStepUnreached)
        snprintf(szWhat, sizeof(szWhat), "not reached");
    else
        snprintf(szWhat, sizeof(szWhat), "exit status %d", WEXITSTATUS(p_iStatus));
    return szWhat;
}

// Runs the steps of one interface, each in a child, a few at a time; the
// number of failed steps.
int Sweep(const std::string& p_sMode, const char* p_szScope)
{
    std::map<pid_t, long> aRunning;
    std::map<long, std::string> aFailures;
    long lNext = g_lFrom;
    long lEnd = g_lTo;   // the first step the run does not reach
    while (true) {
        while ((int)aRunning.size() < g_iJobs && lNext < lEnd && aFailures.size() < 20) {
            pid_t pid = StartStep(p_sMode, lNext);
            if (pid < 0) {
                perror("fork");
                return (int)aFailures.size() + 1;
            }
            aRunning[pid] = lNext++;
        }
        if (aRunning.empty())
            break;
        int iStatus = 0;
        pid_t pid = waitpid(-1, &iStatus, 0);
        if (pid < 0 || aRunning.count(pid) == 0)
            continue;
        long n = aRunning[pid];
        aRunning.erase(pid);
        if (WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == kStepUnreached) {
            if (n < lEnd)
                lEnd = n;
            continue;
        }
        if (StepHeld(iStatus))
            continue;
        aFailures[n] = StepOutcome(iStatus);
    }
    for (const auto& f : aFailures)
        fprintf(stderr, "%s step %ld (%s): %s\n", p_sMode.c_str(), f.first, FailureKind(), f.second.c_str());
    int iFailed = (int)aFailures.size();
    if (lEnd == g_lTo) {
        printf("%s: steps %ld to %ld, %s failures, %d failed\n", p_sMode.c_str(), g_lFrom, g_lTo - 1,
               FailureKind(), iFailed);
        return iFailed;
    }
    printf("%s: %ld steps (%s), %s failures, %d failed\n", p_sMode.c_str(), lEnd - 1, p_szScope, FailureKind(),
           iFailed);
    if (lEnd < 100) {
        fprintf(stderr, "%s: only %ld steps; is the shim preloaded?\n", p_sMode.c_str(), lEnd - 1);
        iFailed++;
    }
    return iFailed;
}

// Sweeps an interface in a child that has started the XML parser platform
// first: its steps are all but those of the platform's own start-up, which
// the first interface's sweep takes.
int SweepStarted(const std::string& p_sMode)
{
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        try {
            MA_InitXmlPlatform();
        } catch (CException& e) {
            fprintf(stderr, "%s: the XML platform does not start: %s\n", p_sMode.c_str(), e.GetText());
            _exit(100);
        }
        int iFailed = Sweep(p_sMode, "the XML platform started before");
        fflush(stdout);
        exit(iFailed < 100 ? iFailed : 100);
    }
    int iStatus = 0;
    if (pid < 0 || waitpid(pid, &iStatus, 0) != pid || !WIFEXITED(iStatus)) {
        fprintf(stderr, "%s: the sweep did not end\n", p_sMode.c_str());
        return 1;
    }
    return WEXITSTATUS(iStatus);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> aModes;
    const char* szDic = NULL;
    long lOnly = 0;   // --step n: that step alone
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--verbose") == 0)
            g_bVerbose = true;
        else if (strcmp(argv[i], "--persistent") == 0)
            g_bPersistent = true;
        else if (strcmp(argv[i], "--step") == 0 && i + 1 < argc)
            lOnly = atol(argv[++i]);
        else if (strcmp(argv[i], "--from") == 0 && i + 1 < argc)
            g_lFrom = atol(argv[++i]);
        else if (strcmp(argv[i], "--to") == 0 && i + 1 < argc)
            g_lTo = atol(argv[++i]);
        else if (strcmp(argv[i], "--jobs") == 0 && i + 1 < argc)
            g_iJobs = atoi(argv[++i]) > 0 ? atoi(argv[i]) : 1;
        else if (szDic == NULL)
            szDic = argv[i];
        else
            aModes.push_back(argv[i]);
    }
    if (szDic == NULL) {
        fprintf(stderr, "usage: %s <dictionary> [--verbose] [--persistent] [--jobs n] [--from n] [--to n]"
                        " [--step n] [c|typed|core ...]\n", argv[0]);
        return 2;
    }
    if (aModes.empty())
        aModes = {"c", "typed", "core"};
    if (g_iJobs == 0) {
        cpu_set_t cSet;
        int iCpus = sched_getaffinity(0, sizeof(cSet), &cSet) == 0 ? CPU_COUNT(&cSet) : 1;
        g_iJobs = iCpus < 1 ? 1 : iCpus > 4 ? 4 : iCpus;
    }
    for (const std::string& m : aModes) {
        if (std::unique_ptr<CRun>(NewRun(m)) == NULL) {
            fprintf(stderr, "unknown interface '%s'\n", m.c_str());
            return 2;
        }
    }

    g_pArm = (void (*)(long))dlsym(RTLD_DEFAULT, "svckit_fail_arm");
    g_pArmPersistent = (void (*)(long))dlsym(RTLD_DEFAULT, "svckit_fail_arm_persistent");
    g_pDisarm = (long (*)())dlsym(RTLD_DEFAULT, "svckit_fail_disarm");
    g_pFired = (int (*)())dlsym(RTLD_DEFAULT, "svckit_fail_fired");
    if (g_pArm == NULL || g_pArmPersistent == NULL || g_pDisarm == NULL || g_pFired == NULL) {
        fprintf(stderr, "the fail_alloc shim is not preloaded (LD_PRELOAD)\n");
        return 2;
    }

    // The files of a set-up, and a stand-in server that echoes every request.
    const char* szBase = getenv("TMPDIR");
    std::string sTmpl = std::string(szBase && *szBase ? szBase : "/tmp") + "/svckit-sweep-XXXXXX";
    std::vector<char> aDir(sTmpl.begin(), sTmpl.end());
    aDir.push_back('\0');
    if (mkdtemp(aDir.data()) == NULL) {
        perror("mkdtemp");
        return 2;
    }
    std::string sDir = aDir.data();
    g_sDic = szDic;
    g_sKeyFile = sDir + "/user.key";
    g_sCfg = sDir + "/sweep.cfg";
    CString sErr;
    if (CCrypt::WriteUserKeyFile(g_sKeyFile.c_str(), kKey, sErr) < 0) {
        fprintf(stderr, "key file: %s\n", sErr.ToStr());
        return 2;
    }
    // The server runs in a process of its own: the sweep forks, and a thread
    // of the forking process could hold a lock of the C library (localtime's)
    // that its children would then wait for forever.
    int iServer = -1;
    g_iPort = CStandinServer::StartInChild(3600, &iServer);
    if (g_iPort < 0) {
        perror("stand-in server");
        return 2;
    }
    FILE* fp = fopen(g_sCfg.c_str(), "w");
    if (fp == NULL) {
        perror(g_sCfg.c_str());
        kill(iServer, SIGTERM);
        return 2;
    }
    fprintf(fp, "msg_dic=%s\nkey_file=%s\nserver=127.0.0.1 %d\ntimeout=60\n", szDic, g_sKeyFile.c_str(), g_iPort);
    fclose(fp);

    int iFailed = 0;
    if (lOnly > 0) {
        // That step alone, in a child as the sweep makes it.
        g_bVerbose = true;
        int iStatus = 0;
        pid_t pid = StartStep(aModes[0], lOnly);
        if (pid < 0 || waitpid(pid, &iStatus, 0) != pid) {
            perror("fork");
            iFailed = 1;
        } else {
            printf("step %ld (%s, %s failure): %s\n", lOnly, aModes[0].c_str(), FailureKind(),
                   StepOutcome(iStatus).c_str());
            iFailed = StepHeld(iStatus) ? 0 : 1;
        }
    } else {
        for (size_t i = 0; i < aModes.size(); i++)
            iFailed += i == 0 ? Sweep(aModes[i], "from the start") : SweepStarted(aModes[i]);
    }

    kill(iServer, SIGTERM);
    waitpid(iServer, NULL, 0);
    unlink(g_sCfg.c_str());
    unlink(g_sKeyFile.c_str());
    rmdir(sDir.c_str());
    if (iFailed > 0) {
        fprintf(stderr, "FAIL: %d step(s) failed (%s failures)\n", iFailed, FailureKind());
        return 1;
    }
    printf("PASS (%s failures)\n", FailureKind());
    return 0;
}
