#include "msg_dic_handler.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <optional>
#include <new>
#include <string>
#include <vector>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include "ccrypt.h"
#include "cstream.h"
#include "decimal_core.h"
#include "exception.h"
#include "file_read_impl.h"
#include "msg.h"
#include "msg_dic.h"
#include "msg_dic_impl.h"
#include "xml_guard_impl.h"

XERCES_CPP_NAMESPACE_USE

#define MSGDIC_GRAMMAR_DEPTH  3                            // msg_dictionary, msg, tag or constraint
#define MSGDIC_MAX_DEPTH      MSG_MAX_DEPTH                // levels of a file, the root counted
#define MSGDIC_MAX_FILE_BYTES (256LL * 1024 * 1024)        // largest dictionary file read

CString MA_XmlNarrow(const XMLCh* text, long length)
{
    CString out;
    if (text == NULL)
        return out;
    long n = 0;
    while ((length < 0 || n < length) && (text[n] & 0xFF) != 0)
        n++;
    if (n == 0)
        return out;
    char* buf = out.GetBuffer((int)n);
    for (long i = 0; i < n; i++)
        buf[i] = (char)(text[i] & 0xFF);
    out.ReleaseBuffer((int)n);
    return out;
}

// Working buffers of one Action.
struct MsgDicHandler::CLoadState {
    const char* m_szSystemId;   // of the document being read, for the DOCTYPE refusal
    std::string m_aText[4];     // narrowed attribute values
    CTagTails m_cTails;         // chain ends of the current message
    bool m_bPlain;              // the plain read runs: names are qualified names
    std::vector<int> m_aMade;   // messages the read defined

    CLoadState() : m_szSystemId(""), m_bPlain(false) {}
};

static std::atomic<bool> s_bPlainScan(true);

void MA_DicAllowPlainScan(bool allow)
{
    s_bPlainScan.store(allow, std::memory_order_relaxed);
}

MsgDicHandler::MsgDicHandler(CMsgDic* dic)
    : m_cElemStack(30, false), m_iCurMsgNum(0), m_pMsgDic(dic),
      m_pState(new (std::nothrow) CLoadState)
{
}

MsgDicHandler::~MsgDicHandler()
{
    while (m_cElemStack.size() > 0)
        PopElem();
    delete m_pState;
}

void MsgDicHandler::PopElem()
{
    XMLSize_t n = m_cElemStack.size();
    if (n == 0)
        return;
    char* name = m_cElemStack.orphanElementAt(n - 1);
    XMLString::release(&name);
}

void MsgDicHandler::characters(const XMLCh* const, const XMLSize_t) {}
void MsgDicHandler::endDocument() {}
void MsgDicHandler::ignorableWhitespace(const XMLCh* const, const XMLSize_t) {}
void MsgDicHandler::startDocument() {}

void MsgDicHandler::startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const)
{
    MA_XmlRefuseDoctype(m_pState != NULL ? m_pState->m_szSystemId : "");
}

// Parser text narrowed as MA_XmlNarrow does, into buf; NULL gives "".
static const char* NarrowInto(const XMLCh* text, std::string& buf)
{
    size_t n = 0;
    if (text != NULL) {
        while ((text[n] & 0xFF) != 0)
            n++;
    }
    buf.resize(n);
    char* d = &buf[0];
    for (size_t i = 0; i < n; i++)
        d[i] = (char)(text[i] & 0xFF);
    return buf.c_str();
}

// Numbers are read as strtol reads the narrowed text, beyond the int range as
// INT_MAX or INT_MIN; absent reads 0. Up to nine plain digits, the usual form,
// are read directly.
static int NarrowedInt(const XMLCh* text, std::string& buf)
{
    if (text == NULL)
        return 0;
    int v = 0;
    int i = 0;
    for (; i < 9 && text[i] >= '0' && text[i] <= '9'; i++)
        v = v * 10 + (int)(text[i] - '0');
    if (i > 0 && text[i] == 0)
        return v;
    return DecimalToInt(NarrowInto(text, buf));
}

// The values of the named attributes, by position in names; later ones win.
// qualified: match the qualified names (a read without namespaces).
static void FindAttrs(const Attributes& attrs, const char* const* names, const XMLCh** values,
                      bool qualified)
{
    XMLSize_t n = attrs.getLength();
    for (XMLSize_t i = 0; i < n; i++) {
        const XMLCh* attr = qualified ? attrs.getQName(i) : attrs.getLocalName(i);
        for (int k = 0; k < 4; k++) {
            if (MA_XmlNarrowedIs(attr, names[k])) {
                values[k] = attrs.getValue(i);
                break;
            }
        }
    }
}

