#include "msg_error.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <new>
#include "exception.h"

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
    int idx = 0;
    if (code != INT_MIN) {
        idx = code < 0 ? -code : code;
        if (idx >= 50)
            idx = 0;
    }
    const char* text = s_szaErrStr[idx];
    if (text[0] == '\0')
        text = s_szaErrStr[0];
    return text;
}

CLastError::CLastError() : m_pLastError(NULL)
{
}

CLastError::~CLastError()
{
    delete m_pLastError;
    m_pLastError = NULL;
}

const char* CLastError::GetLastError() const
{
    if (m_pLastError == NULL)
        return "";
    return m_pLastError->m_sText.ToStr();
}

void CLastError::SetLastError(int code, const char* format, ...)
{
    if (m_pLastError == NULL) {
        try {
            m_pLastError = new Error;
        } catch (std::bad_alloc& e) {
            m_pLastError = NULL;
            throw CException(-11, "at %s(%d lines), (new %s) failed(%s)",
                             "msg_error.cpp", __LINE__, "Error", e.what());
        }
    }
    m_pLastError->m_iCode = code;

    // The detail is never cut: grow the buffer until it fits.
    int iLen = 1024;
    char* buf = NULL;
    for (;;) {
        try {
            buf = new char[iLen];
        } catch (std::bad_alloc& e) {
            throw CException(-11, "at %s(%d lines), (new %s) failed(%s)",
                             "msg_error.cpp", __LINE__, "char[iLen]", e.what());
        }
        va_list ap;
        va_start(ap, format);
        int n = vsnprintf(buf, iLen, format ? format : "", ap);
        va_end(ap);
        if (n < 0) {            // the formatter refused the format: no detail
            buf[0] = '\0';
            break;
        }
        if (n < iLen)
            break;
        delete[] buf;
        buf = NULL;
        iLen = ((n + 1) / 1024 + 1) * 1024;
    }
    try {
        m_pLastError->m_sText = CFormat("MSG_Error(%d) : %s {%s}", code, MA_GetErrorStr(code), buf);
    } catch (...) {
        delete[] buf;
        throw;
    }
    delete[] buf;
}
