// Loading the generated dictionary, beside the baseline that bounds it:
//   InitDictionary of the file        vs  reading the file and a SAX2 parse of its
//                                         bytes with an empty handler (a new reader
//                                         per parse, as the load makes one)
// The dictionary object is made and freed outside the timed part; a second case
// times the whole life of one: construction, load and teardown.
// plus the part of the load spent making the per-message name index (1,159
// entries of 1,024 buckets).
// Prints the load / baseline ratio after the runs.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "int_hash.h"
#include "msg_dic.h"

XERCES_CPP_NAMESPACE_USE

namespace {

std::string g_sDicBytes;

bool ReadAll(const char* path, std::string& out)
{
    FILE* f = fopen(path, "rb");
    if (f == NULL)
        return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    fclose(f);
    return true;
}

void BM_DictSaxEmptyHandler(benchmark::State& st)
{
    DefaultHandler handler;
    for (auto _ : st) {
        std::string bytes;
        if (!ReadAll(SCHEMA_DICTIONARY, bytes)) {
            st.SkipWithError("cannot read the dictionary");
            break;
        }
        std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
        reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(XMLUni::fgXercesDynamic, false);
        reader->setFeature(XMLUni::fgXercesSchema, false);
        reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
        reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
        reader->setContentHandler(&handler);
        reader->setErrorHandler(&handler);
        MemBufInputSource src((const XMLByte*)bytes.data(), bytes.size(), "bench", false);
        reader->parse(src);
    }
    st.SetBytesProcessed(st.iterations() * (int64_t)g_sDicBytes.size());
}
BENCHMARK(BM_DictSaxEmptyHandler)->Unit(benchmark::kMillisecond);

void BM_DictInitDictionary(benchmark::State& st)
{
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<CMsgDic> dic(new CMsgDic);
        st.ResumeTiming();
        dic->InitDictionary(SCHEMA_DICTIONARY);
        st.PauseTiming();
        dic.reset();
        st.ResumeTiming();
    }
    st.SetBytesProcessed(st.iterations() * (int64_t)g_sDicBytes.size());
}
BENCHMARK(BM_DictInitDictionary)->Unit(benchmark::kMillisecond);

// Construction, load and teardown of a dictionary, all timed.
void BM_DictLoadAndFree(benchmark::State& st)
{
    for (auto _ : st) {
        std::unique_ptr<CMsgDic> dic(new CMsgDic);
        dic->InitDictionary(SCHEMA_DICTIONARY);
    }
    st.SetBytesProcessed(st.iterations() * (int64_t)g_sDicBytes.size());
}
BENCHMARK(BM_DictLoadAndFree)->Unit(benchmark::kMillisecond);

// Making one 1,024-bucket name index per message of the file, as the load does
// (freeing them is not timed, as freeing the dictionary is not).
void BM_DictNameIndexes(benchmark::State& st)
{
    const int kMessages = 1159;
    std::vector<std::unique_ptr<CIntHash>> idx(kMessages);
    for (auto _ : st) {
        for (int i = 0; i < kMessages; i++)
            idx[i].reset(new CIntHash(1024));
        st.PauseTiming();
        for (int i = 0; i < kMessages; i++)
            idx[i].reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_DictNameIndexes)->Unit(benchmark::kMillisecond);

// Console output, then the load / baseline ratio of the fastest runs (CPU time;
// with --benchmark_repetitions the least disturbed run of each counts).
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    CRatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            double t = r.GetAdjustedCPUTime();
            double& best = m_cTimes[r.run_name.function_name];
            if (best == 0 || t < best)
                best = t;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double base = m_cTimes["BM_DictSaxEmptyHandler"];
        double load = m_cTimes["BM_DictInitDictionary"];
        double idx = m_cTimes["BM_DictNameIndexes"];
        double whole = m_cTimes["BM_DictLoadAndFree"];
        if (base > 0 && load > 0)
            printf("InitDictionary / SAX2 empty handler: %.2fx\n", load / base);
        if (base > 0 && whole > 0)
            printf("new + InitDictionary + delete / SAX2 empty handler: %.2fx\n", whole / base);
        if (load > 0 && idx > 0)
            printf("name indexes / InitDictionary: %.0f%%\n", 100.0 * idx / load);
    }

private:
    std::map<std::string, double> m_cTimes;
};

}  // namespace

int main(int argc, char** argv)
{
    if (!ReadAll(SCHEMA_DICTIONARY, g_sDicBytes)) {
        fprintf(stderr, "cannot read %s\n", SCHEMA_DICTIONARY);
        return 1;
    }
    MA_InitXmlPlatform();
    {
        // The first load in a process also grows the heap; the runs measure later ones.
        CMsgDic warm;
        warm.InitDictionary(SCHEMA_DICTIONARY);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
