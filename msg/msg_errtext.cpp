/*
 * Looks up error texts and builds last-error records so that a failure midway leaves the old one
 * intact. A caller gets a writable record from MA_EnsureError, formats the detail with
 * MA_FormatDetail, then passes the finished text to MA_TakeText, which swaps it in.
 */
#include "msg_errtext.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include "exception.h"
#include "msg_error_impl.h"

const char* MA_TableText(const char* const* table, int count, int code)
{
    int idx = 0;
    // INT_MIN has no positive int counterpart, so negating it would overflow; it keeps entry 0.
    // With count 50, -21 reads entry 21 and 50 reads entry 0.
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

Error* MA_EnsureError(Error** pp, const char* where, int line, bool kinded)
{
    Error* p = *pp;
    // kinded is tested before the cast because a plain Error has no m_bShared to read.
    if (p != NULL && !(kinded && static_cast<MA_ErrorRec*>(p)->m_bShared))
        return p;
    try {
        *pp = kinded ? new MA_ErrorRec(MA_ErrorRec::KindOf(p)) : new Error;
    } catch (std::exception& e) {
        throw CException(-11, "at %s(%d lines), (new %s) failed(%s)", where, line, "Error", e.what());
    }
    return *pp;
}

namespace {

// The shared records: made once, never freed, so that a list ended after the
// statics still reads its kind.
struct SharedRecords {
    MA_ErrorRec* m_ap[MA_SHARED_KINDS];

    SharedRecords()
    {
        // Kind 0 has no shared record, so asking for it yields NULL.
        m_ap[0] = NULL;
        for (int k = 1; k < MA_SHARED_KINDS; k++)
            m_ap[k] = new MA_ErrorRec(static_cast<unsigned char>(k), true);
    }
};

}  // namespace

Error* MA_SharedErrorRec(unsigned char kind)
{
    static const SharedRecords s_shared;
    return kind < MA_SHARED_KINDS ? s_shared.m_ap[kind] : NULL;
}

// Made as the library loads, before any list asks for them.
static Error* const s_pSharedMade = MA_SharedErrorRec(1);

std::unique_ptr<char[]> MA_FormatDetail(const char* where, int line, const char* format, va_list ap)
{
    // The detail is never cut: grow the buffer until it fits.
    int iLen = 1024;
    for (;;) {
        std::unique_ptr<char[]> buf(new (std::nothrow) char[iLen]);
        if (buf == NULL)
            throw CException(-11, "at %s(%d lines), (new %s) failed(%s)", where, line, "char[iLen]",
                             "std::bad_alloc");
        va_list aq;
        // vsnprintf uses up the list it is given, so each pass formats from a fresh copy.
        va_copy(aq, ap);
        int n = vsnprintf(buf.get(), (size_t)iLen, format ? format : "", aq);
        va_end(aq);
        if (n < 0) {            // the formatter refused the format: no detail
            buf[0] = '\0';
            return buf;
        }
        if (n < iLen)
            return buf;
        // n leaves out the terminator, so the new size must exceed it: 1024 gives 2048.
        iLen = (n / 1024 + 1) * 1024;
    }
}

void MA_SwapString(CString* a, CString* b)
{
    // Pointer, size and capacity move together, so each buffer keeps its own bounds.
    char* p = a->m_pszData;
    int size = a->m_iSize, cap = a->m_iBufferSize;
    a->m_pszData = b->m_pszData;
    a->m_iSize = b->m_iSize;
    a->m_iBufferSize = b->m_iBufferSize;
    b->m_pszData = p;
    b->m_iSize = size;
    b->m_iBufferSize = cap;
}

void MA_TakeText(Error* rec, int code, CString* text)
{
    MA_SwapString(&rec->m_sText, text);
    rec->m_iCode = code;
}
