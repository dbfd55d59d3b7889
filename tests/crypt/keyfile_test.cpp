#include "ccrypt.h"
#include "cstring.h"
#include "md5.h"
#include "SEED_KISA.h"

#include "crypt_test_util.h"
#include "rename_hook.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

const int kTable = CCRYPT_KEYFILE_TABLE_OFFSET;
const int kIndex = CCRYPT_KEYFILE_INDEX_OFFSET;

void Reseal(std::string& image)
{
    MD5 md5;
    md5.update(image.data() + kTable, CCRYPT_KEYFILE_TABLE_SIZE);
    md5.update(image.data() + kIndex, CCRYPT_KEYFILE_INDEX_SIZE);
    md5.finalize();
    md5.valdigest(reinterpret_cast<unsigned char*>(&image[0]));
}

std::string MakeImage(const char* key)
{
    CStream s(0, 512);
    CString err;
    EXPECT_EQ(CCrypt::MakeUserKeyImage(key, s, err), 0) << err.ToStr();
    return StreamBytes(s);
}

int Extract(const std::string& image, CString& key, CString& err)
{
    CStream s(0, 512);
    SetStream(s, image);
    return CCrypt::ExtractUserKey(s, key, err);
}

TEST(CryptKeyFile, RoundTripOfKeyLengths)
{
    const char* keys[] = {"", "k", "USER-0001", "fifteen-chars!!", "sixteen-chars-16", "thirty-one-characters-long-key!"};
    for (const char* k : keys) {
        SCOPED_TRACE(strlen(k));
        std::string image = MakeImage(k);
        ASSERT_EQ(image.size(), (size_t)CCRYPT_KEYFILE_SIZE);
        EXPECT_EQ(image[kIndex + 16] == 0, strlen(k) < 16);  // one block or two
        CString key = "previous", err = "stale";
        EXPECT_EQ(Extract(image, key, err), 0);
        EXPECT_STREQ(key.ToStr(), k);
        EXPECT_TRUE(err.IsEmpty());
        // Two images of one key differ (random table and indices).
        EXPECT_NE(MakeImage(k), image);
    }
}

TEST(CryptKeyFile, MakeRefusesBadKeys)
{
    const std::string secret = "a-user-key-that-is-much-too-long-to-fit";
    CStream s(0, 512);
    CString err;
    EXPECT_EQ(CCrypt::MakeUserKeyImage(secret.c_str(), s, err), -2);
    EXPECT_EQ(std::string(err.ToStr()).find(secret.substr(0, 8)), std::string::npos);
    EXPECT_EQ(CCrypt::MakeUserKeyImage(std::string(32, 'x').c_str(), s, err), -2);
    EXPECT_EQ(CCrypt::MakeUserKeyImage(NULL, s, err), -1);
}

TEST(CryptKeyFile, ImageSize)
{
    std::string image = MakeImage("size-check");
    CString key = "unchanged", err;
    EXPECT_EQ(Extract(image.substr(0, CCRYPT_KEYFILE_SIZE - 1), key, err), -1);
    EXPECT_STREQ(err.ToStr(), "Corrupted UserKey data");
    EXPECT_STREQ(key.ToStr(), "unchanged");
    EXPECT_EQ(Extract("", key, err), -1);

    EXPECT_EQ(Extract(image + std::string(100, '\x5C'), key, err), 0);
    EXPECT_STREQ(key.ToStr(), "size-check");
}

TEST(CryptKeyFile, DigestCoversTableAndIndexList)
{
    const std::string image = MakeImage("digest-check");
    // Table bytes an index may reach, T[0] and bytes past T[255] that none
    // can, index bytes, and the digest itself.
    const int offsets[] = {0, 15, kTable, kTable + 1, kTable + 255, kTable + 256, kTable + 4095, kIndex, kIndex + 31};
    for (int off : offsets) {
        SCOPED_TRACE(off);
        std::string bad = image;
        bad[off] = (char)(bad[off] ^ 0x01);
        CString key = "unchanged", err;
        EXPECT_EQ(Extract(bad, key, err), -2);
        EXPECT_STREQ(err.ToStr(), "Corrupted UserKey data(checksum)");
        EXPECT_STREQ(key.ToStr(), "unchanged");
    }
}

// Hand-built images: the gathering rule of the index list.
class CryptKeyImage : public ::testing::Test
{
protected:
    void SetUp() override { m_image.assign(CCRYPT_KEYFILE_SIZE, '\0'); }

    // Enciphered key bytes placed at table slots 1, 2, ...
    void PlaceEnciphered(const std::string& enc, int first = 0)
    {
        for (size_t i = 0; i < enc.size(); ++i) {
            m_image[kTable + 100 + first + i] = enc[i];
            m_image[kIndex + first + i] = (char)(100 + first + i);
        }
    }

    static std::string Encipher(std::string block)
    {
        unsigned long rk[32];
        CCrypt::CreateRoundKey(rk);
        SeedEncrypt(reinterpret_cast<unsigned char*>(&block[0]), rk);
        return block;
    }

    static std::string Decipher(std::string block)
    {
        unsigned long rk[32];
        CCrypt::CreateRoundKey(rk);
        SeedDecrypt(reinterpret_cast<unsigned char*>(&block[0]), rk);
        return block;
    }

    std::string ExtractKey(int expectRc = 0)
    {
        Reseal(m_image);
        CString key, err;
        EXPECT_EQ(Extract(m_image, key, err), expectRc) << err.ToStr();
        return key.ToStr();
    }

    std::string m_image;
};

TEST_F(CryptKeyImage, OneBlockWhenIndex16IsZero)
{
    std::string block = std::string("abc") + std::string(12, '\x07') + '\x0D';
    PlaceEnciphered(Encipher(block));
    EXPECT_EQ(ExtractKey(), "abc");
    // Indexes past 16 are not read for a one-block key.
    m_image[kIndex + 17] = 50;
    EXPECT_EQ(ExtractKey(), "abc");
}

