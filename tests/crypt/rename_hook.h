#ifndef CRYPT_RENAME_HOOK_H
#define CRYPT_RENAME_HOOK_H

// The test's own renameat2 stands before the C library's, so the kit's key
// writer calls it: it passes every call on unless set otherwise.
enum ERenameHook {
    RENAME_PASS,          // do the call
    RENAME_REFUSE,        // fail every call with the errno given
    RENAME_KILL_BEFORE,   // the process is killed at the first exchange of names
    RENAME_KILL_AFTER     // ... right after it
};

// With iExchange above 1, the mode sets in at that exchange of names (counted
// from this call): the kill comes there, and calls are refused from it on.
void SetRenameHook(ERenameHook eMode, int iErrno = 0, int iExchange = 1);

// Right before the next exchange of names, the two names given swap what they
// hold, once (as another process could swap a file in at the target).
void SetRenameRace(const char* pszName1, const char* pszName2);

// Calls refused so far.
int RenameHookRefusals();

// The test's own linkat, likewise: with bRefuse, every call fails with the
// errno given (ENOENT: as where unnamed files cannot be named).
void SetLinkHook(bool bRefuse, int iErrno = 0);

// The test's own open, likewise: with an errno other than 0, every call for an
// unnamed file (O_TMPFILE) fails with it (EOPNOTSUPP: as on a file system
// without such files).
void SetTmpfileHook(int iErrno);

#endif
