#ifndef SVCKIT_MSG_ERRTEXT_H
#define SVCKIT_MSG_ERRTEXT_H

#include <cstdarg>
#include <memory>
#include "cstring.h"
#include "msg_error.h"

// Shared by the last-error records of the message runtime and the transport.

// Entry |code| of a table of count texts; entry 0 for a code outside it or an empty entry.
const char* MA_TableText(const char* const* table, int count, int code);

// The record *pp, made on first use. With kinded, *pp is a CLastError's record
// (MA_ErrorRec): a shared one gives way to one of its own, of its kind. A
// failed allocation throws CException(-11) naming where and line, *pp unchanged.
Error* MA_EnsureError(Error** pp, const char* where, int line, bool kinded = false);

// printf-style text of any length. A failed allocation throws CException(-11) naming
// where and line.
std::unique_ptr<char[]> MA_FormatDetail(const char* where, int line, const char* format, va_list ap);

// Swaps the texts of a and b (buffers and sizes): nothing is allocated.
void MA_SwapString(CString* a, CString* b);

// Gives rec the code and the text made for it, as one step that cannot fail:
// rec's old text goes to *text, which frees it.
void MA_TakeText(Error* rec, int code, CString* text);

#endif
