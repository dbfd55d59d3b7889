// The gate against the parser itself: generated texts (declarations, versions,
// byte orders, encodings, blanks, DOCTYPEs, names that hash alike, near each
// bound, some bytes broken) that the gate lets through are parsed as the
// readers parse them, and what the parser reports stays within every bound.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "msg_test_util.h"
#include "xml_guard_impl.h"

// Random texts drawn from one seed are encoded to bytes, sometimes given a mark or broken bytes,
// and handed to the gate. Each text the gate lets through is then parsed twice, by a plain reader
// kept for the whole test and by a namespace-aware one made for that parse. Handler callbacks
// collect depth, names, attributes and namespaces, and these totals are compared with the limits
// even when the parse stops part way. A refusal or a parse error is no failure in itself; the two
// counts at the end guard against a run that exercises too little.
XERCES_CPP_NAMESPACE_USE

namespace {

// What the parser reports of a text.
struct CSeen : DefaultHandler {
    int depth = 0, maxDepth = 0, maxAttrs = 0, maxAttrsAlike = 0;
    size_t maxName = 0;
    bool dtd = false;
    std::set<std::u16string> names, prefixes, uris;
    // Order matters here: MostAlike replays these lists as insertions into a growing table, which
    // the sorted sets above could not give.
    std::vector<std::u16string> elements, locals;   // distinct, in the order met

    static void Once(std::vector<std::u16string>& order, const std::u16string& s)
    {
        for (const std::u16string& o : order)
            if (o == s)
                return;
        order.push_back(s);
    }
    // Element and attribute names both come through here, so they share one set and one maximum,
    // counted in UTF-16 units.
    void Name(const XMLCh* s)
    {
        std::u16string u(reinterpret_cast<const char16_t*>(s));
        names.insert(u);
        maxName = std::max(maxName, u.size());
    }
    void startElement(const XMLCh* uri, const XMLCh* local, const XMLCh* qname, const Attributes& a) override
    {
        // The depth is raised before it is compared, so the root counts as 1.
        maxDepth = std::max(maxDepth, ++depth);
        maxAttrs = std::max(maxAttrs, (int)a.getLength());
        Name(qname);
        std::u16string q(reinterpret_cast<const char16_t*>(qname)), l(reinterpret_cast<const char16_t*>(local));
        Once(elements, q);
        // A local name is kept only where it differs from the qualified one, as t does in p0:t;
        // the check of the plain scan does not use this list.
        if (l != q)
            Once(locals, l);
        if (uri != NULL && *uri != 0)
            uris.insert(reinterpret_cast<const char16_t*>(uri));
        // The counts start again for each start tag, so only attributes of the same element can be
        // alike: three that fall in one of the 109 buckets give 3.
        int bucket[109] = {};
        for (XMLSize_t i = 0; i < a.getLength(); i++) {
            Name(a.getQName(i));
            maxAttrsAlike = std::max(maxAttrsAlike, ++bucket[XMLString::hash(a.getQName(i), 109)]);
        }
    }
    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override { depth--; }
    void startPrefixMapping(const XMLCh* prefix, const XMLCh* uri) override
    {
        prefixes.insert(reinterpret_cast<const char16_t*>(prefix));
        // An empty URI names no namespace and is left out of the count.
        if (uri != NULL && *uri != 0)
            uris.insert(reinterpret_cast<const char16_t*>(uri));
    }
    void startDTD(const XMLCh*, const XMLCh*, const XMLCh*) override { dtd = true; }
    // Throwing ends the parse at the first error; what was collected up to then is still checked.
    void fatalError(const SAXParseException& e) override { throw e; }
    void error(const SAXParseException& e) override { throw e; }
};

// The most distinct names in one bucket of a table of element names as the
// parser grows it (three in four buckets used), over the names in order.
// every: a reader kept from text to text, whose table may start at any size an
// earlier text grew it to.
int MostAlike(const std::vector<std::u16string>& order, std::initializer_list<XMLSize_t> sizes, bool every = false)
{
    int most = 0;
    for (XMLSize_t m : sizes) {
        std::vector<int> bucket(m);
        // Only the names that fit before the table grows are placed. At size 29 the limit is 3 *
        // 29 / 4 = 21, so of 30 names the first 21 are counted here and all 30 at size 59, whose
        // limit is 44.
        for (size_t k = 0; k < order.size() && k < 3 * m / 4; k++)
            most = std::max(most, ++bucket[XMLString::hash(reinterpret_cast<const XMLCh*>(order[k].c_str()), m)]);
        // A new reader's table never grows past the first size that holds all the names, so larger
        // sizes are left out unless every is set.
        if (order.size() <= 3 * m / 4 && !every)
            break;
    }
    return most;
}

class CTexts {
public:
    explicit CTexts(uint64_t seed) : m_rng(seed) {}

