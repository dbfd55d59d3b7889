#ifndef SVCKIT_MSG_ERROR_IMPL_H
#define SVCKIT_MSG_ERROR_IMPL_H

#include "msg_error.h"

// Records what e->SetLastError(code, "tagnum=%d<suffix>", tag) records, cheaper: the
// reads of absent tags take this path. suffix holds no '%'.
void MA_SetTagError(CLastError* e, int code, int tag, const char* suffix);

#endif
