#ifndef SVCKIT_XML_LIBRARY_IMPL_H
#define SVCKIT_XML_LIBRARY_IMPL_H

// Figures of the XML library's own tables that the kit's bounds follow, as
// xerces-c 3.2 has them. The test XmlLibraryFigures fails when the installed
// library's tables differ.

#include <stddef.h>
#include <xercesc/util/XercesDefs.hpp>

// The namespace-aware reader (IGXMLScanner) keeps the elements it meets
// without a grammar in NameIdPool<DTDElementDecl>(29, ...), its
// fDTDElemNonDeclPool.
#define XMLLIB_NS_ELEMENT_BUCKETS 29

// The first pass's reader (WFXMLScanner) keeps them in
// RefHashTableOf<XMLElementDecl>(109), its fElementLookup.
#define XMLLIB_PLAIN_ELEMENT_BUCKETS 109

// The first pass's reader tells a start tag's attributes apart by
// XMLString::hash(name, 109), compared in a list (WFXMLScanner::scanStartTag).
#define XMLLIB_PLAIN_ATTR_BUCKETS 109

// RefHashTableOf::put: a table of m buckets grows when it holds m * 3 / 4
// entries, to m * 2 + 1 buckets (RefHashTableOf::rehash).
constexpr size_t XmlLibTableHolds(size_t m) { return m * 3 / 4; }
constexpr size_t XmlLibTableGrown(size_t m) { return m * 2 + 1; }

#endif
