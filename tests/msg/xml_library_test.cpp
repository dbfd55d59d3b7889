// The XML library's own tables and buffers are as xml_library_impl.h names
// them: read off the blocks a reader takes through its memory manager while it
// reads documents of chosen names.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/framework/XMLDTDDescription.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/RefHashTableOf.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/DTD/DTDGrammar.hpp>

#include "msg_dic.h"
#include "msg_dic_handler.h"
#include "msg_test_util.h"
#include "xml_guard_impl.h"
#include "xml_library_impl.h"

XERCES_CPP_NAMESPACE_USE

namespace {

// Operator new memory that notes the size of every block taken and freed.
class CRecordingMemory : public MemoryManager {
public:
    std::vector<XMLSize_t> taken, freed;

    MemoryManager* getExceptionMemoryManager() override { return XMLPlatformUtils::fgMemoryManager; }

    void* allocate(XMLSize_t size) override
    {
        taken.push_back(size);
        XMLSize_t* p = static_cast<XMLSize_t*>(::operator new(size + kHead));
        *p = size;
        return reinterpret_cast<char*>(p) + kHead;
    }

    void deallocate(void* q) override
    {
        if (q == NULL)
            return;
        XMLSize_t* p = reinterpret_cast<XMLSize_t*>(static_cast<char*>(q) - kHead);
        freed.push_back(*p);
        ::operator delete(p);
    }

    void Clear()
    {
        taken.clear();
        freed.clear();
    }

    // Blocks taken of that many pointers.
    size_t Pointers(size_t n) const { return Count(taken, n * sizeof(void*)); }

    static size_t Count(const std::vector<XMLSize_t>& v, XMLSize_t size)
    {
        size_t k = 0;
        for (XMLSize_t s : v)
            k += s == size;
        return k;
    }

private:
    static const size_t kHead = alignof(std::max_align_t);
};

struct CErrors : DefaultHandler {
    int n = 0;
    void error(const SAXParseException&) override { n++; }
    void fatalError(const SAXParseException&) override { n++; }
};

// A reader set up as the kit's, its memory recorded from its making on: the
// namespace-aware one, or the first pass's.
struct CReader {
    CRecordingMemory memory;
    SecurityManager secMgr;
    CErrors errors;
    std::unique_ptr<SAX2XMLReader> reader;

    explicit CReader(bool plain)
    {
        MA_InitXmlPlatform();
        reader.reset(XMLReaderFactory::createXMLReader(&memory));
        MA_SetXmlReaderFeatures(reader.get(), &secMgr);
        if (plain)
            MA_SetXmlPlainScan(reader.get());
        reader->setErrorHandler(&errors);
    }

    void Parse(const std::string& text)
    {
        MemBufInputSource src(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "MemData", false);
        reader->parse(src);
        EXPECT_EQ(errors.n, 0) << text.substr(0, 200);
    }
};

// A document of n distinct element names, stem0 the root.
std::string Elements(size_t n, const char* stem = "e")
{
    std::string s = "<" + std::string(stem) + "0>";
    for (size_t i = 1; i < n; i++)
        s += "<" + std::string(stem) + std::to_string(i) + "/>";
    return s + "</" + std::string(stem) + "0>";
}

// The buckets a table that starts with m has after n distinct names.
size_t BucketsAfter(size_t m, size_t n)
{
    while (n > XmlLibTableHolds(m))
        m = XmlLibTableGrown(m);
    return m;
}

// XMLString::hash as the library's source defines it.
XMLSize_t SourceHash(const std::u16string& s, XMLSize_t modulus)
{
    if (s.empty())
        return 0;
    XMLSize_t h = s[0];
    for (size_t i = 1; i < s.size(); i++)
        h = h * 38 + (h >> 24) + s[i];
    return h % modulus;
}

}  // namespace

// The element tables of both readers start with the named buckets and grow by
// the named rule: a table of m buckets holding XmlLibTableHolds(m) names has
// made no larger one; one more name makes one of XmlLibTableGrown(m). Which
// table a parse grows first pins down the one it starts with (the readers make
// other tables of 29 and 109 buckets as well).
TEST(XmlLibraryFigures, ElementTablesStartAndGrowAsNamed)
{
    struct {
        bool plain;
        size_t first;
    } readers[] = {{false, XMLLIB_NS_ELEMENT_BUCKETS}, {true, XMLLIB_PLAIN_ELEMENT_BUCKETS}};
    for (const auto& r : readers) {
        for (size_t m = r.first; m < 500; m = XmlLibTableGrown(m)) {
            for (size_t n : {XmlLibTableHolds(m), XmlLibTableHolds(m) + 1}) {
                SCOPED_TRACE((r.plain ? "first pass, " : "namespace-aware, ") + std::to_string(n) + " names");
                CReader reader(r.plain);
                reader.memory.Clear();
                reader.Parse(Elements(n));
                const size_t last = BucketsAfter(r.first, n);
                EXPECT_EQ(last, n > XmlLibTableHolds(m) ? XmlLibTableGrown(m) : m);
                for (size_t b = XmlLibTableGrown(r.first); b <= XmlLibTableGrown(XmlLibTableGrown(last));
                     b = XmlLibTableGrown(b))
                    EXPECT_EQ(reader.memory.Pointers(b), b <= last ? 1u : 0u) << b << " buckets";
            }
        }
    }
}

