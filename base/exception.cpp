/*
 * Stores an error code with a message in a fixed buffer, cutting text that is too long.
 */
#include "exception.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

CException::CException() : m_iCode(0)
{
    memset(m_szText, 0, sizeof(m_szText));
}

CException::CException(const char* text, int code) : m_iCode(code)
{
    // The zero fill supplies the terminating NUL, which strncpy leaves out when the text fills all
    // the room it is given.
    memset(m_szText, 0, sizeof(m_szText));
    if (text != nullptr)
        strncpy(m_szText, text, sizeof(m_szText) - 1);
}

CException::CException(int code, const char* fmt, ...) : m_iCode(code)
{
    memset(m_szText, 0, sizeof(m_szText));
    if (fmt == nullptr)
        return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(m_szText, sizeof(m_szText) - 1, fmt, ap);
    va_end(ap);
}

int CException::GetCode() const
{
    return m_iCode;
}

const char* CException::GetText() const
{
    return m_szText;
}
