#include "msg_dic_handler.h"

#include <cstring>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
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
#include "ccrypt.h"
#include "cstream.h"
#include "exception.h"
#include "msg_dic.h"

XERCES_CPP_NAMESPACE_USE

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

MsgDicHandler::MsgDicHandler(CMsgDic* dic)
    : m_cElemStack(30, false), m_iCurMsgNum(0), m_pMsgDic(dic)
{
}

MsgDicHandler::~MsgDicHandler()
{
    while (m_cElemStack.size() > 0)
        PopElem();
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

// The values of the named attributes, narrowed; one that is absent keeps its value.
static void ReadAttrs(const Attributes& attrs, const char* const* names, CString* values, int n)
{
    for (XMLSize_t i = 0; i < attrs.getLength(); i++) {
        CString attr = MA_XmlNarrow(attrs.getLocalName(i));
        for (int k = 0; k < n; k++) {
            if (attr == names[k]) {
                values[k] = MA_XmlNarrow(attrs.getValue(i));
                break;
            }
        }
    }
}

void MsgDicHandler::startElement(const XMLCh* const, const XMLCh* const localname,
                                 const XMLCh* const, const Attributes& attrs)
{
    char* name = XMLString::transcode(localname);
    try {
        m_cElemStack.addElement(name);
    } catch (...) {
        XMLString::release(&name);
        throw;
    }
    XMLSize_t depth = m_cElemStack.size();

    if (depth == 1) {
        if (strcmp(name, "msg_dictionary") != 0)
            throw CException(-21, "Unknown root element - %s", name);
        return;
    }
    if (depth == 2) {
        if (strcmp(name, "msg") != 0)
            throw CException(-21, "Unknown element - %s", name);
        static const char* const names[] = {"no", "name", "ver", "hash"};
        CString v[4];
        ReadAttrs(attrs, names, v, 4);
        int no = v[0].ToInt();
        m_iCurMsgNum = no;
        m_pMsgDic->SetMsgInfo(no, v[1], v[2], v[3]);
        return;
    }
    if (depth == 3) {
        if (strcmp(name, "tag") == 0) {
            static const char* const names[] = {"no", "name", "type", "array"};
            CString v[4];
            v[3] = "N";
            ReadAttrs(attrs, names, v, 4);
            m_pMsgDic->SetMsgDetail(m_iCurMsgNum, v[0].ToInt(), v[1], v[2], v[3]);
        } else if (strcmp(name, "constraint") != 0) {
            throw CException(-21, "Unknown child element - %s", name);
        }
    }
    // Depth 4 and deeper: ignored.
}

void MsgDicHandler::endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const)
{
    PopElem();
}

static CException ParseProblem(char kind, const SAXParseException& exc)
{
    return CException(-21, "[%c]%s (L:%d, C:%d) : %s", kind,
                      MA_XmlNarrow(exc.getSystemId()).ToStr(), (int)exc.getLineNumber(),
                      (int)exc.getColumnNumber(), MA_XmlNarrow(exc.getMessage()).ToStr());
}

void MsgDicHandler::warning(const SAXParseException& exc) { throw ParseProblem('W', exc); }
void MsgDicHandler::error(const SAXParseException& exc) { throw ParseProblem('E', exc); }
void MsgDicHandler::fatalError(const SAXParseException& exc) { throw ParseProblem('F', exc); }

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

// The reader and the transcoded path of one parse; freed at the latest on the way out.
struct ParseGear {
    SAX2XMLReader* reader;
    XMLCh* xpath;

    ParseGear() : reader(NULL), xpath(NULL) {}
    ~ParseGear() { Free(); }
    void Free()
    {
        delete reader;
        reader = NULL;
        XMLString::release(&xpath);
    }
};

}  // namespace

void MsgDicHandler::Action(const char* path)
{
    if (path == NULL)
        throw CException(-12, "Parameter is NULL");
    size_t len = strlen(path);
    bool enciphered = len >= 5 && strcmp(path + len - 5, ".exml") == 0;

    CStream plain(0, 512);
    SecurityManager secMgr;
    secMgr.setEntityExpansionLimit(1000);
    ParseGear g;
    XMLSize_t errCount = 0;
    try {
        g.reader = XMLReaderFactory::createXMLReader(XMLPlatformUtils::fgMemoryManager);
        MA_SetXmlReaderFeatures(g.reader, &secMgr);
        g.reader->setContentHandler(this);
        g.reader->setErrorHandler(this);
        if (enciphered) {
            CString err;
            if (CCrypt::DecryptFileToStream(path, plain, err) < 0)
                throw CException(err.ToStr(), -36);
            MemBufInputSource src((const XMLByte*)(plain.m_pData ? plain.m_pData : ""),
                                  (XMLSize_t)plain.m_iSize, "MsgDic.xml", false);
            g.reader->parse(src);
        } else {
            // A local file only: the path is never taken as a URL.
            g.xpath = XMLString::transcode(path);
            LocalFileInputSource src(g.xpath);
            src.setSystemId(g.xpath);
            g.reader->parse(src);
        }
        errCount = g.reader->getErrorCount();
    } catch (const OutOfMemoryException&) {
        g.Free();
        throw CException("XMLParser out of memory", -11);
    } catch (const XMLException& e) {
        g.Free();
        throw CException(-21, "XMLParser internal error : %s", MA_XmlNarrow(e.getMessage()).ToStr());
    } catch (const CException& e) {
        g.Free();
        throw CException(e.GetCode(), "Handler error : %s", e.GetText());
    }
    g.Free();
    if (errCount > 0)
        throw CException(-21, "XMLParser internal error : %d", (int)errCount);
}