    // Gives 0 to n - 1; n must be above zero, so callers with a size that may be zero check it
    // first.
    int R(int n) { return (int)(m_rng() % (unsigned)n); }

    // A text, and the encoding its declaration names.
    std::u16string Text(std::string& declared)
    {
        static const char* const encodings[] = {"UTF-8", "utf8", "ISO-8859-1", "latin1", "windows-1252",
                                                "US-ASCII", "UTF-16", "UTF-16LE", "UTF-16BE", "IBM037",
                                                "IBM1047", "UCS-4", "Shift_JIS", "x-none", "UTF-32"};
        static const char* const versions[] = {"1.0", "1.0", "1.1", "1.5", "2.0", "1.0encoding='UTF-8'", "1."};
        // These three flags steer Blank, Name and Element, so they are drawn before any of those
        // is called. A clean text has no DOCTYPE and no odd blanks or name characters.
        m_bClean = R(2) != 0;
        m_bDeep = R(5) == 0;
        m_bCollide = R(6) == 0;
        // Set even when no declaration gets written, because Bytes may still encode the text by
        // this name.
        declared = encodings[R(15)];
        std::u16string t;
        if (R(6) != 0) {
            std::string v = versions[R(7)];
            t = u"<?xml" + Blank() + u"version='" + Wide(v) + u"'";
            if (R(5) != 0)
                t += Blank() + u"encoding" + (R(4) ? u"=" : u" = ") + u"'" + Wide(declared) + u"'";
            if (R(5) == 0)
                t += u" standalone='yes'";
            if (R(10) == 0)
                t += std::u16string(300, u' ');
            t += R(8) ? u"?>" : u" ?>";
        }
        if (R(5) == 0)
            t += Blank();
        if (!m_bClean && R(8) == 0)
            t += R(2) ? u"<!DOCTYPE t>" : u"<!DOCTYPE t [<!ENTITY e 'x'>]>";
        std::u16string body;
        // The root is at depth 0, so a deep text nests 59 to 70 levels, on both sides of the 65
        // the gate is given.
        Element(body, 0, m_bDeep ? 58 + R(12) : 6);
        // The position may fall inside a tag or a value as well as between elements.
        if (!m_bClean && R(10) == 0)
            body.insert(R((int)body.size()), u"<!DOCTYPE t>");
        return t + body;
    }

private:
    std::mt19937_64 m_rng;
    bool m_bClean = false, m_bDeep = false, m_bCollide = false;

    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    std::u16string Blank()
    {
        static const char16_t* const blanks[] = {u" ", u"\t", u"\r\n", u"\n", u"\u0085", u"\u2028", u"  "};
        // Clean texts draw from the first four entries, the blanks of XML 1.0; the others can also
        // get U+0085 and U+2028.
        return blanks[m_bClean ? (R(4) ? 0 : R(4)) : (R(10) < 8 ? 0 : R(7))];
    }

