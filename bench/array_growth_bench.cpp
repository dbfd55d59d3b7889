// Appending to a generated array class one element at a time, 10k, 100k and
// 1M elements. The table grows by an eighth of the count, at most 1,024 slots
// at a time, so past 8,254 elements every 1,024th append copies the table:
// the time per element rises with the count by those copies. The heap keeps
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
BENCHMARK(BM_ArrayGrow)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
