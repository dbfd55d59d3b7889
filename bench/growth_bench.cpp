// Appending n items, one Add at a time, to each value array and to CMsgArray;
// and the life of a 1,024-bucket name index holding a few names (made,
// filled, cleared, destroyed), as each dictionary entry has one.
// Run:  build/bin/growth_bench
#include <benchmark/benchmark.h>

#include <stdio.h>

#include "bool_array.h"
#include "cdate.h"
#include "date_array.h"
#include "dbl_array.h"
#include "int_array.h"
#include "int_hash.h"
#include "msg_array.h"
#include "ptr_array.h"
#include "str_array.h"

namespace {

// The array is made anew in each iteration, so the time covers growth from empty and the teardown
// as well as the n calls of Add.
void BM_IntArrayAdd(benchmark::State& state)
{
    const int n = (int)state.range(0);
    for (auto _ : state) {
        CIntArray a;
        for (int i = 0; i < n; ++i)
            a.Add(i);
        benchmark::DoNotOptimize(a.m_pData);
    }
    // The 64-bit iteration count widens the product. The resulting item rate can be compared
    // across sizes: it holds steady if the cost of one Add does not depend on n.
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_DblArrayAdd(benchmark::State& state)
{
    const int n = (int)state.range(0);
    for (auto _ : state) {
        CDblArray a;
        for (int i = 0; i < n; ++i)
            a.Add(i * 0.5);
        benchmark::DoNotOptimize(a.m_pData);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_BoolArrayAdd(benchmark::State& state)
{
    const int n = (int)state.range(0);
    for (auto _ : state) {
        CBoolArray a;
        for (int i = 0; i < n; ++i)
            a.Add((i & 1) != 0);
        benchmark::DoNotOptimize(a.m_pData);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_DateArrayAdd(benchmark::State& state)
{
    const int n = (int)state.range(0);
    // Made once outside the loop, so that parsing the text is not timed with the adds.
    CDate d("20240229");
    for (auto _ : state) {
        CDateArray a;
        for (int i = 0; i < n; ++i)
            a.Add(d);
        benchmark::DoNotOptimize(a.m_pData);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StrArrayAdd(benchmark::State& state)
{
    const int n = (int)state.range(0);
    for (auto _ : state) {
        CStrArray a;
        for (int i = 0; i < n; ++i)
            a.Add("EUR");
        benchmark::DoNotOptimize(a.m_pData);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PtrArrayAdd(benchmark::State& state)
{
    const int n = (int)state.range(0);
    CPtrArrayItem item;
    for (auto _ : state) {
        // All n entries are the address of one object on the stack, so the array must not own
        // them: freeing them would delete that object n times.
        CPtrArray a(false);
        for (int i = 0; i < n; ++i)
            a.Add(&item);
        benchmark::DoNotOptimize(a.m_pData);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_MsgArrayAdd(benchmark::State& state)
{
    const int n = (int)state.range(0);
    // A non-adopting array never touches what it holds: any non-null pointer does.
    static char slot;
    // There is no CMsg behind this pointer, so nothing in this case may read through it or delete
    // it.
    CMsg* msg = reinterpret_cast<CMsg*>(&slot);
    for (auto _ : state) {
        CMsgArray a(false);
        for (int i = 0; i < n; ++i)
            a.Add(msg);
        benchmark::DoNotOptimize(a.m_pData);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Fills the index, clears it and fills it again with the same names, so the second round times Set
// on a cleared index. With 0 names both loops are empty, which leaves the cost of construction,
// Clear and destruction.
void BM_NameIndexLife(benchmark::State& state)
{
    const int names = (int)state.range(0);
    // Room for 16 names, so the benchmark's argument must not exceed 16. The longest is "f555" (15
    // * 37), which fits in 8 bytes with its terminator.
    char key[16][8];
    for (int i = 0; i < 16; ++i)
        snprintf(key[i], sizeof(key[i]), "f%d", i * 37);
    for (auto _ : state) {
        CIntHash h(1024);
        for (int i = 0; i < names; ++i)
            h.Set(key[i], i, false);
        h.Clear();
        for (int i = 0; i < names; ++i)
            h.Set(key[i], i, false);
        benchmark::DoNotOptimize(h.m_iDataCnt);
    }
}

} // namespace

// From 100000 to 1000000 items the time should rise about tenfold if growth is linear; an array
// that copied everything on each Add would take about a hundred times as long.
BENCHMARK(BM_IntArrayAdd)->Arg(16)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DblArrayAdd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoolArrayAdd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateArrayAdd)->Arg(16)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrArrayAdd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PtrArrayAdd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsgArrayAdd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameIndexLife)->Arg(0)->Arg(16);

BENCHMARK_MAIN();
