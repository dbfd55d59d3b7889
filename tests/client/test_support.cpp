/*
 * Builds the shared test fixtures on demand and keeps them in one process-wide T_State, torn down
 * at exit. The file helpers go through TS_PathOf, which places a name in the temporary directory
 * and records it for deletion. The server helpers go through TS_Server, which starts the server on
 * the first call. TS_InitKit joins both sides, since the kit needs the key file, the dictionary
 * and the port. A kit failure is returned to the caller, while a failed mkdtemp, fopen, key file
 * write or server start aborts the process.
 */
#include "test_support.h"

#include "ccrypt.h"
#include "standin_server.h"
#include "svcclient.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The numbers must agree with the TS_MSG_ and TS_TAG_ macros of test_support.h: TS_TAG_DATE, 558,
// is nCalcDate of message 500. Type m3404 refers to message 3404.
const char kDictionary[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n"
    "<msg_dictionary>\n"
    "  <msg no=\"1\" name=\"One\"><tag no=\"101\" name=\"sText\" type=\"string\"/></msg>\n"
    "  <msg no=\"10\" name=\"SysReject\">\n"
    "    <tag no=\"6\" name=\"iSysCode\" type=\"integer\"/>\n"
    "    <tag no=\"7\" name=\"sSysReasonText\" type=\"string\"/>\n"
    "    <tag no=\"8\" name=\"iSysRefMsgNo\" type=\"integer\"/>\n"
    "  </msg>\n"
    "  <msg no=\"500\" name=\"TestRequest\">\n"
    "    <tag no=\"802\" name=\"sCalcCcy\" type=\"string\"/>\n"
    "    <tag no=\"383\" name=\"iPeriodNo\" type=\"integer\"/>\n"
    "    <tag no=\"2990\" name=\"dFixingRate\" type=\"double\"/>\n"
    "    <tag no=\"874\" name=\"bFixingYN\" type=\"bool\"/>\n"
    "    <tag no=\"558\" name=\"nCalcDate\" type=\"date\"/>\n"
    "    <tag no=\"941\" name=\"daRungPrices\" type=\"double\" array=\"Y\"/>\n"
    "    <tag no=\"4569\" name=\"maTrmPeriod\" type=\"m3404\" array=\"Y\"/>\n"
    "    <tag no=\"20\" name=\"iaCounts\" type=\"integer\" array=\"Y\"/>\n"
    "    <tag no=\"21\" name=\"saNames\" type=\"string\" array=\"Y\"/>\n"
    "    <tag no=\"22\" name=\"baFlags\" type=\"bool\" array=\"Y\"/>\n"
    "    <tag no=\"23\" name=\"naDates\" type=\"date\" array=\"Y\"/>\n"
    "    <tag no=\"30\" name=\"mPeriod\" type=\"m3404\"/>\n"
    "  </msg>\n"
    "  <msg no=\"501\" name=\"TestResult\">\n"
    "    <tag no=\"383\" name=\"iPeriodNo\" type=\"integer\"/>\n"
    "    <tag no=\"802\" name=\"sCalcCcy\" type=\"string\"/>\n"
    "  </msg>\n"
    "  <msg no=\"3404\" name=\"TrmPeriod\">\n"
    "    <tag no=\"451\" name=\"nStartDate\" type=\"date\"/>\n"
    "    <tag no=\"205\" name=\"nEndDate\" type=\"date\"/>\n"
    "  </msg>\n"
    "</msg_dictionary>\n";

struct T_State {
    std::string sDir;
    std::map<std::string, std::string> aPaths;
    CStandinServer* pServer;
    // Set before the single attempt, so a failed one is not repeated and iKitResult keeps its
    // code.
    bool bKitTried;
    int iKitResult;

    T_State() : pServer(NULL), bKitTried(false), iKitResult(-1) {}
    // Runs at normal exit, as State() holds a static object. Files go before the directory because
    // rmdir removes only an empty one; a file made there without TS_PathOf would keep it in place.
    ~T_State()
    {
        if (pServer) {
            pServer->Stop();
            delete pServer;
        }
        // A name is recorded even if no file was ever written under it; unlink then fails and the
        // loop goes on.
        for (std::map<std::string, std::string>::iterator it = aPaths.begin(); it != aPaths.end(); ++it)
            unlink(it->second.c_str());
        if (!sDir.empty())
            rmdir(sDir.c_str());
    }
};

T_State& State()
{
    static T_State s;
    return s;
}

} // namespace

