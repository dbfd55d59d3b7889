#include "msg_errtext.h"

#include <climits>
#include <cstdio>
#include <new>
#include "exception.h"

const char* MA_TableText(const char* const* table, int count, int code)
{
    int idx = 0;
    if (code != INT_MIN) {
        idx = code < 0 ? -code : code;
        if (idx >= count)
            idx = 0;
    }
    const char* text = table[idx];
    if (text[0] == '\0')
        text = table[0];
    return text;
}

Error* MA_EnsureError(Error** pp, const char* where, int line)
{
    if (*pp == NULL) {
        try {
            *pp = new Error;
        } catch (std::exception& e) {
            *pp = NULL;
            throw CException(-11, "at %s(%d lines), (new %s) failed(%s)", where, line, "Error", e.what());
        }
    }
    return *pp;
}

CString MA_FormatDetail(const char* where, int line, const char* format, va_list ap)
{
    // The detail is never cut: grow the buffer until it fits.
    int iLen = 1024;
    char* buf = NULL;
    for (;;) {
        try {
            buf = new char[iLen];
        } catch (std::exception& e) {
            throw CException(-11, "at %s(%d lines), (new %s) failed(%s)", where, line, "char[iLen]",
                             e.what());
        }
        va_list aq;
        va_copy(aq, ap);
        int n = vsnprintf(buf, (size_t)iLen, format ? format : "", aq);
        va_end(aq);
        if (n < 0) {            // the formatter refused the format: no detail
            buf[0] = '\0';
            break;
        }
        if (n < iLen)
            break;
        delete[] buf;
        buf = NULL;
        iLen = (n / 1024 + 1) * 1024;
    }
    try {
        CString detail(buf);
        delete[] buf;
        return detail;
    } catch (...) {
        delete[] buf;
        throw;
    }
}
