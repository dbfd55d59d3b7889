/*
 * Formats a double as fixed-point text: it prints the magnitude, splits it at the dot, and
 * rebuilds it with the sign, optional commas and a fraction that may lose its trailing zeros.
 */
#include "cdbl.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

// The odd leading digits come first: 1234567 has n % 3 = 1 and gives 1,234,567.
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

CString CDbl::ToFmtStr(int prec, bool comma) const
{
    // Noted before prec turns positive: -2 means two decimals with zeros stripped, while -20
    // becomes 15, still stripped.
    bool strip = prec < 0;
    if (prec < -15 || prec > 15)
        prec = 15;
    else if (prec < 0)
        prec = -prec;

    // Sized to the printed text: a large magnitude never overruns.
    bool negative = m_dValue < 0;
    double v = negative ? -m_dValue : m_dValue;
    int len = snprintf(nullptr, 0, "%.*f", prec, v);
    if (len < 0)
        return CString();
    std::vector<char> printed((size_t)len + 1);
    snprintf(printed.data(), printed.size(), "%.*f", prec, v);

    const char* text = printed.data();
    const char* dot = strchr(text, '.');
    size_t intLen = dot ? (size_t)(dot - text) : strlen(text);
    std::string frac = dot ? std::string(dot + 1) : std::string();

    std::string out;
    if (negative)
        out += '-';
    // Text such as inf or -nan must not be given commas.
    bool allDigits = true;
    for (size_t i = 0; i < intLen; ++i)
        allDigits = allDigits && isdigit((unsigned char)text[i]);
    if (comma && intLen >= 4 && allDigits)
        AppendGrouped(out, text, intLen);
    else
        out.append(text, intLen);
    if (strip) {
        while (!frac.empty() && frac.back() == '0')
            frac.pop_back();
    }
    if (!frac.empty()) {
        out += '.';
        out += frac;
    }
    return CString(out.c_str());
}