extern "C" const char* TS_TempDir(void)
{
    T_State& s = State();
    if (s.sDir.empty()) {
        const char* szBase = getenv("TMPDIR");
        std::string sTmpl = std::string(szBase && *szBase ? szBase : "/tmp") + "/svckit-client-XXXXXX";
        // mkdtemp overwrites the six X characters in place, so it needs a writable,
        // zero-terminated copy. An unset or empty TMPDIR gives the template
        // /tmp/svckit-client-XXXXXX.
        std::vector<char> buf(sTmpl.begin(), sTmpl.end());
        buf.push_back('\0');
        if (mkdtemp(&buf[0]) == NULL) {
            perror("mkdtemp");
            abort();
        }
        s.sDir = &buf[0];
    }
    return s.sDir.c_str();
}

extern "C" const char* TS_PathOf(const char* p_szName)
{
    T_State& s = State();
    // A new name gets an empty entry here, filled in just once. Later insertions do not move map
    // nodes, so the returned pointer stays valid.
    std::string& sPath = s.aPaths[p_szName];
    if (sPath.empty())
        sPath = std::string(TS_TempDir()) + "/" + p_szName;
    return sPath.c_str();
}

extern "C" const char* TS_WriteFile(const char* p_szName, const char* p_szContent)
{
    const char* szPath = TS_PathOf(p_szName);
    FILE* fp = fopen(szPath, "wb");
    if (fp == NULL) {
        perror(szPath);
        abort();
    }
    fwrite(p_szContent, 1, strlen(p_szContent), fp);
    fclose(fp);
    return szPath;
}

extern "C" const char* TS_DictionaryPath(void)
{
    static const char* szPath = NULL;
    if (szPath == NULL)
        szPath = TS_WriteFile("dictionary.xml", kDictionary);
    return szPath;
}

extern "C" const char* TS_MakeKeyFile(const char* p_szName, const char* p_szKey)
{
    const char* szPath = TS_PathOf(p_szName);
    CString sErr;
    if (CCrypt::WriteUserKeyFile(szPath, p_szKey, sErr) < 0) {
        fprintf(stderr, "key file: %s\n", sErr.ToStr());
        abort();
    }
    return szPath;
}

extern "C" const char* TS_KeyFilePath(void)
{
    static const char* szPath = NULL;
    if (szPath == NULL)
        szPath = TS_MakeKeyFile("user.key", TS_USER_KEY);
    return szPath;
}

CStandinServer* TS_Server()
{
    T_State& s = State();
    if (s.pServer == NULL) {
        s.pServer = new CStandinServer;
        // No connection bound; an hour at most.
        if (s.pServer->Start(0, 3600) < 0) {
            perror("stand-in server");
            abort();
        }
    }
    return s.pServer;
}

extern "C" int TS_ServerPort(void)
{
    return TS_Server()->GetPort();
}

extern "C" void TS_ServerAddAction(int p_eAction)
{
    TS_Server()->AddAction(p_eAction);
}

extern "C" void TS_ServerAddRefuse(int p_iCode, const char* p_szText, int p_iRef)
{
    TS_Server()->AddRefuse(p_iCode, p_szText, p_iRef);
}

extern "C" void TS_ServerAddReply(const char* p_szXml)
{
    TS_Server()->AddReply(p_szXml);
}

extern "C" void TS_ServerClearScript(void)
{
    TS_Server()->ClearScript();
}

extern "C" int TS_ServerRequestCount(void)
{
    return TS_Server()->GetRequestCount();
}

extern "C" int TS_InitKit(void)
{
    T_State& s = State();
    if (!s.bKitTried) {
        s.bKitTried = true;
        CSvcClientError cErr;
        // Evaluating these arguments writes both files and starts the server if that has not
        // happened yet.
        s.iKitResult = CSvcClient::Initialize(TS_KeyFilePath(), TS_DictionaryPath(), "127.0.0.1", TS_ServerPort(),
                                              TS_TIMEOUT, &cErr);
        if (s.iKitResult != 0)
            fprintf(stderr, "kit set-up failed: %d %s\n", s.iKitResult, cErr.m_sText.ToStr());
    }
    return s.iKitResult;
}

extern "C" int TS_KitReady(void)
{
    // Makes no attempt itself: the result is 0 before TS_InitKit has run as well as after it
    // failed.
    return State().bKitTried && State().iKitResult == 0;
}
