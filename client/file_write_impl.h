#ifndef SVCKIT_FILE_WRITE_IMPL_H
#define SVCKIT_FILE_WRITE_IMPL_H

#include "cstring.h"

// Writes p_iLen bytes to a new 0600 file beside p_szPath and puts it in the
// place of p_szPath in one step: a link there is replaced, never followed; a
// target that is no regular file is refused and left as it is; a failed write
// leaves the target as it was. What writes cut short left in the folder goes
// first. 0; -5 with p_sErr set on failure.
int MA_WriteFile(const char* p_szPath, const char* p_pData, int p_iLen, CString& p_sErr);

#endif
