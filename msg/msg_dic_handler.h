#ifndef SVCKIT_MSG_DIC_HANDLER_H
#define SVCKIT_MSG_DIC_HANDLER_H

#include <memory>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/RefVectorOf.hpp>

#include "cstring.h"

class CMsgDic;
class CXmlGated;

// Parser text narrowed by keeping the low byte of every unit, up to a unit whose
// low byte is 0; a length of -1 reads up to the terminating 0. NULL gives "".
CString MA_XmlNarrow(const XMLCh* text, long length = -1);

XERCES_CPP_NAMESPACE_BEGIN
class SAX2XMLReader;
class SecurityManager;
XERCES_CPP_NAMESPACE_END

// Reader set-up for dictionary and message XML: no validation, no external DTD,
// no entity resolved from outside, entity expansion bounded by secMgr.
void MA_SetXmlReaderFeatures(xercesc::SAX2XMLReader* reader, xercesc::SecurityManager* secMgr);

// SAX2 handler that fills a CMsgDic from a dictionary file.
class MsgDicHandler : public xercesc::DefaultHandler {
public:
    xercesc::RefVectorOf<char> m_cElemStack;   // open element names, innermost last
    int m_iCurMsgNum;
    CMsgDic* m_pMsgDic;

    explicit MsgDicHandler(CMsgDic* dic);
    ~MsgDicHandler() override;

    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void endDocument() override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname,
                    const XMLCh* const qname) override;
    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override;
    void startDocument() override;
    void startElement(const XMLCh* const uri, const XMLCh* const localname,
                      const XMLCh* const qname,
                      const xercesc::Attributes& attrs) override;
    void error(const xercesc::SAXParseException& exc) override;
    void fatalError(const xercesc::SAXParseException& exc) override;
    void warning(const xercesc::SAXParseException& exc) override;
    // A document type declaration is refused.
    void startDTD(const XMLCh* const name, const XMLCh* const publicId,
                  const XMLCh* const systemId) override;

    // Parses one dictionary file into the dictionary. Throws CException.
    void Action(const char* path);

private:
    struct CLoadState;
    CLoadState* m_pState;   // working buffers of the parse

    void PopElem();
    // A failed scan frees the reader.
    bool PlainScan(std::unique_ptr<xercesc::SAX2XMLReader>& reader, const CXmlGated& gated, const char* sysId);
    void UndoPlainScan();
    MsgDicHandler(const MsgDicHandler&);
    MsgDicHandler& operator=(const MsgDicHandler&);
};

#endif
