// Building a tree of n messages one SetValue(int, CMsg*) at a time, in the
// shapes a caller builds: a chain top-down (each new message set on the
// deepest), a chain bottom-up (the chain so far set on a new top), a chain
// top-down of links that hold one message already, and a wide list; and one
// message's single sub-message set again n times, alone and beside many
// rows. The time per message stays flat as n grows. Run:
//   build/bin/chain_bench
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "bench_dic_impl.h"
#include "msg.h"

namespace {

const char s_szDic[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<msg_dictionary>\n"
    " <msg no=\"700\" name=\"Chain\">\n"
    "  <tag no=\"1\" name=\"iVal\" type=\"integer\"/>\n"
    "  <tag no=\"2\" name=\"mNext\" type=\"m700\"/>\n"
    "  <tag no=\"3\" name=\"maRows\" type=\"m700\" array=\"Y\"/>\n"
    " </msg>\n"
    "</msg_dictionary>\n";

CMsgDic* Dictionary()
{
    static CMsgDic* s_pDic = bench::LoadDictionary(s_szDic);
    return s_pDic;
}

CMsg* Link(int v)
{
    CMsg* m = new CMsg(700, 0, 0, Dictionary());
    m->SetValue(1, v);
    return m;
}

void Attach(benchmark::State& state, CMsg* parent, int tag, CMsg* child)
{
    if (parent->SetValue(tag, child) != 0)
        state.SkipWithError(parent->GetLastError());
}

// Freeing a chain goes one call deeper a level: it runs on a stack of its own.
void FreeDeep(CMsg* m)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, (size_t)1 << 30);
    pthread_t t;
    if (pthread_create(&t, &attr, [](void* p) -> void* { delete static_cast<CMsg*>(p); return NULL; }, m) != 0)
        abort();
    pthread_join(t, NULL);
    pthread_attr_destroy(&attr);
}

// A tree built and freed once before the timing, and the heap's freed memory
// kept: the time is the building's, not the page faults of a new heap.
void Build(benchmark::State& state, const std::function<CMsg*(benchmark::State&, int)>& build)
{
    const int n = (int)state.range(0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    FreeDeep(build(state, n));
    for (auto _ : state) {
        CMsg* root = build(state, n);
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        FreeDeep(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

void BM_ChainTopDown(benchmark::State& state)
{
    Build(state, [](benchmark::State& s, int n) {
        CMsg* root = Link(0);
        CMsg* deepest = root;
        for (int i = 1; i < n; ++i) {
            CMsg* next = Link(i);
            Attach(s, deepest, 2, next);
            deepest = next;
        }
        return root;
    });
}

void BM_ChainBottomUp(benchmark::State& state)
{
    Build(state, [](benchmark::State& s, int n) {
        CMsg* top = Link(0);
        for (int i = 1; i < n; ++i) {
            CMsg* up = Link(i);
            Attach(s, up, 2, top);
            top = up;
        }
        return top;
    });
}

// Top-down by links of two messages: each one set holds a message already.
void BM_ChainTopDownByPairs(benchmark::State& state)
{
    Build(state, [](benchmark::State& s, int n) {
        CMsg* root = Link(0);
        CMsg* deepest = root;
        for (int i = 1; i + 1 < n; i += 2) {
            CMsg* pair = Link(i);
            CMsg* below = Link(i + 1);
            Attach(s, pair, 2, below);
            Attach(s, deepest, 2, pair);
            deepest = below;
        }
        return root;
    });
}

void BM_WideList(benchmark::State& state)
{
    Build(state, [](benchmark::State& s, int n) {
        CMsg* root = Link(0);
        for (int i = 1; i < n; ++i)
            Attach(s, root, 3, Link(i));
        return root;
    });
}

// One message whose single sub-message is replaced n times: each replacement
// frees the message it replaces.
void BM_ReplaceSingleSub(benchmark::State& state)
{
    const int n = (int)state.range(0);
    for (auto _ : state) {
        CMsg* root = Link(0);
        for (int i = 1; i <= n; ++i)
            Attach(state, root, 2, Link(i));
        benchmark::DoNotOptimize(root);
        delete root;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// One message's single sub-message replaced 20,000 times beside a list of
// rows set before it: a replacement costs the same beside any number of them.
void BM_ReplaceSingleSubBesideRows(benchmark::State& state)
{
    const int rows = (int)state.range(0), n = 20000;
    CMsg* root = Link(0);
    for (int i = 0; i < rows; ++i)
        Attach(state, root, 3, Link(i));
    Attach(state, root, 2, Link(-1));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            Attach(state, root, 2, Link(i));
    }
    state.SetItemsProcessed(state.iterations() * n);
    delete root;
}

} // namespace

BENCHMARK(BM_ChainTopDown)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainBottomUp)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainTopDownByPairs)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceSingleSub)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceSingleSubBesideRows)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
