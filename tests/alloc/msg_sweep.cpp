// Allocation-failure sweep of the message runtime: every operation a caller
// makes on it directly (the stores and reads of CMsg, its lists, its error
// record, its XML reader and writers, a dictionary's load, entries and
// writers, the generated classes' frame, the MSG_ functions of the C
// interface and a call through it), with each of the operation's allocations
// failing in turn through the preloaded fail_alloc shim: once (transient), or with every
// later allocation of the thread too until the operation returns
// (persistent). For every operation and step n a child process prepares what
// the caller owns on a thread of its own, makes the operation with its nth
// allocation failing, and checks:
//   - the process goes on, and only what the headers and README allow comes
//     out: a code, or a CException (-11 for memory), none from the C
//     interface;
//   - an operation that gives what it gives unarmed did all it does unarmed;
//   - one that gives anything else failed for the failed allocation and left
//     what the caller sees as it was (a read's output as the read resets it);
//     a failed LoadXml leaves what it read, so there the message is only to
//     be usable, and its tree whole: each sub-message held by the message it
//     is reached from (m_pParent, the record of children), once, and a tag
//     the read did not fill unset; a failed dictionary load defines nothing;
//     a class's Load, Copy and SetSize leave what they made, with the
//     failure in m_sErrText;
//   - made again unarmed, the operation gives what it gives unarmed;
//   - once the caller has freed what it owns and the thread has ended, no
//     block allocated during the operation is left, but those the XML
//     library keeps of its own, known from the kit's by their allocation
//     stacks, taken in a second run of the step. Past the allocators (the shim, the C and
//     C++ runtimes, the kit's memory managers of the library), a block whose
//     innermost frame is the library's and whose stack reaches the kit (its
//     libraries or this program) through a library function other than the
//     library's allocator (XMemory::operator new, MemoryManagerImpl::allocate:
//     an object the kit made) is the library's; any other is the kit's.
// An operation's sweep ends at the first step it no longer reaches. The
// process-wide things made once (the XML platform, the dictionary, the kit's
// set-up against a stand-in server of its own process, the keys of the
// threads' releases, the library's lazy data) are made before the steps, by
// every operation's unarmed run (its baseline) in the parent.
//
// usage: msg_sweep [--verbose] [--jobs n] [--mode transient|persistent|both]
//                  [--op NAME ...] [--step n] [--list]
// A NAME may be a pattern ('*', '?', as the shell's). --step runs that step
// of one operation in one mode alone and says what it saw; --list names the
// operations with what they give unarmed (--verbose: and what they leave).
// SelfCheck.KeptBlock, swept only when named, keeps a block of its own: its
// third step fails with the block's stack.
#include "file_text.h"
#include "M_SwpDeal.h"
#include "ccrypt.h"
#include "cstream.h"
#include "exception.h"
#include "msg.h"
#include "msg_array.h"
#include "msg_dic.h"
#include "standin_server.h"
#include "svcclient.h"
#include "svcclient_c.h"

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <link.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// Exit codes of a step's child.
const int kStepFailed = 1;          // a check failed ("FAIL: ..." on stderr)
const int kStepDone = 10;           // the nth allocation failed and every check held
const int kStepUnreached = 11;      // the operation made fewer than n allocations
const int kStepKept = 12;           // blocks were left: to be run again with their stacks

enum Mode { kTransient, kPersistent };

const char* ModeName(Mode m)
{
    return m == kTransient ? "transient" : "persistent";
}

struct Shim {
    void (*arm)(long);
    void (*armPersistent)(long);
    long (*disarm)();
    int (*fired)();
    long (*live)();
    void (*liveClear)();
    void (*stacks)(int);
    int (*liveFrames)(long, void**, int);
} g_cShim;

const int kFrames = 24;

bool g_bNotes = false;   // the child says what it saw (a single step)

[[noreturn]] void Fail(const char* p_szFmt, ...) __attribute__((format(printf, 1, 2)));
void Fail(const char* p_szFmt, ...)
{
    va_list ap;
    va_start(ap, p_szFmt);
    fputs("FAIL: ", stderr);
    vfprintf(stderr, p_szFmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    fflush(stdout);
    fflush(stderr);
    _exit(kStepFailed);
}

void Note(const char* p_szFmt, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* p_szFmt, ...)
{
    if (!g_bNotes)
        return;
    va_list ap;
    va_start(ap, p_szFmt);
    fputs("NOTE: ", stderr);
    vfprintf(stderr, p_szFmt, ap);
    fputc('\n', stderr);
    va_end(ap);
}

std::string Demangle(const char* p_szName)
{
    if (p_szName == NULL)
        return "?";
    int iStatus = 0;
    char* p = abi::__cxa_demangle(p_szName, NULL, NULL, &iStatus);
    std::string s = p != NULL && iStatus == 0 ? p : p_szName;
    free(p);
    return s;
}

bool WriteFile(const std::string& p_sPath, const std::string& p_sText)
{
    FILE* f = fopen(p_sPath.c_str(), "wb");
    if (f == NULL)
        return false;
    bool ok = fwrite(p_sText.data(), 1, p_sText.size(), f) == p_sText.size();
    return fclose(f) == 0 && ok;
}

// At most n characters of a text for a report, with its length when cut.
std::string Cut(const std::string& p_s, size_t p_n = 80)
{
    std::string s;
    for (size_t i = 0; i < p_s.size() && i < p_n; i++)
        s += p_s[i] == '\n' ? '|' : p_s[i];
    if (p_s.size() > p_n)
        s += "...(" + std::to_string(p_s.size()) + " bytes)";
    return s;
}

// ---------------------------------------------------------------- the dictionaries

const int kAll = 9960, kRow = 9961;
std::string g_sDir, g_sDicPath, g_sSmallDicPath, g_sSmallNsDicPath;

const char kDictionary[] = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<msg_dictionary>
 <msg no="9960" name="SwpAll" ver="1">
  <tag no="1" name="iCount" type="integer"/>
  <tag no="2" name="dRate" type="double"/>
  <tag no="3" name="bFlag" type="bool"/>
  <tag no="4" name="nDate" type="date"/>
  <tag no="5" name="sName" type="string"/>
  <tag no="6" name="daRates" type="double" array="Y"/>
  <tag no="7" name="mLeg" type="m9961"/>
  <tag no="8" name="maLegs" type="m9961" array="Y"/>
  <tag no="9" name="iaCounts" type="integer" array="Y"/>
  <tag no="10" name="baFlags" type="bool" array="Y"/>
  <tag no="11" name="saNames" type="string" array="Y"/>
  <tag no="12" name="naDates" type="date" array="Y"/>
  <tag no="13" name="sNote" type="string"/>
 </msg>
 <msg no="9961" name="SwpRow" ver="1">
  <tag no="21" name="iRow" type="integer"/>
  <tag no="22" name="dVal" type="double"/>
  <tag no="23" name="sTag" type="string"/>
 </msg>
</msg_dictionary>
)";

// The dictionary a step loads into a dictionary of its own.
const char kSmallDictionary[] = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<msg_dictionary>
 <msg no="9970" name="SwpSmall" ver="2">
  <tag no="1" name="iA" type="integer"/>
  <tag no="2" name="saB" type="string" array="Y"/>
  <tag no="3" name="mC" type="m9971"/>
 </msg>
 <msg no="9971" name="SwpSmallRow">
  <tag no="1" name="dD" type="double"/>
 </msg>
</msg_dictionary>
)";

// The text with a namespace declaration on its root element: the
// namespace-aware reader reads it from the start.
std::string Namespaced(const std::string& p_sText)
{
    size_t at = 0;
    while ((at = p_sText.find('<', at)) != std::string::npos && at + 1 < p_sText.size() &&
           (p_sText[at + 1] == '?' || p_sText[at + 1] == '!'))
        at++;
    size_t end = at == std::string::npos ? at : p_sText.find_first_of(" \t\r\n/>", at + 1);
    if (end == std::string::npos)
        return p_sText;
    return p_sText.substr(0, end) + " xmlns:k=\"urn:svckit-sweep\"" + p_sText.substr(end);
}

const char* TagName(int p_iTag)
{
    static const char* const s_aNames[] = {"",        "iCount",   "dRate",  "bFlag",    "nDate",
                                           "sName",   "daRates",  "mLeg",   "maLegs",   "iaCounts",
                                           "baFlags", "saNames",  "naDates", "sNote"};
    return p_iTag >= 1 && p_iTag <= 13 ? s_aNames[p_iTag] : "nope";
}

CMsgDic* Dic()
{
    return MA_GetMsgDic();
}

std::string g_sLong(2000, 'n');   // a text longer than a cell keeps in place

// ---------------------------------------------------------------- what the caller owns

CMsg* NewRow(int p_iId)
{
    CMsg* r = new CMsg(kRow, 0, 0, Dic());
    std::string sTag = "r" + std::to_string(p_iId);
    if ((r->SetValue(21, p_iId) | r->SetValue(22, p_iId * 0.5) | r->SetValue(23, sTag.c_str())) != 0)
        Fail("cannot fill a row: %s", r->GetLastError());
    return r;
}

// A message of every kind of value, but the tags in p_aSkip. Each list holds
// four items: as many as its table (and, for the rows, the message's record of
// sub-messages) holds, so that a store or edit that adds one grows it.
CMsg* NewFilled(const std::vector<int>& p_aSkip = {})
{
    CMsg* m = new CMsg(kAll, 0, 0, Dic());
    auto want = [&](int t) { return std::find(p_aSkip.begin(), p_aSkip.end(), t) == p_aSkip.end(); };
    int r = 0;
    if (want(1))
        r |= m->SetValue(1, 42);
    if (want(2))
        r |= m->SetValue(2, 2.5);
    if (want(3))
        r |= m->SetValue(3, true);
    if (want(4))
        r |= m->SetValue(4, CDate(20240131));
    if (want(5))
        r |= m->SetValue(5, "EUR");
    for (int i = 0; i < 4 && want(6); i++)
        r |= m->SetValue(6, 0.5 + i);
    if (want(7))
        r |= m->SetValue(7, NewRow(100));
    for (int i = 0; i < 4 && want(8); i++)
        r |= m->SetValue(8, NewRow(101 + i));
    for (int i = 0; i < 4 && want(9); i++)
        r |= m->SetValue(9, i + 1);
    for (int i = 0; i < 4 && want(10); i++)
        r |= m->SetValue(10, i != 1);
    // The last item is longer than a caller's string of "prefilled" holds.
    static const char* const s_aNames[] = {"a", "bb", "ccc", "a name of some length"};
    for (int i = 0; i < 4 && want(11); i++)
        r |= m->SetValue(11, s_aNames[i]);
    for (int i = 0; i < 4 && want(12); i++)
        r |= m->SetValue(12, CDate(20240101 + 101 * i));
    if (want(13))
        r |= m->SetValue(13, g_sLong.c_str());
    if (r != 0)
        Fail("cannot fill the message: %s", m->GetLastError());
    return m;
}

CMsgArray* ListOf(CMsg* m, int tag)
{
    CMsgValue* c = m->GetHashBag(tag);
    return c != NULL ? static_cast<CMsgArray*>(c->m_pValue.m_pHolder) : NULL;
}

int g_iSentinel;   // a CMsg* output holds its address before a read
CMsg* const kSentinel = reinterpret_cast<CMsg*>(&g_iSentinel);

// The generated classes: a deal of every kind of member, its legs.
const int kDeal = 9950;

// The call: the stand-in server answers every request with the deal, whose
// root declares a namespace.
const int kSvc = 77;
const char kKey[] = "SWEEP-KEY-0123456789";
const char kReply[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg xmlns:k=\"urn:svckit-sweep\" no=\"9950\" ver=\"\">"
    "<t1>42</t1><t2>1.0e+07</t2><t3>true</t3><t4>20240131</t4><t5><![CDATA[EUR-3M-EURIBOR]]></t5>"
    "<t6>0.5</t6><t6>1.5</t6><t6>2.5</t6><t7><t11>1</t11><t12>0.25</t12></t7>"
    "<t8><t11>2</t11><t12>0.5</t12></t8><t8><t11>3</t11><t12>0.75</t12></t8><t8><t11>4</t11><t12>1</t12></t8>"
    "</msg>";
pid_t g_iServer = -1;

// The server in a process of its own, forked before any thread is made (the
// steps fork: no thread of it may hold a lock of theirs); its port, or -1.
int StartServer()
{
    int fds[2];
    if (pipe(fds) < 0)
        return -1;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);   // it goes with the sweep, whatever ends it
        close(fds[0]);
        CStandinServer server;
        int port = server.Listen(0);
        if (write(fds[1], &port, sizeof(port)) != (ssize_t)sizeof(port) || port < 0)
            _exit(1);
        close(fds[1]);
        for (;;) {   // the reply, a connection at a time
            server.ClearScript();
            server.AddReply(kReply);
            server.Serve(1, 0);
        }
    }
    close(fds[1]);
    int port = -1;
    if (pid < 0 || read(fds[0], &port, sizeof(port)) != (ssize_t)sizeof(port))
        port = -1;
    close(fds[0]);
    g_iServer = pid;
    return port;
}

void FillLegs(M_SwpLeg_Array& a, int p_iRows, int p_iFirst)
{
    for (int k = 0; k < p_iRows; k++) {
        if (a.Grow() < 0)
            Fail("cannot fill a list of legs: %s", a.m_sErrText.ToStr());
        M_SwpLeg* l = a.GetAt(a.GetSize() - 1);
        l->iLeg.Set(p_iFirst + k);
        l->dRate.Set(0.25 * (p_iFirst + k));
    }
}

// Five legs: more than a first table of the list holds.
M_SwpDeal* NewDeal()
{
    M_SwpDeal* d = new M_SwpDeal;
    d->iCount.Set(42);
    d->dNotional.Set(1e7);
    d->bCall.Set(true);
    d->nStart.Set(20240131);
    d->sCcy = "EUR-3M-EURIBOR";   // longer than a new string's first buffer
    for (int k = 0; k < 3; k++)
        d->daFixings.Add(0.5 + k);
    d->mLeg.iLeg.Set(1);
    d->mLeg.dRate.Set(0.25);
    FillLegs(d->maLegs, 5, 2);
    return d;
}

// The deal's message, made unarmed.
CMsg* NewDealMsg()
{
    std::unique_ptr<M_SwpDeal> d(NewDeal());
    CMsg* m = d->ToMsg();
    if (m == NULL)
        Fail("cannot make the deal's message: %s", d->m_sErrText.ToStr());
    return m;
}

// Compared in place: a run compares while armed.
bool SameLeg(const M_SwpLeg& a, const M_SwpLeg& b)
{
    return a.iLeg.IsSet() == b.iLeg.IsSet() && a.iLeg.Get() == b.iLeg.Get() && a.dRate.IsSet() == b.dRate.IsSet() &&
           a.dRate.Get() == b.dRate.Get();
}

bool SameLegs(const M_SwpLeg_Array& a, const M_SwpLeg_Array& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    for (int k = 0; k < a.GetSize(); k++)
        if (a.GetAt(k) == NULL || b.GetAt(k) == NULL || !SameLeg(*a.GetAt(k), *b.GetAt(k)))
            return false;
    return true;
}

