// Runs the benchmarks (3 repetitions unless told otherwise) against a
// stand-in server on loopback, then prints each measure against its baseline
// and goal, from the medians of this one run.
//
//   build/bin/msgschema_bench [google-benchmark flags]
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench_env_impl.h"
#include "ccrypt.h"
#include "standin_server.h"
#include "svcclient.h"

namespace {

// Console output as usual; the real time per iteration and the counters of
// every case are kept (the median aggregates when there are repetitions).
class CCollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const std::string& name = r.run_name.function_name;
            double scale = 1e6 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            double us = r.GetAdjustedRealTime() * scale;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    m_real.medians[name] = us;
                    for (const auto& c : r.counters)
                        m_counters.medians[name + "#" + c.first] = c.second.value;
                }
            } else {
                m_real.samples[name].push_back(us);
                for (const auto& c : r.counters)
                    m_counters.samples[name + "#" + c.first].push_back(c.second.value);
            }
        }
    }

    // Microseconds of real time, or -1 when the case did not run.
    double Time(const std::string& name) const { return m_real.Median(name); }
    double CounterValue(const std::string& name, const std::string& counter) const
    {
        return m_counters.Median(name + "#" + counter);
    }

private:
    struct T_Times {
        std::map<std::string, double> medians;
        std::map<std::string, std::vector<double>> samples;

        double Median(const std::string& name) const
        {
            auto m = medians.find(name);
            if (m != medians.end())
                return m->second;
            auto s = samples.find(name);
            if (s == samples.end() || s->second.empty())
                return -1;
            std::vector<double> v = s->second;
            std::sort(v.begin(), v.end());
            size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        }
    };
    T_Times m_real;
    T_Times m_counters;
};

struct T_Goal {
    const char* work;
    const char* paired;     // the measure and its baseline timed in the same iterations
    const char* measure;    // the same two timed apart
    const char* baseline;
    double goal;
    bool strict;   // below the goal, rather than at most
};

const T_Goal kGoals[] = {
    {"LoadXml + Load, auto-call request", "BM_Paired_LoadXmlTypedLoad/autocall", "BM_LoadXmlTypedLoad/autocall",
     "BM_Baseline_Sax2EmptyHandler/autocall", 1.3, false},
    {"LoadXml + Load, 1,000-node curve", "BM_Paired_LoadXmlTypedLoad/curve", "BM_LoadXmlTypedLoad/curve",
     "BM_Baseline_Sax2EmptyHandler/curve", 1.3, false},
    {"LoadXml + Load, valuation result", "BM_Paired_LoadXmlTypedLoad/result", "BM_LoadXmlTypedLoad/result",
     "BM_Baseline_Sax2EmptyHandler/result", 1.3, false},
    {"ToMsg + ToXml, auto-call request", "BM_Paired_TypedToMsgToXml/autocall", "BM_TypedToMsgToXml/autocall",
     "BM_Baseline_Sax2EmptyHandler/autocall", 1.0, true},
    {"ToMsg + ToXml, 1,000-node curve", "BM_Paired_TypedToMsgToXml/curve", "BM_TypedToMsgToXml/curve",
     "BM_Baseline_Sax2EmptyHandler/curve", 1.0, true},
    {"ToMsg + ToXml, valuation result", "BM_Paired_TypedToMsgToXml/result", "BM_TypedToMsgToXml/result",
     "BM_Baseline_Sax2EmptyHandler/result", 1.0, true},
    {"InitDictionary, full dictionary", "BM_Paired_InitDictionary", "BM_InitDictionary", "BM_Baseline_Sax2Dictionary",
     1.5, false},
};

// apart < 0: not shown.
void PrintRow(const char* work, double t, double base, double ratio, const char* goal, bool met, double apart)
{
    char sz[16] = "-";
    if (apart >= 0)
        snprintf(sz, sizeof(sz), "%.2f", apart);
    printf("| %-36s | %13.1f | %13.1f | %6.2f | %-7s | %-3s | %11s |\n", work, t, base, ratio, goal,
           met ? "yes" : "NO", sz);
}

void PrintFloor(const CCollectingReporter& rep)
{
    // The floor of the read: the parse as the kit's reader makes it at best (a
    // kept reader, namespaces off, the well-formedness scanner), the least
    // memory work the message layout asks (a message per message, one block
    // per value holding its cell and any text) and the same typed message
    // filled by hand; timed in turns with the baseline, as the goal table is.
    bool floorHead = false;
    const char* kFloorCases[][2] = {{"autocall", "auto-call request"}, {"curve", "1,000-node curve"},
                                    {"result", "valuation result"}};
    for (const auto& c : kFloorCases) {
        std::string tag = c[0];
        std::string paired = "BM_Paired_Floor/" + tag;
        double f = rep.CounterValue(paired, "measure_us"), b = rep.CounterValue(paired, "baseline_us");
        double ratio = rep.CounterValue(paired, "ratio");
        if (f < 0 || b <= 0 || ratio < 0)
            continue;
        if (!floorHead) {
            printf("\n| %-36s | %13s | %13s | %6s | %11s |\n", "floor of LoadXml + Load", "floor (us)",
                   "baseline (us)", "ratio", "ratio apart");
            printf("|%s|%s|%s|%s|%s|\n", std::string(38, '-').c_str(), std::string(15, '-').c_str(),
                   std::string(15, '-').c_str(), std::string(8, '-').c_str(), std::string(13, '-').c_str());
            floorHead = true;
        }
        double tree = rep.Time("BM_Floor_ParseAndTree/" + tag), fill = rep.Time("BM_Floor_TypedFill/" + tag);
        double ba = rep.Time("BM_Baseline_Sax2EmptyHandler/" + tag);
        char apart[16] = "-";
        if (tree >= 0 && fill >= 0 && ba > 0)
            snprintf(apart, sizeof(apart), "%.2f", (tree + fill) / ba);
        printf("| %-36s | %13.1f | %13.1f | %6.2f | %11s |\n", c[1], f, b, ratio, apart);
    }
}

