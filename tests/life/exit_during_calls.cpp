// The process ends while threads are inside the kit: two read replies with
// LoadXml, two call the stand-in server and one keeps loading the dictionary
// (a second Initialize, which parses it and fails with -2), when the main
// thread returns from main. Each round is a process of its own; it must end
// with status 0, and no call may fail before it ends.
//
// usage: exit_during_calls [rounds]
#include "ccrypt.h"
#include "exception.h"
#include "msg.h"
#include "msg_dic.h"
#include "standin_server.h"
#include "svcclient.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kDictionary[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n"
    "<msg_dictionary>\n"
    "  <msg no=\"10\" name=\"SysReject\">\n"
    "    <tag no=\"6\" name=\"iSysCode\" type=\"integer\"/>\n"
    "    <tag no=\"7\" name=\"sSysReasonText\" type=\"string\"/>\n"
    "    <tag no=\"8\" name=\"iSysRefMsgNo\" type=\"integer\"/>\n"
    "  </msg>\n"
    "  <msg no=\"500\" name=\"Deal\">\n"
    "    <tag no=\"1\" name=\"sCcy\" type=\"string\"/>\n"
    "    <tag no=\"2\" name=\"iCount\" type=\"integer\"/>\n"
    "    <tag no=\"3\" name=\"daRates\" type=\"double\" array=\"Y\"/>\n"
    "    <tag no=\"4\" name=\"maLegs\" type=\"m501\" array=\"Y\"/>\n"
    "  </msg>\n"
    "  <msg no=\"501\" name=\"Leg\">\n"
    "    <tag no=\"11\" name=\"nStart\" type=\"date\"/>\n"
    "    <tag no=\"12\" name=\"dRate\" type=\"double\"/>\n"
    "  </msg>\n"
    "</msg_dictionary>\n";

const int kSvc = 77;
const int kReaders = 2, kCallers = 2, kLoaders = 1;

// Plain pointers: the threads still read them while the process ends.
const char* g_szDic = NULL;
const char* g_szKey = NULL;
int g_iPort = -1;

[[noreturn]] void Die(const char* p_szWhat, const char* p_szText)
{
    fprintf(stderr, "%s: %s\n", p_szWhat, p_szText);
    fflush(stderr);
    _exit(3);
}

// A deal of a few values, legs and rates.
void FillDeal(CMsg& p_cDeal)
{
    int r = p_cDeal.SetValue(1, "EUR") | p_cDeal.SetValue(2, 42);
    for (int i = 0; i < 20; i++)
        r |= p_cDeal.SetValue(3, 0.25 * i);
    for (int i = 0; i < 8; i++) {
        CMsg* pLeg = new CMsg(501, 500, 4, MA_GetMsgDic());
        r |= pLeg->SetValue(11, CDate("20240131")) | pLeg->SetValue(12, 0.5 * i) | p_cDeal.SetValue(4, pLeg);
    }
    if (r != 0)
        Die("fill", p_cDeal.GetLastError());
}

void Read(const std::string& p_sXml, std::atomic<long>& p_cDone)
{
    for (;;) {
        CMsg cMsg(0, 0, 0, MA_GetMsgDic());
        int iCount = 0;
        if (cMsg.LoadXml(p_sXml.c_str()) != 0 || cMsg.GetValue(2, &iCount) != 0 || iCount != 42 ||
            cMsg.GetArrSize(4) != 8)
            Die("read", "the reply did not read back");
        p_cDone++;
    }
}

void Call(const std::string&, std::atomic<long>& p_cDone)
{
    for (;;) {
        CMsg cReq(500, 0, 0, MA_GetMsgDic());
        FillDeal(cReq);
        CMsg cRep(0, 0, 0, MA_GetMsgDic());
        CSvcClientError cErr;
        int iCount = 0;
        if (CSvcClient::CallServiceByMsg(kSvc, &cReq, &cRep, &cErr) != 0)
            Die("call", cErr.GetText().ToStr());
        if (cRep.GetValue(2, &iCount) != 0 || iCount != 42)
            Die("call", "the reply did not read back");
        p_cDone++;
    }
}

