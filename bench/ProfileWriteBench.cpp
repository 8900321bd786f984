// Profile text written key by key in memory (a CProfileSection on a text of its own, as a data
// file's text part is written), at 25,000 and at 200,000 of them:
//  - "keys": that many new keys, one by one, into one section;
//  - "sections": that many new sections, each made current and given one key;
//  - "early-keys": that many new keys into the first of as many sections of one key each, read
//    first, so every key goes in before nearly the whole text.
// Goal for each: "growth", the time per key at 200,000 over that at 25,000, at most 2.5 (the
// time the least of a few rounds, both sizes measured in one run).
#include "bench/support/Goal.h"
#include "core/ProfileSection.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double kGoalGrowth = 2.5;
constexpr int kSmall = 25000;
constexpr int kLarge = 200000;

enum EShape
{
    kKeys,
    kSections,
    kEarlyKeys,
};
const char* const kShapeNames[] = {"keys", "sections", "early-keys"};

std::string Numbered(const char* prefix, int i)
{
    return prefix + std::to_string(i);
}

// The text the shape starts from.
std::string StartText(EShape shape, int count)
{
    if (shape != kEarlyKeys)
        return {};
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[" + Numbered("Section", i) + "]\r\nKey=1\r\n";
    return text;
}

// Seconds for count new keys of the shape, written one by one; negative when one was not.
double WriteOnce(EShape shape, int count, const std::vector<CStringValue>& names, const std::string& start)
{
    CProfileSection profile(CStringValue("bench.tqd"), CProfileStore::kInMemory, start);
    profile.SetSection(CStringValue("Section0"));
    const CStringValue value("12345");
    const CStringValue key("Key");
    bool ok = true;
    const auto begin = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (shape == kSections) {
            profile.SetSection(names[static_cast<size_t>(i)]);
            ok = profile.SetValue(key, value) && ok;
        }
        else {
            ok = profile.SetValue(names[static_cast<size_t>(i)], value) && ok;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (!ok || profile.GetEntryCount() != (shape == kSections ? 1 : count + (shape == kEarlyKeys ? 1 : 0)))
        return -1.0;
    return seconds;
}

// One size of the shape: the names written and the text they go into, and the least time per
// key of the rounds so far.
struct SSize
{
    int count = 0;
    std::vector<CStringValue> names;
    std::string start;
    double least = 1e9;

    SSize(EShape shape, int keys) : count(keys), start(StartText(shape, keys))
    {
        names.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            names.emplace_back(CString(shape == kSections ? Numbered("New", i) : Numbered("Key", i)));
    }
    // false when a key was not written.
    bool Round(EShape shape)
    {
        const double seconds = WriteOnce(shape, count, names, start);
        least = std::min(least, seconds / count);
        return seconds >= 0.0;
    }
};

void BM_WriteOneByOne(benchmark::State& state)
{
    const auto shape = static_cast<EShape>(state.range(0));
    state.SetLabel(kShapeNames[shape]);
    SSize small(shape, kSmall);
    SSize large(shape, kLarge);
    bool ok = true;
    for (auto _ : state) {
        // The sizes in turn, so that both see the machine as it is.
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 3; ++i)
                ok = small.Round(shape) && ok;
            ok = large.Round(shape) && ok;
        }
        state.SetIterationTime(large.least * kLarge);
    }
    if (!ok) {
        state.SkipWithError("a key was not written");
        return;
    }
    state.counters["us_per_key_25k"] = small.least * 1e6;
    state.counters["us_per_key_200k"] = large.least * 1e6;
    ReportGoal(state, "growth", large.least / small.least, EGoal::kAtMost, kGoalGrowth);
}
BENCHMARK(BM_WriteOneByOne)
    ->ArgName("shape")
    ->DenseRange(kKeys, kEarlyKeys)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const bool held = RunGoalBenchmarks(argv[0]);
    benchmark::Shutdown();
    return held ? 0 : 1;
}
