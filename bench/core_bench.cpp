// The message path on a fully filled request of an auto-call note and on a result
// message, each beside an empty-handler SAX2 parse of the same text (a new reader per
// parse). Messages are filled from the dictionary: every tag set, lists of two.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "msg.h"
#include "msg_dic.h"
#include "M_StarAutoPlain.h"
#include "M_ValOut.h"

namespace {

// Walks the tags that the dictionary lists for m's message number and sets each by its type,
// calling itself for sub-messages. The root comes in at depth 1 and the recursion stops at 4, so
// at most three levels of sub-messages hang below it. Without that bound a message type that
// contains itself would recurse for ever.
void Fill(CMsg* m, int depth)
{
    CMsgInfo* info = m->m_pMsgInfo;
    for (int k = 0; k < info->GetNoTags(); k++) {
        int tag = info->GetTagNumAt(k);
        CTagInfo* ti = info->GetTagInfo(tag);
        int n = ti->m_bArray ? 2 : 1;
        for (int i = 0; i < n; i++) {
            switch (ti->m_eType) {
            case TAG_STRING:  m->SetValue(tag, "TEXT"); break;
            case TAG_INTEGER: m->SetValue(tag, 100 + k + i); break;
            case TAG_DOUBLE:  m->SetValue(tag, 0.0125 * (k + 1) + i); break;
            case TAG_BOOL:    m->SetValue(tag, (k + i) % 2 == 0); break;
            // The remainder keeps the day within 01 to 28: k = 30 gives 20250103. Both items of a
            // date list get the same day, as i plays no part here.
            case TAG_DATE:    m->SetValue(tag, CDate(20250101 + k % 28)); break;
            case TAG_SUBMSG:
                if (depth < 4) {
                    CMsg* sub = new CMsg(ti->m_iSubMsgNum, 0, 0, MA_GetMsgDic());
                    Fill(sub, depth + 1);
                    // On 0 the message has taken sub over and it must not be freed here; on any
                    // other result it is still ours.
                    if (m->SetValue(tag, sub) != 0)
                        delete sub;
                }
                break;
            default: break;
            }
        }
    }
}

void LoadDictionary()
{
    // Each Case constructor comes through here, but the dictionary they share is loaded once per
    // process. The flag is set after the load, so a load that throws is tried again on the next
    // call.
    static bool loaded = false;
    if (!loaded) {
        MA_GetMsgDic()->InitDictionary(SCHEMA_DICTIONARY);
        loaded = true;
    }
}

// Holds one typed message and its XML, so that the read, write and baseline units all work on the
// same content.
template <class T> struct Case {
    T obj;
    std::string xml;
    Case()
    {
        // Must come before the first CMsg, since Fill takes the tags and their types from the
        // dictionary.
        LoadDictionary();
        std::unique_ptr<CMsg> m(new CMsg(obj.m_iMsgNum, 0, 0, MA_GetMsgDic()));
        Fill(m.get(), 1);
        obj.Load(m.get());
        // The text is written from the typed object, not from m, so it is the text that ToXmlOnce
        // produces from obj.
        std::unique_ptr<CMsg> typed(obj.ToMsg());
        CStream s(0, 512);
        typed->ToXml(&s, false, false, 1);
        xml.assign(s.m_pData, s.m_iSize);
    }
};

template <class T> Case<T>& The()
{
    // Built on the first call for each T and then shared. The benchmarks call this before their
    // loops, so filling and writing the sample is not timed.
    static Case<T> c;
    return c;
}

// One unit of work each, kept out of line so that a profiler can count them apart
// (valgrind --toggle-collect='*Once*').
template <class T> __attribute__((noinline)) int LoadOnce(const std::string& xml)
{
    // The message and the typed object are both made and destroyed within the unit, so their
    // teardown counts as part of a load.
    CMsg m(0, 0, 0, MA_GetMsgDic());
    m.LoadXml(xml.c_str());
    T out;
    return out.Load(&m);
}

template <class T> __attribute__((noinline)) int ToXmlOnce(T& obj, CStream* s)
{
    // ToMsg hands over a new message that this function must delete; the stream stays the
    // caller's.
    CMsg* m = obj.ToMsg();
    m->ToXml(s, false, false, 1);
    delete m;
    return s->m_iSize;
}

template <class T> __attribute__((noinline)) void Sax2Once(const std::string& xml, xercesc::DefaultHandler* handler)
{
    using namespace xercesc;
    static volatile size_t s_kind = sizeof(T);   // keeps the two forms apart in a profile
    (void)s_kind;
    SAX2XMLReader* r = XMLReaderFactory::createXMLReader();
    // With validation and schema off, the parser checks little more than well-formedness, which
    // keeps the baseline low.
    r->setFeature(XMLUni::fgSAX2CoreValidation, false);
    r->setFeature(XMLUni::fgXercesSchema, false);
    r->setContentHandler(handler);
    r->setErrorHandler(handler);
    // The last argument, false, leaves the buffer with xml, which must outlive the parse.
    MemBufInputSource src(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), "bench", false);
    r->parse(src);
    delete r;
}

template <class T> void BM_LoadXmlTypedLoad(benchmark::State& st)
{
    Case<T>& c = The<T>();
    for (auto _ : st) {
        if (LoadOnce<T>(c.xml) != 0)
            st.SkipWithError("Load failed");
    }
    st.counters["bytes"] = (double)c.xml.size();
}

template <class T> void BM_TypedToMsgToXml(benchmark::State& st)
{
    Case<T>& c = The<T>();
    CStream s(0, 512);
    for (auto _ : st)
        benchmark::DoNotOptimize(ToXmlOnce<T>(c.obj, &s));
    st.counters["bytes"] = (double)c.xml.size();
}

template <class T> void BM_Baseline_Sax2(benchmark::State& st)
{
    Case<T>& c = The<T>();
    xercesc::DefaultHandler handler;
    for (auto _ : st)
        Sax2Once<T>(c.xml, &handler);
}

}  // namespace

// Registration happens before main, but no case is built until a benchmark runs, by which time
// Xerces has been initialized.
BENCHMARK_TEMPLATE(BM_LoadXmlTypedLoad, M_StarAutoPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TypedToMsgToXml, M_StarAutoPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Baseline_Sax2, M_StarAutoPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_LoadXmlTypedLoad, M_ValOut)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TypedToMsgToXml, M_ValOut)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Baseline_Sax2, M_ValOut)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    xercesc::XMLPlatformUtils::Initialize();
    // "--once=N": each unit N times without the timer, for an instruction-count profile.
    if (argc > 1 && strncmp(argv[1], "--once=", 7) == 0) {
        // Skips the 7 characters of the prefix: "--once=20" gives 20. Text that is not a number
        // gives 0, and then no unit runs.
        int n = atoi(argv[1] + 7);
        CStream s(0, 512);
        xercesc::DefaultHandler handler;
        for (int i = 0; i < n; i++) {
            // The argument is evaluated before the call, so on the first pass the case is built
            // outside LoadOnce and stays out of a profile limited to the units.
            LoadOnce<M_StarAutoPlain>(The<M_StarAutoPlain>().xml);
            ToXmlOnce<M_StarAutoPlain>(The<M_StarAutoPlain>().obj, &s);
            Sax2Once<M_StarAutoPlain>(The<M_StarAutoPlain>().xml, &handler);
            LoadOnce<M_ValOut>(The<M_ValOut>().xml);
            ToXmlOnce<M_ValOut>(The<M_ValOut>().obj, &s);
            Sax2Once<M_ValOut>(The<M_ValOut>().xml, &handler);
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