TEST_F(CryptKeyImage, TwoBlocksWhenIndex16IsSet)
{
    PlaceEnciphered(Encipher("0123456789ABCDEF"));
    PlaceEnciphered(Encipher(std::string("ghij") + std::string(12, '\x0C')), 16);
    EXPECT_EQ(ExtractKey(), "0123456789ABCDEFghij");
}

TEST_F(CryptKeyImage, EarlyZeroIndexStillGivesTwoBlocks)
{
    // L[16] set, L[17] = 0: the second block is T[L[16]] and 15 zero bytes.
    PlaceEnciphered(Encipher("0123456789ABCDEF"));
    m_image[kTable + 7] = '\x42';
    m_image[kIndex + 16] = 7;
    std::string second(16, '\0');
    second[0] = '\x42';
    std::string tail = Decipher(second);
    unsigned char p = (unsigned char)tail[15];
    tail = tail.substr(0, p < 16 ? 16 - p : 0);
    std::string expected = "0123456789ABCDEF" + tail;
    expected = expected.substr(0, strlen(expected.c_str()));
    EXPECT_EQ(ExtractKey(), expected);
}

TEST_F(CryptKeyImage, ZeroIndexListGathersZeroBytes)
{
    // Nothing gathered: one block of zero bytes is deciphered.
    std::string plain = Decipher(std::string(16, '\0'));
    unsigned char p = (unsigned char)plain[15];
    plain = plain.substr(0, p < 16 ? 16 - p : 0);
    EXPECT_EQ(ExtractKey(), plain.substr(0, strlen(plain.c_str())));
}

TEST_F(CryptKeyImage, KeyEndsAtFirstZeroByte)
{
    PlaceEnciphered(Encipher(std::string("key\0rest-of-it", 14) + '\0' + '\0'));
    EXPECT_EQ(ExtractKey(), "key");
    // A first byte of 0 is an empty key, still a success here.
    SetUp();
    PlaceEnciphered(Encipher(std::string(15, '\0') + '\x00'));
    EXPECT_EQ(ExtractKey(), "");
}

class CryptKeytool : public CryptTempDir
{
protected:
#ifdef SVCKIT_KEYTOOL_PATH
    // Runs the tool with the shell; returns its exit status, output in m_out.
    int Run(const std::string& args, const std::string& input = "")
    {
        std::string outFile = m_dir + ".tool.out";
        std::string cmd = std::string("'") + SVCKIT_KEYTOOL_PATH + "' " + args + " >'" + outFile + "' 2>&1";
        if (!input.empty()) {
            WriteFile(m_dir + ".tool.in", input);
            cmd += " <'" + m_dir + ".tool.in'";
        } else {
            cmd += " </dev/null";
        }
        int st = system(cmd.c_str());
        m_out = ReadFile(outFile);
        unlink(outFile.c_str());
        unlink((m_dir + ".tool.in").c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
#endif

    std::string KeyOf(const std::string& path)
    {
        CStream s(0, 512);
        CString key, err;
        SetStream(s, ReadFile(path));
        EXPECT_EQ(CCrypt::ExtractUserKey(s, key, err), 0) << err.ToStr();
        return key.ToStr();
    }

    std::string PlainOf(const std::string& path)
    {
        CStream s(0, 512);
        CString err;
        EXPECT_EQ(CCrypt::DecryptFileToStream(path.c_str(), s, err), 0) << err.ToStr();
        return StreamBytes(s);
    }

    // The target a writer wrote: a regular 0600 file of the key or the plain text.
    void ExpectWritten(const std::string& target, bool key, const std::string& plain)
    {
        struct stat st;
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        if (key)
            EXPECT_EQ(KeyOf(target), "Secret-Key-42");
        else
            EXPECT_EQ(PlainOf(target), plain);
    }

    // Names in the scratch directory, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        DIR* d = opendir(m_dir.c_str());
        while (struct dirent* e = d ? readdir(d) : NULL)
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        if (d)
            closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    struct Writer {
        const char* name;
        std::function<bool(const std::string&)> write;   // true when it succeeded
        bool key;   // a key file, else an enciphered one
    };

    // Every writer of key and enciphered files; the enciphered ones read plain.xml.
    std::vector<Writer> Writers()
    {
        return {
            {"WriteUserKeyFile",
             [this](const std::string& p) {
                 CString err;
                 bool ok = CCrypt::WriteUserKeyFile(p.c_str(), "Secret-Key-42", err) == 0;
                 m_out = err.ToStr();
                 return ok;
             },
             true},
            {"EncryptFileToFile",
             [this](const std::string& p) {
                 CString err;
                 bool ok = CCrypt::EncryptFileToFile(Path("plain.xml").c_str(), p.c_str(), err) == 0;
                 m_out = err.ToStr();
                 return ok;
             },
             false},
#ifdef SVCKIT_KEYTOOL_PATH
            {"keytool userkey",
             [this](const std::string& p) { return Run("userkey '" + p + "' -", "Secret-Key-42\n") == 0; }, true},
            {"keytool encrypt",
             [this](const std::string& p) { return Run("encrypt '" + Path("plain.xml") + "' '" + p + "'") == 0; },
             false},
#endif
        };
    }

    std::string m_out;
};

// Key and enciphered files go to a new 0600 file renamed onto the target: a
// link there (symbolic or hard) is replaced, never written through, and an old
// file's mode goes.
TEST_F(CryptKeytool, WritersReplaceTheTargetWith0600File)
{
    const std::string plain = "<MsgDic><msg num=\"3\"/></MsgDic>\n";
    WriteFile(Path("plain.xml"), plain);
    std::vector<Writer> writers = Writers();
    enum { kSymlink, kDangling, kExisting0644, kHardLink };
    for (const Writer& w : writers) {
        for (int scene : {kSymlink, kDangling, kExisting0644, kHardLink}) {
            SCOPED_TRACE(std::string(w.name) + " scene " + std::to_string(scene));
            std::string target = Path("target");
            WriteFile(Path("victim"), "victim bytes");
            ASSERT_EQ(chmod(Path("victim").c_str(), 0644), 0);
            if (scene == kSymlink)
                ASSERT_EQ(symlink(Path("victim").c_str(), target.c_str()), 0);
            else if (scene == kDangling)
                ASSERT_EQ(symlink(Path("ghost").c_str(), target.c_str()), 0);
            else if (scene == kHardLink)
                ASSERT_EQ(link(Path("victim").c_str(), target.c_str()), 0);
            else {
                WriteFile(target, "old content");
                ASSERT_EQ(chmod(target.c_str(), 0644), 0);
            }

            ASSERT_TRUE(w.write(target)) << m_out;
            ExpectWritten(target, w.key, plain);

            // The link's target is untouched, and nothing else is left.
            EXPECT_EQ(ReadFile(Path("victim")), "victim bytes");
            struct stat st;
            ASSERT_EQ(stat(Path("victim").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0644u);
            EXPECT_EQ(Names(), (std::vector<std::string>{"plain.xml", "target", "victim"}));
            unlink(target.c_str());
        }
    }
}

// A target that exists and is no regular file (a FIFO, a folder) is refused by
// every writer and left as it is; a target name of any valid length is written.
TEST_F(CryptKeytool, WritersRefuseSpecialTargetsAndTakeLongNames)
{
    WriteFile(Path("plain.xml"), "<MsgDic><msg num=\"3\"/></MsgDic>\n");
    const std::string fifo = Path("fifo"), dir = Path("dir");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0640), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string longName(NAME_MAX, 'k');
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        for (const std::string& target : {fifo, dir}) {
            EXPECT_FALSE(w.write(target));
            EXPECT_NE(m_out.find("Not a regular file(" + target + ")"), std::string::npos) << m_out;
            struct stat st;
            ASSERT_EQ(lstat(target.c_str(), &st), 0);
            EXPECT_TRUE(target == fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, target == fifo ? 0640u : 0700u);
        }
        EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "fifo", "plain.xml"}));

        ASSERT_TRUE(w.write(Path(longName.c_str()))) << m_out;
        EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "fifo", longName, "plain.xml"}));
        unlink(Path(longName.c_str()).c_str());
    }
}

