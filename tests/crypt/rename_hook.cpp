// Defines open itself: no inline wrapper of the C library's may stand for it.
#undef _FORTIFY_SOURCE

#include "rename_hook.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

ERenameHook g_eMode = RENAME_PASS;
int g_iErrno = 0;
int g_iFrom = 1;
int g_nExchanges = 0;
int g_nRefused = 0;
const char* g_pszRace[2] = {nullptr, nullptr};
bool g_bLinkRefused = false;
int g_iLinkErrno = 0;
int g_iTmpfileErrno = 0;

} // namespace

void SetRenameHook(ERenameHook eMode, int iErrno, int iExchange)
{
    g_eMode = eMode;
    g_iErrno = iErrno;
    g_iFrom = iExchange;
    // Only the exchange count restarts here; g_nRefused runs on across setups, so callers must
    // compare it before and after.
    g_nExchanges = 0;
}

void SetRenameRace(const char* pszName1, const char* pszName2)
{
    // The pointers are kept, not copied, so both names must stay valid until the next exchange
    // uses them.
    g_pszRace[0] = pszName1;
    g_pszRace[1] = pszName2;
}

void SetLinkHook(bool bRefuse, int iErrno)
{
    g_bLinkRefused = bRefuse;
    g_iLinkErrno = iErrno;
}

void SetTmpfileHook(int iErrno)
{
    g_iTmpfileErrno = iErrno;
}

int RenameHookRefusals()
{
    return g_nRefused;
}

extern "C" int renameat2(int iFromDir, const char* pszFrom, int iToDir, const char* pszTo, unsigned int uFlags)
{
    const unsigned int kExchange = 1 << 1;   // RENAME_EXCHANGE
    bool bExchange = (uFlags & kExchange) != 0;
    if (bExchange && g_pszRace[0] != nullptr) {
        // Swaps the two names just ahead of the caller's exchange, once only. Going straight to
        // the kernel keeps this swap out of g_nExchanges.
        syscall(SYS_renameat2, AT_FDCWD, g_pszRace[0], AT_FDCWD, g_pszRace[1], kExchange);
        g_pszRace[0] = g_pszRace[1] = nullptr;
    }
    if (bExchange)
        g_nExchanges++;
    // With g_iFrom 3, two exchanges pass; the third and every later call, plain renames included,
    // is refused. With 1 or less, even a plain rename before any exchange is refused.
    bool bSet = g_nExchanges >= g_iFrom;
    if (g_eMode == RENAME_REFUSE && (g_iFrom <= 1 || bSet)) {
        g_nRefused++;
        errno = g_iErrno;
        return -1;
    }
    // Equality picks out a single exchange, and 0 matches none, since the count is already at
    // least 1.
    bool bKill = bExchange && bSet && g_nExchanges == g_iFrom;
    if (bKill && g_eMode == RENAME_KILL_BEFORE)
        kill(getpid(), SIGKILL);
    int iRet = (int)syscall(SYS_renameat2, iFromDir, pszFrom, iToDir, pszTo, uFlags);
    // SIGKILL cannot be caught, so no cleanup runs after the completed exchange.
    if (bKill && iRet == 0 && g_eMode == RENAME_KILL_AFTER)
        kill(getpid(), SIGKILL);
    return iRet;
}

extern "C" int linkat(int iFromDir, const char* pszFrom, int iToDir, const char* pszTo, int iFlags)
{
    if (g_bLinkRefused) {
        errno = g_iLinkErrno;
        return -1;
    }
    return (int)syscall(SYS_linkat, iFromDir, pszFrom, iToDir, pszTo, iFlags);
}

extern "C" int open(const char* pszPath, int iFlags, ...)
{
    unsigned int uMode = 0;
    // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; otherwise a plain
    // directory open would read a mode nobody passed.
    if ((iFlags & O_CREAT) != 0 || (iFlags & O_TMPFILE) == O_TMPFILE) {
        va_list ap;
        va_start(ap, iFlags);
        uMode = va_arg(ap, unsigned int);
        va_end(ap);
    }
    if ((iFlags & O_TMPFILE) == O_TMPFILE && g_iTmpfileErrno != 0) {
        errno = g_iTmpfileErrno;
        return -1;
    }
    return (int)syscall(SYS_openat, AT_FDCWD, pszPath, iFlags, uMode);
}
