#include "msg_value.h"

#include "msg.h"

CMsgValue::CMsgValue()
    : m_iTagNum(0), m_eType(TAG_UNKNOWN), m_bSet(false), m_bArray(false), m_pNext(NULL)
{
    m_pValue.m_pHolder = NULL;
    m_pValue.m_dValue = 0.0;   // all 8 bytes zero
}

void CMsgValue::FreeValue()
{
    void* p = m_pValue.m_pHolder;
    if (m_bArray) {
        switch (m_eType) {
        case TAG_STRING:  delete static_cast<CStrArray*>(p); break;
        case TAG_INTEGER: delete static_cast<CIntArray*>(p); break;
        case TAG_DOUBLE:  delete static_cast<CDblArray*>(p); break;
        case TAG_BOOL:    delete static_cast<CBoolArray*>(p); break;
        case TAG_DATE:    delete static_cast<CDateArray*>(p); break;
        case TAG_SUBMSG:  delete static_cast<CMsgArray*>(p); break;
        default: break;
        }
    } else {
        switch (m_eType) {
        case TAG_STRING: delete static_cast<CString*>(p); break;
        case TAG_DATE:   delete static_cast<CDate*>(p); break;
        case TAG_SUBMSG: delete static_cast<CMsg*>(p); break;
        default: break;
        }
    }
    m_pValue.m_dValue = 0.0;
    m_pValue.m_pHolder = NULL;
}

CMsgValue::~CMsgValue()
{
    FreeValue();
    // The rest of the chain, without recursion.
    CMsgValue* p = m_pNext;
    m_pNext = NULL;
    while (p != NULL) {
        CMsgValue* next = p->m_pNext;
        p->m_pNext = NULL;
        delete p;
        p = next;
    }
}
