#ifndef SVCKIT_MSG_ERROR_H
#define SVCKIT_MSG_ERROR_H

#include "cstring.h"

// Last-error record shared by CLastError and the transport's adaptor.
struct Error {
    int m_iCode;
    CString m_sText;

    Error() : m_iCode(0) {}
};

// Text of a message-runtime error code (sign ignored); never NULL.
const char* MA_GetErrorStr(int code);

// Code and text of the last failure of an object; base of CMsg, CMsgArray and CMsgDic.
class CLastError {
public:
    Error* m_pLastError;   // created on the first SetLastError

    CLastError();
    ~CLastError();

    // "MSG_Error(code) : table text {detail}", or "" when nothing was recorded.
    const char* GetLastError() const;
    void SetLastError(int code, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;

private:
    CLastError(const CLastError&);
    CLastError& operator=(const CLastError&);
};

#endif
