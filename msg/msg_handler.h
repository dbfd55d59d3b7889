#ifndef SVCKIT_MSG_HANDLER_H
#define SVCKIT_MSG_HANDLER_H

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/RefVectorOf.hpp>
#include <string.h>
#include "cstring.h"
#include "ptr_array.h"

class CMsg;
class CMsgDic;
class CTagInfo;
class CMsgInfo;
class CXmlGated;

// SAX2 handler that fills an empty receiver CMsg from message XML.
class MsgHandler : public xercesc::DefaultHandler {
public:
    // Definitions found by number during one read: the dictionary does not change
    // while a document is read.
    struct TagCache {
        struct Slot {
            const CMsgInfo* pInfo;
            int iTag;
            const CTagInfo* pTag;
        };
        Slot aSlot[64];

        TagCache() { memset(aSlot, 0, sizeof(aSlot)); }
        Slot* SlotOf(const CMsgInfo* e, int tag)
        {
            size_t h = ((size_t)tag * 31u) ^ ((size_t)e >> 6);
            return &aSlot[h & 63];
        }
    };

    xercesc::RefVectorOf<char> m_cElemStack;   // open element names, innermost last
    CMsgDic* m_pMsgDic;
    int m_iMsgNo;
    bool m_bByName;
    int m_iCurTagNum;
    CMsg* m_pRootMsg;
    CMsg* m_pCurMsg;
    CPtrArray m_cMsgInfoStack;                 // CMsgInfo of the open message levels
    CString m_sText;                           // character data gathered since the last tag
    bool m_bTextEnded;                         // a unit with a low byte of 0 ended m_sText
    long long m_llTreeBytes;                   // memory of the tree built so far
    long long m_llMaxTreeBytes;                // refused above this; negative: no bound

    MsgHandler(CMsg* target, CMsgDic* dic);
    ~MsgHandler() override;

    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void endDocument() override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname,
                    const XMLCh* const qname) override;
    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override;
    void processingInstruction(const XMLCh* const target, const XMLCh* const data) override;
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

    // Parses the text into the target. Throws CException.
    void Action(const char* text);
    void Action(const char* text, size_t len);

    // The check Action makes before the parse, MA_XmlGate, which fills gated.
    // Throws CException -21 "Handler error : <refusal>".
    static void Check(const char* text, size_t len, CXmlGated* gated);
    // Action without Check, for a text that passed it.
    void Parse(const CXmlGated& gated);

private:
    // What the end tag of an open value element does, by depth; set by its start.
    enum { END_LEAF = 0, END_SUBMSG = 1, END_RESOLVE = 2 };
    unsigned char m_acEnd[68];
    bool m_bNoNamespaces;                      // read by a reader with namespaces off
    const CTagInfo* m_pCurTag;                 // definition of m_iCurTagNum in m_pCurMsg, or NULL
    TagCache m_cTagCache;

    void FlushText();
    void StartRoot(const XMLCh* name, const xercesc::Attributes& attrs);
    void StartValueElement(const XMLCh* name, const xercesc::Attributes& attrs);
    void StartValue(const char* name, size_t len, XMLSize_t depth);
    void CheckTreeBytes() const;
    void PopElem();

    friend bool MA_XmlReadNamespaceFree(CMsg* target, const CXmlGated& gated, long long maxTreeBytes);
    MsgHandler(const MsgHandler&);
    MsgHandler& operator=(const MsgHandler&);
};

#endif
