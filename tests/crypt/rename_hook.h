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

void SetRenameHook(ERenameHook eMode, int iErrno = 0);

// Calls refused so far.
int RenameHookRefusals();

#endif
