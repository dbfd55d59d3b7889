#include "msg_error.h"

#include <cstdarg>
#include <cstddef>
#include "exception.h"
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
    // The failure texts name this file and the line of the call.
    MA_EnsureError(&m_pLastError, "msg_error.cpp", __LINE__)->m_iCode = code;
    CString detail;
    va_list ap;
    va_start(ap, format);
    try {
        detail = MA_FormatDetail("msg_error.cpp", __LINE__, format, ap);
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
    m_pLastError->m_sText = CFormat("MSG_Error(%d) : %s {%s}", code, MA_GetErrorStr(code), detail.ToStr());
}
