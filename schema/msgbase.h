#ifndef SVCKIT_MSGBASE_H
#define SVCKIT_MSGBASE_H

#include "cstring.h"

class CMsg;
class CMsgArray;
class CStream;

// Base of every generated message class.
class CMsgBase {
public:
    int m_iMsgNum;        // dictionary message number (0 in a class made by hand without one)
    CString m_sMsgName;   // the class's own name
    CString m_sErrText;   // text of the last failed Load or ToMsg

    CMsgBase() : m_iMsgNum(0) {}
    virtual ~CMsgBase() {}
    virtual int Load(CMsg* msg) = 0;
    virtual CMsg* ToMsg() = 0;
    // Throws CException -11 when the stream cannot take the whole text.
    virtual void Dump(CStream* out) const = 0;

protected:
    // A generated class's number and name, set as the object is made.
    CMsgBase(int msgNum, const char* name) : m_iMsgNum(msgNum), m_sMsgName(name) {}

private:
    CMsgBase(const CMsgBase&);
    CMsgBase& operator=(const CMsgBase&);
};

// Base of every owning array of generated message classes.
class CMsgBase_Array {
public:
    CString m_sMsgName;
    CString m_sErrText;

    CMsgBase_Array();
    virtual ~CMsgBase_Array() = 0;
    virtual void RemoveAll() = 0;
    virtual int Load(CMsgArray* list) = 0;
    virtual CMsg* ToMsg(int index) = 0;
    virtual int SetSize(int size) = 0;
    virtual int Grow() = 0;
    virtual int GetSize() const = 0;
    virtual CMsgBase* GetAt(int index) const = 0;
    virtual CMsgBase* operator[](int index) const = 0;
    // Throws CException -11 when the stream cannot take the whole text.
    virtual void Dump(CStream* out) const = 0;

private:
    CMsgBase_Array(const CMsgBase_Array&);
    CMsgBase_Array& operator=(const CMsgBase_Array&);
};

#endif