// The members but the list of legs.
bool SameValues(const M_SwpDeal& a, const M_SwpDeal& b)
{
    if (a.daFixings.m_iSize != b.daFixings.m_iSize)
        return false;
    for (int k = 0; k < a.daFixings.m_iSize; k++)
        if (a.daFixings.m_pData[k] != b.daFixings.m_pData[k])
            return false;
    return a.iCount.IsSet() == b.iCount.IsSet() && a.iCount.Get() == b.iCount.Get() &&
           a.dNotional.IsSet() == b.dNotional.IsSet() && a.dNotional.Get() == b.dNotional.Get() &&
           a.bCall.IsSet() == b.bCall.IsSet() && a.bCall.Get() == b.bCall.Get() &&
           a.nStart.IsSet() == b.nStart.IsSet() && strcmp(a.nStart.ToStr(), b.nStart.ToStr()) == 0 &&
           strcmp(a.sCcy.ToStr(), b.sCcy.ToStr()) == 0 && SameLeg(a.mLeg, b.mLeg);
}

// "" when an error text says that memory ran out, else what it says.
std::string RanOut(const CString& p_sErr)
{
    if (strstr(p_sErr.ToStr(), "Out of memory") == NULL)
        return "its m_sErrText is '" + Cut(p_sErr.ToStr()) + "', not that memory ran out";
    return "";
}

// A copy that returned with fewer rows than its source: those it holds are
// the source's first, whole, and its m_sErrText says memory ran out.
std::string ShortCopy(const M_SwpLeg_Array& p_cCopy, const M_SwpLeg_Array& p_cSource)
{
    if (p_cCopy.GetSize() >= p_cSource.GetSize())
        return "it holds " + std::to_string(p_cCopy.GetSize()) + " rows of the source's " +
               std::to_string(p_cSource.GetSize()) + ", not all of them the source's";
    for (int k = 0; k < p_cCopy.GetSize(); k++)
        if (p_cCopy.GetAt(k) == NULL || !SameLeg(*p_cCopy.GetAt(k), *p_cSource.GetAt(k)))
            return "its row " + std::to_string(k) + " is not the source's";
    return RanOut(p_cCopy.m_sErrText);
}

// A message's definition of the caller's own, of p_iTags tags.
CMsgInfo* NewInfo(int p_iTags)
{
    CMsgInfo* info = new CMsgInfo(9980, "SwpInfo", "1", MSGDIC_HASH_BUCKETS);
    for (int t = 1; t <= p_iTags; t++)
        info->SetTagInfo(t, ("sTagNumber" + std::to_string(t)).c_str(), TAG_STRING, 0, t % 2 == 0);
    return info;
}

// A dictionary of the caller's own: messages 9970 (of p_iTags tags) and 9971.
CMsgDic* NewSmallDic(int p_iTags)
{
    CMsgDic* dic = new CMsgDic;
    dic->SetMsgInfo(9970, "SwpSmall", "2", "128");
    dic->SetMsgInfo(9971, "SwpSmallRow", "", "");
    for (int t = 1; t <= p_iTags; t++)
        dic->SetMsgDetail(9970, t, ("sTagNumber" + std::to_string(t)).c_str(), "string", t % 2 == 0 ? "Y" : "N");
    dic->SetMsgDetail(9971, 1, "dD", "double", "N");
    return dic;
}

// Whether a tag is defined with its name, and found by that name.
bool Defined(const CMsgInfo* p_pInfo, int p_iTag, const char* p_szName)
{
    return p_pInfo != NULL && p_pInfo->GetTagInfo(p_iTag) != NULL &&
           strcmp(p_pInfo->GetTagName(p_iTag), p_szName) == 0 && p_pInfo->GetTagNumByName(p_szName) == p_iTag;
}

// Every tag a definition holds is found by its name: "" when so.
std::string IndexFault(const CMsgInfo* p_pInfo)
{
    for (int i = 0; p_pInfo != NULL && i < p_pInfo->GetNoTags(); i++) {
        int tag = p_pInfo->GetTagNumAt(i);
        const CTagInfo* t = p_pInfo->GetTagInfo(tag);
        if (t != NULL && p_pInfo->GetTagNumByName(t->m_sTagName.ToStr()) != tag)
            return "message " + std::to_string(p_pInfo->GetMsgNum()) + " defines tag " + std::to_string(tag) + " '" +
                   t->m_sTagName.ToStr() + "', which its name index gives as " +
                   std::to_string(p_pInfo->GetTagNumByName(t->m_sTagName.ToStr()));
    }
    return "";
}

std::string IndexFault(const CMsgDic* p_pDic)
{
    for (int n = 1; p_pDic != NULL && n <= MSGDIC_MAX_MSGNUM; n++) {
        std::string why = IndexFault(p_pDic->GetMsgInfo(n));
        if (!why.empty())
            return why;
    }
    return "";
}

// What is wrong with the tree a message holds, "" when nothing: every
// sub-message (single, or a row of a list, at every depth) has the message it
// is held under as its m_pParent and in that message's record of children,
// which names no other, and is reached once; a list holds the rows
// GetArrSize counts, none of them an empty slot; a tag not in p_aSetBefore
// that holds no item reads unset (-1), not as a list of none.
std::string TreeFault(CMsg* m, const std::string& p_sWhere, const std::vector<int>& p_aSetBefore,
                      std::set<const CMsg*>& p_aSeen)
{
    const CMsgInfo* info = m->m_pMsgInfo;
    if (info == NULL)
        return "";
    std::vector<const CMsg*> held;
    for (int i = 0; i < info->GetNoTags(); i++) {
        int tag = info->GetTagNumAt(i);
        std::string at = p_sWhere + ".t" + std::to_string(tag);
        int n = m->GetArrSize(tag);
        if (n == 0 && std::find(p_aSetBefore.begin(), p_aSetBefore.end(), tag) == p_aSetBefore.end())
            return at + " reads a list of no items, not unset (-1)";
        CMsgValue* c = m->GetHashBag(tag);
        if (c == NULL || c->m_eType != TAG_SUBMSG || !c->m_bSet || c->m_pValue.m_pHolder == NULL)
            continue;
        std::vector<std::pair<CMsg*, std::string>> subs;
        if (c->m_bArray) {
            const CMsgArray* a = static_cast<const CMsgArray*>(c->m_pValue.m_pHolder);
            if (a->m_iSize != n)
                return at + " holds " + std::to_string(a->m_iSize) + " rows, and GetArrSize gives " + std::to_string(n);
            for (int k = 0; k < a->m_iSize; k++) {
                std::string row = at + "[" + std::to_string(k) + "]";
                if (a->m_pData[k] == NULL)
                    return row + " is an empty slot";
                subs.emplace_back(a->m_pData[k], row);
            }
        } else {
            subs.emplace_back(static_cast<CMsg*>(c->m_pValue.m_pHolder), at);
        }
        for (const auto& s : subs) {
            if (s.first->m_pParent != m)
                return s.second + "'s m_pParent is " + (s.first->m_pParent == NULL ? "NULL" : "another message") +
                       ", not the message that holds it";
            if (!p_aSeen.insert(s.first).second)
                return s.second + " is reached twice";
            held.push_back(s.first);
            std::string why = TreeFault(s.first, s.second, {}, p_aSeen);
            if (!why.empty())
                return why;
        }
    }
    const CMsgArray* kids = m->m_pChildren;
    auto inKids = [kids](const CMsg* s) {
        for (int k = 0; kids != NULL && k < kids->m_iSize; k++)
            if (kids->m_pData[k] == s)
                return true;
        return false;
    };
    for (const CMsg* s : held)
        if (!inKids(s))
            return p_sWhere + " holds a sub-message its record of children (m_pChildren) does not name";
    for (int k = 0; kids != NULL && k < kids->m_iSize; k++)
        if (kids->m_pData[k] != NULL && std::find(held.begin(), held.end(), kids->m_pData[k]) == held.end())
            return p_sWhere + "'s record of children (m_pChildren) names a message it does not hold";
    return "";
}

// The tags of a message that hold a value.
std::vector<int> SetTags(CMsg* m)
{
    std::vector<int> tags;
    for (int i = 0; m->m_pMsgInfo != NULL && i < m->m_pMsgInfo->GetNoTags(); i++) {
        int tag = m->m_pMsgInfo->GetTagNumAt(i);
        CMsgValue* c = m->GetHashBag(tag);
        if (c != NULL && c->m_bSet)
            tags.push_back(tag);
    }
    return tags;
}

// The tree of a receiver: its own and TreeFault's.
std::string ReceiverFault(CMsg* m, const std::vector<int>& p_aSetBefore)
{
    if (m->m_pParent != NULL)
        return "the receiver has an m_pParent";
    std::set<const CMsg*> seen;
    std::string why = TreeFault(m, "msg", p_aSetBefore, seen);
    return why.empty() ? why : "its tree: " + why;
}

// Everything an operation's caller owns or gets.
struct World {
    CMsg* msg = NULL;              // the caller's message
    CMsg* other = NULL;            // a second one
    CMsgArray* list = NULL;        // the list under test: the caller's own, or a list tag's of msg
    bool ownList = false;
    std::vector<CMsg*> rows;       // the caller's rows that nothing holds
    CMsg* row = NULL;              // the row the operation hands over
    CLastError* rec = NULL;        // what SetLastError is made on
    std::string detail, want, text;
    int i = 77;
    double d = 77.5;
    bool b = false;
    CString s{"prefilled"};
    CInt ci{77};
    CDbl cd{77.5};
    CBool cb{false};
    CDate dt{19990101};
    CMsg* sub = kSentinel;
    CIntArray ia;
    CDblArray da;
    CBoolArray ba;
    CStrArray sa;
    CDateArray na;
    CMsgArray* ma = NULL;
    CStream stream{0, 512};
    char buf[64];
    std::vector<char> big;
    SvcClient_Error err;
    std::vector<char*> dups;
    std::vector<CMsg*> made;
    std::string path;
    CMsgDic* dic = NULL;
    CString arg[3];                // the texts an operation takes
    M_SwpDeal* deal = NULL;        // the caller's generated class
    M_SwpDeal* deal2 = NULL;       // a second one: what is copied
    M_SwpLeg_Array* legs = NULL;   // the caller's array class
    M_SwpLeg_Array* legs2 = NULL;
    CMsgInfo* info = NULL;         // a message's definition of the caller's own
    std::vector<int> setBefore;    // the tags of msg set before a read