void MsgDicHandler::startElement(const XMLCh* const, const XMLCh* const localname,
                                 const XMLCh* const qname, const Attributes& attrs)
{
    if (m_cElemStack.size() >= MSGDIC_MAX_DEPTH)
        MA_XmlRefuseNesting(MSGDIC_MAX_DEPTH);
    bool plain = m_pState != NULL && m_pState->m_bPlain;
    char* name = MA_XmlCopyName(plain ? qname : localname);
    try {
        m_cElemStack.addElement(name);
    } catch (...) {
        XMLString::release(&name);
        throw;
    }
    XMLSize_t depth = m_cElemStack.size();

    if (depth > MSGDIC_GRAMMAR_DEPTH)
        return;   // below a tag or a constraint: ignored, whatever its name
    if (depth == 1) {
        if (strcmp(name, "msg_dictionary") != 0)
            throw CException(-21, "Unknown root element - %s", name);
        return;
    }
    if (m_pState == NULL)
        throw CException(-11, "(MsgDicHandler)");
    CLoadState& st = *m_pState;

    const XMLCh* v[4] = {NULL, NULL, NULL, NULL};
    if (depth == 2) {
        if (strcmp(name, "msg") != 0)
            throw CException(-21, "Unknown element - %s", name);
        static const char* const names[] = {"no", "name", "ver", "hash"};
        FindAttrs(attrs, names, v, plain);
        int no = NarrowedInt(v[0], st.m_aText[0]);
        int hash = NarrowedInt(v[3], st.m_aText[3]);
        m_iCurMsgNum = no;
        st.m_cTails.m_pOwner = NULL;
        st.m_cTails.m_pStoreOf = NULL;
        st.m_aMade.push_back(no);   // before the entry exists, so that undoing finds it
        try {
            st.m_cTails.m_pStoreOf = MA_DicDefineMsg(*m_pMsgDic, no, NarrowInto(v[1], st.m_aText[1]),
                                                     NarrowInto(v[2], st.m_aText[2]), hash);
        } catch (...) {
            st.m_aMade.pop_back();
            throw;
        }
        return;
    }
    if (strcmp(name, "tag") == 0) {
        static const char* const names[] = {"no", "name", "type", "array"};
        FindAttrs(attrs, names, v, plain);
        bool array = v[3] != NULL && MA_XmlNarrowedIs(v[3], "Y");
        MA_DicDefineTag(*m_pMsgDic, m_iCurMsgNum, NarrowedInt(v[0], st.m_aText[0]),
                        NarrowInto(v[1], st.m_aText[1]), NarrowInto(v[2], st.m_aText[2]), array,
                        &st.m_cTails);
    } else if (strcmp(name, "constraint") != 0) {
        throw CException(-21, "Unknown child element - %s", name);
    }
}

void MsgDicHandler::endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const)
{
    PopElem();
}

void MsgDicHandler::warning(const SAXParseException& exc) { throw MA_XmlParseProblem('W', exc, " : "); }
void MsgDicHandler::error(const SAXParseException& exc) { throw MA_XmlParseProblem('E', exc, " : "); }
void MsgDicHandler::fatalError(const SAXParseException& exc) { throw MA_XmlParseProblem('F', exc, " : "); }

void MA_SetXmlReaderFeatures(SAX2XMLReader* reader, SecurityManager* secMgr)
{
    reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(XMLUni::fgXercesDynamic, false);
    reader->setFeature(XMLUni::fgXercesSchema, false);
    reader->setFeature(XMLUni::fgXercesSchemaFullChecking, false);
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(XMLUni::fgSAX2CoreNameSpacePrefixes, false);
    reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setProperty(XMLUni::fgXercesSecurityManager, secMgr);
}

namespace {

// The dictionary file could not be held in memory.
struct CNoMemory {};

}  // namespace

// Reads a plain dictionary file whole; failures carry the texts the parser gives
// for a file it cannot open or read.
static void ReadDicFile(const char* path, CStream& out)
{
    switch (MA_ReadFile(path, MSGDIC_MAX_FILE_BYTES, out)) {
    case READFILE_OK:
        return;
    case READFILE_MISSING:
    case READFILE_OPEN:
        throw CException(-21, "[F] (L:0, C:0) : unable to open primary document entity '%s'", path);
    case READFILE_NOT_REGULAR: {
        struct stat st;
        if (stat(path, &st) == 0 && S_ISDIR(st.st_mode))
            throw CException(-21, "[F] (L:0, C:0) : unable to read data from file");
        throw CException(-21, "[F] (L:0, C:0) : not a regular file '%s'", path);
    }
    case READFILE_TOO_BIG:
        throw CException(-21, "[F] (L:0, C:0) : file larger than %lld bytes '%s'",
                         MSGDIC_MAX_FILE_BYTES, path);
    case READFILE_NOMEM:
        throw CNoMemory();
    default:
        throw CException(-21, "[F] (L:0, C:0) : unable to read data from file");
    }
}