// Swaps what two names hold, in one step; -1 with errno when it cannot.
int ExchangeNames(const std::string& a, const std::string& b)
{
#ifdef SYS_renameat2
    return (int)syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), 1 << 1 /* RENAME_EXCHANGE */);
#else
    errno = ENOSYS;
    return -1;
#endif
}

// A swapper, as another process could, keeps swapping a FIFO and a regular file
// at the target while the writers run (by exchanging names, so that the swapper
// itself drops neither): each write either puts its file in place of a regular
// file or is refused, and the FIFO is never replaced.
TEST_F(CryptKeytool, WritersNeverReplaceAFifoSwappedIn)
{
    WriteFile(Path("plain.xml"), "<MsgDic><msg num=\"3\"/></MsgDic>\n");
    const std::string target = Path("target"), spare = Path("spare");
    ASSERT_EQ(mkfifo(spare.c_str(), 0640), 0);
    WriteFile(target, "regular");
    struct stat fifo;
    ASSERT_EQ(lstat(spare.c_str(), &fifo), 0);
    if (ExchangeNames(spare, target) != 0)
        GTEST_SKIP() << "names cannot be exchanged here (" << strerror(errno) << ")";

    std::atomic<bool> stop(false);
    std::thread swapper([&] {
        while (!stop.load())
            ExchangeNames(spare, target);
    });
    const int kWrites = 300;
    int refused = 0, other = 0;
    for (const Writer& w : Writers()) {
        if (strncmp(w.name, "keytool", 7) == 0)
            continue;   // the same writer, a process per write
        for (int i = 0; i < kWrites; i++) {
            if (w.write(target))
                continue;
            if (m_out.find("Not a regular file(" + target + ")") != std::string::npos)
                refused++;
            else if (other++ == 0)
                ADD_FAILURE() << w.name << ": " << m_out;
        }
    }
    stop.store(true);
    swapper.join();

    EXPECT_EQ(other, 0);
    std::vector<std::string> where;
    for (const std::string& name : Names()) {
        struct stat st;
        if (lstat(Path(name.c_str()).c_str(), &st) == 0 && st.st_dev == fifo.st_dev && st.st_ino == fifo.st_ino &&
            S_ISFIFO(st.st_mode) && (st.st_mode & 07777) == 0640)
            where.push_back(name);
    }
    EXPECT_TRUE(where == std::vector<std::string>{"spare"} || where == std::vector<std::string>{"target"})
        << "the FIFO is gone (" << refused << " writes refused)";
    EXPECT_EQ(Names(), (std::vector<std::string>{"plain.xml", "spare", "target"}));
}

TEST_F(CryptKeytool, FailedWriteLeavesNoFileBehind)
{
    WriteFile(Path("plain.xml"), "<MsgDic/>");
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0700), 0);
    CString err;
    // A directory is not replaced by the file.
    EXPECT_EQ(CCrypt::WriteUserKeyFile(Path("dir").c_str(), "k", err), -5);
    EXPECT_EQ(std::string(err.ToStr()), "Not a regular file(" + Path("dir") + ")");
    EXPECT_EQ(CCrypt::EncryptFileToFile(Path("plain.xml").c_str(), Path("dir").c_str(), err), -5);
    EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "plain.xml"}));
    // No directory to create the file in.
    EXPECT_EQ(CCrypt::WriteUserKeyFile(Path("none/k.key").c_str(), "k", err), -5);
    EXPECT_EQ(std::string(err.ToStr()), "File cannot be written(" + Path("none/k.key") + ")");
    EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "plain.xml"}));
}

// Sets the rename hook for a scope; it passes calls on again at the end.
class CRenameHookScope
{
public:
    CRenameHookScope(ERenameHook eMode, int iErrno = 0) { SetRenameHook(eMode, iErrno); }
    ~CRenameHookScope() { SetRenameHook(RENAME_PASS); }
};

