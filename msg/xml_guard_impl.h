#ifndef SVCKIT_XML_GUARD_IMPL_H
#define SVCKIT_XML_GUARD_IMPL_H

// Guards shared by the XML readers of the kit (dictionary and message XML).

#include <stddef.h>
#include <xercesc/util/XercesDefs.hpp>
#include "exception.h"

class CMsg;

XERCES_CPP_NAMESPACE_BEGIN
class DefaultHandler;
class SAX2XMLReader;
class SecurityManager;
class SAXParseException;
XERCES_CPP_NAMESPACE_END

#define XML_ENTITY_EXPANSION_LIMIT 1000   // for the readers' SecurityManager

// Whether the prolog of the n bytes at p holds a document type declaration.
// The parser reports one only when it has an identifier or an internal subset;
// this finds the bare form too. Reads no further than p + n.
bool MA_XmlPrologHasDoctype(const char* p, size_t n);

// Throws CException -21 "[F]<systemId> DOCTYPE not allowed".
[[noreturn]] void MA_XmlRefuseDoctype(const char* systemId);

// Throws CException -21 "Nesting too deep(<levels> levels)".
[[noreturn]] void MA_XmlRefuseNesting(int levels);

// A new SAX2 reader with the kit's settings (MA_SetXmlReaderFeatures) that
// reports content, errors and the start of a DTD to handler. The caller owns
// the reader; secMgr must outlive it. Throws what the reader factory throws.
xercesc::SAX2XMLReader* MA_NewXmlReader(xercesc::DefaultHandler* handler,
                                        xercesc::SecurityManager* secMgr);

// Whether the parser reads the n bytes at p one byte a character, with ASCII
// bytes for ASCII characters: UTF-8 (marked, declared or by default) or a
// single-byte ASCII superset named in the declaration. Only in such text do byte
// checks (MA_XmlPrologHasDoctype, a search for ':') see what the parser sees.
bool MA_XmlReadsAsBytes(const char* p, size_t n);

// The encoding named in an XML declaration at the start of the n single-byte
// units at p: 1 with its name and length, 0 when there is no declaration or it
// names none, -1 when the declaration is cut short or its name is not quoted.
int MA_XmlDeclaredEncoding(const char* p, size_t n, const char** name, size_t* len);

// Whether an encoding name (len bytes) is one the kit's byte checks follow:
// UTF-8 or a single-byte ASCII superset; or a form of UTF-16.
bool MA_XmlIsByteEncoding(const char* name, size_t len);
bool MA_XmlIsUtf16Encoding(const char* name, size_t len);

// Bounds of every XML text the kit reads (replies and dictionaries), checked by
// MA_XmlGate before the parser sees the text. The kit writes names of a few
// bytes, at most three attributes a tag, no namespace declaration, and a
// message of the largest dictionary entry holds under 200 distinct tags.
#define XML_MAX_NAME_BYTES        127          // element, attribute, entity and target names
#define XML_MAX_ATTR_VALUE_BYTES  (64 * 1024)  // an attribute value, as written
#define XML_MAX_NS_URI_BYTES      2048         // a namespace declaration's value
#define XML_MAX_ATTRIBUTES        32           // a start tag's, namespace declarations included
#define XML_MAX_NS_IN_SCOPE       16           // declarations of the open elements
#define XML_MAX_DISTINCT_NAMES    1024         // element and attribute names and URIs of a text
#define XML_MAX_MARKUP_BYTES      (64 * 1024)  // a comment or processing instruction

// Refuses, with CException -21, a text the parser should not read: one over a
// bound above ("<What> over the limit(<bound> <unit>, at byte <offset>)"), one
// nested more than maxDepth elements deep ("Nesting too deep(<levels> levels)")
// or one in an encoding the pass cannot follow ("Encoding not read(<name>)"):
// it follows UTF-8 and the single-byte sets the kit names (ISO-8859-1,
// US-ASCII, windows-1252) and UTF-16. Names are counted in bytes (UTF-16:
// units). One pass over the text, in time linear in n; it hashes the names
// it counts under keys drawn once per process.
void MA_XmlGate(const char* text, size_t n, int maxDepth, int levels);

// Sets a reader for a first pass that reads plain documents only: no namespace
// processing, the well-formedness scanner. What such a pass refuses or cannot tell
// apart is read again with the kit's usual settings.
void MA_SetXmlPlainScan(xercesc::SAX2XMLReader* reader);

// Whether parser text, narrowed unit by unit to its low byte up to the first 0,
// equals lit; NULL text equals "".
inline bool MA_XmlNarrowedIs(const XMLCh* text, const char* lit)
{
    if (text == NULL)
        return *lit == '\0';
    for (;; text++, lit++) {
        int c = *text & 0xFF;
        if (c != (unsigned char)*lit)
            return false;
        if (c == 0)
            return true;
    }
}

// Copy of an element name for an element stack, freed with XMLString::release:
// plain ASCII is copied directly, anything else goes through XMLString::transcode.
char* MA_XmlCopyName(const XMLCh* name);

// A SAX2 reader with the kit's settings but no namespace processing, lent for one
// parse with its content, error and lexical handler set to handler for as long as
// the lease lasts. It is the calling thread's own reader, made on first use and kept
// for the thread's later parses, unless that one is lent already (a parse started
// from inside a handler) or the thread cannot arrange for its reader to go when it
// ends: then a new reader serves this lease alone. Throws what the reader factory throws. Call only with the platform
// initialised.
class CXmlReaderLease {
public:
    explicit CXmlReaderLease(xercesc::DefaultHandler* handler);
    ~CXmlReaderLease();

    xercesc::SAX2XMLReader* Reader() const { return m_pReader; }

    // The parse failed in a way that may leave the reader unfit for another parse
    // (the library ran out of memory or threw): it is freed with the lease, not kept.
    void Discard() { m_bDiscard = true; }

private:
    xercesc::SAX2XMLReader* m_pReader;
    xercesc::SecurityManager* m_pSecMgr;   // of a reader made for this lease alone
    struct CReaderSlot* m_pSlot;           // the thread's slot lent, or NULL
    bool m_bDiscard;

    CXmlReaderLease(const CXmlReaderLease&);
    CXmlReaderLease& operator=(const CXmlReaderLease&);
};

// First pass of CMsg::LoadXml: reads a document into a cleared receiver with a
// reader that does no namespace processing (a cheaper scan), as MsgHandler::Action
// would, the tree bounded by maxTreeBytes (negative: no bound). Returns false, the
// receiver holding whatever was built, when the document has a document type
// declaration, names with a prefix, a namespace declaration, a processing
// instruction with a colon in its target, or fails in any way: the caller then
// clears the receiver and reads the document with Action, so that every such
// document and every failure is the namespace-aware reader's.
bool MA_XmlReadNamespaceFree(CMsg* target, const char* text, size_t len, long long maxTreeBytes);

// CException -21 for a problem the parser reports:
// "[<kind>]<systemId> (L:<line>, C:<column>)<sep><message>".
CException MA_XmlParseProblem(char kind, const xercesc::SAXParseException& exc, const char* sep);

#endif