void Load(const std::string&, std::atomic<long>& p_cDone)
{
    for (;;) {
        CSvcClientError cErr;
        if (CSvcClient::Initialize(g_szKey, g_szDic, "127.0.0.1", g_iPort, 60, &cErr) != -2)
            Die("load", cErr.GetText().ToStr());
        p_cDone++;
    }
}

// One round: set up, start the threads, let each get some work done, end.
void Round(int p_iRound)
{
    CSvcClientError cErr;
    if (CSvcClient::Initialize(g_szKey, g_szDic, "127.0.0.1", g_iPort, 60, &cErr) != 0)
        Die("Initialize", cErr.GetText().ToStr());
    CStream cXml;
    {
        CMsg cDeal(500, 0, 0, MA_GetMsgDic());
        FillDeal(cDeal);
        if (cDeal.ToXml(&cXml) != 0)
            Die("ToXml", cDeal.GetLastError());
    }
    std::string sXml(cXml.m_pData, cXml.m_iSize);

    const int kThreads = kReaders + kCallers + kLoaders;
    static std::atomic<long> s_aDone[kThreads];
    for (int i = 0; i < kThreads; i++) {
        void (*pWork)(const std::string&, std::atomic<long>&) = i < kReaders ? Read : i < kReaders + kCallers ? Call : Load;
        std::thread([pWork, sXml, i] {
            try {
                pWork(sXml, s_aDone[i]);
            } catch (const CException& e) {
                Die("thread", e.GetText());
            }
        }).detach();
    }
    // Every thread at work, then a little more, longer in later rounds, so
    // that the end meets them at different points.
    for (int i = 0; i < kThreads; i++)
        while (s_aDone[i].load() < 2)
            usleep(200);
    struct timespec ts = {0, (long)(p_iRound % 8) * 700000L};
    nanosleep(&ts, NULL);
}

} // namespace

int main(int argc, char** argv)
{
    int iRounds = argc > 1 ? atoi(argv[1]) : 16;
    char szDir[] = "/tmp/svckit-exit-XXXXXX";
    if (mkdtemp(szDir) == NULL) {
        perror("mkdtemp");
        return 2;
    }
    g_szDic = strdup((std::string(szDir) + "/dic.xml").c_str());
    g_szKey = strdup((std::string(szDir) + "/user.key").c_str());
    FILE* fp = fopen(g_szDic, "w");
    if (fp == NULL || fputs(kDictionary, fp) < 0 || fclose(fp) != 0) {
        perror(g_szDic);
        return 2;
    }
    CString sErr;
    if (CCrypt::WriteUserKeyFile(g_szKey, "EXIT-KEY-0123", sErr) != 0) {
        fprintf(stderr, "key file: %s\n", sErr.ToStr());
        return 2;
    }
    int iServer = -1;
    g_iPort = CStandinServer::StartInChild(600, &iServer);
    if (g_iPort < 0) {
        fprintf(stderr, "the stand-in server does not start\n");
        return 2;
    }

    int iFailed = 0;
    for (int i = 0; i < iRounds; i++) {
        fflush(stdout);
        fflush(stderr);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(60);
            Round(i);
            exit(0);   // as main returns: exit handlers and static destructors, threads still at work
        }
        int iStatus = 0;
        if (pid < 0 || waitpid(pid, &iStatus, 0) != pid) {
            perror("fork");
            iFailed++;
            break;
        }
        if (WIFSIGNALED(iStatus)) {
            fprintf(stderr, "round %d: killed by signal %d (%s)\n", i, WTERMSIG(iStatus), strsignal(WTERMSIG(iStatus)));
            iFailed++;
        } else if (WEXITSTATUS(iStatus) != 0) {
            fprintf(stderr, "round %d: exit status %d\n", i, WEXITSTATUS(iStatus));
            iFailed++;
        }
    }

    kill(iServer, SIGTERM);
    waitpid(iServer, NULL, 0);
    unlink(g_szDic);
    unlink(g_szKey);
    rmdir(szDir);
    printf("%d rounds, %d failed\n", iRounds, iFailed);
    return iFailed == 0 ? 0 : 1;
}