// Where the writers make their file: iTmpfile, when not 0, refuses unnamed
// files (EOPNOTSUPP from a file system without them, EISDIR or EINVAL from a
// system that does not know them); iLink, when not 0, refuses to name them
// (ENOENT: no /proc, and no privilege). Either way the file is named from the
// start.
void SetFileSystem(int iTmpfile, int iLink)
{
    SetTmpfileHook(iTmpfile);
    SetLinkHook(iLink != 0, iLink);
}

class CFileSystemScope
{
public:
    CFileSystemScope(int iTmpfile, int iLink) { SetFileSystem(iTmpfile, iLink); }
    ~CFileSystemScope() { SetFileSystem(0, 0); }
};

// Runs fn in a child process and returns its wait status.
int InChild(const std::function<int()>& fn)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int iStatus = -1;
    if (pid < 0 || waitpid(pid, &iStatus, 0) != pid)
        return -1;
    return iStatus;
}

// Runs fn in a child process as another user (nobody); only root can.
int AsOtherUser(const std::function<int()>& fn)
{
    return InChild([&] { return setgroups(0, NULL) == 0 && setgid(65534) == 0 && setuid(65534) == 0 ? fn() : 99; });
}

// Whether another user (nobody) can be had: only root can, and not root of a
// user namespace that maps no other user.
bool OtherUserAvailable()
{
    static int s_iAvailable = -1;
    if (s_iAvailable < 0) {
        s_iAvailable = 0;
        char szProbe[] = "/tmp/svckit-user-probe-XXXXXX";
        int iFd = geteuid() == 0 ? mkstemp(szProbe) : -1;
        if (iFd >= 0) {
            int iStatus = AsOtherUser([] { return 0; });
            s_iAvailable = fchown(iFd, 65534, 65534) == 0 && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
            close(iFd);
            unlink(szProbe);
        }
    }
    return s_iAvailable == 1;
}

// A file limit of iBytes for the rest of the (child) process; with bKill, going
// over it kills the process, else the write fails with EFBIG.
void LimitFileSize(rlim_t iBytes, bool bKill)
{
    struct rlimit rl = {0, 0};
    setrlimit(RLIMIT_CORE, &rl);
    rl.rlim_cur = rl.rlim_max = iBytes;
    setrlimit(RLIMIT_FSIZE, &rl);
    signal(SIGXFSZ, bKill ? SIG_DFL : SIG_IGN);
}

// The user's own files under names like the writers': ones of the prefix, a
// link, a FIFO, one of the writers' old six-character form, and one shaped
// like the writers' names now, made for its own inode, 0600 and of one link,
// but without their tag. No write removes any of them.
class CryptUserFiles : public CryptKeytool
{
protected:
    void SetUp() override
    {
        CryptKeytool::SetUp();
        WriteFile(Path("plain.xml"), kPlain);
        WriteFile(Path(".svckit-backup"), "backup");
        WriteFile(Path(".svckit-config"), "config");
        ASSERT_EQ(symlink("plain.xml", Path(".svckit-lnk001").c_str()), 0);
        ASSERT_EQ(mkfifo(Path(".svckit-Fifo01").c_str(), 0600), 0);
        WriteFile(Path(".svckit-abc123"), "old form");
        WriteFile(Path("shaped"), "new form");
        struct stat st;
        ASSERT_EQ(stat(Path("shaped").c_str(), &st), 0);
        char szName[64];
        snprintf(szName, sizeof(szName), ".svckit-%llx-0123456789ab-00000000", (unsigned long long)st.st_ino);
        m_shaped = szName;
        ASSERT_EQ(rename(Path("shaped").c_str(), Path(szName).c_str()), 0);
        for (const char* name : {".svckit-backup", ".svckit-abc123", (const char*)szName})
            ASSERT_EQ(chmod(Path(name).c_str(), 0600), 0);
        m_names = Names();
    }

