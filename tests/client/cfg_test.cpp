// Configuration file: reader and the settings Initialize takes from it.
#include "cfg_reader.h"
#include "file_read_impl.h"
#include "svcclient.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// The two required keys besides server, so that a table row only has to add the part it tests.
const char kBase[] = "msg_dic=dic.xml\nkey_file=user.key\n";

// One configuration text and its expected outcome. With iRet 0 the settings are compared;
// otherwise only szText is, and the other expected fields are fillers.
struct T_CfgCase {
    const char* szName;
    std::string sContent;
    int iRet;
    const char* szHost;
    int iPort;
    int iTimeOut;
    const char* szDic;
    const char* szText;   // error text when iRet < 0
};

} // namespace

// Calls ReadConfig directly, so valid settings can be tried row after row without setting up the
// kit, which accepts only one set-up per process.
TEST(ClientConfig, SettingsTable)
{
    // No newline follows the junk, so in the long-line row "server=h 6" stands on the same
    // physical line. The reader takes 2047 characters at a time, which makes the remainder count
    // as a line of its own, and its server key is found.
    std::string sLong = "junk=" + std::string(2042, 'a');   // 2047 characters: one read
    // A missing timeout gives 90, a given one is raised to at least 60: 30 becomes 60, 61 stays.
    // The oversized numbers are picked to expose wrapping: 4294967357 is 2^32 + 61, -4294967200 is
    // 96 - 2^32, and 4294967297 is 2^32 + 1. The server value is split at each single blank, so
    // two blanks yield an empty port, read as 0. A value ends at a second '=', so "msg_dic=a=b=c"
    // gives "a".
    const T_CfgCase aCases[] = {
        {"no timeout", std::string(kBase) + "server=10.0.0.1 8080\n", 0, "10.0.0.1", 8080, 90, "dic.xml", ""},
        {"timeout 30", std::string(kBase) + "server=10.0.0.1 8080\ntimeout=30\n", 0, "10.0.0.1", 8080, 60, "dic.xml", ""},
        {"timeout 60", std::string(kBase) + "server=h 1\ntimeout=60\n", 0, "h", 1, 60, "dic.xml", ""},
        {"timeout 61", std::string(kBase) + "server=h 1\ntimeout=61\n", 0, "h", 1, 61, "dic.xml", ""},
        {"timeout 120", std::string(kBase) + "server=h 1\ntimeout=120\n", 0, "h", 1, 120, "dic.xml", ""},
        {"timeout abc", std::string(kBase) + "server=h 1\ntimeout=abc\n", 0, "h", 1, 60, "dic.xml", ""},
        // numbers beyond the int range saturate, never wrap to 61, 96 or 1
        {"timeout above int range", std::string(kBase) + "server=h 1\ntimeout=4294967357\n", 0, "h", 1, INT_MAX,
         "dic.xml", ""},
        {"timeout below int range", std::string(kBase) + "server=h 1\ntimeout=-4294967200\n", 0, "h", 1, 60,
         "dic.xml", ""},
        {"port above int range", std::string(kBase) + "server=h 4294967297\n", 0, "h", INT_MAX, 90, "dic.xml", ""},
        {"server without port", std::string(kBase) + "server=10.0.0.1\n", -1, "", 0, 0, "",
         "'server' key syntax is [server=ip_address port]"},
        {"two blanks: empty port", std::string(kBase) + "server=10.0.0.1  8080\n", 0, "10.0.0.1", 0, 90, "dic.xml", ""},
        {"extra pieces ignored", std::string(kBase) + "server=h 9 x y\n", 0, "h", 9, 90, "dic.xml", ""},
        {"blanks and comment", "  msg_dic = d2.xml # note\n\tkey_file=k\n# server=x 1\n\nserver = h 2 \n", 0, "h", 2,
         90, "d2.xml", ""},
        {"a=b=c keeps b", "msg_dic=a=b=c\nkey_file=k\nserver=h 3\n", 0, "h", 3, 90, "a", ""},
        {"first of repeated keys", "msg_dic=first\nmsg_dic=second\nkey_file=k\nserver=h 4\nserver=g 5\n", 0, "h", 4, 90,
         "first", ""},
        {"keys are case-sensitive", "MSG_DIC=x\nkey_file=k\nserver=h 1\n", -1, "", 0, 0, "",
         "cannot found 'msg_dic' key in config file"},
        {"no key_file", "msg_dic=d\nserver=h 1\n", -1, "", 0, 0, "", "cannot found 'key_file' key in config file"},
        {"no server", std::string(kBase), -1, "", 0, 0, "", "cannot found 'server' key in config file"},
        {"commented-out server", std::string(kBase) + "#server=h 1\n", -1, "", 0, 0, "",
         "cannot found 'server' key in config file"},
        {"long line read in pieces", std::string(kBase) + sLong + "server=h 6\n", 0, "h", 6, 90, "dic.xml", ""},
        {"no final newline", std::string(kBase) + "server=h 7", 0, "h", 7, 90, "dic.xml", ""},
    };
    int i = 0;
    for (const T_CfgCase& c : aCases) {
        SCOPED_TRACE(c.szName);
        // Each row gets a file of its own, numbered by its position in the table.
        std::string sName = "cfg-table-" + std::to_string(i++) + ".cfg";
        const char* szPath = TS_WriteFile(sName.c_str(), c.sContent.c_str());
        // Host, port and timeout start with values that no row expects, so a setting that was not
        // written shows up.
        CString sKey, sDic, sHost("unchanged"), sText;
        int iPort = -7, iTimeOut = -7;
        int iRet = CSvcClient::ReadConfig(szPath, sKey, sDic, sHost, iPort, iTimeOut, sText);
        EXPECT_EQ(iRet, c.iRet) << sText.ToStr();
        if (c.iRet == 0) {
            EXPECT_STREQ(sHost.ToStr(), c.szHost);
            EXPECT_EQ(iPort, c.iPort);
            EXPECT_EQ(iTimeOut, c.iTimeOut);
            EXPECT_STREQ(sDic.ToStr(), c.szDic);
        } else {
            EXPECT_STREQ(sText.ToStr(), c.szText);
            // A failed read must leave host and port as the caller had them. The key, dictionary
            // and timeout outputs are not compared in this case.
            EXPECT_STREQ(sHost.ToStr(), "unchanged");
            EXPECT_EQ(iPort, -7);
        }
    }
}

