/*
 * Reads a whole regular file into a stream in one call, with a negative outcome code for each way
 * it can fail. MA_ReadFile checks type and size by path, opens, checks the descriptor again and
 * reads up to the size found then; MA_ReadFileReported turns its outcome into the caller's code
 * and text.
 */
#include "file_read_impl.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Fail(int p_iRet, int p_iErrno, int* p_pErrno)
{
    if (p_pErrno != NULL)
        *p_pErrno = p_iErrno;
    return p_iRet;
}

// A regular file within the bound, or why not.
int CheckStat(const struct stat& p_st, long long p_llMax)
{
    if (!S_ISREG(p_st.st_mode))
        return READFILE_NOT_REGULAR;
    // Capped so that the size plus one byte for the NUL still fits an int; a file of exactly the
    // bound passes.
    long long llMax = p_llMax < (long long)INT_MAX - 1 ? p_llMax : (long long)INT_MAX - 1;
    if ((long long)p_st.st_size > llMax)
        return READFILE_TOO_BIG;
    return READFILE_OK;
}

} // namespace

int MA_ReadFile(const char* p_szPath, long long p_llMax, CStream& p_cOut, int* p_pErrno)
{
    p_cOut.Clear();
    if (p_pErrno != NULL)
        *p_pErrno = 0;
    if (p_szPath == NULL)
        return Fail(READFILE_MISSING, EINVAL, p_pErrno);
    struct stat st;
    // stat follows links, so a link to a regular file is accepted.
    if (stat(p_szPath, &st) != 0)
        return Fail(READFILE_MISSING, errno, p_pErrno);
    int iRet = CheckStat(st, p_llMax);
    if (iRet != READFILE_OK)
        return iRet;

    int fd = open(p_szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Fail(errno == ENOENT ? READFILE_MISSING : READFILE_OPEN, errno, p_pErrno);
    // The path may have been replaced since stat: the descriptor decides.
    if (fstat(fd, &st) != 0) {
        // Saved before close, which may change errno.
        int iErr = errno;
        close(fd);
        return Fail(READFILE_OPEN, iErr, p_pErrno);
    }
    iRet = CheckStat(st, p_llMax);
    if (iRet != READFILE_OK) {
        close(fd);
        return iRet;
    }
    // The size seen here bounds the read; a file that shrinks ends it early.
    int iSize = (int)st.st_size;
    char* p = p_cOut.GetBuffer(iSize + 1);
    if (p == NULL) {
        close(fd);
        return READFILE_NOMEM;
    }
    int iRead = 0;
    // read may return less than asked, so it repeats until iSize bytes are in; bytes appended
    // after fstat are left out, and an empty file skips the loop.
    while (iRead < iSize) {
        ssize_t n = read(fd, p + iRead, (size_t)(iSize - iRead));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int iErr = errno;
            close(fd);
            p_cOut.ReleaseBuffer(0);
            return Fail(READFILE_IO, iErr, p_pErrno);
        }
        if (n == 0)
            break;
        iRead += (int)n;
    }
    close(fd);
    p_cOut.ReleaseBuffer(iRead);
    return READFILE_OK;
}

int MA_ReadFileReported(const char* p_szPath, long long p_llMax, CStream& p_cOut,
                        const T_ReadFileReport (&p_aReports)[7], CString& p_sText)
{
    p_sText.Empty();
    int iRet = MA_ReadFile(p_szPath, p_llMax, p_cOut);
    if (iRet == READFILE_OK)
        return 0;
    // Outcomes run from -1 to -6, so READFILE_IO picks entry 6, the last of the seven.
    const T_ReadFileReport& r = p_aReports[-iRet];
    p_sText.Format(r.szText, p_szPath ? p_szPath : "");
    return r.iCode;
}
