// Every benchmark states its figure and goal: ReportGoal sets the figure's counter, "goal" and
// "within_goal" (1 or 0); ReportGoals does the same for a benchmark held to several figures at
// once, with "goal_<figure>" for each and "within_goal" 1 only when all hold. RunGoalBenchmarks
// runs the registered benchmarks with the console output as usual, then prints what each
// reached against its goal and, when TESSARO_BENCH_SUMMARY names a file, appends one
// tab-separated line per benchmark there (program, benchmark, figure, value, relation, goal,
// verdict) for `make bench`'s closing table. It is false when a benchmark
// missed its goal, failed, or reported none.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

enum class EGoal
{
    kAtMost,
    kAtLeast,
};

namespace BenchGoal
{
struct SFigure
{
    std::string figure;
    EGoal kind = EGoal::kAtMost;
    std::string goalCounter = "goal";
};

// What the benchmark running now reported; the reporter takes it when the benchmark ends.
inline std::vector<SFigure>& Current()
{
    static std::vector<SFigure> figures;
    return figures;
}

inline bool Holds(EGoal kind, double value, double goal)
{
    return kind == EGoal::kAtMost ? value <= goal : value >= goal;
}

struct SResult
{
    std::string name;
    std::string figure;
    double value = 0.0;
    const char* relation = "";
    double goal = 0.0;
    std::string verdict;
    bool holds = false;
};

class CReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        const std::vector<SFigure> figures = Current();
        Current().clear();
        for (const Run& run : runs) {
            // With repetitions, each one is judged; their mean, median and spread are not runs.
            if (run.run_type == Run::RT_Aggregate)
                continue;
            const auto within = run.counters.find("within_goal");
            if (run.error_occurred || figures.empty() || within == run.counters.end()) {
                SResult result;
                result.name = run.benchmark_name();
                result.verdict = run.error_occurred ? "failed: " + run.error_message : "no goal reported";
                m_results.push_back(result);
                continue;
            }
            for (const SFigure& figure : figures) {
                SResult result;
                result.name = run.benchmark_name();
                const auto value = run.counters.find(figure.figure);
                const auto goal = run.counters.find(figure.goalCounter);
                if (value == run.counters.end() || goal == run.counters.end()) {
                    result.verdict = "no goal reported";
                } else {
                    result.figure = figure.figure;
                    result.value = value->second.value;
                    result.relation = figure.kind == EGoal::kAtMost ? "<=" : ">=";
                    result.goal = goal->second.value;
                    // One figure: the benchmark's own verdict; several: each judged on its own.
                    result.holds = figures.size() == 1 ? within->second.value != 0.0
                                                       : Holds(figure.kind, result.value, result.goal);
                    result.verdict = result.holds ? "holds" : "MISSED";
                }
                m_results.push_back(result);
            }
        }
    }

    const std::vector<SResult>& Results() const { return m_results; }

private:
    std::vector<SResult> m_results;
};
} // namespace BenchGoal

inline void ReportGoal(benchmark::State& state, const char* figure, double value, EGoal kind, double goal)
{
    state.counters[figure] = value;
    state.counters["goal"] = goal;
    state.counters["within_goal"] = BenchGoal::Holds(kind, value, goal) ? 1.0 : 0.0;
    BenchGoal::Current() = {BenchGoal::SFigure{figure, kind}};
}

struct SGoal
{
    const char* figure;
    double value;
    EGoal kind;
    double goal;
};

inline void ReportGoals(benchmark::State& state, std::initializer_list<SGoal> goals)
{
    bool all = true;
    std::vector<BenchGoal::SFigure> figures;
    for (const SGoal& g : goals) {
        const std::string goalCounter = std::string("goal_") + g.figure;
        state.counters[g.figure] = g.value;
        state.counters[goalCounter] = g.goal;
        all = all && BenchGoal::Holds(g.kind, g.value, g.goal);
        figures.push_back(BenchGoal::SFigure{g.figure, g.kind, goalCounter});
    }
    state.counters["within_goal"] = all ? 1.0 : 0.0;
    BenchGoal::Current() = figures;
}

inline bool RunGoalBenchmarks(const char* program)
{
    BenchGoal::CReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::string name = program ? program : "";
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    const char* summaryPath = std::getenv("TESSARO_BENCH_SUMMARY");
    FILE* summary = summaryPath && *summaryPath ? std::fopen(summaryPath, "a") : nullptr;
    bool all = true;
    std::printf("\n%-48s %14s %2s %-10s %s\n", "benchmark", "figure", "", "goal", "verdict");
    for (const BenchGoal::SResult& r : reporter.Results()) {
        all = all && r.holds;
        std::printf("%-48s %14.4g %2s %-10.4g %s (%s)\n", r.name.c_str(), r.value, r.relation, r.goal,
                    r.verdict.c_str(), r.figure.c_str());
        if (summary)
            std::fprintf(summary, "%s\t%s\t%s\t%.4g\t%s\t%.4g\t%s\n", name.c_str(), r.name.c_str(),
                         r.figure.empty() ? "-" : r.figure.c_str(), r.value, *r.relation ? r.relation : "-", r.goal,
                         r.verdict.c_str());
    }
    if (summary)
        std::fclose(summary);
    return all;
}

// The main of a benchmark program that needs nothing set up.
#define GOAL_BENCHMARK_MAIN()                                                                                          \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        benchmark::Initialize(&argc, argv);                                                                            \
        const bool held = RunGoalBenchmarks(argv[0]);                                                                  \
        benchmark::Shutdown();                                                                                         \
        return held ? 0 : 1;                                                                                           \
    }
