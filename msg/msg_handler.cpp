#include "msg_handler.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include "exception.h"
#include "msg.h"
#include "msg_dic_handler.h"
#include "xml_guard_impl.h"
#include "msg_store_impl.h"
#include "msg_types_impl.h"

XERCES_CPP_NAMESPACE_USE

// Stands on the element stack for every element below the root: only the root's name
// is kept, the others are narrowed on the stack of the call.
static char s_szInnerElem[] = "";

// ---------------------------------------------------------------- CMsg: parsing

namespace {

// The header fields of a receiver that the root element sets, kept across a first
// pass that is dropped.
struct CReceiverHead {
    int iRootMsgNum, iMsgNum, iParentTagNum;
    CMsg* pParent;
    CMsgInfo* pMsgInfo;

    explicit CReceiverHead(const CMsg* m)
        : iRootMsgNum(m->m_iRootMsgNum), iMsgNum(m->m_iMsgNum), iParentTagNum(m->m_iParentTagNum),
          pParent(m->m_pParent), pMsgInfo(m->m_pMsgInfo) {}

    void Restore(CMsg* m) const
    {
        MA_ClearMsg(m);
        memset(m->m_szVer, 0, sizeof(m->m_szVer));
        m->m_iRootMsgNum = iRootMsgNum;
        m->m_iMsgNum = iMsgNum;
        m->m_iParentTagNum = iParentTagNum;
        m->m_pParent = pParent;
        m->m_pMsgInfo = pMsgInfo;
    }
};

}  // namespace

// A sub-message that a message holds is its holder's, of the number its tag
// names: it is not read into.
static bool RefuseHeld(CMsg* m)
{
    if (m->m_pParent == NULL)
        return false;
    m->SetLastError(-12, "msgnum=%d,held already", m->m_iMsgNum);
    return true;
}

namespace {

// Whether a message holds any value or sub-message.
bool HoldsAny(const CMsg* m)
{
    if (m->m_pChildren != NULL)
        return true;
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++) {
        if (m->m_paHashBag[i] != NULL)
            return true;
    }
    return false;
}

// The text a read into m takes, as it may be read once m is cleared: a copy
// when it may lie in what the clear frees (a receiver that holds anything), in
// the receiver itself (its version) or in its last-error text, which change as
// the read goes on. A read into an empty receiver copies nothing.
const char* ReadableText(const CMsg* m, const char* text, size_t len, std::string* copy)
{
    uintptr_t t = reinterpret_cast<uintptr_t>(text);
    bool inside = HoldsAny(m) || t - reinterpret_cast<uintptr_t>(m) < sizeof(CMsg);
    if (!inside && m->m_pLastError != NULL) {
        const CString& e = m->m_pLastError->m_sText;
        inside = e.m_pszData != NULL && t - reinterpret_cast<uintptr_t>(e.m_pszData) < (uintptr_t)e.m_iBufferSize;
    }
    if (!inside)
        return text;
    copy->assign(text, len);
    return copy->c_str();
}

}  // namespace

// The library's exceptions and the allocator's, of a step outside the parse's
// own guard, as the kit's CException.
[[noreturn]] static void ThrowAsKit()
{
    try {
        throw;
    } catch (const CException&) {
        throw;
    } catch (const OutOfMemoryException&) {
        throw CException("XMLParser out of memory", -11);
    } catch (const std::bad_alloc&) {
        throw CException("XMLParser out of memory", -11);
    } catch (const XMLException& e) {
        throw CException(-21, "XMLParser internal error: %s\n", MA_XmlNarrow(e.getMessage()).ToStr());
    }
}

// LoadXml of len bytes of text.
static int LoadText(CMsg* m, const char* text, size_t len, long long maxTreeBytes)
{
    if (RefuseHeld(m))
        return -12;
    // The document replaces whatever the message held, freed before the read.
    std::string copy;
    try {
        text = ReadableText(m, text, len, &copy);
    } catch (const std::bad_alloc&) {
        throw CException(-11, "at %s(%d lines), (new %s) failed(%s)", "msg_handler.cpp", __LINE__,
                         "char[len]", "std::bad_alloc");
    }
    MA_ClearMsg(m);
    memset(m->m_szVer, 0, sizeof(m->m_szVer));

    CXmlGated gated;
    MsgHandler::Check(text, len, &gated);
    CReceiverHead head(m);
    if (MA_XmlReadNamespaceFree(m, gated, maxTreeBytes))
        return 0;
    head.Restore(m);
    // A refusal leaves what was read before it: the root's number and version,
    // and the values and sub-messages stored.
    std::optional<MsgHandler> handler;
    try {
        handler.emplace(m, m->m_pMsgDic);
    } catch (...) {
        ThrowAsKit();
    }
    handler->m_llMaxTreeBytes = maxTreeBytes;
    handler->Parse(gated);
    return 0;
}