TEST(ClientConfig, MissingFile)
{
    std::string sPath = std::string(TS_TempDir()) + "/no-such.cfg";
    CString sKey, sDic, sHost, sText;
    int iPort = 0, iTimeOut = 0;
    EXPECT_EQ(CSvcClient::ReadConfig(sPath.c_str(), sKey, sDic, sHost, iPort, iTimeOut, sText), -1);
    // The text carries the errno and the system's wording for it, 2 being ENOENT.
    EXPECT_EQ(std::string(sText.ToStr()), "File open failed [" + sPath + "](2,No such file or directory)");

    CSvcClientError cErr;
    // Filled with an older error first, to show that the failure replaces code, text and reference
    // number instead of leaving the 5s in place.
    cErr.SetError(5, "old", 5);
    // Initialize has to fail wherever this program calls it: a success would set up the kit, and
    // later calls would be refused for that reason instead.
    EXPECT_EQ(CSvcClient::Initialize(sPath.c_str(), &cErr), -1);
    EXPECT_EQ(cErr.GetCode(), 0);
    EXPECT_EQ(cErr.GetRefSvcNum(), 0);
    EXPECT_EQ(std::string(cErr.GetText().ToStr()), "File open failed [" + sPath + "](2,No such file or directory)");
}

TEST(ClientConfig, ReaderKeepsEveryValueInOrder)
{
    // Covers a key given three times, blanks around '=', a key without '=', an empty value and a
    // trailing comment.
    const char* szPath = TS_WriteFile("reader.cfg", "a=1\nb = x\na=2\nflag\nempty=\na=3 # c\n");
    CCfgReader r;
    ASSERT_EQ(r.Load(szPath), 0);
    CStrArray arr;
    // GetStrArr collects the values of a repeated key in file order, while GetIntVal below takes
    // the first one, 1.
    ASSERT_EQ(r.GetStrArr("a", &arr), 0);
    ASSERT_EQ(arr.GetSize(), 3);
    EXPECT_STREQ(arr.GetAt(0), "1");
    EXPECT_STREQ(arr.GetAt(1), "2");
    EXPECT_STREQ(arr.GetAt(2), "3");
    int iVal = 0;
    EXPECT_EQ(r.GetIntVal("a", &iVal), 0);
    EXPECT_EQ(iVal, 1);
    CString s("keep");
    // A bare key and a key with nothing after '=' both count as present with an empty value. That
    // differs from a missing key, which returns -1.
    EXPECT_EQ(r.GetStrVal("flag", &s), 0);
    EXPECT_STREQ(s.ToStr(), "");
    EXPECT_EQ(r.GetStrVal("empty", &s), 0);
    EXPECT_STREQ(s.ToStr(), "");
    // Reset because the reads above left an empty string; a failed lookup must not touch the
    // output.
    s = "keep";
    EXPECT_EQ(r.GetStrVal("nope", &s), -1);
    EXPECT_STREQ(s.ToStr(), "keep");
    EXPECT_STREQ(r.GetLastError().ToStr(), "cannot found 'nope' key in config file");
    iVal = 9;
    EXPECT_EQ(r.GetIntVal("nope2", &iVal), -1);
    EXPECT_EQ(iVal, 9);
    EXPECT_STREQ(r.GetLastError().ToStr(), "cannot found 'nope2' key in config file");
}

