#include "file_read_impl.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int MA_ReadFile(const char* p_szPath, long long p_llMax, CStream& p_cOut)
{
    p_cOut.Clear();
    if (p_szPath == NULL)
        return READFILE_MISSING;
    int fd = open(p_szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? READFILE_MISSING : READFILE_OPEN;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return READFILE_OPEN;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return READFILE_NOT_REGULAR;
    }
    long long llMax = p_llMax < (long long)INT_MAX - 1 ? p_llMax : (long long)INT_MAX - 1;
    if ((long long)st.st_size > llMax) {
        close(fd);
        return READFILE_TOO_BIG;
    }
    // The size seen here bounds the read; a file that shrinks ends it early.
    int iSize = (int)st.st_size;
    char* p = p_cOut.GetBuffer(iSize + 1);
    if (p == NULL) {
        close(fd);
        return READFILE_NOMEM;
    }
    int iRead = 0;
    while (iRead < iSize) {
        ssize_t n = read(fd, p + iRead, (size_t)(iSize - iRead));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            p_cOut.ReleaseBuffer(0);
            return READFILE_IO;
        }
        if (n == 0)
            break;
        iRead += (int)n;
    }
    close(fd);
    p_cOut.ReleaseBuffer(iRead);
    return READFILE_OK;
}
