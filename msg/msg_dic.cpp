#include "msg_dic.h"

#include <atomic>
#include <mutex>
#include <new>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include "exception.h"
#include "msg_dic_handler.h"

XERCES_CPP_NAMESPACE_USE

// ---------------------------------------------------------------- CTagInfo

CTagInfo::CTagInfo()
    : m_iTagNum(0), m_eType(TAG_UNKNOWN), m_iSubMsgNum(0), m_bArray(false), m_pNext(NULL)
{
}

CTagInfo::CTagInfo(int tagnum, const char* name, E_TagType type, int subMsgNum, bool array)
    : m_iTagNum(tagnum), m_sTagName(name), m_eType(type), m_iSubMsgNum(subMsgNum),
      m_bArray(array), m_pNext(NULL)
{
}

CString CTagInfo::ReprType(E_TagType type)
{
    switch (type) {
    case TAG_UNKNOWN: return CString("Unknown");
    case TAG_STRING:  return CString("string");
    case TAG_INTEGER: return CString("integer");
    case TAG_DOUBLE:  return CString("double");
    case TAG_BOOL:    return CString("bool");
    case TAG_DATE:    return CString("date");
    case TAG_SUBMSG:  return CString("submsg");
    }
    return CFormat("Unknown(%d)", (int)type);
}

// ---------------------------------------------------------------- CMsgInfo

// A modulus outside 1..128 would index past the buckets: take 128.
static int HashKeyInRange(int hashKey)
{
    return (hashKey < 1 || hashKey > MSGDIC_HASH_BUCKETS) ? MSGDIC_HASH_BUCKETS : hashKey;
}

CMsgInfo::CMsgInfo()
    : m_iMsgNum(0), m_iHashKey(MSGDIC_HASH_BUCKETS), m_cNameIndex(1024)
{
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++)
        m_paTagInfo[i] = NULL;
}

CMsgInfo::CMsgInfo(int msgnum, const char* name, const char* ver, int hashKey)
    : m_iMsgNum(msgnum), m_sMsgName(name), m_sMsgVer(ver), m_iHashKey(HashKeyInRange(hashKey)),
      m_cNameIndex(1024)
{
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++)
        m_paTagInfo[i] = NULL;
}

CMsgInfo::~CMsgInfo()
{
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++) {
        CTagInfo* p = m_paTagInfo[i];
        while (p != NULL) {
            CTagInfo* next = p->m_pNext;
            delete p;
            p = next;
        }
        m_paTagInfo[i] = NULL;
    }
}

void CMsgInfo::SetTagInfo(int tagnum, const char* name, E_TagType type, int subMsgNum, bool array)
{
    m_aTagOrder.Add(tagnum);
    m_cNameIndex.Set(name ? name : "", tagnum, false);

    CTagInfo* info = new (std::nothrow) CTagInfo(tagnum, name, type, subMsgNum, array);
    if (info == NULL)
        throw CException(-11, "(CTagInfo)");

    int b = (tagnum < 0 ? -tagnum : tagnum) % m_iHashKey;
    CTagInfo** pp = &m_paTagInfo[b];
    while (*pp != NULL)
        pp = &(*pp)->m_pNext;
    *pp = info;
}

int CMsgInfo::GetMsgNum() const { return m_iMsgNum; }
CString CMsgInfo::GetMsgName() const { return m_sMsgName; }
int CMsgInfo::GetHashKey() const { return m_iHashKey; }
int CMsgInfo::GetNoTags() const { return m_aTagOrder.GetSize(); }

int CMsgInfo::GetTagNumAt(int i) const
{
    if (i < 0 || i >= m_aTagOrder.GetSize())
        return -1;
    return m_aTagOrder.GetAt(i);
}

CTagInfo* CMsgInfo::GetTagInfo(int tagnum) const
{
    if (tagnum < 0)
        return NULL;
    for (CTagInfo* p = m_paTagInfo[tagnum % m_iHashKey]; p != NULL; p = p->m_pNext) {
        if (p->m_iTagNum == tagnum)
            return p;
    }
    return NULL;
}

bool CMsgInfo::IsDefinedTag(int tagnum) const
{
    return GetTagInfo(tagnum) != NULL;
}

bool CMsgInfo::IsMultiTag(int tagnum) const
{
    CTagInfo* p = GetTagInfo(tagnum);
    return p != NULL && p->m_bArray;
}

E_TagType CMsgInfo::GetTagType(int tagnum) const
{
    CTagInfo* p = GetTagInfo(tagnum);
    return p != NULL ? p->m_eType : TAG_UNKNOWN;
}

const char* CMsgInfo::GetTagName(int tagnum) const
{
    CTagInfo* p = GetTagInfo(tagnum);
    return p != NULL ? p->m_sTagName.ToStr() : "";
}

int CMsgInfo::GetTagNumByName(const char* name) const
{
    if (name == NULL)
        return -1;
    int tag = -1;
    if (const_cast<CIntHash&>(m_cNameIndex).Get(name, &tag) != 0)
        return -1;
    return tag;
}

static const char* DumpTypeName(E_TagType type, int subMsgNum, CString& buf)
{
    switch (type) {
    case TAG_STRING:  return "string";
    case TAG_INTEGER: return "integer";
    case TAG_DOUBLE:  return "double";
    case TAG_BOOL:    return "bool";
    case TAG_DATE:    return "date";
    case TAG_SUBMSG:
        buf.Format("m%04d", subMsgNum);
        return buf.ToStr();
    default:          return "unknown";
    }
}

