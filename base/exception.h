#ifndef SVCKIT_EXCEPTION_H
#define SVCKIT_EXCEPTION_H

// The one exception type of the kit: a code and a text of at most 1023
// characters. Thrown by value and caught across library boundaries, so its
// type information keeps default visibility.
class __attribute__((visibility("default"))) CException {
public:
    int m_iCode;
    char m_szText[1024];

    CException();
    CException(const char* text, int code);
    CException(int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    int GetCode() const;
    const char* GetText() const;
};

#endif
