#ifndef SVCKIT_XML_GUARD_IMPL_H
#define SVCKIT_XML_GUARD_IMPL_H

// Guards shared by the XML readers of the kit (dictionary and message XML).

#include <stddef.h>
#include <xercesc/sax/InputSource.hpp>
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

// Throws CException -21 "[F]<systemId> DOCTYPE not allowed".
[[noreturn]] void MA_XmlRefuseDoctype(const char* systemId);

// Throws CException -21 "Nesting too deep(<levels> levels)".
[[noreturn]] void MA_XmlRefuseNesting(int levels);

// A new SAX2 reader with the kit's settings (MA_SetXmlReaderFeatures) that
// reports content, errors and the start of a DTD to handler. The caller owns
// the reader; secMgr must outlive it. Throws what the reader factory throws.
xercesc::SAX2XMLReader* MA_NewXmlReader(xercesc::DefaultHandler* handler,
                                        xercesc::SecurityManager* secMgr);

// Bounds of every XML text the kit reads (replies and dictionaries), checked by
// MA_XmlGate before the parser sees the text. The kit writes names of a few
// bytes, at most three attributes a tag, no namespace declaration, and a
// message of the largest dictionary entry holds under 200 distinct tags.
#define XML_MAX_NAME_BYTES        127          // element, attribute, entity and target names
#define XML_MAX_ATTR_VALUE_BYTES  (64 * 1024)  // an attribute value, as written
#define XML_MAX_NS_URI_BYTES      2048         // a namespace declaration's value
#define XML_MAX_ATTRIBUTES        32           // a start tag's, namespace declarations included
#define XML_MAX_NS_IN_SCOPE       16           // declarations of the open elements
#define XML_MAX_NS_PREFIXES       8            // distinct prefixes declared in a text
#define XML_MAX_NS_URIS           8            // distinct namespace URIs of a text
#define XML_MAX_DISTINCT_NAMES    1024         // element and attribute names and URIs of a text
#define XML_MAX_MARKUP_BYTES      (64 * 1024)  // a comment or processing instruction
#define XML_MAX_NAMES_ALIKE       8            // distinct names in one bucket of the parser's hash

// A text as the gate read it: the units after the mark, in the encoding the
// gate decided, and what the readers' other checks look for. The parser gets
// them through CXmlGatedSource, with that encoding forced and the declaration
// the gate read given as blanks, so it reads no mark and no declaration of
// its own: it reads version 1.0 in the gate's encoding.
class CXmlGated {
public:
    CXmlGated();
    ~CXmlGated();

    // The units after the mark, the declaration included as written.
    const char* Units() const { return m_pUnits; }
    size_t Bytes() const { return m_nBytes; }
    // The encoding forced on the parser.
    const XMLCh* Encoding() const { return m_pEncoding; }
    // Bytes of the declaration at the start of Units(), handed as blanks.
    size_t DeclBytes() const { return m_nDecl; }
    // The unit handed for byte i of Units().
    unsigned char Handed(size_t i) const;
    // A name (element, attribute, reference or target) holds a colon.
    bool HasColon() const { return m_bColon; }
    // An attribute is a namespace declaration.
    bool HasNamespaceDecl() const { return m_bNsDecl; }

    void Adopt(void* copy);   // the units are a copy of the text's, freed with this
    void Release();           // the copy is the caller's again
    // Units of width 1 or 2 bytes (big-endian or not), decl bytes of them the declaration.
    void SetUnits(const char* units, size_t bytes, size_t decl, unsigned width, bool bigEndian,
                  const XMLCh* encoding);
    void SetFound(bool colon, bool nsDecl);

private:
    const char* m_pUnits;
    size_t m_nBytes;
    size_t m_nDecl;
    unsigned m_nWidth;
    bool m_bBigEndian;
    const XMLCh* m_pEncoding;
    void* m_pCopy;
    bool m_bColon, m_bNsDecl;

    CXmlGated(const CXmlGated&);
    CXmlGated& operator=(const CXmlGated&);
};

// What the parser reads of a gated text: Units() in place, its declaration as
// blanks (line ends kept, so that lines and columns stay those of the text),
// with the gate's encoding forced. The gated text must outlive the source.
// The reader of the text adopts the stream the source makes, except when
// memory runs out while it is being made: then the library drops the stream,
// and the source frees it when it ends. A parse that ran out of memory keeps
// its reader of the text (and the stream) until the SAX2 reader is freed:
// free such a reader before the source ends.
class CXmlGatedSource : public xercesc::InputSource {
public:
    CXmlGatedSource(const CXmlGated& gated, const char* sysId);
    ~CXmlGatedSource() override;
    xercesc::BinInputStream* makeStream() const override;

private:
    const CXmlGated& m_rGated;
    mutable xercesc::BinInputStream* m_pLive;   // the stream made last, while it lives

    CXmlGatedSource(const CXmlGatedSource&);
    CXmlGatedSource& operator=(const CXmlGatedSource&);
};

// The one reading of a text before the parser sees it, in one sequence: the
// family of the encoding and the mark (one at most) from the mark or the
// first bytes; the end of the text at its first zero unit in that family (a
// zero byte of a byte family, a zero 16-bit unit of UTF-16, a zero character
// of UCS-4, counted from the mark's end), after which nothing is read; a
// strict reading of the declaration ("XML declaration not read(at byte
// <offset>)", "XML version not read(<value>)" for any version but 1.x and
// for 1.1, "Encoding not read(<name>)" for an encoding the parser has no
// transcoder for or that the mark or the text contradicts); how the parser's
// own transcoder for that encoding reads: UTF-8, ISO-8859-1 and US-ASCII
// byte by byte, UTF-16 unit by unit, any other first transcoded to UTF-16,
// which the gate then reads and hands on. What follows the mark and the
// declaration may not start with another mark ("Encoding not read(<name>, at
// byte <offset>)"), and no later processing instruction may be a declaration.
// Then one linear pass over those units refuses a document type declaration
// (MA_XmlRefuseDoctype(sysId)), a text over a bound above ("<What> over the
// limit(<bound> <unit>, at byte <offset>)", the offset in the units read),
// U+0000 that a transcoder made of no zero unit ("Character not allowed(U+0000,
// at byte <offset>)", the parser would take it as the end of the text), and
// one nested more than maxDepth elements deep ("Nesting too deep(<levels>
// levels)"). Lengths are counted in the UTF-16 units the parser reads,
// whatever the encoding. Throws CException -21 (-11 when memory runs out);
// fills out.
void MA_XmlGate(const char* text, size_t n, int maxDepth, int levels, const char* sysId, CXmlGated* out);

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

// First pass of CMsg::LoadXml: reads a gated document into a cleared receiver
// with a reader that does no namespace processing (a cheaper scan), as
// MsgHandler::Action would, the tree bounded by maxTreeBytes (negative: no
// bound). Returns false, the receiver holding whatever was built, when the
// document has names with a colon or a namespace declaration, or the read fails
// in any way: the caller then
// clears the receiver and reads the document with Action, so that every such
// document and every failure is the namespace-aware reader's.
bool MA_XmlReadNamespaceFree(CMsg* target, const CXmlGated& gated, long long maxTreeBytes);

// CException -21 for a problem the parser reports:
// "[<kind>]<systemId> (L:<line>, C:<column>)<sep><message>".
CException MA_XmlParseProblem(char kind, const xercesc::SAXParseException& exc, const char* sep);

#endif
