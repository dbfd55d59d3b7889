#include "xml_guard_impl.h"

#include <stddef.h>
#include <string.h>
#include <atomic>
#include <mutex>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XMLString.hpp>
#include "exception.h"
#include "msg_dic_handler.h"
#include "msg_dic_impl.h"
#include "thread_release_impl.h"
#include "xml_library_impl.h"

XERCES_CPP_NAMESPACE_USE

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

// ---------------------------------------------------------------- readers kept per thread

// A reader kept by a thread with the security manager it points at.
struct CReaderSlot {
    SAX2XMLReader* pReader;
    SecurityManager* pSecMgr;
    MemoryManager* pMemory;
    bool bLent;
};

namespace {

struct CThreadReaders {
    CReaderSlot cSlot;
    bool bEnded;            // the thread keeps no reader: it was freed at the thread's
                            // exit, or the release could not be armed
};

// Plain data, so it stays readable for the whole life of the thread, also from
// destructors that run after the release below. The parser platform is never
// ended, so a kept reader may be freed at any time, at exit too.
thread_local CThreadReaders t_readers;

// The memory of a kept reader. The reader makes its reader of the entity, a
// block of its buffers (XmlLibReaderBufferBytes and a little more), anew for
// every parse; kept here between parses, it no longer comes from the heap each
// time, where taking it would also merge the small blocks the last
// message tree freed and send the next tree's blocks down the heap's slow paths.
// Everything else goes to the platform's memory manager.
class CReaderMemory : public MemoryManager {
public:
    CReaderMemory() : m_pKept(NULL), m_nKept(0) {}
    ~CReaderMemory() override
    {
        if (m_pKept != NULL)
            XMLPlatformUtils::fgMemoryManager->deallocate(m_pKept);
    }

    MemoryManager* getExceptionMemoryManager() override { return XMLPlatformUtils::fgMemoryManager; }

    void* allocate(XMLSize_t size) override
    {
        if (size >= kKeepFrom && m_pKept != NULL && m_nKept == size) {
            void* p = m_pKept;
            m_pKept = NULL;
            return static_cast<char*>(p) + sizeof(CHead);
        }
        if (size > (XMLSize_t)-1 - sizeof(CHead))
            return XMLPlatformUtils::fgMemoryManager->allocate(size);   // throws
        void* p = XMLPlatformUtils::fgMemoryManager->allocate(size + sizeof(CHead));
        static_cast<CHead*>(p)->nSize = size;
        return static_cast<char*>(p) + sizeof(CHead);
    }

    void deallocate(void* q) override
    {
        if (q == NULL)
            return;
        void* p = static_cast<char*>(q) - sizeof(CHead);
        XMLSize_t size = static_cast<CHead*>(p)->nSize;
        if (size >= kKeepFrom && m_pKept == NULL) {
            m_pKept = p;
            m_nKept = size;
            return;
        }
        XMLPlatformUtils::fgMemoryManager->deallocate(p);
    }

private:
    union CHead {
        XMLSize_t nSize;
        max_align_t aAlign;
    };
    static const XMLSize_t kKeepFrom = XmlLibReaderBufferBytes;
    void* m_pKept;       // one freed block of kKeepFrom bytes or more, with its head
    XMLSize_t m_nKept;

    CReaderMemory(const CReaderMemory&);
    CReaderMemory& operator=(const CReaderMemory&);
};

void FreeSlot(CReaderSlot& s)
{
    delete s.pReader;
    delete s.pSecMgr;
    delete s.pMemory;
    s.pReader = NULL;
    s.pSecMgr = NULL;
    s.pMemory = NULL;
}

// Frees the thread's readers when it ends (for the thread that ends the
// process: at exit).
void ReleaseReaders()
{
    if (!t_readers.cSlot.bLent)
        FreeSlot(t_readers.cSlot);
    t_readers.bEnded = true;
}

CThreadRelease s_cReaderRelease(ReleaseReaders);

// Whether the calling thread may keep a reader: its release is armed. A thread
// whose release cannot be armed does not try again.
bool MayKeepReader()
{
    if (s_cReaderRelease.Arm())
        return true;
    t_readers.bEnded = true;
    return false;
}

SAX2XMLReader* NewReader(SecurityManager* secMgr, MemoryManager* memory)
{
    SAX2XMLReader* reader = XMLReaderFactory::createXMLReader(memory);
    try {
        MA_SetXmlReaderFeatures(reader, secMgr);
        MA_SetXmlPlainScan(reader);
    } catch (...) {
        delete reader;
        throw;
    }
    return reader;
}

void SetHandlers(SAX2XMLReader* reader, DefaultHandler* handler)
{
    reader->setContentHandler(handler);
    reader->setErrorHandler(handler);
    reader->setLexicalHandler(handler);
}

}  // namespace

CXmlReaderLease::CXmlReaderLease(DefaultHandler* handler)
    : m_pReader(NULL), m_pSecMgr(NULL), m_pSlot(NULL), m_bDiscard(false)
{
    CThreadReaders& t = t_readers;
    CReaderSlot& s = t.cSlot;
    if (!s.bLent && !t.bEnded && (s.pReader != NULL || MayKeepReader())) {
        if (s.pReader == NULL) {
            SecurityManager* secMgr = new SecurityManager;
            secMgr->setEntityExpansionLimit(XML_ENTITY_EXPANSION_LIMIT);
            CReaderMemory* memory = NULL;
            try {
                memory = new CReaderMemory;
                s.pReader = NewReader(secMgr, memory);
            } catch (...) {
                delete secMgr;
                delete memory;
                throw;
            }
            s.pSecMgr = secMgr;
            s.pMemory = memory;
        }
        m_pSlot = &s;
        m_pReader = s.pReader;
    } else {
        m_pSecMgr = new SecurityManager;
        m_pSecMgr->setEntityExpansionLimit(XML_ENTITY_EXPANSION_LIMIT);
        try {
            m_pReader = NewReader(m_pSecMgr, XMLPlatformUtils::fgMemoryManager);
        } catch (...) {
            delete m_pSecMgr;
            throw;
        }
    }
    try {
        SetHandlers(m_pReader, handler);
    } catch (...) {
        if (m_pSlot != NULL) {
            FreeSlot(s);
        } else {
            delete m_pReader;
            delete m_pSecMgr;
        }
        throw;
    }
    if (m_pSlot != NULL)
        s.bLent = true;
}

CXmlReaderLease::~CXmlReaderLease()
{
    if (m_pSlot == NULL) {
        delete m_pReader;
        delete m_pSecMgr;
        return;
    }
    if (m_bDiscard) {
        FreeSlot(*m_pSlot);
    } else {
        try {
            SetHandlers(m_pReader, NULL);
        } catch (...) {
            FreeSlot(*m_pSlot);
        }
    }
    m_pSlot->bLent = false;
}

void MA_SetXmlPlainScan(SAX2XMLReader* reader)
{
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
    reader->setProperty(XMLUni::fgXercesScannerName, (void*)XMLUni::fgWFXMLScanner);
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