int CMsg::LoadXml(const char* text)
{
    if (text == NULL)
        return -12;
    return LoadText(this, text, strlen(text), -1);
}

int CMsg::LoadXml(const char* text, size_t len, long long maxTreeBytes)
{
    if (text == NULL)
        return -12;
    return LoadText(this, text, len, maxTreeBytes);
}

void CMsg::SetVer(const CString& ver)
{
    memset(m_szVer, 0, sizeof(m_szVer));
    strncpy(m_szVer, ver.ToStr(), MSG_VER_LEN);
}

// ---------------------------------------------------------------- MsgHandler

MsgHandler::MsgHandler(CMsg* target, CMsgDic* dic)
    : m_cElemStack(30, false), m_pMsgDic(dic), m_iMsgNo(0), m_bByName(false), m_iCurTagNum(0),
      m_pRootMsg(target), m_pCurMsg(target), m_cMsgInfoStack(false), m_bTextEnded(false),
      m_llTreeBytes(0), m_llMaxTreeBytes(-1), m_bNoNamespaces(false),
      m_pCurTag(NULL)
{
    // Value elements open at most one level deeper than the message levels.
    static_assert(sizeof(m_acEnd) >= MSG_MAX_DEPTH + 2, "end kinds of every open element");
    if (target == NULL || dic == NULL)
        throw CException(-12, "MsgHandler::MsgHandler - Parameter is NULL(%p,%p)",
                         (void*)target, (void*)dic);
}

MsgHandler::~MsgHandler()
{
    while (m_cElemStack.size() > 0)
        PopElem();
    m_cMsgInfoStack.RemoveAll();
}

void MsgHandler::PopElem()
{
    XMLSize_t n = m_cElemStack.size();
    if (n == 0)
        return;
    char* name = m_cElemStack.orphanElementAt(n - 1);
    if (name != s_szInnerElem)
        XMLString::release(&name);
}

void MsgHandler::endDocument() {}
void MsgHandler::ignorableWhitespace(const XMLCh* const, const XMLSize_t) {}
void MsgHandler::startDocument() {}

void MsgHandler::startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const)
{
    MA_XmlRefuseDoctype("MemData");
}

static bool IsTextBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

void MsgHandler::characters(const XMLCh* const chars, const XMLSize_t length)
{
    // Gathered until the next tag, so that text delivered in chunks stays one value.
    if (m_bTextEnded)
        return;
    XMLSize_t n = 0;
    while (n < length && (chars[n] & 0xFF) != 0)
        n++;
    if (n < length)
        m_bTextEnded = true;   // a unit whose low byte is 0 ends the text
    if (n == 0)
        return;

    // Appended in place; the buffer grows geometrically and is kept between values.
    CString& s = m_sText;
    int iSize = s.m_pszData != NULL ? s.m_iSize : 0;
    long long llNeed = (long long)iSize + (long long)n + 1;
    if (llNeed > (long long)INT_MAX)
        throw CException(-11, "at %s(%d lines), (new %s) failed(%s)", "msg_handler.cpp", __LINE__,
                         "char[m_iBufferSize]", "std::bad_alloc");
    if (s.m_pszData == NULL || llNeed > (long long)s.m_iBufferSize) {
        long long llCap = (long long)s.m_iBufferSize * 2;
        if (llCap < llNeed)
            llCap = llNeed;
        if (llCap < 64)
            llCap = 64;
        if (llCap > (long long)INT_MAX)
            llCap = INT_MAX;
        char* p = new (std::nothrow) char[(size_t)llCap];
        if (p == NULL)
            throw CException(-11, "at %s(%d lines), (new %s) failed(%s)", "msg_handler.cpp", __LINE__,
                             "char[m_iBufferSize]", "std::bad_alloc");
        if (iSize > 0)
            memcpy(p, s.m_pszData, (size_t)iSize);
        delete[] s.m_pszData;
        s.m_pszData = p;
        s.m_iBufferSize = (int)llCap;
    }
    char* d = s.m_pszData + iSize;
    for (XMLSize_t i = 0; i < n; i++)
        d[i] = (char)(chars[i] & 0xFF);
    s.m_iSize = iSize + (int)n;
    s.m_pszData[s.m_iSize] = '\0';
}