    std::u16string Name()
    {
        std::u16string n;
        if (m_bCollide && R(2)) {   // names of one hash
            // Each pair adds the same to a hash that multiplies by 38, as the parser's does: 97 *
            // 38 + 122 and 98 * 38 + 84 are both 3808. Eleven choices of pair give 2048 different
            // names of equal length.
            n = u"t1";
            for (int b = 0; b < 11; b++)
                n += R(2) ? u"az" : u"bT";
            return n;
        }
        static const char16_t* const parts[] = {u"a", u"t", u"b", u"x", u"1", u"_", u"-", u".", u"é", u"\u0100",
                                                u"\u4e00", u"az", u"bT", u":"};
        n = R(4) ? u"t" : u"a";
        int len = R(10) == 0 && !m_bDeep ? 120 + R(12) : 1 + R(6);
        // Clean names use the first four parts. Others use the first five nine times in ten, and
        // otherwise any part, a colon or a non-ASCII letter included.
        for (int i = 0; i < len; i++)
            n += parts[m_bClean || R(20) < 18 ? R(m_bClean ? 4 : 5) : R(14)];
        // The prefixes p0 to p2 are those the root declares, so these names resolve in a
        // namespace-aware read.
        if (R(8) == 0)
            n = u"p" + std::u16string(1, (char16_t)(u'0' + R(3))) + u":" + n;
        return n;
    }

    void Element(std::u16string& o, int depth, int maxDepth)
    {
        std::u16string name = Name();
        o += u"<" + name;
        if (depth == 0)
            o += u" xmlns:p0='urn:a' xmlns:p1='urn:b' xmlns:p2='urn:c'";
        int attrs = R(4) == 0 && !m_bDeep ? 25 + R(15) : R(4);
        for (int i = 0; i < attrs; i++) {
            // The suffix differs for each i, nAa for 0 and nBb for 27, so generated attribute
            // names do not repeat within a tag, which would be a parse error.
            std::u16string suffix = {u'n', (char16_t)(u'A' + i % 26), (char16_t)(u'a' + i / 26)};
            if (R(6) == 0 && !m_bClean)
                o += Blank() + u"xmlns:p" + std::u16string(1, (char16_t)(u'0' + R(12))) + u"='urn:" +
                     std::u16string(1, (char16_t)(u'a' + R(12))) + u"'";
            else
                o += Blank() + (attrs > 20 ? u"a" + std::u16string(1, (char16_t)(u'a' + R(26))) : Name()) + suffix +
                     u"=\"v" + (R(10) == 0 ? u"&#x3C;" : u"") + u"\"";
        }
        // A deep text must not close early, so the random empty element is for shallow ones;
        // reaching maxDepth ends the recursion in both.
        if ((maxDepth < 20 && R(3) == 0) || depth >= maxDepth) {
            o += u"/>";
            return;
        }
        o += u">";
        // A deep text gets exactly one child element per level, a single chain, which keeps it
        // small.
        for (int k = maxDepth > 20 ? 1 : R(4); k > 0; k--) {
            int r = maxDepth > 20 ? 5 : R(12);
            if (r == 0)
                o += u"<!--c-->";
            else if (r == 1)
                o += u"<![CDATA[<x>]]>";
            else if (r == 2)
                o += u"text&amp;";
            else
                Element(o, depth + 1, maxDepth);
        }
        o += u"</" + name + u">";
    }
};

// The text in an encoding of the parser's, or UTF-16/UCS-4 of either order.
std::string Bytes(const std::u16string& s, const std::string& encoding, int form)
{
    // Forms 6 and 7 write two bytes a unit, 8 and 9 four, the even ones low byte first: A becomes
    // 41 00 in form 6 and 00 00 00 41 in form 9.
    if (form >= 6) {
        int width = form < 8 ? 2 : 4;
        bool le = form % 2 == 0;
        std::string out;
        for (char16_t c : s)
            for (int k = 0; k < width; k++)
                out += (char)((unsigned)c >> (8 * (le ? k : width - 1 - k)) & 0xFF);
        return out;
    }
    const char* name = form < 4 ? encoding.c_str() : form == 4 ? "UTF-8" : "ISO-8859-1";
    std::string out = EncodedBy(s, name);
    // With an empty result the text is written in UTF-8, so its declaration may name an encoding
    // the bytes are not in.
    return out.empty() ? EncodedBy(s, "UTF-8") : out;
}

// What the parser reports past a bound, "" when nothing.
std::string PastABound(const CSeen& s, bool namespaces)
{
    std::string past;
    if (s.maxDepth > 65)
        past += " depth";
    if (s.maxAttrs > XML_MAX_ATTRIBUTES)
        past += " attributes";
    if (s.maxName > XML_MAX_NAME_BYTES)
        past += " name";
    // Names and URIs count together against one limit.
    if (s.names.size() + s.uris.size() > XML_MAX_DISTINCT_NAMES)
        past += " names";
    if (s.prefixes.size() > XML_MAX_NS_PREFIXES + 1 || s.uris.size() > XML_MAX_NS_URIS)
        past += " namespaces";
    if (s.dtd)
        past += " DOCTYPE";
    if (s.maxAttrsAlike > XML_MAX_NAMES_ALIKE && !namespaces)
        past += " attributes alike";
    // Each size is twice the one before plus one. The namespace-aware reader is checked for
    // qualified and local names apart, starting from a new table; the plain one is kept, so each
    // size is tried as its start.
    int alike = namespaces ? std::max(MostAlike(s.elements, {29, 59, 119, 239, 479, 959, 1919}),
                                      MostAlike(s.locals, {29, 59, 119, 239, 479, 959, 1919}))
                           : MostAlike(s.elements, {109, 219, 439, 879, 1759}, true);
    if (alike > XML_MAX_NAMES_ALIKE)
        past += " elements alike";
    return past;
}

}  // namespace

