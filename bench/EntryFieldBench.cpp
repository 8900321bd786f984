// The entry field's text round trip: FormatEntryValue (number, apostrophes, unit) plus
// ParseEntryText of 10,000 values, against snprintf("%.*f") plus strtod of the same values,
// both timed in the same run. Goal: "ratio" (field time over C library time) at most 3.
#include "bench/support/Goal.h"
#include "core/EntryField.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr WORD kPrecision = 2;

// The seed is fixed, so each run times the same 10,000 numbers, with magnitudes from 0 up to
// 100,000,000.
std::vector<double> Values()
{
    std::vector<double> values;
    uint32_t seed = 11;
    // The generator relies on 32-bit unsigned wraparound. It returns the upper 24 bits because the
    // low bits of a sequence modulo a power of two repeat after short periods.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    while (values.size() < 10000) {
        // The mantissa runs from -1 to 1 in steps of 0.000001 and the exponent from -3 to 8.
        // Remainders of 1500000 and 5 give 0.5 and 2, so the value 50.
        const double mantissa = static_cast<double>(next() % 2000001) / 1000000.0 - 1.0;
        const int exponent = static_cast<int>(next() % 12) - 3;
        values.push_back(mantissa * std::pow(10.0, exponent));
    }
    return values;
}

void BM_EntryFieldTextRoundTrip(benchmark::State& state)
{
    const std::vector<double> values = Values();
    std::chrono::steady_clock::duration field{};
    std::chrono::steady_clock::duration library{};
    bool same = true;

    for (auto _ : state) {
        double fieldSum = 0.0;
        auto start = std::chrono::steady_clock::now();
        for (double v : values) {
            char text[ENTRY_FORMAT_BUFFER];
            FormatEntryValue(text, v, kPrecision, "nA");
            fieldSum += ParseEntryText(text);
        }
        field += std::chrono::steady_clock::now() - start;

        double librarySum = 0.0;
        start = std::chrono::steady_clock::now();
        for (double v : values) {
            // The longest text is "-100000000.00", 13 characters and the terminator, so 64 bytes
            // hold any value from Values().
            char text[64];
            std::snprintf(text, sizeof text, "%.*f", static_cast<int>(kPrecision), v);
            librarySum += std::strtod(text, nullptr);
        }
        library += std::chrono::steady_clock::now() - start;
        // Two decimals lose digits (0.0012 reads back as 0), so the two results are compared with
        // each other, not with v. Both sums add in the same order, so equal readings give exactly
        // equal sums. Once false, the flag stays false.
        same = same && fieldSum == librarySum;
        benchmark::DoNotOptimize(fieldSum);
        benchmark::DoNotOptimize(librarySum);
    }

    // A mismatch ends the benchmark as an error before any counter or goal is reported.
    if (!same) {
        state.SkipWithError("the two round trips read different values");
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(values.size()) * state.iterations());
    const double fieldNs = std::chrono::duration<double, std::nano>(field).count();
    const double libraryNs = std::chrono::duration<double, std::nano>(library).count();
    const double perValue = static_cast<double>(values.size()) * static_cast<double>(state.iterations());
    state.counters["field_ns"] = fieldNs / perValue;
    state.counters["library_ns"] = libraryNs / perValue;
    // Both totals cover the same values and iterations, so their quotient needs no scaling. The
    // test avoids dividing by a zero library time.
    ReportGoal(state, "ratio", libraryNs > 0 ? fieldNs / libraryNs : 0.0, EGoal::kAtMost, 3.0);
}
BENCHMARK(BM_EntryFieldTextRoundTrip)->Unit(benchmark::kMillisecond);
} // namespace

GOAL_BENCHMARK_MAIN()
