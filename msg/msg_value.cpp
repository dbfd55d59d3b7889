#include "msg_value.h"

#include "msg.h"
#include "msg_types_impl.h"

CMsgValue::CMsgValue()
    : m_iTagNum(0), m_eType(TAG_UNKNOWN), m_bSet(false), m_bArray(false), m_pNext(NULL)
{
    m_pValue.m_pHolder = NULL;
    m_pValue.m_dValue = 0.0;   // all 8 bytes zero
}

void CMsgValue::operator delete(void* p) noexcept
{
    ::operator delete(p);
}

void CMsgValue::operator delete(void* p, const std::nothrow_t&) noexcept
{
    ::operator delete(p);
}

void CMsgValue::FreeValue()
{
    const MsgTypeRow* row = MA_TypeRow(m_eType);
    void* p = m_pValue.m_pHolder;
    if (row != NULL && p != NULL) {
        if (m_bArray)
            row->freeList(p);
        else if (p == MA_CellRoom(this))
            MA_DropCellHolder(this);
        else if (row->freeSingle != NULL)
            row->freeSingle(p);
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