// A table is emptied for the next parse but keeps its buckets: a reader's next
// parse starts with the table an earlier one grew.
TEST(XmlLibraryFigures, ATableKeepsItsBucketsForTheReadersNextParse)
{
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "first pass" : "namespace-aware");
        const size_t first = plain ? XMLLIB_PLAIN_ELEMENT_BUCKETS : XMLLIB_NS_ELEMENT_BUCKETS;
        const size_t grown = XmlLibTableGrown(first);
        CReader reader(plain);
        reader.Parse(Elements(XmlLibTableHolds(first) + 1, "a"));
        reader.memory.Clear();
        reader.Parse(Elements(XmlLibTableHolds(grown), "b"));
        EXPECT_EQ(reader.memory.Pointers(grown), 0u);
        EXPECT_EQ(reader.memory.Pointers(XmlLibTableGrown(grown)), 0u);
        reader.memory.Clear();
        reader.Parse(Elements(XmlLibTableHolds(grown) + 1, "c"));
        EXPECT_EQ(reader.memory.Pointers(grown), 0u);
        EXPECT_EQ(reader.memory.Pointers(XmlLibTableGrown(grown)), 1u);
    }
}

// The namespace-aware reader's set of a start tag's attributes grows from
// XMLLIB_NS_ATTR_BUCKETS buckets once it holds XmlLibSetHolds of them.
TEST(XmlLibraryFigures, NamespaceAwareAttributeSetGrowsAsNamed)
{
    const size_t holds = XmlLibSetHolds(XMLLIB_NS_ATTR_BUCKETS);
    const size_t grown = XmlLibSetGrown(XMLLIB_NS_ATTR_BUCKETS);
    ASSERT_LE(holds + 1, (size_t)XML_MAX_ATTRIBUTES);
    for (size_t n : {holds, holds + 1}) {
        SCOPED_TRACE(std::to_string(n) + " attributes");
        CReader reader(false);
        reader.memory.Clear();
        reader.Parse("<r" + ManyAttributes((int)n) + "/>");
        EXPECT_EQ(reader.memory.Pointers(grown), n > holds ? 1u : 0u);
        EXPECT_EQ(reader.memory.Pointers(XmlLibSetGrown(grown)), 0u);
    }
}

// XMLString::hash, by which the gate counts names into the library's tables,
// is the library's hash as its source defines it, for the moduli of those
// tables and for the whole value the gate takes.
TEST(XmlLibraryFigures, NameHashIsTheOneOfTheLibrarysSource)
{
    const std::u16string names[] = {u"a", u"msg", u"sCalcCcy", u"e123", u"\u00e9l\u00e8ve", u"\U0001F600x",
                                    u"A_long.name-of-many.parts_0123456789", std::u16string(127, u'\uFFFD')};
    const XMLSize_t moduli[] = {XMLLIB_NS_ELEMENT_BUCKETS,
                                XmlLibTableGrown(XMLLIB_NS_ELEMENT_BUCKETS),
                                XMLLIB_PLAIN_ELEMENT_BUCKETS,
                                XmlLibTableGrown(XMLLIB_PLAIN_ELEMENT_BUCKETS),
                                XMLLIB_PLAIN_ATTR_BUCKETS,
                                XMLLIB_NS_ATTR_BUCKETS,
                                XmlLibSetGrown(XMLLIB_NS_ATTR_BUCKETS),
                                ~(XMLSize_t)0};
    for (const std::u16string& name : names)
        for (XMLSize_t m : moduli)
            EXPECT_EQ(XMLString::hash(reinterpret_cast<const XMLCh*>(name.c_str()), m), SourceHash(name, m))
                << name.size() << " units, modulus " << m;
}

