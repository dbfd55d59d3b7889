#ifndef SVCKIT_CINT_H
#define SVCKIT_CINT_H

#include "cstring.h"

// An int with an is-set flag.
class CInt {
public:
    int m_iValue;
    bool m_bSet;

    CInt() : m_iValue(0), m_bSet(false) {}
    explicit CInt(int v) : m_iValue(v), m_bSet(true) {}
    CInt(const CInt& o) : m_iValue(o.m_iValue), m_bSet(o.m_bSet) {}
    CInt& operator=(const CInt& o) { m_iValue = o.m_iValue; m_bSet = o.m_bSet; return *this; }
    ~CInt() { m_iValue = 0; m_bSet = false; }

    void Set(int v) { m_iValue = v; m_bSet = true; }
    int Get() const { return m_iValue; }
    bool IsSet() const { return m_bSet; }
    void SetNull() { m_iValue = 0; m_bSet = false; }

    // Decimal text, with "," between groups of three digits when comma is set.
    CString ToFmtStr(bool comma) const;
};

#endif
