#include "cint.h"

#include <stdio.h>
#include <string.h>

#include <string>

// Appends the digits in groups of three with "," between the groups.
static void AppendGrouped(std::string& out, const char* digits, size_t n)
{
    size_t k = n % 3;
    if (k > 0) {
        out.append(digits, k);
        out += ',';
    }
    for (size_t i = k; i < n; i += 3) {
        out.append(digits + i, 3);
        if (i + 3 < n)
            out += ',';
    }
}

CString CInt::ToFmtStr(bool comma) const
{
    if (!comma || (m_iValue >= -999 && m_iValue <= 999))
        return CFormat("%d", m_iValue);
    // Magnitude in unsigned arithmetic, so the most negative int works too.
    unsigned int mag = m_iValue < 0 ? 0u - (unsigned int)m_iValue : (unsigned int)m_iValue;
    char digits[16];
    snprintf(digits, sizeof(digits), "%u", mag);
    std::string out;
    if (m_iValue < 0)
        out += '-';
    AppendGrouped(out, digits, strlen(digits));
    return CString(out.c_str());
}