void CMsgInfo::Dump(CStream* out) const
{
    if (out == NULL)
        return;
    CString line, type;
    for (int i = 0; i < GetNoTags(); i++) {
        int tag = GetTagNumAt(i);
        CTagInfo* p = GetTagInfo(tag);
        if (p == NULL)
            continue;
        line.Format("\t<tag no='%d' name='%s' type='%s' array='%s' />\n", tag,
                    p->m_sTagName.ToStr(), DumpTypeName(p->m_eType, p->m_iSubMsgNum, type),
                    p->m_bArray ? "Y" : "N");
        out->AppendData(line);
    }
}

// ---------------------------------------------------------------- CMsgDic

bool CMsgDic::m_bLoaded = false;

static CMsgDic s_cMsgDic;
static std::atomic<bool> s_bPlatformUp(false);   // the XML parser platform was initialised here
static std::mutex s_mPlatform;                    // one thread initialises it

CMsgDic* MA_GetMsgDic()
{
    return &s_cMsgDic;
}

void MA_InitXmlPlatform()
{
    if (s_bPlatformUp.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(s_mPlatform);
    if (s_bPlatformUp.load(std::memory_order_relaxed))
        return;
    try {
        XMLPlatformUtils::Initialize(XMLUni::fgXercescDefaultLocale);
    } catch (const XMLException& e) {
        throw CException(MA_XmlNarrow(e.getMessage()).ToStr(), -26);
    }
    s_bPlatformUp.store(true, std::memory_order_release);
}

CMsgDic::CMsgDic()
{
    for (int i = 0; i <= MSGDIC_MAX_MSGNUM; i++)
        m_paMsgInfo[i] = NULL;
}

CMsgDic::~CMsgDic()
{
    for (int i = 0; i <= MSGDIC_MAX_MSGNUM; i++) {
        delete m_paMsgInfo[i];
        m_paMsgInfo[i] = NULL;
    }
    // Only the process-wide dictionary ends the parser platform, once.
    if (this == &s_cMsgDic && s_bPlatformUp) {
        XMLPlatformUtils::Terminate();
        s_bPlatformUp = false;
    }
}

void CMsgDic::InitDictionary(const char* path)
{
    if (path == NULL)
        throw CException(-12, "MsgDic Path");
    MA_InitXmlPlatform();
    try {
        MsgDicHandler handler(this);
        handler.Action(path);
    } catch (const CException& e) {
        throw CException(e.GetCode(), "InitDictionary(%s)", e.GetText());
    }
    m_bLoaded = true;
}

void CMsgDic::SetMsgInfo(int msgnum, const CString& name, const CString& ver, const CString& hash)
{
    if (msgnum < 1 || msgnum > MSGDIC_MAX_MSGNUM)
        throw CException(-15, "msgnum=%d", msgnum);
    if (m_paMsgInfo[msgnum] != NULL)
        throw CException(-22, "msgnum=%d,msgname=%s", msgnum, name.ToStr());
    CMsgInfo* info = NULL;
    try {
        info = new CMsgInfo(msgnum, name.ToStr(), ver.ToStr(), hash.ToInt());
    } catch (...) {
        throw CException(-11, "(CMsgInfo)");
    }
    m_paMsgInfo[msgnum] = info;
}

void CMsgDic::SetMsgDetail(int msgnum, int tagnum, const CString& name, const CString& type,
                           const CString& array)
{
    if (msgnum < 1 || msgnum > MSGDIC_MAX_MSGNUM)
        throw CException(-15, "msgnum=%d", msgnum);
    CMsgInfo* info = m_paMsgInfo[msgnum];
    if (info == NULL)
        throw CException(-19, "msgnum=%d", msgnum);
    if (tagnum < 0)
        throw CException(-14, "msgnum=%d,tagnum=%d", msgnum, tagnum);

    E_TagType eType = TAG_UNKNOWN;
    int subMsgNum = 0;
    if (type == "string")
        eType = TAG_STRING;
    else if (type == "integer")
        eType = TAG_INTEGER;
    else if (type == "double")
        eType = TAG_DOUBLE;
    else if (type == "bool")
        eType = TAG_BOOL;
    else if (type == "date")
        eType = TAG_DATE;
    else if (type.StartsWith("m") && type.GetLength() >= 1) {
        subMsgNum = CString(type.ToStr() + 1).ToInt();
        if (subMsgNum < 1 || subMsgNum > MSGDIC_MAX_MSGNUM)
            throw CException(-16, "submsg=%s", type.ToStr());
        eType = TAG_SUBMSG;
    } else
        throw CException(-17, "tagtype=%s", type.ToStr());

    info->SetTagInfo(tagnum, name.ToStr(), eType, subMsgNum, array == "Y");
}

CMsgInfo* CMsgDic::GetMsgInfo(int msgnum) const
{
    if (msgnum < 1 || msgnum > MSGDIC_MAX_MSGNUM)
        return NULL;
    return m_paMsgInfo[msgnum];
}

void CMsgDic::Dump(CStream* out) const
{
    if (out == NULL)
        return;
    CString line;
    for (int i = 1; i <= MSGDIC_MAX_MSGNUM; i++) {
        CMsgInfo* info = m_paMsgInfo[i];
        if (info == NULL)
            continue;
        line.Format("<msg no='%d' name='%s' hash='%d'>\n", i, info->m_sMsgName.ToStr(),
                    info->m_iHashKey);
        out->AppendData(line);
        info->Dump(out);
        out->AppendData("</msg>\n\n", 8);
    }
}