void MsgHandler::FlushText()
{
    m_bTextEnded = false;
    if (m_sText.m_pszData == NULL || m_sText.m_iSize < 1)   // as IsEmpty, inline: runs at every tag
        return;
    // Trimmed of " \t\n" in place; blank runs between tags cost no allocation.
    char* p = m_sText.m_pszData;
    int iEnd = m_sText.m_iSize;
    int iBegin = 0;
    while (iBegin < iEnd && IsTextBlank(p[iBegin]))
        iBegin++;
    while (iEnd > iBegin && IsTextBlank(p[iEnd - 1]))
        iEnd--;
    m_sText.m_iSize = 0;
    if (iBegin == iEnd) {
        p[0] = '\0';
        return;
    }
    p[iEnd] = '\0';
    try {
        if (m_pCurTag != NULL)
            MA_StoreParsed(m_pCurMsg, m_pCurTag, p + iBegin, &m_llTreeBytes);
        else
            MA_StoreParsed(m_pCurMsg, m_iCurTagNum, p + iBegin, &m_llTreeBytes);
        CheckTreeBytes();
    } catch (...) {
        p[0] = '\0';
        throw;
    }
    p[0] = '\0';
}

void MsgHandler::CheckTreeBytes() const
{
    if (m_llMaxTreeBytes >= 0 && m_llTreeBytes > m_llMaxTreeBytes)
        throw CException(-21, "Reply tree over the limit(%lld bytes)", m_llMaxTreeBytes);
}

// Narrows an element name into buf (cap bytes) the way MA_XmlNarrow does.
// Returns false when it does not fit.
static bool NarrowName(const XMLCh* s, char* buf, int cap)
{
    int n = 0;
    while ((s[n] & 0xFF) != 0) {
        if (n >= cap - 1)
            return false;
        buf[n] = (char)(s[n] & 0xFF);
        n++;
    }
    buf[n] = '\0';
    return true;
}

static bool HasColon(const XMLCh* s)
{
    for (; *s != 0; s++) {
        if (*s == chColon)
            return true;
    }
    return false;
}

namespace {

// Thrown by a reader without namespace processing at the first sign that the
// document uses namespaces; the document is then read with them.
struct CNamespaceUse {};

const XMLCh s_szXmlns[] = {chLatin_x, chLatin_m, chLatin_l, chLatin_n, chLatin_s, chNull};

}  // namespace

// The element name or an attribute name holds a prefix, or an attribute declares one.
static void RefuseNamespaceUse(const XMLCh* name, const Attributes& attrs)
{
    if (HasColon(name))
        throw CNamespaceUse();
    for (XMLSize_t i = 0; i < attrs.getLength(); i++) {
        const XMLCh* q = attrs.getQName(i);
        if (HasColon(q) || XMLString::equals(q, s_szXmlns))
            throw CNamespaceUse();
    }
}

// The definition of a value element named `name` in the message level of entry e.
static const CTagInfo* ResolveTag(CMsgInfo* e, const char* name, bool byName, bool start,
                                  MsgHandler::TagCache* cache = NULL)
{
    int tag;
    if (byName) {
        tag = e->GetTagNumByName(name);
        if (tag < 0)
            throw CException(-21, start ? "Unknown start tagname(%s)" : "Unknown end tagname(%s)", name);
    } else {
        if (name[0] != 't' && name[0] != 'a')
            throw CException(-21, start ? "Unknown start tagnum(%s)" : "Unknown end tag element(%s)", name);
        tag = MA_ParseInt(name + 1);   // the number after the letter, as strtol reads it
    }
    MsgHandler::TagCache::Slot* slot = cache != NULL ? cache->SlotOf(e, tag) : NULL;
    if (slot != NULL && slot->pInfo == e && slot->iTag == tag)
        return slot->pTag;
    const CTagInfo* ti = e->GetTagInfo(tag);
    if (ti == NULL)
        throw CException(-21, start ? "Unknown start tag element(%s, %d)" : "Unknown end tag element(%s, %d)",
                         name, tag);
    if (slot != NULL) {
        slot->pInfo = e;
        slot->iTag = tag;
        slot->pTag = ti;
    }
    return ti;
}

void MsgHandler::startElement(const XMLCh* const, const XMLCh* const localname,
                              const XMLCh* const qname, const Attributes& attrs)
{
    FlushText();
    // Without namespace processing the name arrives as the qualified name only.
    const XMLCh* name = m_bNoNamespaces ? qname : localname;
    if (m_cElemStack.size() > 0) {
        m_cElemStack.addElement(s_szInnerElem);
        StartValueElement(name, attrs);
        return;
    }
    StartRoot(name, attrs);
}