// Drops what a failed read defined: the namespace-aware read after a failed
// plain read, and a later load after one that ran out of memory, start from the
// dictionary as it was.
void MsgDicHandler::UndoPlainScan()
{
    CLoadState& st = *m_pState;
    for (int no : st.m_aMade) {
        delete m_pMsgDic->m_paMsgInfo[no];
        m_pMsgDic->m_paMsgInfo[no] = NULL;
    }
    st.m_aMade.clear();
    while (m_cElemStack.size() > 0)
        PopElem();
    m_iCurMsgNum = 0;
    st.m_cTails.m_pOwner = NULL;
    st.m_cTails.m_pStoreOf = NULL;
}

// The plain read: the well-formedness scanner without namespace processing;
// false, with nothing of it left in the dictionary, when it failed in any way.
bool MsgDicHandler::PlainScan(std::unique_ptr<SAX2XMLReader>& reader, const CXmlGated& gated, const char* sysId)
{
    CLoadState& st = *m_pState;
    st.m_bPlain = true;
    st.m_aMade.clear();
    bool ok = false;
    std::optional<CXmlGatedSource> src;
    try {
        MA_SetXmlPlainScan(reader.get());
        src.emplace(gated, sysId);
        reader->parse(*src);
        ok = reader->getErrorCount() == 0;
    } catch (...) {
        // whatever went wrong, the namespace-aware read gives the outcome;
        // the reader goes before the source (see CXmlGatedSource)
        reader.reset();
    }
    st.m_bPlain = false;
    if (!ok)
        UndoPlainScan();
    st.m_aMade.clear();
    return ok;
}

void MsgDicHandler::Action(const char* path)
{
    if (path == NULL)
        throw CException(-12, "Parameter is NULL");
    size_t len = strlen(path);
    bool enciphered = len >= 5 && strcmp(path + len - 5, ".exml") == 0;
    const char* sysId = enciphered ? "MsgDic.xml" : path;

    if (m_pState == NULL)
        throw CException("XMLParser out of memory", -11);
    m_pState->m_szSystemId = sysId;
    CStream text(0, 512);
    SecurityManager secMgr;
    secMgr.setEntityExpansionLimit(XML_ENTITY_EXPANSION_LIMIT);
    std::unique_ptr<SAX2XMLReader> reader;
    // Ends after the reader: each failure below frees the reader first.
    std::optional<CXmlGatedSource> src;
    XMLSize_t errCount = 0;
    try {
        reader.reset(MA_NewXmlReader(this, &secMgr));
        if (enciphered) {
            CString err;
            if (CCrypt::DecryptFileToStream(path, text, err) < 0)
                throw CException(err.ToStr(), -36);
        } else {
            ReadDicFile(path, text);
        }
        const char* bytes = text.m_pData != NULL ? text.m_pData : "";
        XMLSize_t size = text.m_pData != NULL ? (XMLSize_t)text.m_iSize : 0;
        CXmlGated gated;
        MA_XmlGate(bytes, size, MSGDIC_MAX_DEPTH, MSGDIC_MAX_DEPTH, sysId, &gated);
        // Without colons in names and namespace declarations, the plain read
        // sees the names and values the namespace-aware read sees.
        if (s_bPlainScan.load(std::memory_order_relaxed) && !gated.HasColon() && !gated.HasNamespaceDecl()) {
            if (PlainScan(reader, gated, sysId)) {
                reader.reset();
                return;
            }
            reader.reset();
            reader.reset(MA_NewXmlReader(this, &secMgr));
        }
        src.emplace(gated, sysId);
        reader->parse(*src);
        errCount = reader->getErrorCount();
    } catch (const OutOfMemoryException&) {
        reader.reset();
        UndoPlainScan();
        throw CException("XMLParser out of memory", -11);
    } catch (const std::bad_alloc&) {
        reader.reset();
        UndoPlainScan();
        throw CException("XMLParser out of memory", -11);
    } catch (const CNoMemory&) {
        reader.reset();
        throw CException("XMLParser out of memory", -11);
    } catch (const XMLException& e) {
        reader.reset();
        throw CException(-21, "XMLParser internal error : %s", MA_XmlNarrow(e.getMessage()).ToStr());
    } catch (const CException& e) {
        reader.reset();
        // What a read that ran out of memory defined goes; after any other
        // failure, what came before it stays.
        if (e.GetCode() == -11 || (e.GetCode() == 0 && strstr(e.GetText(), "Out of memory") != NULL))
            UndoPlainScan();
        throw CException(e.GetCode(), "Handler error : %s", e.GetText());
    }
    reader.reset();
    if (errCount > 0)
        throw CException(-21, "XMLParser internal error : %d", (int)errCount);
}
