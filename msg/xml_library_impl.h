#ifndef SVCKIT_XML_LIBRARY_IMPL_H
#define SVCKIT_XML_LIBRARY_IMPL_H

// Figures of the XML library's own tables and buffers that the kit's bounds
// and memory follow, as xerces-c 3.2 has them. The test XmlLibraryFigures
// fails when the installed library's differ.

#include <stddef.h>
#include <xercesc/util/XercesDefs.hpp>

// ---------------------------------------------------------------- tables of names

// The namespace-aware reader (IGXMLScanner) keeps the elements it meets
// without a grammar in NameIdPool<DTDElementDecl>(29, ...), its
// fDTDElemNonDeclPool, whose names are a RefHashTableOf of 29 buckets.
#define XMLLIB_NS_ELEMENT_BUCKETS 29

// The first pass's reader (WFXMLScanner) keeps them in
// RefHashTableOf<XMLElementDecl>(109), its fElementLookup.
#define XMLLIB_PLAIN_ELEMENT_BUCKETS 109

// The first pass's reader tells a start tag's attributes apart by
// XMLString::hash(name, 109), compared in a list (WFXMLScanner::scanStartTag).
// Nothing but the time taken shows it.
#define XMLLIB_PLAIN_ATTR_BUCKETS 109

// RefHashTableOf::put: a table of m buckets that holds m * 3 / 4 entries
// already grows to m * 2 + 1 buckets (RefHashTableOf::rehash) before it adds
// another, so that one is the first in the grown table. A table is emptied
// for each parse (removeAll) but keeps its buckets: a reader's parse starts
// with the table as large as its earlier parses made it.
constexpr size_t XmlLibTableHolds(size_t m) { return m * 3 / 4; }
constexpr size_t XmlLibTableGrown(size_t m) { return m * 2 + 1; }

// The namespace-aware reader tells the attributes of a start tag without a
// grammar apart in Hash2KeysSetOf<StringHasher>(7), its
// fUndeclaredAttrRegistry, emptied after each tag. Hash2KeysSetOf::
// putIfNotPresent grows a set of m buckets that holds m * 4 entries already to
// m * 8 + 1 buckets (57 from 7) before it adds another. Each attribute is also
// compared with those before it in a list (IGXMLScanner::buildAttList).
#define XMLLIB_NS_ATTR_BUCKETS 7
constexpr size_t XmlLibSetHolds(size_t m) { return m * 4; }
constexpr size_t XmlLibSetGrown(size_t m) { return m * 8 + 1; }

// ---------------------------------------------------------------- buffers

// The reader of an entity (XMLReader) holds its buffers inline: kCharBufSize
// units, each with the count of source bytes it came from and their offset
// (fCharBuf, fCharSizeBuf, fCharOfsBuf), and kRawBufSize bytes read
// (fRawByteBuf). A parse makes one anew through the reader's memory manager,
// a block of XmlLibReaderBufferBytes (160 KiB) and a little more. It makes
// its transcoder with blocks of kCharBufSize units and asks it for at most
// that many at a time.
#define XMLLIB_READER_CHARS     (16 * 1024)   // XMLReader::kCharBufSize
#define XMLLIB_READER_RAW_BYTES (48 * 1024)   // XMLReader::kRawBufSize
constexpr size_t XmlLibReaderBufferBytes =
    XMLLIB_READER_CHARS * (sizeof(XMLCh) + sizeof(unsigned char) + sizeof(unsigned int)) +
    XMLLIB_READER_RAW_BYTES;

// XMLPlatformUtils::Initialize takes some 0.75 MB through the platform's
// memory manager, in some 3,900 blocks; this many bytes hold them all, each
// rounded up to a multiple of alignof(max_align_t).
#define XMLLIB_PLATFORM_START_BYTES_MAX (1024 * 1024)

#endif
