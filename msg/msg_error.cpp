#include "msg_error.h"

#include <cstdarg>
#include <cstddef>
#include "exception.h"
#include "msg_error_impl.h"
#include "msg_errtext.h"

static const char* const s_szaErrStr[51] = {
    "Unknown error",                                // 0
    "No Data found",                                // 1
    "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A",   // 2 - 10
    "Memory error",                                 // 11
    "Parameter is NULL",                            // 12
    "TagDic error",                                 // 13
    "Out of tagnum boundary",                       // 14
    "Out of msgnum boundary",                       // 15
    "Out of submsg bounaryd",                       // 16
    "Invalid tag type",                             // 17
    "Not defined tag in dictionary",                // 18
    "Not defined msg in dictionary",                // 19
    "Not defined tag in msg dictionary",            // 20
    "XML parsing failed",                           // 21
    "Duplicated message defined",                   // 22
    "Duplicated tag defined",                       // 23
    "Invalid msg assert format",                    // 24
    "Invalid tag restriction format",               // 25
    "Xerces(XML parser) initialization error",      // 26
    "Out of index boundary in array",               // 27
    "Invalid input msg of service",                 // 28
    "Import dictionary error",                      // 29
    "Undefined statment id",                        // 30
    "JSON parsing failed",                          // 31
    "File not found",                               // 32
    "Socket error",                                 // 33
    "Config file error",                            // 34
    "Not Initialized",                              // 35
    "Dictionary loading failed",                    // 36
    "", "", "", "", "", "", "", "", "", "", "", "", "", ""   // 37 - 50
};

const char* MA_GetErrorStr(int code)
{
    return MA_TableText(s_szaErrStr, 50, code);   // entry 50 is never shown
}

CLastError::CLastError() : m_pLastError(NULL)
{
}

CLastError::~CLastError()
{
    // Every record here is an MA_ErrorRec; a shared one is not this object's.
    MA_ErrorRec* r = static_cast<MA_ErrorRec*>(m_pLastError);
    if (r != NULL && !r->m_bShared)
        delete r;
    m_pLastError = NULL;
}

const char* CLastError::GetLastError() const
{
    if (m_pLastError == NULL)
        return "";
    return m_pLastError->m_sText.ToStr();
}

// The record of e, made on first use (a list's shared record gives way to one
// of its own); when it cannot be made, the failure text names this file and line.
static Error* Record(CLastError* e)
{
    return MA_EnsureError(&e->m_pLastError, "msg_error.cpp", __LINE__, true);
}

void CLastError::SetLastError(int code, const char* format, ...)
{
    // Code and text change together: both are made before the record takes them,
    // and a failure on the way leaves the record as it was.
    Error* rec = Record(this);
    va_list ap;
    va_start(ap, format);
    std::unique_ptr<char[]> detail;
    try {
        detail = MA_FormatDetail("msg_error.cpp", __LINE__, format, ap);
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
    CString text = CFormat("MSG_Error(%d) : %s {%s}", code, MA_GetErrorStr(code), detail.get());
    MA_TakeText(rec, code, &text);
}

#include <charconv>
#include <cstring>

// Appends len bytes at *n of buf (cap bytes); false when they do not fit.
static bool Put(char* buf, size_t cap, size_t* n, const char* p, size_t len)
{
    if (*n + len >= cap)
        return false;
    memcpy(buf + *n, p, len);
    *n += len;
    return true;
}

static bool PutInt(char* buf, size_t cap, size_t* n, int v)
{
    std::to_chars_result r = std::to_chars(buf + *n, buf + cap, v);
    if (r.ec != std::errc())
        return false;
    *n = (size_t)(r.ptr - buf);
    return *n < cap;
}

void MA_SetTagError(CLastError* e, int code, int tag, const char* suffix)
{
    // The record and text of SetLastError(code, "tagnum=%d<suffix>", tag), put together
    // without the formatter and into the text's own buffer.
    char buf[160];
    size_t cap = sizeof(buf);
    size_t n = 0;
    const char* msg = MA_GetErrorStr(code);
    bool ok = Put(buf, cap, &n, "MSG_Error(", 10) && PutInt(buf, cap, &n, code) &&
              Put(buf, cap, &n, ") : ", 4) && Put(buf, cap, &n, msg, strlen(msg)) &&
              Put(buf, cap, &n, " {tagnum=", 9) && PutInt(buf, cap, &n, tag) &&
              Put(buf, cap, &n, suffix, strlen(suffix)) && Put(buf, cap, &n, "}", 1);
    if (!ok) {
        e->SetLastError(code, "tagnum=%d%s", tag, suffix);
        return;
    }
    buf[n] = '\0';
    Error* rec = Record(e);
    if (rec->m_sText.m_pszData != NULL && rec->m_sText.m_iBufferSize > (int)n) {
        rec->m_sText.Set(buf);   // in place: nothing to allocate
        rec->m_iCode = code;
        return;
    }
    CString text(buf);
    MA_TakeText(rec, code, &text);
}