namespace {

// A sparse file of the given size under the test directory.
std::string SparseFile(const char* p_szName, long long p_llSize)
{
    // ftruncate extends the empty file with zero bytes without writing them, so a large size costs
    // next to no disk space.
    std::string sPath = TS_PathOf(p_szName);
    int fd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // EXPECT and not ASSERT, because ASSERT macros return without a value and so cannot be used in
    // a function that returns a string.
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, (off_t)p_llSize), 0);
    close(fd);
    return sPath;
}

} // namespace

// Paths that are not a regular file, or too large, are refused without being
// read: none of them may block, loop or grow memory.
TEST(ClientConfig, RefusesWhatIsNotARegularFile)
{
    std::string sFifo = TS_PathOf("cfg.fifo");
    // mkfifo fails if the name exists, so a pipe left by an earlier run has to go first.
    unlink(sFifo.c_str());
    ASSERT_EQ(mkfifo(sFifo.c_str(), 0600), 0);
    std::string sDir = TS_TempDir();
    // One byte over the limit, the smallest size that must be refused; full.cfg below has exactly
    // the limit.
    std::string sHuge = SparseFile("huge.cfg", READFILE_MAX_CONFIG + 1);
    const std::string sTooLarge = "File too large [" + sHuge + "](at most 1048576 bytes)";
    // The pipe would block a plain open for reading, as it has no writer, and the two devices
    // never reach an end of file. Result -2 stands for the wrong kind of file, -3 for one that is
    // too large.
    const struct {
        std::string sPath;
        int iRet;
        std::string sText;
    } aCases[] = {
        {sFifo, -2, "File is not a regular file [" + sFifo + "]"},
        {"/dev/zero", -2, "File is not a regular file [/dev/zero]"},
        {"/dev/urandom", -2, "File is not a regular file [/dev/urandom]"},
        {sDir, -2, "File is not a regular file [" + sDir + "]"},
        {sHuge, -3, sTooLarge},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.sPath);
        CCfgReader r;
        EXPECT_EQ(r.Load(c.sPath.c_str()), c.iRet);
        EXPECT_EQ(std::string(r.GetLastError().ToStr()), c.sText);

        CSvcClientError cErr;
        // Initialize turns both -2 and -3 into -1 with code 0, so only the text still tells the
        // reasons apart.
        EXPECT_EQ(CSvcClient::Initialize(c.sPath.c_str(), &cErr), -1);
        EXPECT_EQ(cErr.GetCode(), 0);
        EXPECT_EQ(std::string(cErr.GetText().ToStr()), c.sText);
    }

    // At the bound it is read: zero bytes make no line.
    std::string sFull = SparseFile("full.cfg", READFILE_MAX_CONFIG);
    CCfgReader r;
    EXPECT_EQ(r.Load(sFull.c_str()), 0) << r.GetLastError().ToStr();
}

TEST(ClientConfig, OpenFailuresGiveTheirErrno)
{
    CCfgReader rNull;
    // A NULL path is reported like a failed open, with empty brackets for the name and errno 22.
    EXPECT_EQ(rNull.Load(NULL), -1);
    EXPECT_STREQ(rNull.GetLastError().ToStr(), "File open failed [](22,Invalid argument)");

    const char* szFile = TS_WriteFile("plain.cfg", "msg_dic=d\n");
    // Gives errno 20 instead of 2, because the part of the path before the last slash exists but
    // is no directory.
    std::string sUnder = std::string(szFile) + "/x.cfg";   // a file used as a directory
    CCfgReader r;
    EXPECT_EQ(r.Load(sUnder.c_str()), -1);
    EXPECT_EQ(std::string(r.GetLastError().ToStr()), "File open failed [" + sUnder + "](20,Not a directory)");

    // Mode 0 does not stop root from opening the file, so the case would fail there and is
    // skipped.
    if (geteuid() != 0) {   // root reads every file
        ASSERT_EQ(chmod(szFile, 0), 0);
        // The reader is used again after a failure, so the text below must be the new one, not the
        // earlier "Not a directory".
        EXPECT_EQ(r.Load(szFile), -1);
        EXPECT_EQ(std::string(r.GetLastError().ToStr()),
                  "File open failed [" + std::string(szFile) + "](13,Permission denied)");
    }
}