    World()
    {
        memset(buf, 0, sizeof(buf));
        strcpy(buf, "prefilled");
        memset(&err, 0x5A, sizeof(err));
        // Room for what the runs hand out: nothing of the caller's allocates while armed.
        dups.reserve(8);
        made.reserve(8);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
};

CMsg* Keep(World& w, CMsg* row)
{
    w.rows.push_back(row);
    return row;
}

// After every run of an operation: the rows a message or an owning list of
// the caller's took are no longer the caller's to free.
void AfterRun(World& w)
{
    std::vector<CMsg*> free;
    for (CMsg* r : w.rows) {
        bool taken = r->m_pParent != NULL;
        if (!taken && w.list != NULL && w.ownList && w.list->m_bAdopt) {
            for (int k = 0; k < w.list->m_iSize && !taken; k++)
                taken = w.list->m_pData[k] == r;
        }
        if (!taken)
            free.push_back(r);
    }
    w.rows.swap(free);
}

void Release(World& w)
{
    for (CMsg* r : w.rows)
        delete r;
    w.rows.clear();
    for (CMsg* m : w.made)
        MSG_Destroy(m);
    w.made.clear();
    if (w.ownList)
        delete w.list;
    w.list = NULL;
    delete w.ma;
    w.ma = NULL;
    delete w.msg;
    w.msg = NULL;
    delete w.other;
    w.other = NULL;
    delete w.dic;
    w.dic = NULL;
    delete w.deal;
    w.deal = NULL;
    delete w.deal2;
    w.deal2 = NULL;
    delete w.legs;
    w.legs = NULL;
    delete w.legs2;
    w.legs2 = NULL;
    delete w.info;
    w.info = NULL;
    for (char* p : w.dups)
        free(p);
    w.dups.clear();
    if (!w.path.empty())
        unlink(w.path.c_str());
}

// ---------------------------------------------------------------- what the caller sees

std::string Xml(CMsg* m)
{
    if (m == NULL)
        return "none";
    CStream st(0, 512);
    if (m->ToXml(&st) != 0)
        return std::string("ToXml failed: ") + m->GetLastError();
    return std::string(st.m_pData, (size_t)st.m_iSize);
}

std::string RowId(CMsg* r)
{
    if (r == NULL)
        return "-";
    int id = -1;
    r->GetValue(21, &id);
    return std::to_string(id);
}

std::string Slots(const CMsgArray* a)
{
    std::string s = "[";
    for (int k = 0; k < a->m_iSize; k++)
        s += (k > 0 ? " " : "") + RowId(a->m_pData[k]);
    return s + "]";
}

// What the caller sees: its entries, by name.
typedef std::vector<std::pair<std::string, std::string>> Shown;

enum Out : unsigned {
    O_I = 1u << 0, O_D = 1u << 1, O_B = 1u << 2, O_S = 1u << 3, O_CI = 1u << 4, O_CD = 1u << 5,
    O_CB = 1u << 6, O_DT = 1u << 7, O_SUB = 1u << 8, O_IA = 1u << 9, O_DA = 1u << 10, O_BA = 1u << 11,
    O_SA = 1u << 12, O_NA = 1u << 13, O_MA = 1u << 14, O_STREAM = 1u << 15, O_BUF = 1u << 16,
    O_BIG = 1u << 17, O_DUPS = 1u << 18, O_MADE = 1u << 19, O_FILE = 1u << 20, O_ERR = 1u << 21,
    O_DIC = 1u << 22, O_TEXT = 1u << 23
};

std::string Num(double v)
{
    char buf[40];
    snprintf(buf, sizeof(buf), "%.17g", v);
    return buf;
}

std::string SubView(CMsg* p)
{
    return p == kSentinel ? "prefilled" : p == NULL ? "none" : "row " + RowId(p);
}

std::string DumpText(const std::function<void(CStream*)>& p_fDump)
{
    CStream st(0, 512);
    try {
        p_fDump(&st);
    } catch (CException& e) {
        return std::string("Dump failed: ") + e.GetText();
    }
    return st.m_pData != NULL ? std::string(st.m_pData, (size_t)st.m_iSize) : "";
}

std::string ErrTexts(const M_SwpDeal& d)
{
    return std::string(d.m_sErrText.ToStr()) + " | mLeg: " + d.mLeg.m_sErrText.ToStr() + " | maLegs: " +
           d.maLegs.m_sErrText.ToStr();
}

// A definition's tags in order, each with what its name index gives for its name.
std::string InfoText(const CMsgInfo* p_pInfo)
{
    std::string s = std::string(p_pInfo->m_sMsgName.ToStr()) + " ver '" + p_pInfo->m_sMsgVer.ToStr() + "' hash " +
                    std::to_string(p_pInfo->GetHashKey()) + ":";
    for (int i = 0; i < p_pInfo->GetNoTags(); i++) {
        int tag = p_pInfo->GetTagNumAt(i);
        const CTagInfo* t = p_pInfo->GetTagInfo(tag);
        s += " " + std::to_string(tag);
        if (t != NULL)
            s += std::string("=") + t->m_sTagName.ToStr() + "/" + std::to_string((int)t->m_eType) + "/" +
                 std::to_string(t->m_iSubMsgNum) + (t->m_bArray ? "/Y" : "/N") + "->" +
                 std::to_string(p_pInfo->GetTagNumByName(t->m_sTagName.ToStr()));
    }
    return s;
}

Shown View(World& w, unsigned outs)
{
    Shown p;
    p.emplace_back("msg", Xml(w.msg));
    if (w.other != NULL)
        p.emplace_back("other", Xml(w.other));
    if (w.list != NULL) {
        char head[80];
        snprintf(head, sizeof(head), "size=%d cap=%d adopt=%d ", w.list->m_iSize, w.list->m_iBufferSize,
                 (int)w.list->m_bAdopt);
        p.emplace_back("list", head + Slots(w.list));
    }
    std::string rows;
    for (CMsg* r : w.rows)
        rows += std::string(r->m_pParent != NULL ? "held " : "") + Xml(r) + "\n";
    p.emplace_back("rows", rows);
    if (w.deal != NULL) {
        p.emplace_back("deal", DumpText([&](CStream* st) { w.deal->Dump(st); }));
        p.emplace_back("deal.err", ErrTexts(*w.deal));
    }
    if (w.deal2 != NULL)
        p.emplace_back("deal2", DumpText([&](CStream* st) { w.deal2->Dump(st); }));
    if (w.legs != NULL) {
        p.emplace_back("legs", std::to_string(w.legs->GetSize()) + " rows" +
                                   DumpText([&](CStream* st) { w.legs->Dump(st); }));
        p.emplace_back("legs.err", w.legs->m_sErrText.ToStr());
    }
    if (w.legs2 != NULL)
        p.emplace_back("legs2", std::to_string(w.legs2->GetSize()) + " rows" +
                                    DumpText([&](CStream* st) { w.legs2->Dump(st); }));
    if (w.info != NULL)
        p.emplace_back("info", InfoText(w.info));
    auto join = [](int n, const std::function<std::string(int)>& item) {
        std::string s = "[";
        for (int k = 0; k < n; k++)
            s += (k > 0 ? " " : "") + item(k);
        return s + "]";
    };
    if (outs & O_I)
        p.emplace_back("i", std::to_string(w.i));
    if (outs & O_D)
        p.emplace_back("d", Num(w.d));
    if (outs & O_B)
        p.emplace_back("b", w.b ? "true" : "false");
    if (outs & O_S)
        p.emplace_back("s", Cut(w.s.ToStr(), 40) + " (" + std::to_string(w.s.GetLength()) + ")");
    if (outs & O_CI)
        p.emplace_back("ci", w.ci.IsSet() ? std::to_string(w.ci.Get()) : "unset");
    if (outs & O_CD)
        p.emplace_back("cd", w.cd.IsSet() ? Num(w.cd.Get()) : "unset");
    if (outs & O_CB)
        p.emplace_back("cb", !w.cb.IsSet() ? "unset" : w.cb.Get() ? "true" : "false");
    if (outs & O_DT)
        p.emplace_back("dt", w.dt.IsSet() ? w.dt.ToStr() : "unset");
    if (outs & O_SUB)
        p.emplace_back("sub", SubView(w.sub));
    if (outs & O_IA)
        p.emplace_back("ia", join(w.ia.m_iSize, [&](int k) { return std::to_string(w.ia.m_pData[k]); }));
    if (outs & O_DA)
        p.emplace_back("da", join(w.da.m_iSize, [&](int k) { return Num(w.da.m_pData[k]); }));
    if (outs & O_BA)
        p.emplace_back("ba", join(w.ba.m_iSize, [&](int k) { return std::string(w.ba.GetAt(k) ? "true" : "false"); }));
    if (outs & O_SA)
        p.emplace_back("sa", join(w.sa.m_iSize, [&](int k) { return std::string(w.sa.GetAt(k)); }));
    if (outs & O_NA)
        p.emplace_back("na", join(w.na.m_iSize, [&](int k) { return std::string(w.na.m_pData[k].ToStr()); }));
    if ((outs & O_MA) && w.ma != NULL)
        p.emplace_back("ma", std::string("adopt=") + (w.ma->m_bAdopt ? "1 " : "0 ") + Slots(w.ma));
    if (outs & O_STREAM)
        p.emplace_back("stream", w.stream.m_pData != NULL ? std::string(w.stream.m_pData, (size_t)w.stream.m_iSize) : "");
    if (outs & O_BUF)
        p.emplace_back("buf", std::string(w.buf, strnlen(w.buf, sizeof(w.buf))));
    if (outs & O_BIG)
        p.emplace_back("big", Cut(std::string(w.big.data(), strnlen(w.big.data(), w.big.size())), 40));
    if (outs & O_DUPS) {
        std::string s;
        for (char* d : w.dups)
            s += Cut(d, 40) + ";";
        p.emplace_back("dups", s);
    }
    if (outs & O_MADE) {
        std::string s;
        for (CMsg* m : w.made)
            s += std::to_string(MSG_GetSelfNum(m)) + ":" + Xml(m) + ";";
        p.emplace_back("made", s);
    }
    if (outs & O_FILE)
        p.emplace_back("file", FileText(w.path));
    if (outs & O_ERR) {
        SvcClient_Error e;
        memset(&e, 0x5A, sizeof(e));
        p.emplace_back("err", memcmp(&e, &w.err, sizeof(e)) == 0
                                  ? std::string("untouched")
                                  : "code " + std::to_string(w.err.iCode) + " " +
                                        std::string(w.err.szText, strnlen(w.err.szText, sizeof(w.err.szText))));
    }
    if ((outs & O_DIC) && w.dic != NULL) {
        p.emplace_back("dic", DumpText([&](CStream* st) { w.dic->Dump(st); }));
        std::string s;
        for (int n = 1; n <= MSGDIC_MAX_MSGNUM; n++)
            if (const CMsgInfo* info = w.dic->GetMsgInfo(n))
                s += std::to_string(n) + " " + InfoText(info) + "\n";
        p.emplace_back("index", s);
    }
    if ((outs & O_TEXT) && w.rec != NULL)
        p.emplace_back("text", w.rec->GetLastError());
    return p;
}

std::string Joined(const Shown& p)
{
    std::string s;
    for (const auto& x : p)
        s += x.first + "=" + x.second + "\n";
    return s;
}

// Where two views differ, for a report.
std::string Differ(const Shown& p_aWant, const Shown& p_aGot)
{
    std::string s;
    for (size_t k = 0; k < p_aWant.size() || k < p_aGot.size(); k++) {
        if (k >= p_aWant.size() || k >= p_aGot.size() || p_aWant[k].first != p_aGot[k].first) {
            s += "the views hold other entries; ";
            break;
        }
        const std::string& a = p_aWant[k].second;
        const std::string& b = p_aGot[k].second;
        if (a == b)
            continue;
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            at++;
        size_t from = at > 20 ? at - 20 : 0;
        s += p_aWant[k].first + " is '" + Cut(b.substr(from), 60) + "', not '" + Cut(a.substr(from), 60) + "'" +
             (from > 0 ? " (from byte " + std::to_string(from) + ")" : "") + "; ";
    }
    return s.empty() ? s : s.substr(0, s.size() - 2);
}

// ---------------------------------------------------------------- operations

struct OpDef {
    std::string name;
    std::function<void(World&)> prepare;
    std::function<long(World&)> run;
    std::function<void(World&)> renew;   // before the run again: fresh arguments (may be empty)
    unsigned outs = 0;                   // the outputs in the view
    // Entries of the view a failure resets, with what they then show ("*": not
    // told; "~": not told, but the run again makes them as unarmed).
    std::vector<std::pair<std::string, std::string>> resets;
    std::vector<long> failCodes{-11};    // the codes a failed allocation may give
    // A failed run's own checks beyond the view, when it returned: "" when they hold.
    std::function<std::string(World&, long rc)> failCheck;
    // After the armed run, whatever it gave, past the checks above: "" when they hold.
    std::function<std::string(World&)> afterCheck;
    bool cApi = false;                   // the C interface: no exception may leave it
    bool onlyMinus11 = false;            // what a failure throws is CException -11 alone
    bool usable = false;                 // a failure leaves what it read: msg is only to be usable
    bool readBefore = false;             // the thread reads XML once before
    bool selfCheck = false;              // the sweep's own check: swept only when named
};

std::vector<OpDef>& g_aOps = *new std::vector<OpDef>;   // never destroyed: a step ends faster

OpDef& NewOp(const std::string& p_sName)
{
    g_aOps.emplace_back();
    g_aOps.back().name = p_sName;
    return g_aOps.back();
}

template <class V> long Set(CMsg* m, int tag, bool byName, V v)
{
    return byName ? m->SetValue(TagName(tag), v) : m->SetValue(tag, v);
}

template <class O> long Get(CMsg* m, int tag, bool byName, O out)
{
    return byName ? m->GetValue(TagName(tag), out) : m->GetValue(tag, out);
}

// Prepares a message of every kind of value, but the tags in p_aSkip.
std::function<void(World&)> Filled(std::vector<int> p_aSkip = {})
{
    return [p_aSkip](World& w) { w.msg = NewFilled(p_aSkip); };
}

// The stores of one kind of value: into a single tag with no value and with
// one, into a list tag with no list and with items, by number and by name.
template <class V>
void StoreOps(const std::string& p_sKind, int p_iSingle, int p_iList, std::function<V(World&)> p_fValue,
              bool p_bRows)
{
    struct Form {
        const char* suffix;
        bool list, present;
    };
    for (const Form& f : {Form{"", false, false}, Form{".replace", false, true}, Form{".list", true, false},
                          Form{".list.append", true, true}}) {
        for (bool byName : {false, true}) {
            int tag = f.list ? p_iList : p_iSingle;
            OpDef& op = NewOp("SetValue." + p_sKind + f.suffix + (byName ? ".byName" : ""));
            auto fill = f.present ? Filled() : Filled({tag});
            op.prepare = [fill, p_bRows](World& w) {
                fill(w);
                if (p_bRows)
                    w.row = Keep(w, NewRow(7));
            };
            op.run = [tag, byName, p_fValue](World& w) { return Set(w.msg, tag, byName, p_fValue(w)); };
            if (p_bRows)
                op.renew = [](World& w) { w.row = Keep(w, NewRow(8)); };
        }
    }
}

// A read by number and by name.
void ReadOps(const std::string& p_sName, unsigned p_uOuts, std::function<long(World&, bool)> p_fRead,
             std::vector<std::pair<std::string, std::string>> p_aResets,
             std::function<void(World&)> p_fPrepare = Filled())
{
    for (bool byName : {false, true}) {
        OpDef& op = NewOp(p_sName + (byName ? ".byName" : ""));
        op.prepare = p_fPrepare;
        op.run = [p_fRead, byName](World& w) { return p_fRead(w, byName); };
        op.outs = p_uOuts;
        op.resets = p_aResets;
    }
}

const char kBadRoot[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><deal no=\"9960\" ver=\"\"><t1>42</t1></deal>";
const char kUnknownTag[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"9960\" ver=\"\"><t1>42</t1>"
    "<t5><![CDATA[EUR]]></t5><t8><t21>5</t21></t8><t99>1</t99><t2>2.5</t2></msg>";
// Refused by the kit's check before the parser sees it, and by the parser.
const char kBadVersion[] = "<?xml version=\"2.0\" encoding=\"ISO-8859-1\" ?><msg no=\"9960\" ver=\"\"><t1>42</t1></msg>";
const char kCutOff[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"9960\" ver=\"\"><t1>42</t1><t5><![CDATA[EUR]]></t5>"
    "<t8><t21>5</t21></t8><t2>2.";
// A short text; with a namespace declaration on its root ("namespaced"),
// the namespace-aware reader reads it from the start.
const char kShort[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"9960\" ver=\"\">"
    "<t1>42</t1><t5><![CDATA[EUR]]></t5><t8><t21>5</t21></t8><t2>2.5</t2></msg>";
const char kSmallXml[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"9961\" ver=\"\"><t21>1</t21></msg>";
std::string g_sReadable;   // the XML of a message of every kind of value

// The thread's XML reader made, unarmed.
void ReadOnce()
{
    CMsg m(0, 0, 0, Dic());
    try {
        m.LoadXml(kSmallXml);
    } catch (CException& e) {
        Fail("the read before the step: %d %s", e.GetCode(), e.GetText());
    }
}

// The sweep's own check of what it finds: two blocks, the first kept for good
// (a block the caller's code keeps counts as the kit's).
void* g_pKept;
__attribute__((noinline)) long KeepABlock(World&)
{
    void* a = malloc(24);
    void* b = malloc(24);
    if (a == NULL || b == NULL) {
        free(a);
        free(b);
        return -11;
    }
    free(b);
    g_pKept = a;
    return 0;
}

std::string ExpectedText(int p_iCode, const std::string& p_sDetail)
{
    return "MSG_Error(" + std::to_string(p_iCode) + ") : " + MA_GetErrorStr(p_iCode) + " {" + p_sDetail + "}";
}

void DefineOps()
{
    // ---- stores
    StoreOps<int>("int", 1, 9, [](World&) { return 7; }, false);
    StoreOps<double>("double", 2, 6, [](World&) { return 7.25; }, false);
    StoreOps<bool>("bool", 3, 10, [](World&) { return false; }, false);
    StoreOps<const char*>("text", 5, 11, [](World&) { return "JPY"; }, false);
    StoreOps<CInt>("CInt", 1, 9, [](World&) { return CInt(7); }, false);
    StoreOps<CDbl>("CDbl", 2, 6, [](World&) { return CDbl(7.25); }, false);
    StoreOps<CBool>("CBool", 3, 10, [](World&) { return CBool(false); }, false);
    StoreOps<CDate>("CDate", 4, 12, [](World&) { return CDate(20250505); }, false);
    StoreOps<CMsg*>("CMsg", 7, 8, [](World& w) { return w.row; }, true);
    {
        OpDef& op = NewOp("SetValue.text.long");
        op.prepare = Filled({13});
        op.run = [](World& w) { return w.msg->SetValue(13, g_sLong.c_str()); };
        OpDef& op2 = NewOp("SetValue.text.replace.longer");
        op2.prepare = Filled();
        op2.run = [](World& w) { return w.msg->SetValue(5, "a name longer than the one it replaces"); };
    }
    // Appends to a list of items of a text longer than a new string's first buffer.
    static const char kLongItem[] = "an item longer than a first buffer";
    for (bool byName : {false, true}) {
        OpDef& op = NewOp(std::string("SetValue.text.list.append.long") + (byName ? ".byName" : ""));
        op.prepare = Filled();
        op.run = [byName](World& w) { return Set(w.msg, 11, byName, kLongItem); };
    }

    // ---- reads of one value
    const auto asBefore = std::vector<std::pair<std::string, std::string>>();   // a failure leaves the output
    ReadOps("GetValue.int", O_I, [](World& w, bool n) { return Get(w.msg, 1, n, &w.i); }, {{"i", "0"}});
    ReadOps("GetValue.double", O_D, [](World& w, bool n) { return Get(w.msg, 2, n, &w.d); }, {{"d", "0"}});
    ReadOps("GetValue.bool", O_B, [](World& w, bool n) { return Get(w.msg, 3, n, &w.b); }, {{"b", "false"}});
    ReadOps("GetValue.CString", O_S, [](World& w, bool n) { return Get(w.msg, 5, n, &w.s); }, asBefore);
    ReadOps("GetValue.CString.long", O_S, [](World& w, bool n) { return Get(w.msg, 13, n, &w.s); }, asBefore);
    ReadOps("GetValue.CInt", O_CI, [](World& w, bool n) { return Get(w.msg, 1, n, &w.ci); }, {{"ci", "unset"}});
    ReadOps("GetValue.CDbl", O_CD, [](World& w, bool n) { return Get(w.msg, 2, n, &w.cd); }, {{"cd", "unset"}});
    ReadOps("GetValue.CBool", O_CB, [](World& w, bool n) { return Get(w.msg, 3, n, &w.cb); }, {{"cb", "unset"}});
    ReadOps("GetValue.CDate", O_DT, [](World& w, bool n) { return Get(w.msg, 4, n, &w.dt); }, asBefore);
    ReadOps("GetValue.CMsg", O_SUB, [](World& w, bool n) { return Get(w.msg, 7, n, &w.sub); }, {{"sub", "none"}});
    ReadOps("GetValue.CMsg.returned", O_SUB,
            [](World& w, bool n) {
                w.sub = n ? w.msg->GetValue(TagName(7)) : w.msg->GetValue(7);
                return w.sub != NULL ? 0L : -1L;
            },
            {{"sub", "none"}});
    // Reads that fail and record why.
    ReadOps("GetValue.int.unset", O_I, [](World& w, bool n) { return Get(w.msg, 1, n, &w.i); }, {{"i", "0"}},
            Filled({1}));
    ReadOps("GetValue.CString.unset", O_S, [](World& w, bool n) { return Get(w.msg, 5, n, &w.s); }, asBefore,
            Filled({5}));
    ReadOps("GetValue.int.undefined", O_I,
            [](World& w, bool n) { return n ? w.msg->GetValue("nope", &w.i) : w.msg->GetValue(99, &w.i); },
            {{"i", "0"}});

    // ---- reads of a whole list
    auto prefilled = [](World& w) {
        Filled()(w);
        w.ia.Add(77);
        w.da.Add(77.5);
        w.ba.Add(true);
        w.sa.Add("prefilled");
        w.na.Add(CDate(19990101));
    };
    ReadOps("GetValue.CIntArray", O_IA, [](World& w, bool n) { return Get(w.msg, 9, n, &w.ia); }, {{"ia", "[]"}},
            prefilled);
    ReadOps("GetValue.CDblArray", O_DA, [](World& w, bool n) { return Get(w.msg, 6, n, &w.da); }, {{"da", "[]"}},
            prefilled);
    ReadOps("GetValue.CBoolArray", O_BA, [](World& w, bool n) { return Get(w.msg, 10, n, &w.ba); }, {{"ba", "[]"}},
            prefilled);
    ReadOps("GetValue.CStrArray", O_SA, [](World& w, bool n) { return Get(w.msg, 11, n, &w.sa); }, {{"sa", "[]"}},
            prefilled);
    ReadOps("GetValue.CDateArray", O_NA, [](World& w, bool n) { return Get(w.msg, 12, n, &w.na); }, {{"na", "[]"}},
            prefilled);
    ReadOps("GetValue.CMsgArray.plain", O_MA, [](World& w, bool n) { return Get(w.msg, 8, n, w.ma); },
            {{"ma", "adopt=0 []"}}, [](World& w) {
                Filled()(w);
                w.ma = new CMsgArray(false);
                w.ma->Add(Keep(w, NewRow(1)));
            });
    // A single sub-message read as a list: one row, or none.
    ReadOps("GetValue.CMsgArray.single", O_MA, [](World& w, bool n) { return Get(w.msg, 7, n, w.ma); },
            {{"ma", "adopt=0 []"}}, [](World& w) {
                Filled()(w);
                w.ma = new CMsgArray(false);
            });
    ReadOps("GetValue.CMsgArray.owning", O_MA, [](World& w, bool n) { return Get(w.msg, 8, n, w.ma); },
            {{"ma", "adopt=0 []"}}, [](World& w) {
                Filled()(w);
                w.ma = new CMsgArray(true);
                w.ma->Add(NewRow(1));
            });
    {
        // Sub-messages read into another message's list tag list: refused.
        OpDef& op = NewOp("GetValue.CMsgArray.intoListTag");
        op.prepare = [](World& w) {
            Filled()(w);
            w.other = NewFilled();
            w.list = ListOf(w.msg, 8);
        };
        op.run = [](World& w) { return w.other->GetValue(8, w.list); };
    }

    // ---- reads of one item of a list
    struct At {
        const char* name;
        unsigned out;
        std::function<long(World&)> read;
        std::vector<std::pair<std::string, std::string>> resets;
    };
    for (const At& a : {
             At{"GetValueAt.int", O_I, [](World& w) { return (long)w.msg->GetValueAt(9, 1, &w.i); }, {{"i", "0"}}},
             At{"GetValueAt.double", O_D, [](World& w) { return (long)w.msg->GetValueAt(6, 1, &w.d); }, {{"d", "0"}}},
             At{"GetValueAt.bool", O_B, [](World& w) { return (long)w.msg->GetValueAt(10, 1, &w.b); },
                {{"b", "false"}}},
             At{"GetValueAt.CString", O_S, [](World& w) { return (long)w.msg->GetValueAt(11, 3, &w.s); }, {}},
             At{"GetValueAt.CDate", O_DT, [](World& w) { return (long)w.msg->GetValueAt(12, 1, &w.dt); }, {}},
             At{"GetValueAt.CMsg", O_SUB, [](World& w) { return (long)w.msg->GetValueAt(8, 1, &w.sub); },
                {{"sub", "none"}}},
             At{"GetValueAt.int.outside", O_I, [](World& w) { return (long)w.msg->GetValueAt(9, 7, &w.i); },
                {{"i", "0"}}},
             At{"GetValueAt.CString.outside", O_S, [](World& w) { return (long)w.msg->GetValueAt(11, 7, &w.s); }, {}},
             At{"GetArrSize", 0, [](World& w) { return (long)w.msg->GetArrSize(8); }, {}},
         }) {
        OpDef& op = NewOp(a.name);
        op.prepare = Filled();
        op.run = a.read;
        op.outs = a.out;
        op.resets = a.resets;
    }
    {
        OpDef& op = NewOp("GetArrSize.unset");
        op.prepare = Filled({8});
        op.run = [](World& w) { return (long)w.msg->GetArrSize(8); };
    }

    // ---- the caller's own lists, and a list tag's list
    auto plain = [](bool adopt, int rows) {
        return [adopt, rows](World& w) {
            w.list = new CMsgArray(adopt);
            w.ownList = true;
            for (int k = 0; k < rows; k++) {
                CMsg* r = NewRow(k + 1);
                w.list->Add(adopt ? r : Keep(w, r));
            }
            w.row = Keep(w, NewRow(7));
        };
    };
    auto tagList = [](World& w) {
        w.msg = NewFilled();
        w.list = ListOf(w.msg, 8);
        w.row = Keep(w, NewRow(7));
    };
    auto newRow = [](World& w) { w.row = Keep(w, NewRow(8)); };
    struct ListCase {
        const char* name;
        std::function<void(World&)> prepare;
        std::function<long(World&)> run;
        bool renewRow;
    };
    auto sized = [](int n) { return [n](World& w) { w.list->SetSize(n); return w.list->m_iSize == n ? 0L : -11L; }; };
    auto grown = [](int n, bool viaSet) {
        return [n, viaSet](World& w) {
            if (viaSet)
                w.list->SetBufferSize(n);
            else
                w.list->GrowBuffer(n);
            return w.list->m_iBufferSize >= n ? 0L : -11L;
        };
    };
    auto removed = [](World& w) { w.list->RemoveAll(); return w.list->m_iSize == 0 ? 0L : -11L; };
    // GetAt outside the list: NULL with -27 recorded ("not done" when nothing was recorded).
    auto outside = [](World& w) {
        CMsg* p = w.list->GetAt(99);
        if (p != NULL)
            return 1L;
        return strstr(w.list->GetLastError(), "MSG_Error(-27)") != NULL ? 0L : -11L;
    };
    auto inside = [](World& w) { return w.list->GetAt(1) != NULL ? 0L : -1L; };
    for (const ListCase& c : {
             ListCase{"CMsgArray.Add.plain.empty", plain(false, 0), [](World& w) { return (long)w.list->Add(w.row); },
                      true},
             ListCase{"CMsgArray.Add.plain", plain(false, 5), [](World& w) { return (long)w.list->Add(w.row); }, true},
             ListCase{"CMsgArray.Add.owning", plain(true, 5), [](World& w) { return (long)w.list->Add(w.row); }, true},
             ListCase{"CMsgArray.SetAt.plain", plain(false, 3), [](World& w) { return (long)w.list->SetAt(1, w.row); },
                      true},
             ListCase{"CMsgArray.SetAt.owning", plain(true, 3), [](World& w) { return (long)w.list->SetAt(1, w.row); },
                      true},
             ListCase{"CMsgArray.SetSize.plain", plain(false, 3), sized(20), false},
             ListCase{"CMsgArray.SetSize.owning.shrink", plain(true, 3), sized(1), false},
             ListCase{"CMsgArray.GrowBuffer.plain", plain(false, 3), grown(40, false), false},
             ListCase{"CMsgArray.SetBufferSize.plain", plain(false, 3), grown(40, true), false},
             ListCase{"CMsgArray.RemoveAll.owning", plain(true, 3), removed, false},
             ListCase{"CMsgArray.GetAt.plain", plain(false, 3), inside, false},
             ListCase{"CMsgArray.GetAt.plain.outside", plain(false, 3), outside, false},
             ListCase{"CMsgArray.Add.listTag", tagList, [](World& w) { return (long)w.list->Add(w.row); }, true},
             ListCase{"CMsgArray.SetAt.listTag", tagList, [](World& w) { return (long)w.list->SetAt(0, w.row); },
                      true},
             ListCase{"CMsgArray.SetAt.listTag.hole",
                      [tagList](World& w) {
                          tagList(w);
                          w.list->SetSize(5);
                      },
                      [](World& w) { return (long)w.list->SetAt(4, w.row); }, true},
             ListCase{"CMsgArray.SetSize.listTag", tagList, sized(20), false},
             ListCase{"CMsgArray.SetSize.listTag.shrink", tagList, sized(1), false},
             ListCase{"CMsgArray.GrowBuffer.listTag", tagList, grown(40, false), false},
             ListCase{"CMsgArray.SetBufferSize.listTag", tagList, grown(40, true), false},
             ListCase{"CMsgArray.RemoveAll.listTag", tagList, removed, false},
             ListCase{"CMsgArray.GetAt.listTag", tagList, inside, false},
             ListCase{"CMsgArray.GetAt.listTag.outside", tagList, outside, false},
         }) {
        OpDef& op = NewOp(c.name);
        op.prepare = c.prepare;
        op.run = c.run;
        if (c.renewRow)
            op.renew = newRow;
    }

    // ---- the error record
    for (bool bLong : {false, true}) {
        for (const char* target : {"noRecord", "recorded", "listTag"}) {
            OpDef& op = NewOp(std::string("SetLastError.") + (bLong ? "long." : "short.") + target);
            std::string t = target;
            op.prepare = [bLong, t](World& w) {
                w.msg = NewFilled();
                w.rec = w.msg;
                if (t == "recorded")
                    w.msg->SetLastError(-18, "%s", "an earlier failure");
                if (t == "listTag") {
                    w.list = ListOf(w.msg, 8);
                    w.rec = w.list;
                }
                if (t == "noRecord" && w.msg->m_pLastError != NULL)
                    Fail("the message has a record before SetLastError");
                w.detail = bLong ? std::string(5000, 'd') : std::string("short detail");
                w.want = ExpectedText(-17, w.detail);
            };
            // Recorded whole, or "not done".
            op.run = [](World& w) {
                w.rec->SetLastError(-17, "%s", w.detail.c_str());
                return w.want == w.rec->GetLastError() ? 0L : -11L;
            };
            op.outs = O_TEXT;
        }
    }

    // ---- the XML reader
    // Each text also with a namespace declaration on its root, which the
    // namespace-aware reader reads alone (with a reader of its own: on a new
    // thread only, but for the short text). After the read, failed or not,
    // the receiver's tree is whole.
    auto treeWhole = [](World& w) { return ReceiverFault(w.msg, w.setBefore); };
    for (bool len : {false, true}) {
        for (bool holding : {false, true}) {
            for (int text = 0; text < 6; text++) {
                for (bool ns : {false, true}) {
                    for (bool before : {false, true}) {
                        if (ns && before && text != 1)
                            continue;
                        static const char* const s_aTexts[] = {"readable", "short", "badRoot", "unknownTag",
                                                               "badVersion", "cutOff"};
                        std::string name = text == 1 && ns ? "namespaced" : s_aTexts[text] + std::string(ns ? ".ns" : "");
                        OpDef& op = NewOp(std::string("LoadXml.") + (len ? "len." : "text.") +
                                          (holding ? "holding." : "empty.") + name +
                                          (before ? ".readBefore" : ".newThread"));
                        op.prepare = [holding, text, ns](World& w) {
                            if (holding) {
                                w.msg = new CMsg(kAll, 0, 0, Dic());
                                if ((w.msg->SetValue(1, 5) | w.msg->SetValue(5, "old") |
                                     w.msg->SetValue(8, NewRow(300))) != 0)
                                    Fail("cannot fill the receiver");
                            } else {
                                w.msg = new CMsg(0, 0, 0, Dic());
                            }
                            static const char* const s_aFixed[] = {NULL, kShort, kBadRoot, kUnknownTag, kBadVersion,
                                                                   kCutOff};
                            w.text = text == 0 ? g_sReadable : s_aFixed[text];
                            if (ns)
                                w.text = Namespaced(w.text);
                            w.setBefore = SetTags(w.msg);
                        };
                        op.run = [len](World& w) {
                            return (long)(len ? w.msg->LoadXml(w.text.data(), w.text.size(), 1 << 20)
                                              : w.msg->LoadXml(w.text.c_str()));
                        };
                        op.afterCheck = treeWhole;
                        op.usable = true;
                        op.readBefore = before;
                    }
                }
            }
        }
    }
    // A text refused by the bound of its tree, midway through the read.
    for (bool holding : {false, true}) {
        for (bool ns : {false, true}) {
            for (bool before : {false, true}) {
                if (ns && before)
                    continue;
                OpDef& op = NewOp(std::string("LoadXml.len.") + (holding ? "holding" : "empty") + ".treeBound" +
                                  (ns ? ".ns" : "") + (before ? ".readBefore" : ".newThread"));
                op.prepare = [holding, ns](World& w) {
                    w.msg = holding ? NewFilled() : new CMsg(0, 0, 0, Dic());
                    w.text = ns ? Namespaced(g_sReadable) : g_sReadable;
                    w.setBefore = SetTags(w.msg);
                };
                op.run = [](World& w) { return (long)w.msg->LoadXml(w.text.data(), w.text.size(), 600); };
                op.afterCheck = treeWhole;
                op.usable = true;
                op.readBefore = before;
            }
        }
    }

    // ---- the writers
    struct Writer {
        const char* name;
        std::function<long(World&)> run;
    };
    for (const Writer& wr : {
             Writer{"ToXml", [](World& w) { return (long)w.msg->ToXml(&w.stream); }},
             Writer{"ToXml.byName", [](World& w) { return (long)w.msg->ToXml(&w.stream, true, true); }},
             Writer{"Dump", [](World& w) { w.msg->Dump(&w.stream); return 0L; }},
             Writer{"Dump.byName", [](World& w) { w.msg->Dump(&w.stream, true); return 0L; }},
             Writer{"DumpXml", [](World& w) { w.msg->DumpXml(&w.stream); return 0L; }},
             Writer{"DumpXml.byName", [](World& w) { w.msg->DumpXml(&w.stream, true); return 0L; }},
         }) {
        OpDef& op = NewOp(wr.name);
        op.prepare = Filled();
        op.run = wr.run;
        op.outs = O_STREAM;
        op.resets = {{"stream", "*"}};   // what a failed writer leaves in the stream is not told
        op.onlyMinus11 = strncmp(wr.name, "Dump", 4) == 0;   // Dump and DumpXml throw -11
    }

    // ---- a dictionary's load: whole (a first read that ran out of memory
    // read again), or thrown with nothing of it defined; also of a dictionary
    // whose root declares a namespace, which the namespace-aware read reads alone
    for (bool ns : {false, true}) {
        for (bool before : {false, true}) {
            OpDef& op = NewOp(std::string("InitDictionary") + (ns ? ".namespaced" : "") +
                              (before ? ".readBefore" : ".newThread"));
            op.prepare = [](World& w) { w.dic = new CMsgDic; };
            op.run = [ns](World& w) {
                w.dic->InitDictionary((ns ? g_sSmallNsDicPath : g_sSmallDicPath).c_str());
                return 0L;
            };
            op.renew = [](World& w) {
                delete w.dic;
                w.dic = new CMsgDic;
            };
            op.outs = O_DIC;
            op.afterCheck = [](World& w) { return IndexFault(w.dic); };
            op.readBefore = before;
        }
    }

    // ---- a dictionary's entries one by one, and its writers
    struct TagCase {
        const char* name;
        std::function<void(World&)> prepare;
        std::function<CMsgInfo*(World&)> info;
        int tag;
    };
    auto ownInfo = [](World& w) { return w.info; };
    auto dicInfo = [](World& w) { return w.dic->GetMsgInfo(9970); };
    for (const TagCase& c : {
             TagCase{"CMsgInfo.SetTagInfo", [](World& w) { w.info = NewInfo(0); }, ownInfo, 1},
             // The tag order's first table is full.
             TagCase{"CMsgInfo.SetTagInfo.grows", [](World& w) { w.info = NewInfo(4); }, ownInfo, 5},
             TagCase{"CMsgInfo.SetTagInfo.dicEntry", [](World& w) { w.dic = NewSmallDic(2); }, dicInfo, 3},
         }) {
        OpDef& op = NewOp(c.name);
        op.prepare = c.prepare;
        std::function<CMsgInfo*(World&)> which = c.info;
        int tag = c.tag;
        // Returned, the tag is defined and found by its name.
        op.run = [which, tag](World& w) {
            CMsgInfo* info = which(w);
            info->SetTagInfo(tag, "mLegOfTheDeal", TAG_SUBMSG, 9971, true);
            return Defined(info, tag, "mLegOfTheDeal") ? 0L : 1L;
        };
        op.outs = O_DIC;
        op.resets = {{"info", "*"}, {"dic", "*"}, {"index", "*"}};   // the steps before a failure stay done
        op.afterCheck = [which](World& w) { return IndexFault(which(w)); };
    }
    {
        OpDef& op = NewOp("CMsgDic.SetMsgInfo");
        op.prepare = [](World& w) {
            w.dic = NewSmallDic(2);
            w.arg[0] = "SwpAnotherMessage";
            w.arg[1] = "12";
            w.arg[2] = "64";
        };
        // Returned, the message is defined.
        op.run = [](World& w) {
            w.dic->SetMsgInfo(9972, w.arg[0], w.arg[1], w.arg[2]);
            return w.dic->GetMsgInfo(9972) != NULL ? 0L : 1L;
        };
        op.outs = O_DIC;
    }
    for (int tags : {2, 4}) {
        OpDef& op = NewOp(std::string("CMsgDic.SetMsgDetail") + (tags == 4 ? ".grows" : ""));
        op.prepare = [tags](World& w) {
            w.dic = NewSmallDic(tags);
            w.arg[0] = "maLegsOfTheDeal";
            w.arg[1] = "m9971";
            w.arg[2] = "Y";
        };
        op.run = [tags](World& w) {
            w.dic->SetMsgDetail(9970, tags + 1, w.arg[0], w.arg[1], w.arg[2]);
            return Defined(w.dic->GetMsgInfo(9970), tags + 1, "maLegsOfTheDeal") ? 0L : 1L;
        };
        op.outs = O_DIC;
        op.resets = {{"dic", "*"}, {"index", "*"}};
        op.afterCheck = [](World& w) { return IndexFault(w.dic); };
    }
    // Texts longer than the stream's first block.
    for (bool wholeDic : {true, false}) {
        OpDef& op = NewOp(wholeDic ? "CMsgDic.Dump" : "CMsgInfo.Dump");
        op.prepare = [wholeDic](World& w) {
            if (wholeDic)
                w.dic = NewSmallDic(20);
            else
                w.info = NewInfo(20);
        };
        op.run = [wholeDic](World& w) {
            if (wholeDic)
                w.dic->Dump(&w.stream);
            else
                w.info->Dump(&w.stream);
            return 0L;
        };
        op.outs = O_STREAM | O_DIC;
        op.resets = {{"stream", "*"}};
        op.onlyMinus11 = true;
    }

    // ---- the generated classes
    {
        OpDef& op = NewOp("Class.ToMsg");
        op.prepare = [](World& w) { w.deal = NewDeal(); };
        op.run = [](World& w) {
            CMsg* m = w.deal->ToMsg();
            if (m != NULL)
                w.made.push_back(m);
            return m != NULL ? 0L : -11L;
        };
        op.outs = O_MADE;
        op.resets = {{"deal.err", "*"}};
        // NULL: m_sErrText says why.
        op.failCheck = [](World& w, long) -> std::string {
            const char* t = w.deal->m_sErrText.ToStr();
            size_t n = strlen(t);
            if (strcmp(t, "Out of memory") != 0 && !(strncmp(t, "M_SwpDeal:SET_", 14) == 0 && n > 5 &&
                                                     strcmp(t + n - 5, " fail") == 0))
                return std::string("its m_sErrText is '") + Cut(t) + "'";
            return "";
        };
    }
    // Load of the deal's message: whole, or -11 that m_sErrText tells; a
    // list with an empty slot is read into a plain list.
    for (bool hole : {false, true}) {
        OpDef& op = NewOp(std::string("Class.Load") + (hole ? ".emptySlot" : ".whole"));
        op.prepare = [hole](World& w) {
            w.msg = NewDealMsg();
            if (hole)
                ListOf(w.msg, 8)->SetSize(6);
            w.deal = new M_SwpDeal;
        };
        op.run = [](World& w) { return (long)w.deal->Load(w.msg); };
        op.resets = {{"deal", "~"}, {"deal.err", "*"}};
        op.failCheck = [](World& w, long) -> std::string {
            const char* t = w.deal->m_sErrText.ToStr();
            size_t n = strlen(t);
            if (!(strncmp(t, "M_SwpDeal:GET_", 14) == 0 && n > 5 && strcmp(t + n - 5, " fail") == 0))
                return std::string("its m_sErrText is '") + Cut(t) + "'";
            return "";
        };
    }
    // The dumps of the deal and of an array of legs: whole, or CException -11.
    for (bool array : {false, true}) {
        OpDef& op = NewOp(array ? "ClassArray.Dump" : "Class.Dump");
        op.prepare = [array](World& w) {
            if (array) {
                w.legs = new M_SwpLeg_Array;
                FillLegs(*w.legs, 9, 1);
            } else {
                w.deal = NewDeal();
            }
        };
        op.run = [array](World& w) {
            if (array)
                w.legs->Dump(&w.stream);
            else
                w.deal->Dump(&w.stream);
            return 0L;
        };
        op.outs = O_STREAM;
        op.resets = {{"stream", "*"}};
        op.onlyMinus11 = true;
    }
    // Copy: whole, or (returned) fewer rows that m_sErrText tells.
    {
        OpDef& op = NewOp("Class.Copy");
        op.prepare = [](World& w) {
            w.deal = new M_SwpDeal;
            FillLegs(w.deal->maLegs, 1, 50);
            w.deal2 = NewDeal();
        };
        op.run = [](World& w) {
            w.deal->Copy(*w.deal2);
            return SameValues(*w.deal, *w.deal2) && SameLegs(w.deal->maLegs, w.deal2->maLegs) ? 0L : -11L;
        };
        op.resets = {{"deal", "~"}, {"deal.err", "*"}};
        op.failCheck = [](World& w, long) -> std::string {
            if (!SameValues(*w.deal, *w.deal2))
                return "the copy's values are not the source's";
            std::string why = ShortCopy(w.deal->maLegs, w.deal2->maLegs);
            return why.empty() ? why : "its maLegs: " + why;
        };
    }
    {
        OpDef& op = NewOp("ClassArray.Load");
        op.prepare = [](World& w) {
            w.msg = NewDealMsg();
            w.legs = new M_SwpLeg_Array;
        };
        op.run = [](World& w) { return (long)w.legs->Load(ListOf(w.msg, 8)); };
        op.resets = {{"legs", "~"}, {"legs.err", "*"}};
        op.failCheck = [](World& w, long) -> std::string {
            return RanOut(w.legs->m_sErrText);
        };
    }
    {
        // The size, or -11 with fewer rows, each a new one, and m_sErrText saying so.
        OpDef& op = NewOp("ClassArray.SetSize");
        op.prepare = [](World& w) {
            w.legs = new M_SwpLeg_Array;
            FillLegs(*w.legs, 3, 1);
        };
        op.run = [](World& w) { return (long)w.legs->SetSize(6); };
        op.resets = {{"legs", "~"}, {"legs.err", "*"}};
        op.failCheck = [](World& w, long) -> std::string {
            M_SwpLeg fresh;
            if (w.legs->GetSize() >= 6)
                return "it holds every row";
            for (int k = 0; k < w.legs->GetSize(); k++)
                if (w.legs->GetAt(k) == NULL || !SameLeg(*w.legs->GetAt(k), fresh))
                    return "its row " + std::to_string(k) + " is not a new one";
            return RanOut(w.legs->m_sErrText);
        };
    }
    {
        OpDef& op = NewOp("ClassArray.Copy");
        op.prepare = [](World& w) {
            w.legs = new M_SwpLeg_Array;
            FillLegs(*w.legs, 1, 50);
            w.legs2 = new M_SwpLeg_Array;
            FillLegs(*w.legs2, 9, 1);
        };
        op.run = [](World& w) {
            w.legs->Copy(*w.legs2);
            return SameLegs(*w.legs, *w.legs2) ? 0L : -11L;
        };
        op.resets = {{"legs", "~"}, {"legs.err", "*"}};
        op.failCheck = [](World& w, long) { return ShortCopy(*w.legs, *w.legs2); };
    }

    // ---- the C interface
    auto cOp = [](const std::string& name, std::function<void(World&)> prepare, std::function<long(World&)> run,
                  unsigned outs, std::vector<std::pair<std::string, std::string>> resets) -> OpDef& {
        OpDef& op = NewOp(name);
        op.prepare = prepare;
        op.run = run;
        op.outs = outs;
        op.resets = resets;
        op.cApi = true;
        return op;
    };
    for (int num : {kAll, 0}) {
        cOp(num == kAll ? "MSG_GetNewMsg" : "MSG_GetNewMsg.empty", [](World&) {},
            [num](World& w) {
                CMsg* p = MSG_GetNewMsg(num, &w.err);
                if (p != NULL)
                    w.made.push_back(p);
                return p != NULL ? 0L : -11L;
            },
            O_MADE | O_ERR, {});
    }
    struct CSet {
        const char* name;
        int tag;
        std::function<long(CMsg*, int, World&)> set;
        bool rows;
    };
    for (const CSet& c : {
             CSet{"MSG_SetInt", 1, [](CMsg* m, int t, World&) { return (long)MSG_SetInt(m, t, 7); }, false},
             CSet{"MSG_SetInt.list", 9, [](CMsg* m, int t, World&) { return (long)MSG_SetInt(m, t, 7); }, false},
             CSet{"MSG_SetDbl", 2, [](CMsg* m, int t, World&) { return (long)MSG_SetDbl(m, t, 7.25); }, false},
             CSet{"MSG_SetDbl.list", 6, [](CMsg* m, int t, World&) { return (long)MSG_SetDbl(m, t, 7.25); }, false},
             CSet{"MSG_SetBool", 3, [](CMsg* m, int t, World&) { return (long)MSG_SetBool(m, t, 0); }, false},
             CSet{"MSG_SetBool.list", 10, [](CMsg* m, int t, World&) { return (long)MSG_SetBool(m, t, 0); }, false},
             CSet{"MSG_SetStr", 5, [](CMsg* m, int t, World&) { return (long)MSG_SetStr(m, t, "JPY"); }, false},
             CSet{"MSG_SetStr.list", 11, [](CMsg* m, int t, World&) { return (long)MSG_SetStr(m, t, "JPY"); }, false},
             CSet{"MSG_SetStr.long", 13,
                  [](CMsg* m, int t, World&) { return (long)MSG_SetStr(m, t, g_sLong.c_str()); }, false},
             CSet{"MSG_SetDate", 4, [](CMsg* m, int t, World&) { return (long)MSG_SetDate(m, t, 20250505); }, false},
             CSet{"MSG_SetDate.list", 12, [](CMsg* m, int t, World&) { return (long)MSG_SetDate(m, t, 20250505); },
                  false},
             CSet{"MSG_SetSub", 7, [](CMsg* m, int t, World& w) { return (long)MSG_SetSub(m, t, w.row); }, true},
             CSet{"MSG_SetSub.list", 8, [](CMsg* m, int t, World& w) { return (long)MSG_SetSub(m, t, w.row); }, true},
         }) {
        int tag = c.tag;
        bool rows = c.rows;
        auto fill = Filled({tag});
        std::function<long(CMsg*, int, World&)> set = c.set;
        OpDef& op = cOp(c.name,
                        [fill, rows](World& w) {
                            fill(w);
                            if (rows)
                                w.row = Keep(w, NewRow(7));
                        },
                        [set, tag](World& w) { return set(w.msg, tag, w); }, 0, {});
        if (strncmp(c.name, "MSG_SetStr", 10) == 0)
            op.failCodes = {-11, -1};   // an exception inside MSG_SetStr gives -1
        if (rows)
            op.renew = newRow;
    }
    {
        OpDef& op = cOp("MSG_SetStr.list.append.long", Filled(),
                        [](World& w) { return (long)MSG_SetStr(w.msg, 11, kLongItem); }, 0, {});
        op.failCodes = {-11, -1};
    }
    // Reads: a NULL copy gives its code as the result.
    auto strEx = [](int tag, int idx) {
        return [tag, idx](World& w) {
            int res = 0;
            char* p = idx < 0 ? MSG_GetStrEx(w.msg, tag, &res) : MSG_GetAtStrArrEx(w.msg, tag, idx, &res);
            if (p != NULL)
                w.dups.push_back(p);
            return p != NULL ? (long)res : res == 0 ? -1000L : (long)res;   // -1000: NULL without a code
        };
    };
    auto subOf = [](int tag, int idx) {
        return [tag, idx](World& w) {
            int res = 0;
            w.sub = idx < 0 ? MSG_GetSub(w.msg, tag, &res) : MSG_GetAtSubArr(w.msg, tag, idx, &res);
            return w.sub != NULL ? (long)res : res == 0 ? -1000L : (long)res;
        };
    };
    auto bigBuf = [](World& w) {
        Filled()(w);
        w.big.assign(4096, '\0');
        strcpy(w.big.data(), "prefilled");
    };
    cOp("MSG_GetInt", Filled(), [](World& w) { return (long)MSG_GetInt(w.msg, 1, &w.i); }, O_I, {{"i", "0"}});
    cOp("MSG_GetInt.unset", Filled({1}), [](World& w) { return (long)MSG_GetInt(w.msg, 1, &w.i); }, O_I,
        {{"i", "0"}});
    cOp("MSG_GetDbl", Filled(), [](World& w) { return (long)MSG_GetDbl(w.msg, 2, &w.d); }, O_D, {{"d", "0"}});
    cOp("MSG_GetBool", Filled(), [](World& w) { return (long)MSG_GetBool(w.msg, 3, &w.i); }, O_I, {{"i", "0"}});
    cOp("MSG_GetDate", Filled(), [](World& w) { return (long)MSG_GetDate(w.msg, 4, w.buf); }, O_BUF, {});
    cOp("MSG_GetStr", Filled(), [](World& w) { return (long)MSG_GetStr(w.msg, 5, w.buf); }, O_BUF, {});
    cOp("MSG_GetStr.long", bigBuf, [](World& w) { return (long)MSG_GetStr(w.msg, 13, w.big.data()); }, O_BIG, {});
    cOp("MSG_GetStr.unset", Filled({5}), [](World& w) { return (long)MSG_GetStr(w.msg, 5, w.buf); }, O_BUF, {});
    cOp("MSG_GetStrLen", Filled(), [](World& w) { return (long)MSG_GetStrLen(w.msg, 5); }, 0, {});
    cOp("MSG_GetStrLen.long", Filled(), [](World& w) { return (long)MSG_GetStrLen(w.msg, 13); }, 0, {});
    cOp("MSG_GetStrEx", Filled(), strEx(5, -1), O_DUPS, {});
    cOp("MSG_GetStrEx.long", Filled(), strEx(13, -1), O_DUPS, {});
    cOp("MSG_GetSub", Filled(), subOf(7, -1), O_SUB, {{"sub", "none"}});
    cOp("MSG_GetArrSize", Filled(), [](World& w) { return (long)MSG_GetArrSize(w.msg, 8); }, 0, {});
    cOp("MSG_GetAtIntArr", Filled(), [](World& w) { return (long)MSG_GetAtIntArr(w.msg, 9, 1, &w.i); }, O_I,
        {{"i", "0"}});
    cOp("MSG_GetAtDblArr", Filled(), [](World& w) { return (long)MSG_GetAtDblArr(w.msg, 6, 1, &w.d); }, O_D,
        {{"d", "0"}});
    cOp("MSG_GetAtBoolArr", Filled(), [](World& w) { return (long)MSG_GetAtBoolArr(w.msg, 10, 0, &w.i); }, O_I,
        {{"i", "0"}});
    cOp("MSG_GetAtDateArr", Filled(), [](World& w) { return (long)MSG_GetAtDateArr(w.msg, 12, 1, w.buf); }, O_BUF,
        {});
    cOp("MSG_GetAtStrArr", Filled(), [](World& w) { return (long)MSG_GetAtStrArr(w.msg, 11, 3, w.buf); }, O_BUF, {});
    cOp("MSG_GetAtStrLen", Filled(), [](World& w) { return (long)MSG_GetAtStrLen(w.msg, 11, 3); }, 0, {});
    cOp("MSG_GetAtStrArrEx", Filled(), strEx(11, 3), O_DUPS, {});
    cOp("MSG_GetAtSubArr", Filled(), subOf(8, 1), O_SUB, {{"sub", "none"}});
    cOp("MSG_GetSelfNum", Filled(), [](World& w) { return (long)MSG_GetSelfNum(w.msg); }, 0, {});
    cOp("MSG_GetLastError",
        [](World& w) {
            Filled()(w);
            w.msg->SetLastError(-18, "%s", "an earlier failure");
        },
        [](World& w) { return strstr(MSG_GetLastError(w.msg), "an earlier failure") != NULL ? 0L : -1L; }, 0, {});
    {
        OpDef& op = cOp("MSG_Destroy", Filled(), [](World& w) {
            MSG_Destroy(w.msg);
            w.msg = NULL;
            return 0L;
        }, 0, {});
        op.renew = Filled();
    }
    {
        OpDef& op = cOp("MSG_Dump",
                        [](World& w) {
                            Filled()(w);
                            w.path = g_sDir + "/dump." + std::to_string(getpid());
                            if (!WriteFile(w.path, "before\n"))
                                Fail("cannot write %s", w.path.c_str());
                        },
                        [](World& w) { return (long)MSG_Dump(w.msg, w.path.c_str(), &w.err); }, O_FILE | O_ERR,
                        {{"err", "*"}});
        op.failCodes = {-11, -1};
        // -11 with code -11, or -1 with code -32 (the file could not be opened or written), and a text.
        op.failCheck = [](World& w, long rc) -> std::string {
            int want = rc == -11 ? -11 : -32;
            if (w.err.iCode != want || w.err.szText[0] == '\0')
                return "its error record holds code " + std::to_string(w.err.iCode) + " '" +
                       Cut(std::string(w.err.szText, strnlen(w.err.szText, sizeof(w.err.szText)))) + "', not code " +
                       std::to_string(want) + " with a text";
            return "";
        };
    }
    // A call whose reply declares a namespace on its root: the reply whole,
    // or a step's code with the failure in the record; either way the reply's
    // tree is whole, and MSG_Destroy of the sub-messages it lends leaves them.
    for (bool before : {false, true}) {
        OpDef& op = cOp(std::string("SvcClient_CallService.namespaced") + (before ? ".readBefore" : ".newThread"),
                        [](World& w) {
                            w.msg = NewDealMsg();
                            CMsg* out = MSG_GetNewMsg(0, NULL);
                            if (out == NULL)
                                Fail("cannot make the receiver");
                            w.made.push_back(out);
                        },
                        [](World& w) { return (long)SvcClient_CallService(kSvc, w.msg, w.made[0], &w.err); },
                        O_MADE | O_ERR, {{"made", "~"}, {"err", "*"}});
        op.failCodes = {-1, -2, -3, -4, -11};
        op.failCheck = [](World& w, long) -> std::string {
            if (w.err.iCode >= 0)
                return "its error record holds code " + std::to_string(w.err.iCode);
            return "";
        };
        op.afterCheck = [](World& w) -> std::string {
            CMsg* out = w.made[0];
            std::string why = ReceiverFault(out, {});
            if (!why.empty())
                return "the reply: " + why;
            std::string xml = Xml(out);
            std::vector<CMsg*> lent;
            int res = 0;
            if (CMsg* s = MSG_GetSub(out, 7, &res))
                lent.push_back(s);
            for (int k = 0, n = MSG_GetArrSize(out, 8); k < n; k++)
                if (CMsg* s = MSG_GetAtSubArr(out, 8, k, &res))
                    lent.push_back(s);
            for (CMsg* s : lent)
                MSG_Destroy(s);
            why = ReceiverFault(out, {});
            if (!why.empty())
                return "after MSG_Destroy of the reply's sub-messages, the reply: " + why;
            if (Xml(out) != xml)
                return "MSG_Destroy of the reply's sub-messages changed it";
            return "";
        };
        op.readBefore = before;
    }
    {
        OpDef& op = NewOp("SelfCheck.KeptBlock");
        op.prepare = [](World&) {};
        op.run = KeepABlock;
        op.selfCheck = true;
    }
}

// ---------------------------------------------------------------- whose blocks

// The functions of one object file, from its symbol table (local ones too).
struct Symbols {
    std::vector<uint64_t> start, end;
    std::vector<std::string> name;
};

std::map<std::string, Symbols>& g_aSymbols = *new std::map<std::string, Symbols>;

const Symbols& SymbolsOf(const std::string& p_sPath)
{
    auto it = g_aSymbols.find(p_sPath);
    if (it != g_aSymbols.end())
        return it->second;
    Symbols& s = g_aSymbols[p_sPath];
    std::string data = FileText(p_sPath);
    if (data.size() < sizeof(Elf64_Ehdr))
        return s;
    const Elf64_Ehdr* eh = reinterpret_cast<const Elf64_Ehdr*>(data.data());
    if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64 ||
        eh->e_shoff + (uint64_t)eh->e_shnum * sizeof(Elf64_Shdr) > data.size())
        return s;
    const Elf64_Shdr* sh = reinterpret_cast<const Elf64_Shdr*>(data.data() + eh->e_shoff);
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, std::string>> all;
    for (uint32_t want : {(uint32_t)SHT_SYMTAB, (uint32_t)SHT_DYNSYM}) {
        for (int k = 0; k < eh->e_shnum; k++) {
            if (sh[k].sh_type != want || sh[k].sh_link >= eh->e_shnum)
                continue;
            const Elf64_Shdr& strs = sh[sh[k].sh_link];
            if (sh[k].sh_offset + sh[k].sh_size > data.size() || strs.sh_offset + strs.sh_size > data.size())
                continue;
            const Elf64_Sym* sym = reinterpret_cast<const Elf64_Sym*>(data.data() + sh[k].sh_offset);
            for (size_t i = 0; i < sh[k].sh_size / sizeof(Elf64_Sym); i++) {
                if (ELF64_ST_TYPE(sym[i].st_info) != STT_FUNC || sym[i].st_value == 0 || sym[i].st_name >= strs.sh_size)
                    continue;
                const char* n = data.data() + strs.sh_offset + sym[i].st_name;
                all.push_back({{sym[i].st_value, sym[i].st_value + std::max<uint64_t>(sym[i].st_size, 1)},
                               Demangle(n)});
            }
        }
        if (!all.empty())
            break;
    }
    std::sort(all.begin(), all.end());
    for (const auto& a : all) {
        s.start.push_back(a.first.first);
        s.end.push_back(a.first.second);
        s.name.push_back(a.second);
    }
    return s;
}

enum Owner { kAllocator, kLibrary, kKit, kElse };

struct Frame {
    Owner owner = kElse;
    std::string file, name;
};

std::string g_sSelf;   // the program's own file

// The loaded objects, by their segments: made before the steps fork.
struct Object {
    std::string path, file;
    uintptr_t base;
    Owner owner;
};
struct Segment {
    uintptr_t lo, hi;
    size_t object;
};
std::vector<Object>& g_aObjects = *new std::vector<Object>;
std::vector<Segment>& g_aSegments = *new std::vector<Segment>;

void MapObjects()
{
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void*) {
            Object o;
            o.path = info->dlpi_name != NULL && info->dlpi_name[0] != '\0' ? info->dlpi_name : g_sSelf;
            o.file = o.path.substr(o.path.rfind('/') + 1);
            o.base = info->dlpi_addr;
            const std::string& b = o.file;
            if (b.find("libfail_alloc") != std::string::npos || b.compare(0, 5, "libc.") == 0 ||
                b.compare(0, 5, "libc-") == 0 || b.find("libstdc++") != std::string::npos ||
                b.find("libgcc_s") != std::string::npos || b.compare(0, 3, "ld-") == 0 ||
                b.find("linux-vdso") != std::string::npos)
                o.owner = kAllocator;
            else if (b.find("libxerces-c") != std::string::npos)
                o.owner = kLibrary;
            else if (b.find("libsvcclient") != std::string::npos || b.find("libbasetypes") != std::string::npos ||
                     o.path == g_sSelf)
                o.owner = kKit;
            else
                o.owner = kElse;
            if (o.owner == kKit || o.owner == kLibrary)
                SymbolsOf(o.path);
            g_aObjects.push_back(o);
            for (int k = 0; k < info->dlpi_phnum; k++) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[k];
                if (ph.p_type == PT_LOAD)
                    g_aSegments.push_back(
                        Segment{info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz,
                                g_aObjects.size() - 1});
            }
            return 0;
        },
        NULL);
    std::sort(g_aSegments.begin(), g_aSegments.end(),
              [](const Segment& x, const Segment& y) { return x.lo < y.lo; });
}

Frame Describe(void* p_pPc)
{
    static std::map<void*, Frame> s_aSeen;   // a step's blocks share most of their frames
    auto seen = s_aSeen.find(p_pPc);
    if (seen != s_aSeen.end())
        return seen->second;
    Frame& f = s_aSeen[p_pPc];
    uintptr_t at = reinterpret_cast<uintptr_t>(p_pPc) - 1;   // inside the call
    auto seg = std::upper_bound(g_aSegments.begin(), g_aSegments.end(), at,
                                [](uintptr_t a, const Segment& x) { return a < x.lo; });
    if (seg == g_aSegments.begin() || at >= (seg - 1)->hi) {
        f.name = "?";
        return f;
    }
    const Object& o = g_aObjects[(seg - 1)->object];
    f.file = o.file;
    f.owner = o.owner;
    if (o.owner == kKit || o.owner == kLibrary) {
        const Symbols& s = SymbolsOf(o.path);
        uint64_t off = at - o.base;
        size_t k = std::upper_bound(s.start.begin(), s.start.end(), off) - s.start.begin();
        if (k > 0 && off < s.end[k - 1])
            f.name = s.name[k - 1];
    }
    if (f.name.empty()) {
        // Named for a report only: the allocators' and others' names are not looked up in bulk.
        Dl_info info;
        f.name = o.owner != kAllocator && dladdr(reinterpret_cast<void*>(at), &info) != 0 && info.dli_sname != NULL
                     ? Demangle(info.dli_sname)
                     : "";
    }
    // The kit's memory managers of the XML library serve it as its allocator.
    if (f.owner == kKit && f.name.find("Memory::allocate(") != std::string::npos)
        f.owner = kAllocator;
    return f;
}

// A frame for a report: one whose name was not looked up is named now.
std::string Where(const Frame& f, void* p_pPc = NULL)
{
    std::string name = f.name;
    Dl_info info;
    if (name.empty() && p_pPc != NULL && dladdr(static_cast<char*>(p_pPc) - 1, &info) != 0 && info.dli_sname != NULL)
        name = Demangle(info.dli_sname);
    return (name.empty() ? std::string("?") : name) + " (" + f.file + ")";
}

// A left block's owner: the library's, with what it is, when its innermost
// frame past the allocators is the XML library's and the stack reaches the
// kit through a library function that is not the library's allocator (an
// object the kit made through that allocator is the kit's).
bool LibraryBlock(const std::vector<Frame>& p_aFrames, std::string* p_pWhat)
{
    size_t i = 0;
    while (i < p_aFrames.size() && p_aFrames[i].owner == kAllocator)
        i++;
    if (i == p_aFrames.size() || p_aFrames[i].owner != kLibrary)
        return false;
    size_t j = i, boundary = i;
    for (; j < p_aFrames.size() && (p_aFrames[j].owner == kLibrary || p_aFrames[j].owner == kAllocator); j++) {
        if (p_aFrames[j].owner == kLibrary)
            boundary = j;
    }
    if (j == p_aFrames.size() || p_aFrames[j].owner != kKit)
        return false;
    const std::string& via = p_aFrames[boundary].name;
    if (via.find("XMemory::operator new") != std::string::npos || via.find("MemoryManagerImpl::allocate") != std::string::npos)
        return false;
    *p_pWhat = "made in " + p_aFrames[i].name + ", reached from " + p_aFrames[j].name + " through " + via;
    return true;
}

// ---------------------------------------------------------------- one run of an operation

struct Outcome {
    enum Kind { kReturned, kKit, kBadAlloc, kStd, kOther };
    Kind kind = kReturned;
    long rc = 0;
    int code = 0;
    std::string text;

    bool operator==(const Outcome& o) const
    {
        return kind == o.kind && rc == o.rc && code == o.code && text == o.text;
    }
    bool operator!=(const Outcome& o) const { return !(*this == o); }
    std::string Str() const
    {
        switch (kind) {
        case kReturned: return "returned " + std::to_string(rc);
        case kKit: return "CException " + std::to_string(code) + " '" + Cut(text, 120) + "'";
        case kBadAlloc: return "std::bad_alloc";
        case kStd: return "std::exception " + text;
        default: return "exception " + text;
        }
    }
};

struct Run {
    Outcome out;
    long used = 0;
    bool fired = false;
};

// Runs the operation, armed with n (0: unarmed); nothing of the caller's
// allocates while armed.
Run Invoke(const OpDef& op, World& w, Mode mode, long n)
{
    Run r;
    auto arm = [&] {
        if (n > 0) {
            if (mode == kPersistent)
                g_cShim.armPersistent(n);
            else
                g_cShim.arm(n);
        }
    };
    auto disarm = [&] {
        if (n > 0) {
            r.used = g_cShim.disarm();
            r.fired = g_cShim.fired() != 0;
        }
    };
    arm();
    try {
        r.out.rc = op.run(w);
        disarm();
    } catch (const CException& e) {
        disarm();
        r.out.kind = Outcome::kKit;
        r.out.code = e.GetCode();
        r.out.text = e.GetText();
    } catch (const std::bad_alloc& e) {
        disarm();
        r.out.kind = Outcome::kBadAlloc;
    } catch (const std::exception& e) {
        disarm();
        r.out.kind = Outcome::kStd;
        r.out.text = Demangle(typeid(e).name()) + ": " + e.what();
    } catch (...) {
        disarm();
        r.out.kind = Outcome::kOther;
        std::type_info* t = abi::__cxa_current_exception_type();
        r.out.text = t != NULL ? Demangle(t->name()) : "?";
    }
    AfterRun(w);
    return r;
}

// What an operation gives unarmed, run after run.
struct Baseline {
    Outcome first, again;
    Shown v1, v2;   // the views after the first run, after the second
};
std::vector<Baseline>& g_aBaselines = *new std::vector<Baseline>;

// The records of the objects a failure may record in, with their texts.
std::vector<std::pair<CLastError*, std::string>> Records(World& w)
{
    std::vector<std::pair<CLastError*, std::string>> r;
    for (CLastError* e : std::initializer_list<CLastError*>{w.msg, w.other, w.list, w.dic, w.ma})
        if (e != NULL && e != w.rec)
            r.emplace_back(e, e->GetLastError());
    return r;
}

Baseline MakeBaseline(const OpDef& op)
{
    Baseline b;
    World w;
    if (op.readBefore)
        ReadOnce();
    op.prepare(w);
    b.first = Invoke(op, w, kTransient, 0).out;
    b.v1 = View(w, op.outs);
    if (op.renew)
        op.renew(w);
    b.again = Invoke(op, w, kTransient, 0).out;
    b.v2 = View(w, op.outs);
    Release(w);
    return b;
}

// The view a failure is to leave, from the one before it.
Shown FailedView(const OpDef& op, const Shown& p_aBefore, const Shown& p_aNow)
{
    Shown want = p_aBefore;
    for (auto& entry : want) {
        for (const auto& r : op.resets) {
            if (r.first == entry.first)
                entry.second = r.second;
        }
        if (entry.second == "*" || entry.second == "~" || (op.usable && entry.first == "msg")) {
            for (const auto& n : p_aNow)
                if (n.first == entry.first)
                    entry.second = n.second;
        }
    }
    return want;
}

struct StepResult {
    bool fired = false;
};

// The step's run of the operation and its checks, on the step's own thread.
void StepOnThread(size_t p_uOp, Mode p_eMode, long p_lN, StepResult* p_pResult)
{
    const OpDef& op = g_aOps[p_uOp];
    const Baseline& base = g_aBaselines[p_uOp];
    World w;
    if (op.readBefore)
        ReadOnce();
    op.prepare(w);
    Shown before = View(w, op.outs);
    std::vector<std::pair<CLastError*, std::string>> recs = Records(w);

    Run r = Invoke(op, w, p_eMode, p_lN);
    p_pResult->fired = r.fired;
    // Whether the step was reached, whatever the checks find: a sweep ends at the first that was not.
    fprintf(stderr, "REACHED: %d\n", r.fired ? 1 : 0);
    Note("%s %s step %ld: %s, %ld allocations, the failure %s (unarmed: %s)", op.name.c_str(),
         ModeName(p_eMode), p_lN, r.out.Str().c_str(), r.used, r.fired ? "made" : "not reached",
         base.first.Str().c_str());
    if (op.cApi && r.out.kind != Outcome::kReturned)
        Fail("%s leaves the C interface", r.out.Str().c_str());
    bool asUnarmed = r.out == base.first;
    if (asUnarmed) {
        Shown now = View(w, op.outs);
        if (Joined(now) != Joined(base.v1))
            Fail("%s as unarmed, but %s", r.out.Str().c_str(), Differ(base.v1, now).c_str());
    } else {
        if (!r.fired)
            Fail("%s with no failed allocation (unarmed: %s)", r.out.Str().c_str(), base.first.Str().c_str());
        switch (r.out.kind) {
        case Outcome::kReturned:
            if (std::find(op.failCodes.begin(), op.failCodes.end(), r.out.rc) == op.failCodes.end())
                Fail("%s when an allocation failed (unarmed: %s)", r.out.Str().c_str(), base.first.Str().c_str());
            break;
        case Outcome::kKit:
            // -11, or the base types' own "... Out of memory" with code 0, which
            // the value operations and the reader's handler let through.
            if (r.out.code != -11 && !(r.out.code == 0 && r.out.text.find("Out of memory") != std::string::npos))
                Fail("%s when an allocation failed (unarmed: %s)", r.out.Str().c_str(), base.first.Str().c_str());
            if (op.onlyMinus11 && r.out.code != -11)
                Fail("%s when an allocation failed, not CException -11 (unarmed: %s)", r.out.Str().c_str(),
                     base.first.Str().c_str());
            break;
        default:
            Fail("%s leaves it (unarmed: %s)", r.out.Str().c_str(), base.first.Str().c_str());
        }
        Shown now = View(w, op.outs);
        Shown want = FailedView(op, before, now);
        if (Joined(now) != Joined(want))
            Fail("%s, and %s", r.out.Str().c_str(), Differ(want, now).c_str());
        if (op.usable && w.msg != NULL) {
            CStream st(0, 512);
            if (w.msg->ToXml(&st) != 0)
                Fail("%s, and the message cannot be written: %s", r.out.Str().c_str(), w.msg->GetLastError());
        }
        if (op.failCheck && r.out.kind == Outcome::kReturned) {
            std::string why = op.failCheck(w, r.out.rc);
            if (!why.empty())
                Fail("%s, and %s", r.out.Str().c_str(), why.c_str());
        }
        for (const auto& e : Records(w)) {
            for (const auto& b : recs) {
                if (b.first == e.first && e.second != b.second &&
                    e.second.compare(0, 29, "MSG_Error(-11) : Memory error") != 0)
                    Fail("%s, and a record's text is '%s', neither '%s' as before nor a memory error",
                         r.out.Str().c_str(), Cut(e.second).c_str(), Cut(b.second).c_str());
            }
        }
    }
    if (op.afterCheck) {
        std::string why = op.afterCheck(w);
        if (!why.empty())
            Fail("%s, and %s", r.out.Str().c_str(), why.c_str());
    }

    // The same operation again, unarmed: after a success with fresh arguments
    // as the baseline's second run, after a failure with the same ones (they
    // are as they were) as its first, but where the failure left what it read.
    if (op.renew && (asUnarmed || op.usable))
        op.renew(w);
    Run again = Invoke(op, w, p_eMode, 0);
    const Outcome& wantOut = asUnarmed ? base.again : base.first;
    Shown wantView = asUnarmed ? base.v2 : base.v1;
    Shown now = View(w, op.outs);
    if (!asUnarmed) {
        // What a failure may leave in such an entry is not told: the run again may add to it.
        for (auto& entry : wantView)
            for (const auto& r : op.resets)
                if (r.first == entry.first && r.second == "*")
                    for (const auto& n : now)
                        if (n.first == entry.first)
                            entry.second = n.second;
    }
    if (again.out != wantOut)
        Fail("made again unarmed after %s, it %s, not as unarmed: %s", r.out.Str().c_str(), again.out.Str().c_str(),
             wantOut.Str().c_str());
    if (Joined(now) != Joined(wantView))
        Fail("made again unarmed after %s, %s", r.out.Str().c_str(), Differ(wantView, now).c_str());
    Release(w);
}

// A step in the child: the operation on a thread of its own, then the blocks
// it left once the thread has ended.
int ChildStep(size_t p_uOp, Mode p_eMode, long p_lN, bool p_bStacks)
{
    g_cShim.liveClear();
    if (p_bStacks)
        g_cShim.stacks(1);
    StepResult res;
    std::thread t(StepOnThread, p_uOp, p_eMode, p_lN, &res);
    t.join();
    long live = g_cShim.live();
    if (live < 0)
        Fail("the shim's table of blocks ran full");
    if (live == 0)
        return res.fired ? kStepDone : kStepUnreached;
    Note("%ld block(s) left after the step", live);
    if (!p_bStacks)
        return kStepKept;
    // Whose they are: the library's are listed ("LIB: ..."), the kit's fail the step.
    std::vector<std::string> kit;
    std::string detail;
    for (long k = 0; k < live; k++) {
        void* pcs[kFrames];
        int n = g_cShim.liveFrames(k, pcs, kFrames);
        std::vector<Frame> frames;
        for (int i = 0; i < n; i++)
            frames.push_back(Describe(pcs[i]));
        std::string what;
        if (LibraryBlock(frames, &what)) {
            fprintf(stderr, "LIB: %s\n", what.c_str());
            continue;
        }
        // Named by the kit's code that made it, else by its innermost frame past the allocators.
        std::string site = "an unknown place";
        for (int pass = 0; pass < 2 && site == "an unknown place"; pass++) {
            for (const Frame& f : frames) {
                if (pass == 0 ? f.owner == kKit : f.owner != kAllocator) {
                    site = Where(f);
                    break;
                }
            }
        }
        kit.push_back(site);
        if (kit.size() <= 2) {
            detail += "  a block allocated at\n";
            for (size_t i = 0; i < frames.size(); i++)
                detail += "    " + Where(frames[i], pcs[i]) + "\n";
        }
    }
    if (kit.empty())
        return res.fired ? kStepDone : kStepUnreached;
    fprintf(stderr, "FAIL: the kit keeps a block made in %s%s\n%s", kit[0].c_str(),
            kit.size() > 1 ? (" (and " + std::to_string(kit.size() - 1) + " more)").c_str() : "", detail.c_str());
    fflush(stderr);
    _exit(kStepFailed);
}

pid_t StartStep(size_t p_uOp, Mode p_eMode, long p_lN, bool p_bStacks, const std::string& p_sReport)
{
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (!p_sReport.empty()) {
        int fd = open(p_sReport.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
    }
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    alarm(60);   // a step that hangs fails
    int r = ChildStep(p_uOp, p_eMode, p_lN, p_bStacks);
    fflush(stdout);
    fflush(stderr);
    exit(r);   // through the exit handlers and static destructors
}

// ---------------------------------------------------------------- the sweep

struct Report {
    std::string fail;                // the failure's line
    std::vector<std::string> detail;
    std::vector<std::string> library;  // the library's blocks
    bool fired = false;
    int reached = -1;   // as the child said: 1, 0, or -1 when it did not say
    bool held = false;
};

std::vector<std::string> Lines(const std::string& p_sText)
{
    std::vector<std::string> v;
    size_t at = 0;
    while (at < p_sText.size()) {
        size_t e = p_sText.find('\n', at);
        if (e == std::string::npos)
            e = p_sText.size();
        v.push_back(p_sText.substr(at, e - at));
        at = e + 1;
    }
    return v;
}

// What a step's child said and how it ended.
Report ReadReport(int p_iStatus, const std::string& p_sText, bool p_bPrint)
{
    Report rep;
    std::vector<std::string> other;
    for (const std::string& l : Lines(p_sText)) {
        if (p_bPrint && l.compare(0, 9, "REACHED: ") != 0)
            fprintf(stderr, "%s\n", l.c_str());
        if (l.compare(0, 6, "FAIL: ") == 0 && rep.fail.empty())
            rep.fail = l.substr(6);
        else if (l.compare(0, 2, "  ") == 0 && !rep.fail.empty())
            rep.detail.push_back(l.substr(2));
        else if (l.compare(0, 5, "LIB: ") == 0)
            rep.library.push_back(l.substr(5));
        else if (l.compare(0, 9, "REACHED: ") == 0)
            rep.reached = atoi(l.c_str() + 9);
        else if (l.compare(0, 6, "NOTE: ") != 0 && !l.empty())
            other.push_back(l);
    }
    int code = WIFEXITED(p_iStatus) ? WEXITSTATUS(p_iStatus) : -1;
    rep.fired = code == kStepDone;
    if (WIFSIGNALED(p_iStatus)) {
        rep.fail = std::string("killed by signal ") + std::to_string(WTERMSIG(p_iStatus)) + " (" +
                   strsignal(WTERMSIG(p_iStatus)) + ")";
        for (size_t k = 0; k < other.size() && k < 3; k++)
            rep.fail += (k == 0 ? ": " : " | ") + other[k];
    } else if (code == kStepFailed) {
        if (rep.fail.empty())
            rep.fail = "failed without saying why" + (other.empty() ? std::string() : ": " + other[0]);
    } else if (code != kStepDone && code != kStepUnreached && code != kStepKept) {
        rep.fail = "exit status " + std::to_string(code) + (other.empty() ? std::string() : ": " + other[0]);
    }
    rep.held = rep.fail.empty();
    return rep;
}

// Digits out, so that failures that differ in counts alone are one.
std::string Shape(const std::string& p_s)
{
    std::string s;
    for (size_t i = 0; i < p_s.size(); i++) {
        if (isdigit((unsigned char)p_s[i])) {
            s += '#';
            while (i + 1 < p_s.size() && isdigit((unsigned char)p_s[i + 1]))
                i++;
        } else {
            s += p_s[i];
        }
    }
    return s;
}

struct Group {
    std::string text;
    std::vector<std::string> detail;
    long first = 0, last = 0;
    int count = 0;
};

struct SweepState {
    size_t op;
    long next = 1;
    long end = LONG_MAX;   // the first step not reached
    int running = 0;
    bool stacks = false;   // a step left blocks: the later ones take their stacks at once
    long failed = 0;
    long silent = 0;       // failed steps that did not say whether they were reached
    long steps = 0;        // steps reached
    std::map<std::string, Group> groups;   // by shape
    std::map<std::string, long> library;   // the library's blocks, what they are: how many
    long libSteps = 0;
};

int g_iJobs = 0;
bool g_bVerbose = false;

double Now()
{
    struct timeval tv;
    gettimeofday(&tv, NULL);
    return tv.tv_sec + tv.tv_usec / 1e6;
}

void Record(SweepState& s, long p_lStep, const Report& rep)
{
    if (!rep.library.empty()) {
        s.libSteps++;
        for (const std::string& l : rep.library)
            s.library[l]++;
    }
    if (rep.held)
        return;
    s.failed++;
    Group& g = s.groups[Shape(rep.fail)];
    if (g.count == 0) {
        g.text = rep.fail;
        g.detail = rep.detail;
        g.first = p_lStep;
    }
    g.first = std::min(g.first, p_lStep);
    g.last = std::max(g.last, p_lStep);
    g.count++;
}

// Sweeps the operations in one mode, a few steps at a time; the failed steps.
long SweepMode(const std::vector<size_t>& p_aOps, Mode p_eMode)
{
    double t0 = Now();
    std::vector<SweepState> sweeps;
    for (size_t op : p_aOps) {
        sweeps.emplace_back();
        sweeps.back().op = op;
    }
    struct Running {
        size_t sweep;
        long step;
        bool stacks;
        int slot;
    };
    std::map<pid_t, Running> running;
    std::vector<bool> slotBusy(g_iJobs, false);
    auto slotPath = [](int k) { return g_sDir + "/slot" + std::to_string(k); };
    std::vector<std::pair<size_t, long>> rerun;   // steps to run again with stacks
    size_t first = 0;   // sweeps before it are done
    while (true) {
        for (int k = 0; k < g_iJobs; k++) {
            if (slotBusy[k])
                continue;
            size_t sw = SIZE_MAX;
            long step = 0;
            bool stacks = false;
            if (!rerun.empty()) {
                sw = rerun.back().first;
                step = rerun.back().second;
                stacks = true;
                rerun.pop_back();
            } else {
                for (size_t i = first; i < sweeps.size(); i++) {
                    SweepState& s = sweeps[i];
                    if (s.next < s.end && s.running < g_iJobs) {
                        sw = i;
                        step = s.next++;
                        stacks = s.stacks;
                        break;
                    }
                }
            }
            if (sw == SIZE_MAX)
                break;
            pid_t pid = StartStep(sweeps[sw].op, p_eMode, step, stacks, slotPath(k));
            if (pid < 0) {
                perror("fork");
                exit(2);
            }
            slotBusy[k] = true;
            sweeps[sw].running++;
            running[pid] = Running{sw, step, stacks, k};
        }
        while (first < sweeps.size() && sweeps[first].next >= sweeps[first].end && sweeps[first].running == 0)
            first++;
        if (running.empty())
            break;
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0 || running.count(pid) == 0)
            continue;
        Running r = running[pid];
        running.erase(pid);
        slotBusy[r.slot] = false;
        SweepState& s = sweeps[r.sweep];
        s.running--;
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        Report rep = ReadReport(status, FileText(slotPath(r.slot)), false);
        bool unreached = code == kStepUnreached || rep.reached == 0;
        if (unreached)
            s.end = std::min(s.end, r.step);
        if (code == kStepKept) {
            rerun.emplace_back(r.sweep, r.step);
            s.stacks = true;
            continue;
        }
        if (!unreached)
            s.steps++;
        Record(s, r.step, rep);
        // A sweep whose steps fail before they say whether they were reached
        // would not end: it stops.
        if (!rep.held && rep.reached < 0 && ++s.silent == 50) {
            s.end = std::min(s.end, s.next);
            Report stop;
            stop.fail = "the sweep stopped: 50 steps failed before the operation ran";
            Record(s, r.step, stop);
        }
    }
    double secs = Now() - t0;

    long failed = 0, steps = 0, groups = 0, libSteps = 0, libOps = 0;
    for (const SweepState& s : sweeps) {
        failed += s.failed;
        steps += s.steps;
        groups += (long)s.groups.size();
        libSteps += s.libSteps;
        libOps += s.libSteps > 0;
    }
    printf("%s: %zu operations, %ld steps, %ld failed (%ld distinct), %.1f s\n", ModeName(p_eMode), sweeps.size(),
           steps, failed, groups, secs);
    for (const SweepState& s : sweeps) {
        const std::string& name = g_aOps[s.op].name;
        for (const auto& g : s.groups) {
            const Group& gr = g.second;
            printf("  FAIL %s [%s] step %ld", name.c_str(), ModeName(p_eMode), gr.first);
            if (gr.count > 1)
                printf(" (%d steps, %ld to %ld)", gr.count, gr.first, gr.last);
            printf(": %s\n", gr.text.c_str());
            for (size_t k = 0; k < gr.detail.size() && (g_bVerbose || k < 14); k++)
                printf("      %s\n", gr.detail[k].c_str());
        }
    }
    if (libSteps > 0) {
        printf("  blocks the XML library keeps of its own: in %ld steps of %ld operations%s\n", libSteps, libOps,
               g_bVerbose ? ":" : " (--verbose lists them)");
        for (const SweepState& s : sweeps) {
            if (!g_bVerbose || s.libSteps == 0)
                continue;
            printf("    %s [%s], %ld steps:\n", g_aOps[s.op].name.c_str(), ModeName(p_eMode), s.libSteps);
            for (const auto& l : s.library)
                printf("      %ld x %s\n", l.second, l.first.c_str());
        }
    }
    if (g_bVerbose) {
        for (const SweepState& s : sweeps)
            printf("    %s: %ld steps\n", g_aOps[s.op].name.c_str(), s.end == LONG_MAX ? s.steps : s.end - 1);
    }
    fflush(stdout);
    return failed;
}

// A step alone, saying what it saw; 0 when it held.
int SingleStep(size_t p_uOp, Mode p_eMode, long p_lStep)
{
    g_bNotes = true;
    std::string path = g_sDir + "/single";
    for (bool stacks : {false, true}) {
        int status = 0;
        pid_t pid = StartStep(p_uOp, p_eMode, p_lStep, stacks, path);
        if (pid < 0 || waitpid(pid, &status, 0) != pid) {
            perror("fork");
            return 1;
        }
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == kStepKept && !stacks) {
            fprintf(stderr, "blocks were left: the step again, with their stacks\n");
            continue;
        }
        Report rep = ReadReport(status, FileText(path), true);
        const char* what = rep.fired ? "done" : "not reached";
        if (!rep.held)
            printf("%s [%s] step %ld: FAILED: %s\n", g_aOps[p_uOp].name.c_str(), ModeName(p_eMode), p_lStep,
                   rep.fail.c_str());
        else
            printf("%s [%s] step %ld: %s%s\n", g_aOps[p_uOp].name.c_str(), ModeName(p_eMode), p_lStep, what,
                   rep.library.empty() ? "" : ", the XML library keeps blocks of its own");
        return rep.held ? 0 : 1;
    }
    return 1;
}

bool Named(const OpDef& p_cOp, const std::vector<std::string>& p_aWanted)
{
    const std::string& p_sName = p_cOp.name;
    if (p_cOp.selfCheck)
        return std::find(p_aWanted.begin(), p_aWanted.end(), p_sName) != p_aWanted.end();
    if (p_aWanted.empty())
        return true;
    for (const std::string& w : p_aWanted) {
        if (fnmatch(w.c_str(), p_sName.c_str(), 0) == 0)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> aWanted;
    std::vector<Mode> aModes = {kTransient, kPersistent};
    long lStep = 0;
    bool bList = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--verbose")
            g_bVerbose = true;
        else if (a == "--list")
            bList = true;
        else if (a == "--jobs" && i + 1 < argc)
            g_iJobs = atoi(argv[++i]) > 0 ? atoi(argv[i]) : 1;
        else if (a == "--step" && i + 1 < argc)
            lStep = atol(argv[++i]);
        else if (a == "--op" && i + 1 < argc)
            aWanted.push_back(argv[++i]);
        else if (a == "--mode" && i + 1 < argc) {
            std::string m = argv[++i];
            if (m == "transient")
                aModes = {kTransient};
            else if (m == "persistent")
                aModes = {kPersistent};
            else if (m == "both")
                aModes = {kTransient, kPersistent};
            else {
                fprintf(stderr, "unknown mode '%s'\n", m.c_str());
                return 2;
            }
        } else {
            fprintf(stderr,
                    "usage: %s [--verbose] [--jobs n] [--mode transient|persistent|both] [--op NAME ...]"
                    " [--step n] [--list]\n",
                    argv[0]);
            return 2;
        }
    }
    if (g_iJobs == 0) {
        cpu_set_t cSet;
        int iCpus = sched_getaffinity(0, sizeof(cSet), &cSet) == 0 ? CPU_COUNT(&cSet) : 1;
        g_iJobs = iCpus < 1 ? 1 : iCpus > 4 ? 4 : iCpus;
    }

    g_cShim.arm = (void (*)(long))dlsym(RTLD_DEFAULT, "svckit_fail_arm");
    g_cShim.armPersistent = (void (*)(long))dlsym(RTLD_DEFAULT, "svckit_fail_arm_persistent");
    g_cShim.disarm = (long (*)())dlsym(RTLD_DEFAULT, "svckit_fail_disarm");
    g_cShim.fired = (int (*)())dlsym(RTLD_DEFAULT, "svckit_fail_fired");
    g_cShim.live = (long (*)())dlsym(RTLD_DEFAULT, "svckit_fail_live");
    g_cShim.liveClear = (void (*)())dlsym(RTLD_DEFAULT, "svckit_fail_live_clear");
    g_cShim.stacks = (void (*)(int))dlsym(RTLD_DEFAULT, "svckit_fail_stacks");
    g_cShim.liveFrames = (int (*)(long, void**, int))dlsym(RTLD_DEFAULT, "svckit_fail_live_frames");
    if (g_cShim.arm == NULL || g_cShim.armPersistent == NULL || g_cShim.disarm == NULL || g_cShim.fired == NULL ||
        g_cShim.live == NULL || g_cShim.liveClear == NULL || g_cShim.stacks == NULL || g_cShim.liveFrames == NULL) {
        fprintf(stderr, "the fail_alloc shim is not preloaded (LD_PRELOAD)\n");
        return 2;
    }
    char szSelf[4096];
    ssize_t n = readlink("/proc/self/exe", szSelf, sizeof(szSelf) - 1);
    g_sSelf = n > 0 ? std::string(szSelf, (size_t)n) : argv[0];

    const char* szBase = getenv("TMPDIR");
    std::string sTmpl = std::string(szBase && *szBase ? szBase : "/tmp") + "/svckit-msgsweep-XXXXXX";
    std::vector<char> aDir(sTmpl.begin(), sTmpl.end());
    aDir.push_back('\0');
    if (mkdtemp(aDir.data()) == NULL) {
        perror("mkdtemp");
        return 2;
    }
    g_sDir = aDir.data();
    g_sDicPath = g_sDir + "/sweep_all.xml";
    g_sSmallDicPath = g_sDir + "/sweep_small.xml";
    g_sSmallNsDicPath = g_sDir + "/sweep_small_ns.xml";
    // Everything in the directory goes: a step that fails leaves what it made (a dump file).
    auto cleanUp = [] {
        if (g_iServer > 0) {
            kill(g_iServer, SIGTERM);
            waitpid(g_iServer, NULL, 0);
        }
        if (DIR* d = opendir(g_sDir.c_str())) {
            while (struct dirent* e = readdir(d))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                    unlink((g_sDir + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(g_sDir.c_str());
    };
    const std::string sKeyFile = g_sDir + "/user.key";
    CString sKeyErr;
    if (!WriteFile(g_sDicPath, kDictionary) || !WriteFile(g_sSmallDicPath, kSmallDictionary) ||
        !WriteFile(g_sSmallNsDicPath, Namespaced(kSmallDictionary)) ||
        CCrypt::WriteUserKeyFile(sKeyFile.c_str(), kKey, sKeyErr) < 0) {
        perror(g_sDir.c_str());
        cleanUp();
        return 2;
    }
    int iPort = StartServer();
    if (iPort < 0) {
        perror("stand-in server");
        cleanUp();
        return 2;
    }
    // The XML platform and the process-wide dictionary, and the kit set up
    // with the sweep classes' dictionary, before any step.
    try {
        MA_InitXmlPlatform();
        Dic()->InitDictionary(g_sDicPath.c_str());
    } catch (CException& e) {
        fprintf(stderr, "set-up: %d %s\n", e.GetCode(), e.GetText());
        cleanUp();
        return 2;
    }
    CSvcClientError cErr;
    if (CSvcClient::Initialize(sKeyFile.c_str(), SWEEP_DICTIONARY, "127.0.0.1", iPort, 10, &cErr) != 0) {
        fprintf(stderr, "set-up of the kit: %d %s\n", cErr.m_iCode, cErr.m_sText.ToStr());
        cleanUp();
        return 2;
    }

    DefineOps();
    std::vector<size_t> aOps;
    for (size_t k = 0; k < g_aOps.size(); k++)
        if (Named(g_aOps[k], aWanted))
            aOps.push_back(k);
    if (aOps.empty()) {
        fprintf(stderr, "no operation is named so (--list names them)\n");
        cleanUp();
        return 2;
    }

    // What each operation gives unarmed, each on a thread of its own as the
    // steps run: it also makes what the process makes once (the keys and exit
    // handlers of the threads' releases, the library's lazy data) before any
    // step arms.
    std::thread([] {
        CMsg* m = NewFilled();
        g_sReadable = Xml(m);
        delete m;
    }).join();
    g_aBaselines.resize(g_aOps.size());
    for (size_t k : aOps)
        std::thread([k] { g_aBaselines[k] = MakeBaseline(g_aOps[k]); }).join();
    if (bList) {
        for (size_t k : aOps) {
            printf("%-44s unarmed: %s\n", g_aOps[k].name.c_str(), g_aBaselines[k].first.Str().c_str());
            for (const auto& entry : g_bVerbose ? g_aBaselines[k].v1 : Shown())
                printf("    %s: %s\n", entry.first.c_str(), Cut(entry.second, 160).c_str());
        }
        cleanUp();
        return 0;
    }
    for (size_t k : aOps) {
        const Outcome& o = g_aBaselines[k].first;
        if (o.kind != Outcome::kReturned && o.kind != Outcome::kKit) {
            fprintf(stderr, "%s unarmed: %s\n", g_aOps[k].name.c_str(), o.Str().c_str());
            cleanUp();
            return 2;
        }
    }
    // The loaded objects and the symbols of the kit's and the library's, read
    // once before the steps fork.
    MapObjects();

    int iRet = 0;
    if (lStep > 0) {
        if (aOps.size() != 1 || aModes.size() != 1) {
            fprintf(stderr, "--step takes one operation (--op) and one mode (--mode)\n");
            cleanUp();
            return 2;
        }
        iRet = SingleStep(aOps[0], aModes[0], lStep);
    } else {
        long failed = 0;
        for (Mode m : aModes)
            failed += SweepMode(aOps, m);
        if (failed > 0) {
            fprintf(stderr, "FAIL: %ld step(s) failed\n", failed);
            iRet = 1;
        } else {
            printf("PASS\n");
        }
    }
    cleanUp();
    return iRet;
}