// The hash is inline in the library's header; that the library itself was
// built with it shows in the order of a table it fills: its pool of grammars
// (a RefHashTableOf of 29 buckets, filled inside the library) is read bucket
// by bucket, so names put in the reverse order of their buckets come out in
// that order.
TEST(XmlLibraryFigures, TheLibraryPlacesNamesByThatHash)
{
    MA_InitXmlPlatform();
    const XMLSize_t kPoolBuckets = 29;   // XMLGrammarPoolImpl's fGrammarRegistry
    std::vector<std::u16string> keys(kPoolBuckets);
    size_t found = 0;
    for (int i = 0; found < XmlLibTableHolds(kPoolBuckets); i++) {
        std::u16string key = u"urn:k" + std::u16string(1, (char16_t)(u'a' + i % 26)) +
                             std::u16string(1, (char16_t)(u'a' + i / 26));
        std::u16string& slot = keys[SourceHash(key, kPoolBuckets)];
        if (slot.empty()) {
            slot = key;
            found++;
        }
    }
    XMLGrammarPoolImpl pool(XMLPlatformUtils::fgMemoryManager);
    std::vector<std::u16string> expected;
    for (size_t b = kPoolBuckets; b-- > 0;) {
        if (keys[b].empty())
            continue;
        DTDGrammar* g = new DTDGrammar(XMLPlatformUtils::fgMemoryManager);
        static_cast<XMLDTDDescription*>(g->getGrammarDescription())
            ->setSystemId(reinterpret_cast<const XMLCh*>(keys[b].c_str()));
        ASSERT_TRUE(pool.cacheGrammar(g));
        expected.insert(expected.begin(), keys[b]);
    }
    std::vector<std::u16string> seen;
    RefHashTableOfEnumerator<Grammar> grammars = pool.getGrammarEnumerator();
    while (grammars.hasMoreElements())
        seen.push_back(reinterpret_cast<const char16_t*>(
            grammars.nextElement().getGrammarDescription()->getGrammarKey()));
    EXPECT_EQ(seen, expected);
}

// The reader of an entity is one block of a little more than its buffers for
// each parse, given back when the parse ends; nothing else a reader takes for
// a small document comes near it. CReaderMemory keeps such a block.
TEST(XmlLibraryFigures, EntityReaderIsOneBlockOfItsBuffersAParse)
{
    std::u16string wide = u"<r><a x='1'>text</a></r>";
    const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
    for (bool plain : {false, true}) {
        CReader reader(plain);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(std::string(plain ? "first pass" : "namespace-aware") + ", parse " + std::to_string(i));
            reader.memory.Clear();
            MemBufInputSource src(reinterpret_cast<const XMLByte*>(i % 2 ? utf16.data() : "<r><a x='1'>text</a></r>"),
                                  i % 2 ? utf16.size() : 24, "MemData", false);
            if (i % 2)
                src.setEncoding(XMLUni::fgUTF16LEncodingString);
            reader.reader->parse(src);
            EXPECT_EQ(reader.errors.n, 0);
            std::vector<XMLSize_t> large;
            for (XMLSize_t s : reader.memory.taken)
                if (s >= XmlLibReaderBufferBytes / 4)
                    large.push_back(s);
            ASSERT_EQ(large.size(), 1u);
            EXPECT_GE(large[0], XmlLibReaderBufferBytes);
            EXPECT_LT(large[0], XmlLibReaderBufferBytes + 1024);
            EXPECT_EQ(CRecordingMemory::Count(reader.memory.freed, large[0]), 1u);
        }
    }
}

// The reader makes the transcoder of a document's encoding with blocks of
// XMLLIB_READER_CHARS units; the library's transcoders of other than its own
// encodings (ICU's) keep an offset of 32 bits for each unit of a block.
TEST(XmlLibraryFigures, ReaderTranscodesInBlocksOfItsUnits)
{
    CReader reader(false);
    reader.memory.Clear();
    reader.Parse("<?xml version='1.0' encoding='Shift_JIS'?><r/>");
    EXPECT_EQ(CRecordingMemory::Count(reader.memory.taken, XMLLIB_READER_CHARS * sizeof(XMLUInt32)), 1u);
    EXPECT_EQ(CRecordingMemory::Count(reader.memory.taken, 2 * XMLLIB_READER_CHARS * sizeof(XMLUInt32)), 0u);
}

namespace {

// Counts the bytes taken, each block rounded as CPlatformMemory's reserve
// serves it.
class CCountingMemory : public MemoryManager {
public:
    size_t nBytes = 0, nBlocks = 0;
    MemoryManager* getExceptionMemoryManager() override { return this; }
    void* allocate(XMLSize_t size) override
    {
        const size_t a = alignof(std::max_align_t);
        nBytes += (size + a - 1) & ~(a - 1);
        nBlocks++;
        return ::operator new(size);
    }
    void deallocate(void* p) override { ::operator delete(p); }
};

}  // namespace

// A start-up of the platform takes less than XMLLIB_PLATFORM_START_BYTES_MAX
// through its memory manager (measured in a process of its own, where the
// platform is ended first).
TEST(XmlLibraryFigures, PlatformStartTakesLessThanNamed)
{
    EXPECT_EXIT(
        {
            while (XMLPlatformUtils::fgMemoryManager != NULL)
                XMLPlatformUtils::Terminate();
            static CCountingMemory memory;
            XMLPlatformUtils::Initialize(XMLUni::fgXercescDefaultLocale, NULL, NULL, &memory);
            fprintf(stderr, "start-up: %zu bytes in %zu blocks\n", memory.nBytes, memory.nBlocks);
            _exit(memory.nBytes > 0 && memory.nBytes < XMLLIB_PLATFORM_START_BYTES_MAX ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "start-up: [0-9]+ bytes");
}
