// The parameter file's double round trip: CFxValue ToText plus FromText of 1024 doubles of
// every magnitude, against snprintf("%g") plus strtod of the same values, both timed in the
// same run. Goal: "ratio" (typed value time over C library time) at most 2.
#include "bench/support/Goal.h"
#include "control/FxValue.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Produces the same 1024 numbers on each run, since the seed is fixed.
std::vector<double> Values()
{
    std::vector<double> values;
    uint32_t seed = 7;
    // Unsigned overflow wraps by definition and supplies the modulo 2^32 step; the shift discards
    // the low bits, which vary least.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    while (values.size() < 1024) {
        // Remainders of 500000 and 0 give a mantissa of -0.5 and an exponent of -12, so -5e-13.
        // The largest magnitude is 1e12, from an exponent of 12.
        const double mantissa = static_cast<double>(next() % 2000001) / 1000000.0 - 1.0;
        const int exponent = static_cast<int>(next() % 25) - 12;
        values.push_back(mantissa * std::pow(10.0, exponent));
    }
    return values;
}

void BM_FxValueDoubleRoundTrip(benchmark::State& state)
{
    const std::vector<double> values = Values();
    std::chrono::steady_clock::duration typed{};
    std::chrono::steady_clock::duration library{};
    bool same = true;

    for (auto _ : state) {
        double typedSum = 0.0;
        auto start = std::chrono::steady_clock::now();
        for (double v : values) {
            CStringValue text;
            CFxValue(v).ToText(text);
            // Constructed from a long zero and not from v, so the number can reach GetDouble only
            // by way of the text.
            CFxValue read(0L);
            read.FromText(text);
            typedSum += read.GetDouble();
        }
        typed += std::chrono::steady_clock::now() - start;

        double librarySum = 0.0;
        start = std::chrono::steady_clock::now();
        for (double v : values) {
            // "%g" prints at most six significant digits, so even "-1.23457e-12" needs just 13
            // bytes with its terminator.
            char text[32];
            std::snprintf(text, sizeof text, "%g", v);
            librarySum += std::strtod(text, nullptr);
        }
        library += std::chrono::steady_clock::now() - start;
        // Six digits seldom restore v exactly, so the check is that both sides read the same
        // number, not that they recover v. The sums are built in the same order, which makes an
        // exact comparison valid.
        same = same && typedSum == librarySum;
        benchmark::DoNotOptimize(typedSum);
        benchmark::DoNotOptimize(librarySum);
    }

    // Returning here keeps a ratio from being reported for two sides that did different work.
    if (!same) {
        state.SkipWithError("the two round trips read different values");
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(values.size()) * state.iterations());
    const double libraryNs = std::chrono::duration<double, std::nano>(library).count();
    // Total conversions over the run, 1024 times the iterations, which turns the summed times into
    // nanoseconds per value.
    const double perValue = static_cast<double>(values.size()) * static_cast<double>(state.iterations());
    state.counters["typed_ns"] = std::chrono::duration<double, std::nano>(typed).count() / perValue;
    state.counters["library_ns"] = libraryNs / perValue;
    // The ratio uses the undivided totals, as the number of values cancels out. A zero library
    // time gives 0 instead of a division by zero.
    ReportGoal(state, "ratio", libraryNs > 0 ? std::chrono::duration<double, std::nano>(typed).count() / libraryNs : 0.0,
               EGoal::kAtMost, 2.0);
}
BENCHMARK(BM_FxValueDoubleRoundTrip)->Unit(benchmark::kMicrosecond);
} // namespace

GOAL_BENCHMARK_MAIN()