void MsgHandler::StartRoot(const XMLCh* localname, const Attributes& attrs)
{
    if (m_bNoNamespaces)
        RefuseNamespaceUse(localname, attrs);
    char* name = MA_XmlCopyName(localname);
    try {
        m_cElemStack.addElement(name);
    } catch (...) {
        XMLString::release(&name);
        throw;
    }
    if (strcmp(name, "msg") != 0)
        throw CException(-21, "Unknown root element(%s)", name);
    CString ver;
    for (XMLSize_t i = 0; i < attrs.getLength(); i++) {
        const XMLCh* attr = m_bNoNamespaces ? attrs.getQName(i) : attrs.getLocalName(i);
        if (MA_XmlNarrowedIs(attr, "no"))
            m_iMsgNo = MA_XmlNarrow(attrs.getValue(i)).ToInt();
        else if (MA_XmlNarrowedIs(attr, "type"))
            m_bByName = MA_XmlNarrowedIs(attrs.getValue(i), "name");
        else if (MA_XmlNarrowedIs(attr, "ver"))
            ver = MA_XmlNarrow(attrs.getValue(i));
    }
    CMsgInfo* info = m_pMsgDic->GetMsgInfo(m_iMsgNo);
    if (info == NULL)
        throw CException(-21, "Unknown msgno(%d)", m_iMsgNo);
    m_pRootMsg->Init(m_iMsgNo, 0, 0);
    m_pRootMsg->SetVer(ver);
    m_cMsgInfoStack.Add(info);
}

// Names of plain characters (ASCII but the colon) are narrowed in place; returns their
// length, or -1 for a name with another character or one that does not fit.
static int NarrowAsciiName(const XMLCh* s, char* buf, int cap)
{
    int n = 0;
    for (; s[n] != 0; n++) {
        if (s[n] >= 0x80 || s[n] == chColon || n >= cap - 1)
            return -1;
        buf[n] = (char)s[n];
    }
    buf[n] = '\0';
    return n;
}

void MsgHandler::StartValueElement(const XMLCh* localname, const Attributes& attrs)
{
    XMLSize_t depth = m_cElemStack.size();
    char szName[XML_MAX_NAME_BYTES + 2];
    int n = NarrowAsciiName(localname, szName, (int)sizeof(szName));
    if (m_bNoNamespaces && (n < 0 || attrs.getLength() > 0))
        RefuseNamespaceUse(localname, attrs);
    if (n >= 0) {
        StartValue(szName, (size_t)n, depth);
        return;
    }
    // Any other name goes through the library's transcoding, which the end tag's
    // narrowing need not match: that end tag is resolved again.
    char* name = MA_XmlCopyName(localname);
    try {
        StartValue(name, strlen(name), depth);
    } catch (...) {
        XMLString::release(&name);
        throw;
    }
    XMLString::release(&name);
    if (depth < sizeof(m_acEnd))
        m_acEnd[depth] = END_RESOLVE;
}

void MsgHandler::StartValue(const char* name, size_t len, XMLSize_t depth)
{
    if (len > XML_MAX_NAME_BYTES)
        throw CException(-21, "Unknown start tagname(%.*s...)", XML_MAX_NAME_BYTES, name);
    // The element stands in the innermost message level; any deeper one lies inside a
    // value element, and GetAt refuses it.
    CPtrArray& levels = m_cMsgInfoStack;
    int at = (int)depth - 2;
    CMsgInfo* e = static_cast<CMsgInfo*>(at == levels.m_iSize - 1 ? levels.m_pData[at] : levels.GetAt(at));
    const CTagInfo* ti = ResolveTag(e, name, m_bByName, true, &m_cTagCache);
    int tag = ti->m_iTagNum;
    unsigned char end = END_LEAF;
    if (ti->m_eType == TAG_SUBMSG) {
        if (m_cMsgInfoStack.GetSize() >= MSG_MAX_DEPTH)
            MA_XmlRefuseNesting(MSG_MAX_DEPTH);
        m_pCurMsg = MA_SubMsgEntry(m_pCurMsg, ti, &m_llTreeBytes);
        CheckTreeBytes();
        m_cMsgInfoStack.Add(m_pMsgDic->GetMsgInfo(m_pCurMsg->m_iMsgNum));
        end = END_SUBMSG;
    }
    m_iCurTagNum = tag;
    // Text under a value element is stored in the message the tag was resolved in.
    m_pCurTag = end == END_LEAF ? ti : NULL;
    // A plain name that its start resolved resolves the same at its end tag.
    if (depth < sizeof(m_acEnd))
        m_acEnd[depth] = end;
}

