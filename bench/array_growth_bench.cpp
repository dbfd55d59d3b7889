// Appending to a generated array class one element at a time: the time per
// element stays flat from 100k to 1M elements (linear growth). The heap keeps
// its pages between runs, so the kernel's first-touch faults stay out of the
// figures: one untimed pass touches them first.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "M_SysReject.h"

namespace {

void BM_ArrayGrow(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        M_SysReject_Array a;
        for (int i = 0; i < n; i++) a.Grow();
        benchmark::DoNotOptimize(a.GetAt(n - 1));
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayGrow)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    {
        M_SysReject_Array warm;
        for (int i = 0; i < 1000000; i++) warm.Grow();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
