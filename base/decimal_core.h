#ifndef SVCKIT_DECIMAL_CORE_H
#define SVCKIT_DECIMAL_CORE_H

#include <limits.h>
#include <stdlib.h>

// A text read as a decimal int the way strtol reads it with base 10 (blanks
// and a sign first, up to the first other character, 0 without digits); a
// number beyond the int range gives INT_MAX or INT_MIN, never a wrapped value.
inline int DecimalToInt(const char* text)
{
    long v = strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

#endif