void MsgHandler::endElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const qname)
{
    FlushText();
    XMLSize_t depth = m_cElemStack.size();
    PopElem();
    if (depth <= 1)
        return;
    unsigned char end = depth < sizeof(m_acEnd) ? m_acEnd[depth] : (unsigned char)END_RESOLVE;
    if (end == END_RESOLVE) {
        const XMLCh* name = m_bNoNamespaces ? qname : localname;
        CMsgInfo* e = static_cast<CMsgInfo*>(m_cMsgInfoStack.GetAt((int)depth - 2));
        char szName[256];
        const CTagInfo* ti;
        if (NarrowName(name, szName, (int)sizeof(szName)))
            ti = ResolveTag(e, szName, m_bByName, false);
        else
            ti = ResolveTag(e, MA_XmlNarrow(name).ToStr(), m_bByName, false);
        end = ti->m_eType == TAG_SUBMSG ? END_SUBMSG : END_LEAF;
    }
    if (end == END_SUBMSG) {
        m_pCurMsg = m_pCurMsg->m_pParent;
        m_cMsgInfoStack.RemoveLast();
        m_pCurTag = NULL;
    }
}

void MsgHandler::processingInstruction(const XMLCh* const target, const XMLCh* const)
{
    if (m_bNoNamespaces && HasColon(target))
        throw CNamespaceUse();
}

void MsgHandler::warning(const SAXParseException& exc) { throw MA_XmlParseProblem('W', exc, " "); }
void MsgHandler::error(const SAXParseException& exc) { throw MA_XmlParseProblem('E', exc, " "); }
void MsgHandler::fatalError(const SAXParseException& exc) { throw MA_XmlParseProblem('F', exc, " "); }

bool MA_XmlReadNamespaceFree(CMsg* target, const CXmlGated& gated, long long maxTreeBytes)
{
    if (target == NULL || target->m_pMsgDic == NULL || gated.HasColon() || gated.HasNamespaceDecl())
        return false;
    try {
        MA_InitXmlPlatform();
        MsgHandler handler(target, target->m_pMsgDic);
        handler.m_llMaxTreeBytes = maxTreeBytes;
        handler.m_bNoNamespaces = true;
        CXmlGatedSource src(gated, "MemData");
        CXmlReaderLease lease(&handler);
        try {
            lease.Reader()->parse(src);
            return lease.Reader()->getErrorCount() == 0;
        } catch (const CNamespaceUse&) {
        } catch (const CException&) {
        } catch (...) {
            lease.Discard();
        }
    } catch (...) {
    }
    return false;
}

void MsgHandler::Action(const char* text)
{
    if (text == NULL)
        throw CException(-12, "Parameter is NULL");
    Action(text, strlen(text));
}

void MsgHandler::Check(const char* text, size_t len, CXmlGated* gated)
{
    try {
        MA_XmlGate(text, len, MSG_MAX_DEPTH + 1, MSG_MAX_DEPTH, "MemData", gated);
    } catch (const CException& e) {
        throw CException(e.GetCode(), "Handler error : %s", e.GetText());
    }
}

void MsgHandler::Action(const char* text, size_t len)
{
    if (text == NULL)
        throw CException(-12, "Parameter is NULL");
    CXmlGated gated;
    Check(text, len, &gated);
    Parse(gated);
}

void MsgHandler::Parse(const CXmlGated& gated)
{
    MA_InitXmlPlatform();

    SAX2XMLReader* reader = NULL;
    CXmlGatedSource* src = NULL;
    XMLSize_t errCount = 0;
    try {
        SecurityManager secMgr;
        secMgr.setEntityExpansionLimit(XML_ENTITY_EXPANSION_LIMIT);
        try {
            try {
                src = new CXmlGatedSource(gated, "MemData");
            } catch (...) {
                src = NULL;
            }
            if (src == NULL)
                throw CException(-11, "Out of memory 0");
            reader = MA_NewXmlReader(this, &secMgr);
            reader->parse(*src);
            errCount = reader->getErrorCount();
        } catch (...) {
            delete reader;
            delete src;
            throw;
        }
        delete reader;
        delete src;
    } catch (const CException& e) {
        throw CException(e.GetCode(), "Handler error : %s", e.GetText());
    } catch (...) {
        ThrowAsKit();
    }
    if (errCount > 0)
        throw CException(-21, "XMLParser internal error : %d", (int)errCount);
}