void PrintSummary(const CCollectingReporter& rep)
{
    // time and baseline: medians over the repetitions of the two timed in
    // turns; ratio: the median of their quotients, one a repetition; ratio
    // apart: the medians of the two cases timed one after the other, as a
    // check on the turns.
    printf("\n| %-36s | %13s | %13s | %6s | %-7s | %-3s | %11s |\n", "work", "time (us)", "baseline (us)", "ratio",
           "goal", "met", "ratio apart");
    printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(38, '-').c_str(), std::string(15, '-').c_str(),
           std::string(15, '-').c_str(), std::string(8, '-').c_str(), std::string(9, '-').c_str(),
           std::string(5, '-').c_str(), std::string(13, '-').c_str());
    for (const T_Goal& g : kGoals) {
        double t = rep.CounterValue(g.paired, "measure_us"), b = rep.CounterValue(g.paired, "baseline_us");
        double ratio = rep.CounterValue(g.paired, "ratio");
        if (t < 0 || b <= 0 || ratio < 0)
            continue;
        char goal[16];
        snprintf(goal, sizeof(goal), "%s %.1f", g.strict ? "<" : "<=", g.goal);
        double ta = rep.Time(g.measure), ba = rep.Time(g.baseline);
        PrintRow(g.work, t, b, ratio, goal, g.strict ? ratio < g.goal : ratio <= g.goal, ta >= 0 && ba > 0 ? ta / ba : -1);
    }

    // The round trip against the sum of its parts, timed in the same iterations.
    const char* kRoundTrip = "BM_CallServiceRoundTrip";
    double rt = rep.Time(kRoundTrip);
    struct T_Part {
        const char* name;
        double us;
    };
    double raw = rep.CounterValue(kRoundTrip, "part_raw_us");
    double standin = rep.CounterValue(kRoundTrip, "part_standin_us");
    T_Part parts[] = {
        {"ToMsg + ToXml", rep.CounterValue(kRoundTrip, "part_toxml_us")},
        {"deflate (request)", rep.CounterValue(kRoundTrip, "part_deflate_us")},
        {"raw loopback exchange", raw},
        {"stand-in server's own time", standin >= 0 && raw >= 0 ? std::max(0.0, standin - raw) : -1},
        {"inflate (reply)", rep.CounterValue(kRoundTrip, "part_inflate_us")},
        {"LoadXml + Load", rep.CounterValue(kRoundTrip, "part_load_us")},
    };
    if (rt <= 0)
        return;
    double sum = 0;
    for (const T_Part& p : parts) {
        if (p.us < 0)
            return;
        sum += p.us;
    }
    double beyond = rt - sum;
    double share = beyond / rt;
    PrintRow("CallService beyond its parts (share)", beyond, rt, share, "<= 0.20", share <= 0.20, -1);

    printf("\nCallService round trip, 1,000-node curve, echo reply: %.1f us\n", rt);
    for (const T_Part& p : parts)
        printf("  %-30s %10.1f us  %5.1f%%\n", p.name, p.us, 100.0 * p.us / rt);
    printf("  %-30s %10.1f us  %5.1f%%\n", "beyond the parts", beyond, 100.0 * share);
}

bool HasFlag(int argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; i++)
        if (strncmp(argv[i], flag, strlen(flag)) == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // The allocator as it settles in a long-running client: freed memory stays
    // with the process, and blocks of up to 32 MB come from the heap (the
    // ceiling of glibc's own adaptive mapping threshold, which setting the trim
    // threshold turns off). Otherwise whether a case pays the kernel's page
    // faults again depends on where the case before left the heap: a 12 MB
    // dictionary freed at the heap's top is handed back and faulted in again on
    // the next load, and every text above 128 KB is a fresh mapping.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    char dir[] = "/tmp/msgschema_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return 1;
    std::string key = std::string(dir) + "/user.key";
    CString e;
    if (CCrypt::WriteUserKeyFile(key.c_str(), "BENCH-KEY-0000000000000001", e) < 0) {
        fprintf(stderr, "key file: %s\n", e.ToStr());
        return 1;
    }
    CStandinServer server;
    int port = server.Start(0, 0);
    if (port <= 0)
        return 1;
    bench::g_env.pServer = &server;
    bench::g_env.iServerPort = port;
    bench::g_env.sDictPath = SCHEMA_DICTIONARY;
    CSvcClientError err;
    if (CSvcClient::Initialize(key.c_str(), SCHEMA_DICTIONARY, "127.0.0.1", port, 30, &err) != 0) {
        fprintf(stderr, "Initialize: %s\n", err.GetText().ToStr());
        return 1;
    }
    std::string why;
    if (!bench::CapturePackets(why)) {
        fprintf(stderr, "round trip packets: %s\n", why.c_str());
        return 1;
    }

    std::vector<char*> args(argv, argv + argc);
    char reps[] = "--benchmark_repetitions=3";
    char aggr[] = "--benchmark_display_aggregates_only=true";
    if (!HasFlag(argc, argv, "--benchmark_repetitions")) {
        args.push_back(reps);
        if (!HasFlag(argc, argv, "--benchmark_display_aggregates_only") &&
            !HasFlag(argc, argv, "--benchmark_report_aggregates_only"))
            args.push_back(aggr);
    }
    int n = (int)args.size();
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    bench::RegisterCases();
    CCollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    PrintFloor(reporter);
    benchmark::Shutdown();

    server.Shutdown();
    unlink(key.c_str());
    rmdir(dir);
    return 0;
}
