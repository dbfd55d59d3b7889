// Editing a list tag's rows through the list the message holds them in, every
// row of a list of n: each SetAt(i, NULL); SetSize one smaller until empty;
// each row replaced after one was taken out; each row of one list replaced
// when another list of the message was filled first. The time per row stays
// flat as n grows. And the heap's peak while a message of n rows is read
// again into a receiver that holds one like it. Run:
//   build/bin/holder_edit_bench
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "cstream.h"
#include "bench_dic_impl.h"
#include "msg.h"

// Bytes the heap hands out, live and at the peak, counted at operator new.
namespace {
std::atomic<long long> s_llLive(0), s_llPeak(0);

void* Counted(size_t n)
{
    void* p = malloc(n == 0 ? 1 : n);
    if (p == NULL)
        return NULL;
    long long now = s_llLive += (long long)malloc_usable_size(p);
    long long peak = s_llPeak.load();
    while (now > peak && !s_llPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Uncounted(void* p)
{
    if (p == NULL)
        return;
    s_llLive -= (long long)malloc_usable_size(p);
    free(p);
}
}  // namespace

void* operator new(size_t n)
{
    void* p = Counted(n);
    if (p == NULL)
        throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Counted(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Counted(n); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace {

const char s_szDic[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<msg_dictionary>\n"
    " <msg no=\"700\" name=\"Holder\">\n"
    "  <tag no=\"1\" name=\"iVal\" type=\"integer\"/>\n"
    "  <tag no=\"21\" name=\"maRows\" type=\"m701\" array=\"Y\"/>\n"
    "  <tag no=\"22\" name=\"maOther\" type=\"m701\" array=\"Y\"/>\n"
    " </msg>\n"
    " <msg no=\"701\" name=\"Row\">\n"
    "  <tag no=\"1\" name=\"iVal\" type=\"integer\"/>\n"
    "  <tag no=\"2\" name=\"sName\" type=\"string\"/>\n"
    "  <tag no=\"3\" name=\"dRate\" type=\"double\"/>\n"
    " </msg>\n"
    "</msg_dictionary>\n";

CMsgDic* Dictionary()
{
    static CMsgDic* s_pDic = bench::LoadDictionary(s_szDic);
    return s_pDic;
}

CMsg* Row(int v)
{
    CMsg* m = new CMsg(701, 0, 0, Dictionary());
    m->SetValue(1, v);
    return m;
}

// A message with n rows under tag 21, after `before` rows under tag 22.
CMsg* Holder(int n, int before)
{
    CMsg* m = new CMsg(700, 0, 0, Dictionary());
    m->SetValue(1, 1);
    for (int i = 0; i < before; ++i)
        m->SetValue(22, Row(i));
    for (int i = 0; i < n; ++i)
        m->SetValue(21, Row(i));
    return m;
}

CMsgArray* Rows(CMsg* m, int tag)
{
    return static_cast<CMsgArray*>(m->GetHashBag(tag)->m_pValue.m_pHolder);
}

// Each iteration edits a new message; making and freeing it is not timed.
template <class Edit>
void Run(benchmark::State& state, int before, Edit edit)
{
    const int n = (int)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        CMsg* m = Holder(n, before);
        CMsgArray* rows = Rows(m, 21);
        state.ResumeTiming();
        edit(state, m, rows, n);
        state.PauseTiming();
        delete m;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void Check(benchmark::State& state, int rc, CMsgArray* rows)
{
    if (rc != 0)
        state.SkipWithError(rows->GetLastError());
}

void BM_SetAtNull(benchmark::State& state)
{
    Run(state, 0, [](benchmark::State& s, CMsg*, CMsgArray* rows, int n) {
        for (int i = 0; i < n; ++i)
            Check(s, rows->SetAt(i, NULL), rows);
    });
}

void BM_SetSizeDown(benchmark::State& state)
{
    Run(state, 0, [](benchmark::State&, CMsg*, CMsgArray* rows, int n) {
        for (int i = n - 1; i >= 0; --i)
            rows->SetSize(i);
    });
}

void BM_ReplaceAfterOneOut(benchmark::State& state)
{
    Run(state, 0, [](benchmark::State& s, CMsg*, CMsgArray* rows, int n) {
        Check(s, rows->SetAt(0, NULL), rows);
        for (int i = 1; i < n; ++i)
            Check(s, rows->SetAt(i, Row(-i)), rows);
    });
}

void BM_ReplaceBesideOtherList(benchmark::State& state)
{
    Run(state, (int)state.range(0), [](benchmark::State& s, CMsg*, CMsgArray* rows, int n) {
        for (int i = 0; i < n; ++i)
            Check(s, rows->SetAt(i, Row(-i)), rows);
    });
}

// The floor of the edits above: freeing n rows made as the message makes
// them, without a list or a message, in index order (as SetAt goes) and
// backwards (as SetSize goes). The allocator frees backwards more slowly.
void FreeRows(benchmark::State& state, bool backwards)
{
    const int n = (int)state.range(0);
    std::vector<CMsg*> rows((size_t)n);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i)
            rows[(size_t)i] = Row(i);
        state.ResumeTiming();
        for (int i = 0; i < n; ++i)
            delete rows[(size_t)(backwards ? n - 1 - i : i)];
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_FreeRowsOnly(benchmark::State& state)
{
    FreeRows(state, false);
}

void BM_FreeRowsOnlyBackwards(benchmark::State& state)
{
    FreeRows(state, true);
}

// A message of n rows read again into a receiver that holds one like it: the
// heap's peak during the second read against the first's.
void BM_RereadPeak(benchmark::State& state)
{
    const int n = (int)state.range(0);
    std::string text;
    {
        CMsg* m = new CMsg(700, 0, 0, Dictionary());
        m->SetValue(1, 1);
        for (int i = 0; i < n; ++i) {
            CMsg* r = Row(i);
            r->SetValue(2, "EURIBOR6M");
            r->SetValue(3, 0.0125 + i);
            m->SetValue(21, r);
        }
        CStream out;
        m->ToXml(&out);
        text.assign(out.m_pData, (size_t)out.m_iSize);
        delete m;
    }
    double first = 0, second = 0;
    for (auto _ : state) {
        CMsg* recv = new CMsg(0, 0, 0, Dictionary());
        long long base = s_llLive.load();
        s_llPeak = base;
        recv->LoadXml(text.c_str());
        first = (double)(s_llPeak.load() - base);
        s_llPeak = s_llLive.load();
        recv->LoadXml(text.c_str());
        second = (double)(s_llPeak.load() - base);
        delete recv;
    }
    state.counters["text_MB"] = (double)text.size() / 1e6;
    state.counters["peak1_MB"] = first / 1e6;
    state.counters["peak2_MB"] = second / 1e6;
    state.counters["ratio"] = first > 0 ? second / first : 0;
}

}  // namespace

BENCHMARK(BM_SetAtNull)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetSizeDown)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAfterOneOut)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceBesideOtherList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeRowsOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeRowsOnlyBackwards)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RereadPeak)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
