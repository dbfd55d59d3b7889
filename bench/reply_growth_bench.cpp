// Reading a reply that holds n values, or n sub-messages, in one list, and a
// reply or a dictionary whose one element carries n attributes: the time per
// item stays flat as n grows (100k to 1M values, 100k to 400k sub-messages,
// 25k to 200k attributes). Run:  build/bin/reply_growth_bench
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "msg.h"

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

// A new temporary file holding text; the caller unlinks it.
std::string TempFile(const std::string& text)
{
    char path[] = "/tmp/reply_growth_dicXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != (ssize_t)text.size())
        abort();
    close(fd);
    return path;
}

CMsgDic* Dictionary()
{
    static CMsgDic* s_pDic = [] {
        std::string path = TempFile(s_szDic);
        CMsgDic* d = new CMsgDic;
        d->InitDictionary(path.c_str());
        unlink(path.c_str());
        return d;
    }();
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

// Reads text, a reply of n items, into a new message each iteration.
void ReadText(benchmark::State& state, const std::string& text, int n)
{
    CMsgDic* dic = Dictionary();
    for (auto _ : state) {
        CMsg* m = new CMsg(0, 0, 0, dic);
        m->LoadXml(text.c_str(), text.size(), -1);
        benchmark::DoNotOptimize(m);
        state.PauseTiming();
        delete m;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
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
    char buf[32];
    for (int i = 0; i < n; ++i) {
        snprintf(buf, sizeof(buf), " a%d=\"%d\"", i, i);
        x += buf;
    }
    return x;
}

void BM_ReplyOfAttributes(benchmark::State& state)
{
    const int n = (int)state.range(0);
    ReadText(state, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"500\" ver=\"\"" + Attributes(n) +
                        "><t941>1.25</t941></msg>",
             n);
}

void BM_DictionaryOfAttributes(benchmark::State& state)
{
    const int n = (int)state.range(0);
    std::string text = s_szDic;
    text.insert(text.find("name=\"Rows\"") + 11, Attributes(n));
    const std::string path = TempFile(text);
    for (auto _ : state) {
        CMsgDic dic;
        dic.InitDictionary(path.c_str());
        benchmark::DoNotOptimize(&dic);
    }
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_ReplyOfValues)->Arg(100000)->Arg(200000)->Arg(400000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReplyOfSubMessages)->Arg(100000)->Arg(200000)->Arg(400000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReplyOfAttributes)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Arg(400000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_DictionaryOfAttributes)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
