// Reading a reply that holds n values, or n sub-messages, in one list, and texts
// of n units of each shape a hostile peer may send within the bounds of the XML
// gate (many namespace declarations and attributes, names the parser's hash
// puts together, the longest names and values): the time per byte stays flat
// as n doubles. Texts over a bound are refused before the parse. Texts of NELs
// in tags, as sent after two marks and a 1.1 declaration and as read as 1.0,
// are timed to the verdict against a plain reply of the same size. Run:
//   build/bin/reply_growth_bench
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>
#include <xercesc/util/XMLString.hpp>

#include "bench_dic_impl.h"
#include "exception.h"
#include "msg.h"
#include "xml_guard_impl.h"

XERCES_CPP_NAMESPACE_USE

namespace {

const char s_szDic[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<msg_dictionary>\n"
    " <msg no=\"500\" name=\"Rows\" ver=\"1.0\">\n"
    "  <tag no=\"941\" name=\"daRungPrices\" type=\"double\" array=\"Y\"/>\n"
    "  <tag no=\"4569\" name=\"maTrmPeriod\" type=\"m3404\" array=\"Y\"/>\n"
    " </msg>\n"
    " <msg no=\"3404\" name=\"TrmPeriod\">\n"
    "  <tag no=\"451\" name=\"nStartDate\" type=\"date\"/>\n"
    "  <tag no=\"205\" name=\"dRate\" type=\"double\"/>\n"
    " </msg>\n"
    "</msg_dictionary>\n";

using bench::TempFile;

CMsgDic* Dictionary()
{
    static CMsgDic* s_pDic = bench::LoadDictionary(s_szDic);
    return s_pDic;
}

std::string Reply(int n, bool rows)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"500\" ver=\"\">";
    char buf[96];
    for (int i = 0; i < n; ++i) {
        if (rows)
            snprintf(buf, sizeof(buf), "<t4569><t451>20260105</t451><t205>%d.25</t205></t4569>", i);
        else
            snprintf(buf, sizeof(buf), "<t941>%d.25</t941>", i);
        x += buf;
    }
    return x + "</msg>";
}

// Reads text, a reply of n items, into a new message each iteration. A text
// the kit may refuse (refusable) is timed to the verdict either way; the share
// of reads refused is the counter "refused".
void ReadText(benchmark::State& state, const std::string& text, int n, bool refusable = false)
{
    CMsgDic* dic = Dictionary();
    int64_t refused = 0;
    for (auto _ : state) {
        CMsg* m = new CMsg(0, 0, 0, dic);
        try {
            m->LoadXml(text.c_str(), text.size(), -1);
        } catch (const CException& e) {
            if (!refusable) {
                state.SkipWithError(e.GetText());
                delete m;
                break;
            }
            refused++;
        }
        benchmark::DoNotOptimize(m);
        state.PauseTiming();
        delete m;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
    state.SetComplexityN(n);
    if (refusable)
        state.counters["refused"] = benchmark::Counter((double)refused, benchmark::Counter::kAvgIterations);
}

void Read(benchmark::State& state, bool rows)
{
    const int n = (int)state.range(0);
    ReadText(state, Reply(n, rows), n);
}

void BM_ReplyOfValues(benchmark::State& state) { Read(state, false); }
void BM_ReplyOfSubMessages(benchmark::State& state) { Read(state, true); }

// n attributes " a<i>=\"<i>\"" for one start tag.
std::string Attributes(int n)
{
    std::string x;
    for (int i = 0; i < n; ++i)
        x += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return x;
}

// Name k (below 2^bits) of a set whose names all hash alike under the parser's
// string hash (h * 38 + c, with a small carry term): "az" and "bT" add the same
// from any state.
std::string Colliding(const char* stem, int k, int bits = 10)
{
    std::string s = stem;
    for (int b = 0; b < bits; b++)
        s += (k >> b & 1) ? "bT" : "az";
    return s;
}

const int kNames = XML_MAX_DISTINCT_NAMES - 8;   // room for the others of a text
const int kAlike = XML_MAX_NAMES_ALIKE;          // names of one hash a text may hold
const int kNelNames = 1000;                      // names of NelAlikeNames
const int kNelDecls = 32;                        // declarations a tag of NelUriPool

// n names "b<i>" that, behind prefix, fall in no bucket of a start tag's
// table (109 buckets) that prefix + Colliding("a", k) falls in.
std::vector<std::string> Others(int n, const std::string& prefix)
{
    std::u16string c16;
    for (char ch : prefix + Colliding("a", 0))
        c16 += (char16_t)ch;
    XMLSize_t h = XMLString::hash(reinterpret_cast<const XMLCh*>(c16.c_str()), ~(XMLSize_t)0);
    std::vector<std::string> out;
    unsigned char c109[109] = {};
    c109[h % 109] = (unsigned char)kAlike;
    for (int i = 0; (int)out.size() < n; i++) {
        std::string name = "b" + std::to_string(i);
        std::string full = prefix + name;
        std::u16string n16(full.begin(), full.end());
        XMLSize_t k = XMLString::hash(reinterpret_cast<const XMLCh*>(n16.c_str()), ~(XMLSize_t)0);
        if (c109[k % 109] >= 2)
            continue;
        c109[k % 109]++;
        out.push_back(name);
    }
    return out;
}

// The parser's string hash of a name of ASCII and U+0085, modulo m.
XMLSize_t ParserHash(const std::string& name, XMLSize_t m)
{
    std::u16string n16;
    for (char c : name)
        n16 += (char16_t)(unsigned char)c;
    return XMLString::hash(reinterpret_cast<const XMLCh*>(n16.c_str()), m);
}

// kNelNames element names "t941x<i>" (read as tag 941) in one bucket of the
// table of 1759 the first pass keeps so many element names in, each taken only
// if, followed by NEL and "a" (one name to a reader that takes NEL for a name
// character), it falls in no bucket of the sizes the parser's tables grow
// through that holds 4 of those before it, as long as a table of the size
// holds the names (three quarters of its size).
const std::vector<std::string>& BucketNames()
{
    static const std::vector<std::string> s_names = [] {
        const XMLSize_t sizes[] = {29, 59, 119, 239, 479, 959, 1919, 109, 219, 439, 879, 1759};
        std::vector<std::vector<unsigned char>> counts;
        for (XMLSize_t m : sizes)
            counts.emplace_back(m);
        std::vector<std::string> out;
        const XMLSize_t bucket = ParserHash("t941x0", 1759);
        for (int i = 0; (int)out.size() < kNelNames; i++) {
            std::string name = "t941x" + std::to_string(i);
            if (ParserHash(name, 1759) != bucket)
                continue;
            const XMLSize_t h = ParserHash(name + "\x85" "a", ~(XMLSize_t)0);
            const auto held = [&](size_t t) { return out.size() < sizes[t] * 3 / 4 + 4; };
            bool spread = true;
            for (size_t t = 0; t < counts.size(); t++)
                spread = spread && (!held(t) || counts[t][h % sizes[t]] < 4);
            if (!spread)
                continue;
            for (size_t t = 0; t < counts.size(); t++)
                counts[t][h % sizes[t]] += held(t);
            out.push_back(name);
        }
        return out;
    }();
    return s_names;
}

// One start tag of t941 with namespace declarations of the most prefixes a text
// may use, prefix(i) for URIs uri(i), and as many attributes of local name "a"
// in them.
template <class Prefix, class Uri>
std::string NamespacedTag(Prefix prefix, Uri uri)
{
    std::string x = "<t941";
    const int decls = XML_MAX_NS_PREFIXES < XML_MAX_NS_URIS ? XML_MAX_NS_PREFIXES : XML_MAX_NS_URIS;
    for (int i = 0; i < decls; i++)
        x += " xmlns:" + prefix(i) + "=\"" + uri(i) + "\"";
    for (int i = 0; i < decls; i++)
        x += " " + prefix(i) + ":a=\"1\"";
    return x + ">1.25</t941>";
}

// The text of n units of a shape; the prefix and suffix wrap them into a reply.
struct CShape {
    std::string head;
    std::function<std::string(int)> unit;
    std::string tail = "</msg>";
};

const char s_szReplyHead[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"500\" ver=\"\"";

// Heads of UTF-8 replies: two marks and a 1.1 declaration (under 1.1 NEL is a
// blank in a tag, which the gate reads as part of a name), or one mark and no
// declaration (1.0, where the parser stops at the first NEL in a tag).
const char s_szTwoMarks11[] = "\xEF\xBB\xBF\xEF\xBB\xBF<?xml version=\"1.1\"?><msg no=\"500\" ver=\"\">";
const char s_szOneMark[] = "\xEF\xBB\xBF<msg no=\"500\" ver=\"\">";
const char s_szNel[] = "\xC2\x85";   // U+0085

std::string Text(const CShape& s, int n)
{
    std::string x = s.head;
    for (int i = 0; i < n; i++)
        x += s.unit(i);
    return x + s.tail;
}

CShape Shape(int which)
{
    std::string head = s_szReplyHead;
    std::string decls;
    for (int i = 0; i < XML_MAX_NS_PREFIXES; i++)
        decls += " xmlns:p" + std::to_string(i) + "=\"urn:u" + std::to_string(i) + "\"";
    switch (which) {
    case 0:   // tags of namespace declarations and prefixed attributes of one local name
        return {head + ">", [](int) {
                    return NamespacedTag([](int i) { return "p" + std::to_string(i); },
                                         [](int i) { return "u" + std::to_string(i); });
                }};
    case 1:   // the same with prefixes and URIs that hash alike
        return {head + ">", [](int) {
                    return NamespacedTag([](int i) { return Colliding("p", i); },
                                         [](int i) { return Colliding("u", i); });
                }};
    case 2:   // one tag of the most attributes, then tags of one each
        return {head + Attributes(XML_MAX_ATTRIBUTES - 2) + ">", [](int) { return std::string("<t941 a=\"1\">1.25</t941>"); }};
    case 3:   // the most prefixes declared on the root, then small elements
        return {head + decls + ">", [](int) { return std::string("<t941>1.25</t941>"); }};
    case 4:   // elements of the most names that hash alike (each read as tag 941)
        return {head + ">", [](int i) {
                    std::string name = Colliding("t941", i % kAlike);
                    return "<" + name + ">1.25</" + name + ">";
                }};
    case 5:   // the same under a namespace declaration
        return {head + " xmlns=\"urn:svc\">", [](int i) {
                    std::string name = Colliding("t941", i % kAlike);
                    return "<" + name + ">1.25</" + name + ">";
                }};
    case 6:   // tags of the most attributes, as many as may be of names that hash alike
    case 7: {   // the same with xml: attributes
        std::string x = "<t941";
        std::vector<std::string> others = Others(XML_MAX_ATTRIBUTES - kAlike, which == 7 ? "xml:" : "");
        for (int k = 0; k < XML_MAX_ATTRIBUTES; k++)
            x += std::string(which == 7 ? " xml:" : " ") + (k < kAlike ? Colliding("a", k) : others[k - kAlike]) +
                 "=\"1\"";
        x += ">1.25</t941>";
        return {head + ">", [x](int) { return x; }};
    }
    case 8:   // elements of the longest names (read as tag 941)
        return {head + ">", [](int) {
                    std::string name = "t941" + std::string(XML_MAX_NAME_BYTES - 4, 'x');
                    return "<" + name + ">1.25</" + name + ">";
                }};
    case 9:   // the longest namespace URI and attribute value on each element
        return {head + ">", [](int) {
                    return "<t941 xmlns:q=\"" + std::string(XML_MAX_NS_URI_BYTES, 'u') + "\" q:v=\"" +
                           std::string(XML_MAX_ATTR_VALUE_BYTES, 'v') + "\">1.25</t941>";
                }};
    case 10:   // plain values in an encoding read through its UTF-16 form
        return {"<?xml version=\"1.0\" encoding=\"windows-1252\" ?><msg no=\"500\" ver=\"\">",
                [](int i) { return "<t941>" + std::to_string(i) + ".25</t941>"; }};
    case 11:   // plain values under the head of the 1.0 forms below, to compare with them
        return {s_szOneMark, [](int i) { return "<t941>" + std::to_string(i) + ".25</t941>"; }};
    case 12:   // tags of 32 namespace declarations each after a NEL, every URI new and
    case 14: {   // all of one hash (the parser's URI pool); read as 1.0, and as sent
        auto unit = [](int i) {
            std::string x = "<t941";
            for (int j = 0; j < kNelDecls; j++)   // URIs distinct for up to 4096 tags
                x += s_szNel + ("xmlns:p" + std::to_string(j)) + "=\"" + Colliding("u", i * kNelDecls + j, 17) + "\"";
            return x + ">1.25</t941>";
        };
        return {which == 14 ? s_szTwoMarks11 : s_szOneMark, unit};
    }
    case 13:   // elements of BucketNames() in turn, each name followed by a NEL and
    case 15: {   // an attribute; read as 1.0, and as sent
        auto unit = [](int i) {
            const std::string& name = BucketNames()[i % kNelNames];
            return "<" + name + s_szNel + "a=\"1\">1.25</" + name + ">";
        };
        return {which == 15 ? s_szTwoMarks11 : s_szOneMark, unit};
    }
    }
    abort();
}

const char* const s_aShapeNames[] = {
    "NamespacedAttributes", "CollidingPrefixes", "OneLargeTagThenSmallOnes", "DeclarationsInScope",
    "CollidingElementNames", "CollidingElementNamesUnderANamespace", "CollidingAttributeNames",
    "CollidingXmlAttributes", "LongestNames", "LongestUriAndValue", "TranscodedValues",
    "PlainValuesOfTheSameSizes", "NelUriPoolAs1.0", "NelAlikeNamesAs1.0", "NelUriPool", "NelAlikeNames"};

void BM_ReplyShape(benchmark::State& state)
{
    const int n = (int)state.range(1);
    state.SetLabel(s_aShapeNames[state.range(0)]);
    ReadText(state, Text(Shape((int)state.range(0)), n), n);
}

// A text of a shape of units up to about kB thousand bytes; the NEL shapes
// (12 to 15) may be refused, which is timed as a read.
void BM_ReplyShapeOfSize(benchmark::State& state)
{
    const int which = (int)state.range(0);
    const CShape shape = Shape(which);
    std::string text = shape.head;
    int n = 0;
    while (text.size() + shape.tail.size() < (size_t)state.range(1) * 1000)
        text += shape.unit(n++);
    text += shape.tail;
    state.SetLabel(s_aShapeNames[which]);
    ReadText(state, text, n, which >= 12 && which <= 15);
}

// A dictionary of n tag definitions, each carrying namespaced attributes of the
// most prefixes a text may use, plain (0) or hashing alike, with URIs that hash
// alike (1), or none (2), which shows what the dictionary costs.
void BM_DictionaryShape(benchmark::State& state)
{
    const int n = (int)state.range(1);
    const bool colliding = state.range(0) == 1, plain = state.range(0) == 2;
    state.SetLabel(plain ? "PlainTags" : colliding ? "CollidingPrefixes" : "NamespacedAttributes");
    // Messages of 20 tags each, as the dictionary's own entries are small.
    std::string defs;
    for (int i = 0; i < n; i++) {
        if (i % 20 == 0)
            defs += " <msg no=\"" + std::to_string(1000 + i / 20) + "\" name=\"M" + std::to_string(i / 20) + "\">\n";
        std::string tag = "  <tag no=\"" + std::to_string(i % 20 + 1) + "\" name=\"n" + std::to_string(i % 20) +
                          "\" type=\"double\"";
        // Colliding, the declarations and the attributes in them fall in one
        // bucket of the tag's tables at worst.
        for (int k = 0; k < (plain ? 0 : colliding ? kAlike / 2 : XML_MAX_NS_PREFIXES); k++) {
            std::string p = colliding ? Colliding("p", k) : "p" + std::to_string(k);
            std::string u = colliding ? Colliding("u", k) : "u" + std::to_string(k);
            tag += " xmlns:" + p + "=\"" + u + "\" " + p + ":x=\"1\"";
        }
        defs += tag + "/>\n";
        if (i % 20 == 19 || i == n - 1)
            defs += " </msg>\n";
    }
    std::string text = s_szDic;
    text.insert(text.find("</msg_dictionary>"), defs);
    const std::string path = TempFile(text);
    for (auto _ : state) {
        CMsgDic dic;
        try {
            dic.InitDictionary(path.c_str());
        } catch (const CException& e) {
            state.SkipWithError(e.GetText());
        }
        benchmark::DoNotOptimize(&dic);
    }
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
    state.SetComplexityN(n);
}

void Shapes(benchmark::internal::Benchmark* b, int count, int from, int doublings)
{
    for (int s = 0; s < count; s++) {
        for (int n = from, d = 0; d <= doublings; n *= 2, d++)
            b->Args({s, n});
    }
}

}  // namespace

BENCHMARK(BM_ReplyOfValues)->Arg(100000)->Arg(200000)->Arg(400000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReplyOfSubMessages)->Arg(100000)->Arg(200000)->Arg(400000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReplyShape)->Apply([](benchmark::internal::Benchmark* b) { Shapes(b, 9, 10000, 3); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyShape)->Args({9, 50})->Args({9, 100})->Args({9, 200})->Args({9, 400})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyShape)->Args({10, 100000})->Args({10, 200000})->Args({10, 400000})->Args({10, 800000})
    ->Unit(benchmark::kMillisecond);
// A plain reply and the NEL shapes at about 0.44, 0.88, 1.76 and 3.52 MB, each
// read once or for 0.2 s. The forms as sent come last: a reader the kit keeps
// for the thread and that has read a text as 1.1 reads later ones so too.
BENCHMARK(BM_ReplyShapeOfSize)->Apply([](benchmark::internal::Benchmark* b) {
        for (int s = 11; s <= 15; s++) {
            for (int kB = 440; kB <= 3520; kB *= 2)
                b->Args({s, kB});
        }
    })
    ->MinTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DictionaryShape)->Apply([](benchmark::internal::Benchmark* b) { Shapes(b, 3, 5000, 3); })
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
