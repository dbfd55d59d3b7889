#ifndef SVCKIT_CDBL_H
#define SVCKIT_CDBL_H

#include "cstring.h"

// A double with an is-set flag.
class CDbl {
public:
    double m_dValue;
    bool m_bSet;

    CDbl() : m_dValue(0.0), m_bSet(false) {}
    explicit CDbl(double v) : m_dValue(v), m_bSet(true) {}
    CDbl(const CDbl& o) : m_dValue(o.m_dValue), m_bSet(o.m_bSet) {}
    CDbl& operator=(const CDbl& o) { m_dValue = o.m_dValue; m_bSet = o.m_bSet; return *this; }
    ~CDbl() { m_dValue = 0.0; m_bSet = false; }

    void Set(double v) { m_dValue = v; m_bSet = true; }
    double Get() const { return m_dValue; }
    bool IsSet() const { return m_bSet; }
    void SetNull() { m_dValue = 0.0; m_bSet = false; }

    // Fixed-point text with prec decimals (at most 15); a negative prec
    // strips trailing zeros of the fraction; comma groups the integer digits.
    CString ToFmtStr(int prec, bool comma) const;
};

#endif