    void ExpectUserFiles()
    {
        EXPECT_EQ(ReadFile(Path(".svckit-backup")), "backup");
        EXPECT_EQ(ReadFile(Path(".svckit-config")), "config");
        EXPECT_EQ(ReadFile(Path(".svckit-abc123")), "old form");
        EXPECT_EQ(ReadFile(Path(m_shaped.c_str())), "new form");
        char szLink[64] = {0};
        EXPECT_EQ(readlink(Path(".svckit-lnk001").c_str(), szLink, sizeof(szLink) - 1), 9);
        EXPECT_STREQ(szLink, "plain.xml");
        struct stat st;
        EXPECT_TRUE(lstat(Path(".svckit-Fifo01").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    }

    // The scratch names with the given ones added, sorted.
    std::vector<std::string> NamesWith(std::initializer_list<const char*> more) const
    {
        std::vector<std::string> names = m_names;
        names.insert(names.end(), more.begin(), more.end());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Names in the scratch directory that are none of NamesWith(more).
    std::vector<std::string> NamesBut(std::initializer_list<const char*> more) const
    {
        std::vector<std::string> known = NamesWith(more), left;
        for (const std::string& name : Names())
            if (!std::binary_search(known.begin(), known.end(), name))
                left.push_back(name);
        return left;
    }

    static constexpr const char* kPlain = "<MsgDic><msg num=\"3\"/></MsgDic>\n";
    std::string m_shaped;
    std::vector<std::string> m_names;
};

// Every writer, with a file made without a name or with one from the start,
// onto a target under the writers' own prefix and onto a plain one: the target
// is replaced, and the user's files stay as they were.
TEST_F(CryptUserFiles, WritesKeepTheUsersFilesOfTheWritersNames)
{
    const std::pair<int, int> systems[] = {{0, 0}, {EOPNOTSUPP, 0}, {EISDIR, 0}, {EINVAL, 0}, {0, ENOENT}};
    for (const Writer& w : Writers()) {
        for (const std::pair<int, int>& fs : systems) {
            if (fs != systems[0] && strncmp(w.name, "keytool", 7) == 0)
                continue;   // the hooks are this process's
            SCOPED_TRACE(std::string(w.name) + " " + strerror(fs.first) + ", " + strerror(fs.second));
            CFileSystemScope cFs(fs.first, fs.second);
            for (const char* target : {".svckit-userk1", "plain.key"}) {
                WriteFile(Path(target), "old key");
                ASSERT_TRUE(w.write(Path(target))) << m_out;
                ExpectWritten(Path(target), w.key, kPlain);
                ExpectUserFiles();
                EXPECT_EQ(Names(), NamesWith({target}));
                ASSERT_EQ(unlink(Path(target).c_str()), 0);
            }
        }
    }
}

// A write that fails at any step (the content over a file size limit, with a
// file made without a name or with one; the naming; the exchange of names)
// leaves the target as it was, whatever its name, and no file of its own.
TEST_F(CryptUserFiles, FailedWriteLeavesTheTargetWhole)
{
    enum { kContent, kNamedContent, kLink, kExchange };
    const char* steps[] = {"content", "content, named", "link", "exchange"};
    for (const Writer& w : Writers()) {
        if (strncmp(w.name, "keytool", 7) == 0)
            continue;   // the hooks are this process's
        for (int step : {kContent, kNamedContent, kLink, kExchange}) {
            for (const char* target : {".svckit-userk1", "plain.key"}) {
                SCOPED_TRACE(std::string(w.name) + ", " + steps[step] + ", " + target);
                WriteFile(Path(target), "old key");
                ASSERT_EQ(chmod(Path(target).c_str(), 0644), 0);
                int iStatus = InChild([&] {
                    if (step == kContent || step == kNamedContent)
                        LimitFileSize(0, false);
                    SetFileSystem(step == kNamedContent ? EOPNOTSUPP : 0, step == kLink ? EIO : 0);
                    SetRenameHook(step == kExchange ? RENAME_REFUSE : RENAME_PASS, EIO);
                    bool ok = w.write(Path(target));
                    return !ok && m_out == "File cannot be written(" + Path(target) + ")" ? 0 : 1;
                });
                EXPECT_EQ(iStatus, 0) << "the write did not fail as it should";
                EXPECT_EQ(ReadFile(Path(target)), "old key");
                struct stat st;
                ASSERT_EQ(lstat(Path(target).c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0644u);
                ExpectUserFiles();
                EXPECT_EQ(Names(), NamesWith({target}));
                ASSERT_EQ(unlink(Path(target).c_str()), 0);
            }
        }
    }
}

// A write killed in its steps: in the content, a file without a name leaves
// nothing, and one named from the start leaves it; before the exchange of
// names, its new file (0600) under its name; right after it, the old target
// (with its old mode) under that name. The next write removes what was left,
// unless it is held locked (as a write under way holds its file); the user's
// files stay.
TEST_F(CryptUserFiles, InterruptedWriteIsRemovedByTheNextOne)
{
    const std::string target = Path("target");
    enum { kInContent, kBeforeExchange, kAfterExchange };
    struct Case {
        int kill;
        bool named;
        const char* left;   // "" nothing, "new" the new file, "old" the old target
    };
    const Case cases[] = {
        {kInContent, false, ""},     {kInContent, true, "new"},     {kBeforeExchange, false, "new"},
        {kBeforeExchange, true, "new"}, {kAfterExchange, false, "old"}, {kAfterExchange, true, "old"},
    };
    for (const Writer& w : Writers()) {
        if (strncmp(w.name, "keytool", 7) == 0)
            continue;   // the hooks are this process's
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + " killed " + std::to_string(c.kill) + (c.named ? " named" : ""));
            WriteFile(target, "old key");
            ASSERT_EQ(chmod(target.c_str(), 0644), 0);
            int iStatus = InChild([&] {
                if (c.kill == kInContent)
                    LimitFileSize(1, true);
                SetFileSystem(c.named ? EOPNOTSUPP : 0, 0);
                SetRenameHook(c.kill == kBeforeExchange  ? RENAME_KILL_BEFORE
                              : c.kill == kAfterExchange ? RENAME_KILL_AFTER
                                                         : RENAME_PASS);
                w.write(target);
                return 1;
            });
            ASSERT_TRUE(WIFSIGNALED(iStatus)) << iStatus;
            ExpectUserFiles();

            std::vector<std::string> left = NamesBut({"target"});
            if (*c.left == '\0') {
                EXPECT_EQ(left, std::vector<std::string>());
                EXPECT_EQ(ReadFile(target), "old key");
                continue;
            }
            ASSERT_EQ(left.size(), 1u);
            const std::string leftover = Path(left[0].c_str());
            struct stat st;
            ASSERT_EQ(lstat(leftover.c_str(), &st), 0);
            if (strcmp(c.left, "old") == 0) {
                EXPECT_EQ(ReadFile(leftover), "old key");
                EXPECT_EQ(st.st_mode & 07777, 0644u);
            } else {
                EXPECT_EQ(ReadFile(target), "old key");
                EXPECT_EQ(st.st_mode & 07777, 0600u);
            }

            // Held locked, it stays; let go, the next write removes it.
            int iHeld = open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(iHeld, 0);
            ASSERT_EQ(flock(iHeld, LOCK_EX), 0);
            ASSERT_TRUE(w.write(target)) << m_out;
            ExpectWritten(target, w.key, kPlain);
            EXPECT_EQ(NamesBut({"target"}), left);
            close(iHeld);
            ASSERT_TRUE(w.write(target)) << m_out;
            ExpectUserFiles();
            EXPECT_EQ(Names(), NamesWith({"target"}));
        }
    }
}

// What a killed write left, once the user has made something of it: a hard
// link the user made to it, a link put under its name pointing at the user's
// file, or the file given to another user. The next write may remove the
// leftover's name, but never the user's file through it, what a link points
// to, nor another user's file.
TEST_F(CryptUserFiles, SweepKeepsWhatIsNotTheWritersOwn)
{
    const std::string target = Path("target"), mine = Path("mine");
    enum { kHardLink, kSymlink, kOtherUser };
    const char* scenes[] = {"hard link", "symlink", "other user"};
    CString err;
    for (ERenameHook eKill : {RENAME_KILL_BEFORE, RENAME_KILL_AFTER}) {
        for (int scene : {kHardLink, kSymlink, kOtherUser}) {
            SCOPED_TRACE(std::string(scenes[scene]) + (eKill == RENAME_KILL_BEFORE ? ", new file left" : ", old target left"));
            if (scene == kOtherUser && !OtherUserAvailable())
                continue;   // files go to another user only as root
            WriteFile(target, "old key");
            int iStatus = InChild([&] {
                SetRenameHook(eKill);
                CCrypt::WriteUserKeyFile(target.c_str(), "Secret-Key-42", err);
                return 1;
            });
            ASSERT_TRUE(WIFSIGNALED(iStatus)) << iStatus;
            std::vector<std::string> left = NamesBut({"target"});
            ASSERT_EQ(left.size(), 1u);
            const std::string leftover = Path(left[0].c_str());
            const std::string content = ReadFile(leftover);

            if (scene == kHardLink) {
                ASSERT_EQ(link(leftover.c_str(), mine.c_str()), 0);
            } else if (scene == kSymlink) {
                // The user takes the file, and links to it under its old name
                // (which, held, keeps its inode number from the link).
                ASSERT_EQ(rename(leftover.c_str(), mine.c_str()), 0);
                WriteFile(mine, "mine");
                ASSERT_EQ(chmod(mine.c_str(), 0600), 0);
                ASSERT_EQ(symlink("mine", leftover.c_str()), 0);
            } else {
                ASSERT_EQ(chown(leftover.c_str(), 65534, 65534), 0);
            }

            ASSERT_EQ(CCrypt::WriteUserKeyFile(target.c_str(), "Secret-Key-42", err), 0) << err.ToStr();
            EXPECT_EQ(KeyOf(target), "Secret-Key-42");
            ExpectUserFiles();
            struct stat st;
            if (scene == kHardLink) {
                EXPECT_EQ(ReadFile(mine), content);
                // The leftover's name may go; should it stay, it is as it was.
                if (lstat(leftover.c_str(), &st) == 0) {
                    EXPECT_EQ(ReadFile(leftover), content);
                }
            } else if (scene == kSymlink) {
                EXPECT_NE(lstat(leftover.c_str(), &st), 0) << "the link is left";
                ASSERT_EQ(lstat(mine.c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(ReadFile(mine), "mine");
            } else {
                ASSERT_EQ(lstat(leftover.c_str(), &st), 0);
                EXPECT_EQ(st.st_uid, 65534u);
                EXPECT_EQ(ReadFile(leftover), content);
            }
            unlink(mine.c_str());
            unlink(leftover.c_str());
            EXPECT_EQ(Names(), NamesWith({"target"}));
        }
    }
}

// A FIFO or a folder at the target is refused before the write makes or moves
// anything: whichever later step would fail or be killed, the target stays as
// it was and nothing is left beside it.
TEST_F(CryptUserFiles, SpecialTargetIsRefusedBeforeAnythingMoves)
{
    const std::string target = Path("target");
    struct Step {
        const char* name;
        ERenameHook eRename;
        int iErrno;
        int iTmpfile;   // EOPNOTSUPP: the file is named from the start
        bool bKillInContent;
    };
    const Step steps[] = {
        {"killed in the content", RENAME_PASS, 0, EOPNOTSUPP, true},
        {"killed before the exchange", RENAME_KILL_BEFORE, 0, 0, false},
        {"killed after the exchange", RENAME_KILL_AFTER, 0, 0, false},
        {"renames fail", RENAME_REFUSE, EIO, 0, false},
        {"renames fail, named", RENAME_REFUSE, EIO, EOPNOTSUPP, false},
        {"no exchange", RENAME_REFUSE, EINVAL, 0, false},
    };
    for (const Writer& w : Writers()) {
        if (strncmp(w.name, "keytool", 7) == 0)
            continue;   // the hooks are this process's
        for (bool bFifo : {true, false}) {
            for (const Step& step : steps) {
                SCOPED_TRACE(std::string(w.name) + (bFifo ? ", FIFO, " : ", folder, ") + step.name);
                ASSERT_EQ(bFifo ? mkfifo(target.c_str(), 0640) : mkdir(target.c_str(), 0750), 0);
                struct stat stOld, st;
                ASSERT_EQ(lstat(target.c_str(), &stOld), 0);
                int iStatus = InChild([&] {
                    if (step.bKillInContent)
                        LimitFileSize(1, true);
                    SetFileSystem(step.iTmpfile, 0);
                    SetRenameHook(step.eRename, step.iErrno);
                    return !w.write(target) && m_out == "Not a regular file(" + target + ")" ? 0 : 1;
                });
                EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
                ASSERT_EQ(lstat(target.c_str(), &st), 0);
                EXPECT_EQ(st.st_ino, stOld.st_ino);
                EXPECT_EQ(st.st_mode, stOld.st_mode);
                ExpectUserFiles();
                EXPECT_EQ(Names(), NamesWith({"target"}));
                ASSERT_EQ(bFifo ? unlink(target.c_str()) : rmdir(target.c_str()), 0);
            }
        }
    }
}

// A FIFO or a folder swapped in at the target between the writer's look and
// its exchange of names comes out under the writer's name and is put back: the
// write is refused. Should the putting back fail, or the writer be killed
// before it, the special file stays under that name, which the write names,
// and the target holds the new key; no later write removes it. Killed after
// it, the writer leaves its new file, which the next write removes.
TEST_F(CryptUserFiles, SpecialFileSwappedInIsPutBack)
{
    const std::string target = Path("target"), spare = Path("spare");
    struct Case {
        const char* name;
        ERenameHook eHook;   // at the putting back, the second exchange of names
        bool bBackInPlace;
    };
    const Case cases[] = {
        {"put back", RENAME_PASS, true},
        {"putting back fails", RENAME_REFUSE, false},
        {"killed before putting back", RENAME_KILL_BEFORE, false},
        {"killed after putting back", RENAME_KILL_AFTER, true},
    };
    for (bool bFifo : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(bFifo ? "FIFO, " : "folder, ") + c.name);
            WriteFile(target, "old key");
            ASSERT_EQ(bFifo ? mkfifo(spare.c_str(), 0640) : mkdir(spare.c_str(), 0750), 0);
            struct stat stSpecial, st;
            ASSERT_EQ(lstat(spare.c_str(), &stSpecial), 0);
            int iStatus = InChild([&] {
                SetRenameRace(spare.c_str(), target.c_str());
                SetRenameHook(c.eHook, EIO, 2);
                CString err;
                int iRet = CCrypt::WriteUserKeyFile(target.c_str(), "Secret-Key-42", err);
                std::vector<std::string> hidden = NamesBut({"target", "spare"});
                std::string sExpected = c.bBackInPlace || hidden.size() != 1
                                            ? "Not a regular file(" + target + ")"
                                            : "File cannot be put back(" + Path(hidden[0].c_str()) + ")";
                return iRet == -5 && err.ToStr() == sExpected ? 0 : 1;
            });
            if (c.eHook == RENAME_KILL_BEFORE || c.eHook == RENAME_KILL_AFTER)
                EXPECT_TRUE(WIFSIGNALED(iStatus)) << iStatus;
            else
                EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
            EXPECT_EQ(ReadFile(spare), "old key");
            std::vector<std::string> hidden = NamesBut({"target", "spare"});
            std::string where = c.bBackInPlace ? target : hidden.empty() ? "" : Path(hidden[0].c_str());
            ASSERT_EQ(lstat(where.c_str(), &st), 0);
            EXPECT_EQ(st.st_ino, stSpecial.st_ino);

            CString err;
            if (c.bBackInPlace) {
                EXPECT_EQ(CCrypt::WriteUserKeyFile(target.c_str(), "Secret-Key-42", err), -5);
                EXPECT_EQ(Names(), NamesWith({"target", "spare"}));
            } else {
                EXPECT_EQ(hidden.size(), 1u);
                EXPECT_EQ(KeyOf(target), "Secret-Key-42");
                ASSERT_EQ(CCrypt::WriteUserKeyFile(target.c_str(), "Secret-Key-42", err), 0) << err.ToStr();
                EXPECT_EQ(NamesBut({"target", "spare"}), hidden);
            }
            ExpectUserFiles();
            ASSERT_EQ(bFifo ? unlink(where.c_str()) : rmdir(where.c_str()), 0);
            if (where != target) {
                ASSERT_EQ(unlink(target.c_str()), 0);
            }
            ASSERT_EQ(unlink(spare.c_str()), 0);
            EXPECT_EQ(Names(), m_names);
        }
    }
}

// In a shared sticky folder, another user gives a name a write once made there
// (and the next write removed) to a hard link of the user's 0666 file: the
// user's next write keeps it.
TEST_F(CryptUserFiles, SweepKeepsAnotherUsersHardLink)
{
    if (!OtherUserAvailable())
        GTEST_SKIP() << "another user is had only as root";
    const std::string target = Path("target"), mine = Path("mine");
    ASSERT_EQ(chmod(m_dir.c_str(), 01777), 0);
    WriteFile(mine, "mine");
    ASSERT_EQ(chmod(mine.c_str(), 0666), 0);
    WriteFile(target, "old key");
    CString err;
    int iStatus = InChild([&] {
        SetRenameHook(RENAME_KILL_AFTER);
        CCrypt::WriteUserKeyFile(target.c_str(), "Secret-Key-42", err);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(iStatus)) << iStatus;
    std::vector<std::string> left = NamesBut({"target", "mine"});
    ASSERT_EQ(left.size(), 1u);
    const std::string once = Path(left[0].c_str());
    ASSERT_EQ(CCrypt::WriteUserKeyFile(target.c_str(), "Secret-Key-42", err), 0) << err.ToStr();
    ASSERT_EQ(Names(), NamesWith({"target", "mine"}));

    iStatus = AsOtherUser([&] { return link(mine.c_str(), once.c_str()) == 0 ? 0 : 1; });
    ASSERT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
    ASSERT_EQ(CCrypt::WriteUserKeyFile(target.c_str(), "Secret-Key-42", err), 0) << err.ToStr();
    struct stat stMine, stOnce;
    ASSERT_EQ(lstat(once.c_str(), &stOnce), 0);
    ASSERT_EQ(lstat(mine.c_str(), &stMine), 0);
    EXPECT_EQ(stOnce.st_ino, stMine.st_ino);
    EXPECT_EQ(stMine.st_nlink, 2u);
    EXPECT_EQ(ReadFile(mine), "mine");
    ExpectUserFiles();
}

// A folder the user may write but not read (0333) cannot be listed: writes
// there succeed, and what a write cut short left stays until a write finds
// the folder readable.
TEST_F(CryptUserFiles, UnreadableFolderIsNotSwept)
{
    if (!OtherUserAvailable())
        GTEST_SKIP() << "another user is had only as root";
    const std::string target = Path("target");
    WriteFile(target, "old key");
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(m_dir.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(m_dir.c_str(), 0333), 0);
    int iStatus = AsOtherUser([&] {
        SetRenameHook(RENAME_KILL_BEFORE);
        CString err;
        CCrypt::WriteUserKeyFile(target.c_str(), "Secret-Key-42", err);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(iStatus)) << iStatus;
    std::vector<std::string> left = NamesBut({"target"});
    ASSERT_EQ(left.size(), 1u);

    auto write = [&] {
        return AsOtherUser([&] {
            CString err;
            return CCrypt::WriteUserKeyFile(target.c_str(), "Secret-Key-42", err) == 0 ? 0 : 1;
        });
    };
    iStatus = write();
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
    EXPECT_EQ(KeyOf(target), "Secret-Key-42");
    EXPECT_EQ(NamesBut({"target"}), left);

    ASSERT_EQ(chmod(m_dir.c_str(), 0700), 0);
    iStatus = write();
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
    EXPECT_EQ(Names(), NamesWith({"target"}));
    ExpectUserFiles();
}

// Where the exchange of names is refused (EPERM from a system-call filter that
// does not list it, EINVAL from a file system without it, ENOSYS from an old
// system), the writers check the target and rename onto it: a missing or a
// regular target gets the 0600 file, a FIFO is refused and left as it is.
TEST_F(CryptKeytool, WritersRenameWhereTheExchangeIsRefused)
{
    const std::string plain = "<MsgDic><msg num=\"3\"/></MsgDic>\n";
    WriteFile(Path("plain.xml"), plain);
    const std::string target = Path("target");
    for (const Writer& w : Writers()) {
        if (strncmp(w.name, "keytool", 7) == 0)
            continue;   // the hook is this process's
        for (int iErrno : {EPERM, EINVAL, ENOSYS}) {
            SCOPED_TRACE(std::string(w.name) + " " + strerror(iErrno));
            CRenameHookScope cHook(RENAME_REFUSE, iErrno);
            for (bool bExisting : {false, true}) {
                if (bExisting) {
                    WriteFile(target, "old content");
                    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
                }
                ASSERT_TRUE(w.write(target)) << m_out;
                ExpectWritten(target, w.key, plain);
            }
            EXPECT_GE(RenameHookRefusals(), 1) << "the writers do not call renameat2";
            ASSERT_EQ(unlink(target.c_str()), 0);
            ASSERT_EQ(mkfifo(target.c_str(), 0640), 0);
            EXPECT_FALSE(w.write(target));
            EXPECT_EQ(m_out, "Not a regular file(" + target + ")");
            struct stat st;
            ASSERT_EQ(lstat(target.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            EXPECT_EQ(Names(), (std::vector<std::string>{"plain.xml", "target"}));
            ASSERT_EQ(unlink(target.c_str()), 0);
        }
    }
}

// Writes in one folder at once, two writers to each target, each clearing the
// folder's leftovers first, never take each other's files: all succeed, a
// target once there is never missing, and nothing is left.
TEST_F(CryptKeytool, WritesInOneFolderAtOnceAllSucceed)
{
    const int kThreads = 4, kTargets = 2, kWrites = 60;
    for (int t = 0; t < kTargets; t++)
        WriteFile(Path(("k" + std::to_string(t)).c_str()), "old key");
    std::atomic<int> failed(0), missing(0);
    std::atomic<bool> stop(false);
    std::thread watcher([&] {
        while (!stop.load())
            for (int t = 0; t < kTargets; t++)
                if (access(Path(("k" + std::to_string(t)).c_str()).c_str(), F_OK) != 0)
                    missing++;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            std::string target = Path(("k" + std::to_string(t % kTargets)).c_str());
            for (int i = 0; i < kWrites; i++) {
                CString err;
                if (CCrypt::WriteUserKeyFile(target.c_str(), "Secret-Key-42", err) != 0 && failed++ == 0)
                    ADD_FAILURE() << err.ToStr();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    stop.store(true);
    watcher.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"k0", "k1"}));
}

#ifdef SVCKIT_KEYTOOL_PATH

TEST_F(CryptKeytool, MakesKeyFilesWithoutShowingTheKey)
{
    EXPECT_EQ(Run("userkey '" + Path("a.key") + "' 'Secret-Key-42'"), 0);
    EXPECT_EQ(KeyOf(Path("a.key")), "Secret-Key-42");
    EXPECT_EQ(m_out.find("Secret"), std::string::npos);

    EXPECT_EQ(Run("userkey '" + Path("b.key") + "' -", "From-Stdin-Key\n"), 0);
    EXPECT_EQ(KeyOf(Path("b.key")), "From-Stdin-Key");
    // A zero byte would end the key early: refused, and nothing is written.
    EXPECT_EQ(Run("userkey '" + Path("z.key") + "' -", std::string("Secret\0Tail\n", 12)), 1);
    EXPECT_EQ(m_out, "svckit-keytool: the user key holds a zero byte\n");
    EXPECT_EQ(ReadFile(Path("z.key")), "");
    // The kit refuses a file of an empty key: none is written.
    for (const char* in : {"\n", ""}) {
        EXPECT_EQ(Run("userkey '" + Path("e.key") + "' -", in), 1);
        EXPECT_EQ(m_out, "svckit-keytool: the user key is empty\n");
    }
    EXPECT_EQ(Run("userkey '" + Path("e.key") + "' ''"), 1);
    EXPECT_EQ(m_out, "svckit-keytool: the user key is empty\n");
    EXPECT_EQ(ReadFile(Path("e.key")), "");

    EXPECT_EQ(Run("userkey '" + Path("c.key") + "' 'Way-Too-Long-Secret-Key-Text-0123456789'"), 1);
    EXPECT_EQ(m_out.find("Way-Too"), std::string::npos);
    EXPECT_EQ(ReadFile(Path("c.key")), "");

    EXPECT_EQ(Run("userkey '" + Path("missing-dir/d.key") + "' 'Secret-Key-42'"), 1);
    EXPECT_EQ(m_out.find("Secret"), std::string::npos);

    EXPECT_EQ(Run("bogus"), 2);
}

TEST_F(CryptKeytool, EnciphersDictionaries)
{
    const std::string xml = "<MsgDic><msg num=\"1\"/></MsgDic>\n";
    WriteFile(Path("d.xml"), xml);
    EXPECT_EQ(Run("encrypt '" + Path("d.xml") + "' '" + Path("d.exml") + "'"), 0) << m_out;
    CStream out(0, 512);
    CString err;
    ASSERT_EQ(CCrypt::DecryptFileToStream(Path("d.exml").c_str(), out, err), 0);
    EXPECT_EQ(StreamBytes(out), xml);

    EXPECT_EQ(Run("encrypt '" + Path("none.xml") + "' '" + Path("e.exml") + "'"), 1);
    EXPECT_NE(m_out.find("none.xml"), std::string::npos);
}

#endif

} // namespace