TEST(XmlGateAgainstTheParser, WhatPassesReadsWithinTheBounds)
{
    MA_InitXmlPlatform();
    CTexts texts(20261217);
    SecurityManager secMgr;
    secMgr.setEntityExpansionLimit(XML_ENTITY_EXPANSION_LIMIT);
    // Serves only to make the reader; each parse below sets its own handlers.
    CSeen none;
    std::unique_ptr<SAX2XMLReader> plain(MA_NewXmlReader(&none, &secMgr));
    MA_SetXmlPlainScan(plain.get());
    int passed = 0, read = 0;
    for (int run = 0; run < 10000; run++) {
        std::string declared;
        std::u16string text = texts.Text(declared);
        int form = texts.R(10);
        std::string bytes = Bytes(text, declared, form);
        int mark = texts.R(6);
        if (mark == 0)
            bytes = "\xEF\xBB\xBF" + bytes;
        else if (mark == 1)
            bytes = (form % 2 == 0 ? std::string("\xFF\xFE") : std::string("\xFE\xFF")) + bytes;
        // One to four bytes are overwritten, possibly the mark or the declaration.
        if (texts.R(6) == 0 && !bytes.empty())
            for (int k = texts.R(4); k >= 0; k--)
                bytes[texts.R((int)bytes.size())] = (char)texts.R(256);

        CXmlGated gated;
        if (Catch([&] { MA_XmlGate(bytes.data(), bytes.size(), 65, 64, "MemData", &gated); }).thrown)
            continue;
        passed++;
        // Both readers: the first pass's plain scan, kept from text to text as
        // the kit keeps it, and the namespace-aware read, new for each text.
        for (bool namespaces : {false, true}) {
            CSeen seen;
            std::unique_ptr<SAX2XMLReader> made;
            SAX2XMLReader* reader = plain.get();
            if (namespaces) {
                made.reset(MA_NewXmlReader(&seen, &secMgr));
                reader = made.get();
            }
            // Set before every parse, since the kept reader still points to the handler of an
            // earlier text, which no longer exists. The lexical handler is what reports a DOCTYPE.
            reader->setContentHandler(&seen);
            reader->setErrorHandler(&seen);
            reader->setLexicalHandler(&seen);
            // With namespaces on, this makes xmlns attributes appear in the attribute list, so
            // they count towards its limits.
            reader->setFeature(XMLUni::fgSAX2CoreNameSpacePrefixes, namespaces);
            CXmlGatedSource src(gated, "MemData");
            try {
                reader->parse(src);
                // Reached only when the whole text parsed.
                read++;
            } catch (...) {
            }
            EXPECT_EQ(PastABound(seen, namespaces), "") << "run " << run << ", declared " << declared << ", form "
                                                        << form;
        }
    }
    // The texts reach the gate's bounds and the parser reads many of them whole.
    EXPECT_GT(passed, 1500);
    // Counts parses, not texts: one text read by both readers adds two.
    EXPECT_GT(read, 1000);
}
