/*
 * Pairs a bool with a flag that tells whether it was given; Get does not consult the flag, so an
 * unset value reads as false and IsSet is needed to tell them apart.
 */
#ifndef SVCKIT_CBOOL_H
#define SVCKIT_CBOOL_H

// A bool with an is-set flag.
class CBool {
public:
    bool m_bValue;
    bool m_bSet;

    CBool() : m_bValue(false), m_bSet(false) {}
    explicit CBool(bool v) : m_bValue(v), m_bSet(true) {}
    CBool(const CBool& o) : m_bValue(o.m_bValue), m_bSet(o.m_bSet) {}
    CBool& operator=(const CBool& o) { m_bValue = o.m_bValue; m_bSet = o.m_bSet; return *this; }
    ~CBool() { m_bValue = false; m_bSet = false; }

    void Set(bool v) { m_bValue = v; m_bSet = true; }
    bool Get() const { return m_bValue; }
    bool IsSet() const { return m_bSet; }
    void SetNull() { m_bValue = false; m_bSet = false; }
};

#endif
