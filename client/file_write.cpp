#include "file_write_impl.h"

#include "md5.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <atomic>
#include <string>
#include <vector>

namespace {

// Length of the folder part of pszPath, its last slash included.
size_t FolderLength(char const* pszPath)
{
    char const* pszSlash = strrchr(pszPath, '/');
    return pszSlash != NULL ? (size_t)(pszSlash - pszPath) + 1 : 0;
}

// Whether the name at iDir holds the file open at iFd.
bool NameHolds(int iDir, char const* pszName, int iFd)
{
    struct stat stName, stFd;
    return fstatat(iDir, pszName, &stName, AT_SYMLINK_NOFOLLOW) == 0 && fstat(iFd, &stFd) == 0 &&
           stName.st_dev == stFd.st_dev && stName.st_ino == stFd.st_ino;
}

// The file of a write, open and locked until it is in place. Once it has a
// name, the name goes at the end unless the file has been put in place (or the
// name no longer holds it).
class CTempFile
{
public:
    CTempFile() : m_iFd(-1), m_bPlaced(false) {}
    ~CTempFile() { Close(); }
    void Close()
    {
        if (!m_sPath.IsEmpty() && !m_bPlaced && NameHolds(AT_FDCWD, m_sPath.ToStr(), m_iFd))
            unlink(m_sPath.ToStr());
        m_sPath.Empty();
        m_bPlaced = false;
        if (m_iFd >= 0)
            close(m_iFd);
        m_iFd = -1;
    }
    // Takes pszName, which now holds the file, as its name; should that fail,
    // the name goes.
    void TakeName(char const* pszName)
    {
        try {
            m_sPath = pszName;
        } catch (...) {
            unlink(pszName);
            throw;
        }
    }
    CString m_sPath;
    int m_iFd;
    bool m_bPlaced;
};

// Rounds of a write that other processes keep getting in the way of.
const int kPlaceTries = 64;

// Whether a write may put a new file at pszPath: nothing there yet, a regular
// file, or a link (replaced, never followed). A FIFO, device, socket or folder
// is left as it is.
bool MayReplace(char const* pszPath)
{
    struct stat st;
    if (lstat(pszPath, &st) != 0)
        return true;   // missing, or the write itself reports why not
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

// renameat2, through the system call where the C library does not wrap it; -1
// with ENOSYS where the system has none.
int Rename2(char const* pszFrom, char const* pszTo, unsigned int uFlags)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return renameat2(AT_FDCWD, pszFrom, AT_FDCWD, pszTo, uFlags);
#elif defined(SYS_renameat2)
    return (int)syscall(SYS_renameat2, AT_FDCWD, pszFrom, AT_FDCWD, pszTo, uFlags);
#else
    (void)pszFrom;
    (void)pszTo;
    (void)uFlags;
    errno = ENOSYS;
    return -1;
#endif
}

// Whether a failed Rename2 was refused for its flag: a file system without it
// (EINVAL), a system without the call (ENOSYS) or a filter that does not let it
// through (EPERM). The caller then checks the target and renames.
bool RenameUnsupported()
{
    return errno == EINVAL || errno == ENOSYS || errno == EPERM;
}

enum EPlace { PLACE_DONE, PLACE_REFUSED, PLACE_FAILED, PLACE_UNSUPPORTED, PLACE_NOT_PUT_BACK };

EPlace PlaceFailure()
{
    return RenameUnsupported() ? PLACE_UNSUPPORTED : PLACE_FAILED;
}

// Puts what an exchange took out of pszPath, now at pszTemp, back: in exchange
// for what is at pszPath now (the written file, or a regular file or a link
// another process has put there since, removed as the write would have), or
// into its empty place. False when it stays at pszTemp, or when the exchange
// took out some other file that a write may not replace.
bool PutBack(char const* pszTemp, char const* pszPath)
{
    for (int i = 0; i < kPlaceTries; i++) {
        if (Rename2(pszTemp, pszPath, RENAME_EXCHANGE) == 0) {
            if (!MayReplace(pszTemp))
                return false;
            unlink(pszTemp);
            return true;
        }
        if (errno != ENOENT)
            return false;
        if (Rename2(pszTemp, pszPath, RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Puts the written file at the temporary name onto pszPath in one step, once
// pszPath is seen to be one a write may replace: an exchange of the two names,
// after which what came out is looked at under the temporary name, which no one
// else uses; a regular file or a link there is removed, and anything else,
// swapped in since the look, is put back at pszPath (PLACE_REFUSED), or
// PLACE_NOT_PUT_BACK when it stays under the temporary name. A missing target
// gets the file by a rename that replaces nothing (and the exchange is tried
// again when something appears there meanwhile). PLACE_UNSUPPORTED when the
// file system (or the system) offers neither.
EPlace PlaceFile(CTempFile& cTemp, char const* pszPath)
{
    char const* pszTemp = cTemp.m_sPath.ToStr();
    for (int i = 0; i < kPlaceTries; i++) {
        if (!MayReplace(pszPath))
            return PLACE_REFUSED;
        if (Rename2(pszTemp, pszPath, RENAME_EXCHANGE) == 0) {
            cTemp.m_bPlaced = true;
            if (MayReplace(pszTemp)) {
                unlink(pszTemp);
                return PLACE_DONE;
            }
            return PutBack(pszTemp, pszPath) ? PLACE_REFUSED : PLACE_NOT_PUT_BACK;
        }
        if (errno != ENOENT)
            return PlaceFailure();
        if (Rename2(pszTemp, pszPath, RENAME_NOREPLACE) == 0) {
            cTemp.m_bPlaced = true;
            return PLACE_DONE;
        }
        if (errno != EEXIST)
            return PlaceFailure();
    }
    return PLACE_FAILED;
}

// Names the writer gives its files: ".svckit-", the file's inode number, a
// random part and a tag, in lower-case hex joined by '-'. The tag, from the MD5
// of a marker, the folder's device, the inode number and the random part, ties
// the name to the one file it was made for: no one names a file so by chance,
// though anyone may on purpose. A writer's file under a name made for another
// inode was put there by an exchange.
const char kTempPrefix[] = ".svckit-";
const size_t kTempPrefixLen = sizeof(kTempPrefix) - 1;
const unsigned long long kTempRandomMask = 0xFFFFFFFFFFFFULL;   // 12 hex digits
const size_t kTempNameMax = kTempPrefixLen + 16 + 1 + 12 + 1 + 8;

void FormatTempName(char* pszName, dev_t uDev, unsigned long long ullIno, unsigned long long ullRandom)
{
    static const char kMarker[] = "svckit key writer";
    ullRandom &= kTempRandomMask;
    unsigned char aIn[sizeof(kMarker) - 1 + 24];
    memcpy(aIn, kMarker, sizeof(kMarker) - 1);
    unsigned long long aPart[3] = {(unsigned long long)uDev, ullIno, ullRandom};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 8; j++)
            aIn[sizeof(kMarker) - 1 + i * 8 + j] = (unsigned char)(aPart[i] >> (8 * j));
    MD5 md5;
    md5.update(aIn, sizeof(aIn));
    md5.finalize();
    unsigned char aDigest[16];
    md5.valdigest(aDigest);
    unsigned int uTag = (unsigned int)aDigest[0] << 24 | (unsigned int)aDigest[1] << 16 |
                        (unsigned int)aDigest[2] << 8 | aDigest[3];
    snprintf(pszName, kTempNameMax + 1, "%s%llx-%012llx-%08x", kTempPrefix, ullIno, ullRandom, uTag);
}

// Whether pszName is a writer's name made in a folder on device uDev; the inode
// number it was made for in *pIno.
bool ParseTempName(char const* pszName, dev_t uDev, ino_t* pIno)
{
    if (strncmp(pszName, kTempPrefix, kTempPrefixLen) != 0 || strlen(pszName) > kTempNameMax)
        return false;
    unsigned long long aPart[2];
    char const* p = pszName + kTempPrefixLen;
    for (int i = 0; i < 2; i++) {
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f')))
            return false;   // strtoull would take blanks and signs
        char* pEnd = NULL;
        errno = 0;
        aPart[i] = strtoull(p, &pEnd, 16);
        if (errno != 0 || *pEnd != '-')
            return false;
        p = pEnd + 1;
    }
    char szName[kTempNameMax + 1];
    FormatTempName(szName, uDev, aPart[0], aPart[1]);
    if (strcmp(szName, pszName) != 0)
        return false;
    *pIno = (ino_t)aPart[0];
    return true;
}

unsigned long long TempRandom()
{
    unsigned long long ullRandom = 0;
    if (getrandom(&ullRandom, sizeof(ullRandom), GRND_NONBLOCK) != (ssize_t)sizeof(ullRandom)) {
        static std::atomic<unsigned long long> s_ullCount(0);
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        ullRandom = ((unsigned long long)ts.tv_nsec * 0x9E3779B97F4A7C15ULL) ^ ((unsigned long long)getpid() << 20) ^
                    (s_ullCount++ * 0xC2B2AE3D27D4EB4FULL) ^ (unsigned long long)ts.tv_sec;
    }
    return ullRandom;
}

// The writer's name for the file open at iFd, in the folder of pszPath.
bool MakeTempName(char const* pszPath, int iFd, std::vector<char>& aName)
{
    struct stat st;
    if (fstat(iFd, &st) != 0)
        return false;
    size_t nDir = FolderLength(pszPath);
    aName.resize(nDir + kTempNameMax + 1);
    memcpy(aName.data(), pszPath, nDir);
    FormatTempName(aName.data() + nDir, st.st_dev, (unsigned long long)st.st_ino, TempRandom());
    return true;
}

enum ECreate { CREATE_DONE, CREATE_FAILED, CREATE_UNSUPPORTED };

// A new file without a name in the folder of pszPath, 0600 and locked; the
// data goes to it before it has a name. CREATE_UNSUPPORTED where the file
// system has no unnamed files: EOPNOTSUPP, or EISDIR and EINVAL from systems
// that do not know the flag.
ECreate CreateUnnamed(char const* pszPath, CTempFile& cTemp)
{
    size_t nDir = FolderLength(pszPath);
    std::string sDir = nDir > 0 ? std::string(pszPath, nDir) : std::string(".");
    int iFd = open(sDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (iFd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? CREATE_UNSUPPORTED : CREATE_FAILED;
    cTemp.m_iFd = iFd;
    flock(iFd, LOCK_EX | LOCK_NB);   // where files cannot be locked, the file is not
    return fchmod(iFd, 0600) == 0 ? CREATE_DONE : CREATE_FAILED;
}

// Gives the unnamed file its writer's name: through /proc, or else the file
// itself (which needs a privilege). CREATE_UNSUPPORTED when neither can
// (ENOENT: no /proc, and no privilege).
ECreate NameUnnamed(char const* pszPath, CTempFile& cTemp)
{
    char szProc[64];
    snprintf(szProc, sizeof(szProc), "/proc/self/fd/%d", cTemp.m_iFd);
    std::vector<char> aName;
    for (int i = 0; i < kPlaceTries; i++) {
        if (!MakeTempName(pszPath, cTemp.m_iFd, aName))
            return CREATE_FAILED;
        int iRet = linkat(AT_FDCWD, szProc, AT_FDCWD, aName.data(), AT_SYMLINK_FOLLOW);
        if (iRet != 0 && errno == ENOENT)
            iRet = linkat(cTemp.m_iFd, "", AT_FDCWD, aName.data(), AT_EMPTY_PATH);
        if (iRet == 0) {
            cTemp.TakeName(aName.data());
            return CREATE_DONE;
        }
        if (errno == ENOENT)
            return CREATE_UNSUPPORTED;
        if (errno != EEXIST)
            return CREATE_FAILED;
    }
    return CREATE_FAILED;
}

// Where files cannot be made without a name: a new file in the folder of
// pszPath under a passing name (".svckit-new-" and random hex, which no sweep
// takes), 0600 and locked, then renamed, replacing nothing, to its writer's
// name, before the data goes to it.
bool CreateNamed(char const* pszPath, CTempFile& cTemp)
{
    size_t nDir = FolderLength(pszPath);
    std::vector<char> aNew(nDir + kTempNameMax + 1), aName;
    memcpy(aNew.data(), pszPath, nDir);
    int iFd = -1;
    for (int i = 0; i < kPlaceTries && iFd < 0; i++) {
        snprintf(aNew.data() + nDir, kTempNameMax + 1, "%snew-%012llx", kTempPrefix, TempRandom() & kTempRandomMask);
        iFd = open(aNew.data(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (iFd < 0 && errno != EEXIST)
            return false;
    }
    if (iFd < 0)
        return false;
    cTemp.m_iFd = iFd;
    flock(iFd, LOCK_EX | LOCK_NB);
    bool bNamed = false;
    for (int i = 0; i < kPlaceTries && !bNamed; i++) {
        if (fchmod(iFd, 0600) != 0 || !MakeTempName(pszPath, iFd, aName))
            break;
        if (Rename2(aNew.data(), aName.data(), RENAME_NOREPLACE) == 0) {
            bNamed = true;
        } else if (RenameUnsupported()) {
            struct stat st;
            if (lstat(aName.data(), &st) == 0)
                continue;
            bNamed = errno == ENOENT && rename(aNew.data(), aName.data()) == 0;
            if (!bNamed)
                break;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (!bNamed) {
        if (NameHolds(AT_FDCWD, aNew.data(), iFd))
            unlink(aNew.data());
        return false;
    }
    cTemp.TakeName(aName.data());
    return true;
}

// Removes from the folder of pszPath what writes cut short (a crash, a kill)
// left there under the writers' names, before it writes there. Anyone can give
// a file such a name, so only what no other user can have put under it goes:
// files of the user, of one link (a hard link another user made to the user's
// file has two). Under a name made for its own inode: a writer's new file, when
// it is a regular file, 0600 and not locked (a write under way holds it
// locked). Under a name made for another inode: what a write put out of its
// target to remove it, when it is a link (which only the user makes, and no
// write keeps: it goes without a lock) or an unlocked regular file. Never the
// target itself; no regular file where files cannot be locked; nothing in a
// folder that cannot be listed (or when memory is short).
void RemoveLeftovers(char const* pszPath)
{
    size_t nDir = FolderLength(pszPath);
    char const* pszTarget = pszPath + nDir;
    int iDir = -1;
    try {
        std::string sDir = nDir > 0 ? std::string(pszPath, nDir) : std::string(".");
        iDir = open(sDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } catch (...) {
    }
    if (iDir < 0)
        return;
    struct stat stDir;
    DIR* pDir = fstat(iDir, &stDir) == 0 ? fdopendir(iDir) : NULL;
    if (pDir == NULL) {
        close(iDir);
        return;
    }
    uid_t uUser = geteuid();
    while (struct dirent* pEntry = readdir(pDir)) {
        char const* pszName = pEntry->d_name;
        ino_t uMadeFor;
        struct stat st;
        if (strcmp(pszName, pszTarget) == 0 || !ParseTempName(pszName, stDir.st_dev, &uMadeFor) ||
            fstatat(iDir, pszName, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != uUser)
            continue;
        bool bOwn = st.st_dev == stDir.st_dev && st.st_ino == uMadeFor;
        if (st.st_nlink != 1 || (bOwn ? !S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0600
                                      : !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))))
            continue;
        if (S_ISLNK(st.st_mode)) {
            unlinkat(iDir, pszName, 0);
            continue;
        }
        int iFd = openat(iDir, pszName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (iFd < 0)
            continue;
        // Locked, the file is no live write's; still under the name, it goes
        // (before the lock does).
        struct stat stFd;
        if (flock(iFd, LOCK_EX | LOCK_NB) == 0 && fstat(iFd, &stFd) == 0 && stFd.st_ino == st.st_ino &&
            stFd.st_dev == st.st_dev && stFd.st_nlink == 1 && NameHolds(iDir, pszName, iFd))
            unlinkat(iDir, pszName, 0);
        close(iFd);
    }
    closedir(pDir);
}

// Writes all of the bytes to the file open at iFd and syncs it.
bool WriteAll(int iFd, char const* pData, int iLen)
{
    int iDone = 0;
    while (iDone < iLen) {
        ssize_t n = write(iFd, pData + iDone, (size_t)(iLen - iDone));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        iDone += (int)n;
    }
    return fsync(iFd) == 0;
}

int Refuse(char const* pszPath, CString& sErr)
{
    sErr.Format("Not a regular file(%s)", pszPath);
    return -5;
}

} // namespace

// Writes bytes to a new 0600 file beside the target and puts it in the
// target's place: a link at the target is replaced, never followed, a target
// that is no regular file is refused, before anything is made, and left as it
// is, and a failed write leaves the target as it was. The file is made without
// a name, written and synced, and only then named (where the file system
// cannot, it is named first). What earlier writes cut short left in the folder
// goes first. The file stays open, and locked, until it is in place. 0; -5 on
// failure, with "File cannot be put back(<temporary name>)" when a file that
// is no regular file, swapped in at the target while the file was written,
// could not be put back and stays under the temporary name.
int MA_WriteFile(char const* pszPath, char const* pData, int iLen, CString& sErr)
{
    RemoveLeftovers(pszPath);
    if (!MayReplace(pszPath))
        return Refuse(pszPath, sErr);
    CTempFile cTemp;
    ECreate eCreate = CreateUnnamed(pszPath, cTemp);
    bool bOk = eCreate == CREATE_DONE && WriteAll(cTemp.m_iFd, pData, iLen);
    if (bOk) {
        eCreate = NameUnnamed(pszPath, cTemp);
        bOk = eCreate == CREATE_DONE;
    }
    if (eCreate == CREATE_UNSUPPORTED) {
        cTemp.Close();
        bOk = CreateNamed(pszPath, cTemp) && WriteAll(cTemp.m_iFd, pData, iLen);
    }
    EPlace ePlace = bOk ? PlaceFile(cTemp, pszPath) : PLACE_FAILED;
    if (ePlace == PLACE_UNSUPPORTED) {
        // Checked last, so that nothing made there while the file was written slips by.
        if (!MayReplace(pszPath))
            ePlace = PLACE_REFUSED;
        else if (rename(cTemp.m_sPath.ToStr(), pszPath) == 0)
            ePlace = PLACE_DONE;
        else
            ePlace = PLACE_FAILED;
    } else if (ePlace == PLACE_FAILED && bOk && !MayReplace(pszPath)) {
        ePlace = PLACE_REFUSED;
    }
    if (ePlace == PLACE_REFUSED)
        return Refuse(pszPath, sErr);
    if (ePlace == PLACE_NOT_PUT_BACK) {
        sErr.Format("File cannot be put back(%s)", cTemp.m_sPath.ToStr());
        return -5;
    }
    if (ePlace != PLACE_DONE) {
        sErr.Format("File cannot be written(%s)", pszPath);
        return -5;
    }
    cTemp.m_bPlaced = true;
    return 0;
}

