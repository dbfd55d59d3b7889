#include "rename_hook.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

ERenameHook g_eMode = RENAME_PASS;
int g_iErrno = 0;
int g_nRefused = 0;

} // namespace

void SetRenameHook(ERenameHook eMode, int iErrno)
{
    g_eMode = eMode;
    g_iErrno = iErrno;
}

int RenameHookRefusals()
{
    return g_nRefused;
}

extern "C" int renameat2(int iFromDir, const char* pszFrom, int iToDir, const char* pszTo, unsigned int uFlags)
{
    const unsigned int kExchange = 1 << 1;   // RENAME_EXCHANGE
    if (g_eMode == RENAME_REFUSE) {
        g_nRefused++;
        errno = g_iErrno;
        return -1;
    }
    bool bExchange = (uFlags & kExchange) != 0;
    if (bExchange && g_eMode == RENAME_KILL_BEFORE)
        kill(getpid(), SIGKILL);
    int iRet = (int)syscall(SYS_renameat2, iFromDir, pszFrom, iToDir, pszTo, uFlags);
    if (bExchange && iRet == 0 && g_eMode == RENAME_KILL_AFTER)
        kill(getpid(), SIGKILL);
    return iRet;
}
