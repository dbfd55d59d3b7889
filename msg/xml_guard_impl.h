#ifndef SVCKIT_XML_GUARD_IMPL_H
#define SVCKIT_XML_GUARD_IMPL_H

// Guards shared by the XML readers of the kit (dictionary and message XML).

#include <stddef.h>
#include <xercesc/util/XercesDefs.hpp>
#include "exception.h"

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

// Copy of an element name for an element stack, freed with XMLString::release:
// plain ASCII is copied directly, anything else goes through XMLString::transcode.
char* MA_XmlCopyName(const XMLCh* name);

// CException -21 for a problem the parser reports:
// "[<kind>]<systemId> (L:<line>, C:<column>)<sep><message>".
CException MA_XmlParseProblem(char kind, const xercesc::SAXParseException& exc, const char* sep);

#endif
