#include "xml_guard_impl.h"

#include <string.h>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>
#include "exception.h"
#include "msg_dic_handler.h"

XERCES_CPP_NAMESPACE_USE

static bool StartsWith(const char* p, const char* end, const char* lit, size_t n)
{
    return (size_t)(end - p) >= n && memcmp(p, lit, n) == 0;
}

bool MA_XmlPrologHasDoctype(const char* p, size_t n)
{
    if (p == NULL)
        return false;
    const char* end = p + n;
    if (StartsWith(p, end, "\xEF\xBB\xBF", 3))
        p += 3;
    for (;;) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            p++;
        const char* close;
        size_t closeLen;
        if (StartsWith(p, end, "<?", 2)) {
            close = "?>";
            closeLen = 2;
        } else if (StartsWith(p, end, "<!--", 4)) {
            close = "-->";
            closeLen = 3;
        } else {
            return StartsWith(p, end, "<!DOCTYPE", 9);
        }
        const void* found = memmem(p + 2, (size_t)(end - (p + 2)), close, closeLen);
        if (found == NULL)
            return false;
        p = (const char*)found + closeLen;
    }
}

void MA_XmlRefuseDoctype(const char* systemId)
{
    throw CException(-21, "[F]%s DOCTYPE not allowed", systemId ? systemId : "");
}

void MA_XmlRefuseNesting(int levels)
{
    throw CException(-21, "Nesting too deep(%d levels)", levels);
}

SAX2XMLReader* MA_NewXmlReader(DefaultHandler* handler, SecurityManager* secMgr)
{
    SAX2XMLReader* reader = XMLReaderFactory::createXMLReader(XMLPlatformUtils::fgMemoryManager);
    try {
        MA_SetXmlReaderFeatures(reader, secMgr);
        reader->setContentHandler(handler);
        reader->setErrorHandler(handler);
        reader->setLexicalHandler(handler);
    } catch (...) {
        delete reader;
        throw;
    }
    return reader;
}

char* MA_XmlCopyName(const XMLCh* name)
{
    XMLSize_t n = 0;
    while (name[n] != 0) {
        if (name[n] >= 0x80)
            return XMLString::transcode(name);
        n++;
    }
    char* p = (char*)XMLPlatformUtils::fgMemoryManager->allocate(n + 1);
    for (XMLSize_t i = 0; i < n; i++)
        p[i] = (char)name[i];
    p[n] = '\0';
    return p;
}

CException MA_XmlParseProblem(char kind, const SAXParseException& exc, const char* sep)
{
    return CException(-21, "[%c]%s (L:%d, C:%d)%s%s", kind,
                      MA_XmlNarrow(exc.getSystemId()).ToStr(), (int)exc.getLineNumber(),
                      (int)exc.getColumnNumber(), sep, MA_XmlNarrow(exc.getMessage()).ToStr());
}
