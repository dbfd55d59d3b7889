#ifndef SVCKIT_MSG_ERRTEXT_H
#define SVCKIT_MSG_ERRTEXT_H

#include <cstdarg>
#include "cstring.h"
#include "msg_error.h"

// Shared by the last-error records of the message runtime and the transport.

// Entry |code| of a table of count texts; entry 0 for a code outside it or an empty entry.
const char* MA_TableText(const char* const* table, int count, int code);

// The record *pp, made on first use. A failed allocation throws CException(-11) naming
// where and line.
Error* MA_EnsureError(Error** pp, const char* where, int line);

// printf-style text of any length. A failed allocation throws CException(-11) naming
// where and line.
CString MA_FormatDetail(const char* where, int line, const char* format, va_list ap);

#endif
