// Area roughness of a 1024 x 1024 buffer under "Raw" and "Plane", each against two plain passes in
// the same timed iteration (which runs first turns from one iteration to the next):
//  - a sum of the buffer's rows, which reads the same bytes and gives its figure once. Goal:
//    "sum_ratio" (roughness time over sum time, the median of the iterations) at most 10, under
//    "Raw" and under "Plane", whose levelling of every row is within the same time;
//  - a plain double loop of the same two passes over the same rows (under "Plane" the plain side
//    fits every row in both passes too, through an operation of its own). Goal: "ratio"
//    (roughness time over plain time) at most 1.5.
// "ns_per_sample" is the roughness's time per sample.
// And each row levelled once: the roughness through "Plane" against one "Plane" of every row plus
// the roughness through "Raw". Goal: "ratio" at most 1.1.
#include "bench/support/Goal.h"
#include "core/DataBuffer.h"
#include "platform/Types.h"
#include "platform/VectorPath.h"
#include "tools/Roughness.h"
#include "views/LineOperation.h"
#include "views/LineOperationList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr WORD kSide = 1024;

std::unique_ptr<CDataBuffer> MakeBuffer()
{
    auto buffer = std::make_unique<CDataBuffer>(kSide, kSide, 0);
    buffer->SetDimMin(2, -3.0);
    buffer->SetDimRange(2, 254.0);
    for (WORD line = 0; line < kSide; ++line) {
        signed char* row = buffer->GetLine(line);
        for (WORD x = 0; x < kSide; ++x)
            row[x] = static_cast<signed char>(std::lround(100.0 * std::sin(x * 0.01 + line * 0.003) + (x * 7 + line) % 11 - 5));
    }
    return buffer;
}

double PlainRoughness(CDataBuffer* buffer, CLineOperation* lines)
{
    const double min = buffer->GetDimMin(2);
    const double range = buffer->GetDimRange(2);
    double sum = 0.0;
    for (WORD y = 0; y < kSide; ++y) {
        const signed char* row = lines->Apply(y);
        for (int x = 0; x < kSide; ++x)
            sum += (row[x] + 128) * range / 254.0 + (min - range / 510.0);
    }
    const double mean = sum / (double(kSide) * kSide);
    double absSum = 0.0, squareSum = 0.0, high = -1.7e307, low = 1.7e307;
    for (WORD y = 0; y < kSide; ++y) {
        const signed char* row = lines->Apply(y);
        for (int x = 0; x < kSide; ++x) {
            const double z = (row[x] + 128) * range / 254.0 + (min - range / 510.0);
            const double d = z - mean;
            absSum += std::fabs(d);
            squareSum += d * d;
            high = z > high ? z : high;
            low = z < low ? z : low;
        }
    }
    return absSum + std::sqrt(squareSum) + high - low;
}

// The sum of every row's samples: a pass over the bytes, on the instruction set the roughness
// runs on.
TESSARO_INLINE_LOOP int64_t SumOfRowsBody(const CDataBuffer& buffer)
{
    int64_t sum = 0;
    for (WORD y = 0; y < kSide; ++y) {
        const signed char* row = buffer.GetLine(y);
        int32_t rowSum = 0;
        for (int x = 0; x < kSide; ++x)
            rowSum += row[x];
        sum += rowSum;
    }
    return sum;
}
TESSARO_VECTOR_DISPATCH(int64_t, SumOfRows, SumOfRowsBody, (const CDataBuffer& buffer), (buffer))

// The middle of the per-iteration ratios: a moment of load on the shared machine moves it less
// than it moves the sums.
double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_AreaRoughness(benchmark::State& state, WORD operationIndex, double sumGoal)
{
    auto buffer = MakeBuffer();
    std::unique_ptr<CLineOperation> operation(CLineOperationList().Create(operationIndex));
    operation->SetSource(buffer.get());
    std::unique_ptr<CLineOperation> plainOperation(CLineOperationList().Create(operationIndex));
    plainOperation->SetSource(buffer.get());
    Clock::duration times[3]{};   // roughness, plain loop, sum of the rows
    std::vector<double> sumRatios;
    unsigned round = 0;
    for (auto _ : state) {
        Clock::duration iteration[3]{};
        const unsigned first = round++ % 3;
        for (unsigned step = 0; step < 3; ++step) {
            const unsigned side = (first + step) % 3;
            const auto start = Clock::now();
            if (side == 0) {
                RoughnessStats stats;
                CalcAreaRoughness(buffer.get(), operation.get(), CRect(0, kSide, kSide, 0), TRUE, &stats);
                benchmark::DoNotOptimize(stats);
            } else if (side == 1) {
                double result = PlainRoughness(buffer.get(), plainOperation.get());
                benchmark::DoNotOptimize(result);
            } else {
                int64_t sum = SumOfRows(*buffer);
                benchmark::DoNotOptimize(sum);
            }
            iteration[side] = Clock::now() - start;
            times[side] += iteration[side];
        }
        sumRatios.push_back(std::chrono::duration<double>(iteration[0]) / std::chrono::duration<double>(iteration[2]));
    }
    const double libraryNs = std::chrono::duration<double, std::nano>(times[0]).count();
    const double plainNs = std::chrono::duration<double, std::nano>(times[1]).count();
    const double sumNs = std::chrono::duration<double, std::nano>(times[2]).count();
    ReportGoals(state, {{"sum_ratio", Median(sumRatios), EGoal::kAtMost, sumGoal},
                        {"ratio", plainNs > 0 ? libraryNs / plainNs : 0.0, EGoal::kAtMost, 1.5}});
    const double samples = static_cast<double>(state.iterations()) * kSide * kSide;
    state.counters["ns_per_sample"] = libraryNs / samples;
    state.counters["sum_ns_per_sample"] = sumNs / samples;
}
BENCHMARK_CAPTURE(BM_AreaRoughness, Raw, CLineOperationList::kRaw, 10.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AreaRoughness, Plane, CLineOperationList::kPlane, 10.0)->Unit(benchmark::kMillisecond);

void BM_AreaRoughnessLevelledOnce(benchmark::State& state)
{
    auto buffer = MakeBuffer();
    std::unique_ptr<CLineOperation> plane(CLineOperationList().Create(CLineOperationList::kPlane));
    plane->SetSource(buffer.get());
    std::unique_ptr<CLineOperation> raw(CLineOperationList().Create(CLineOperationList::kRaw));
    raw->SetSource(buffer.get());
    const CRect all(0, kSide, kSide, 0);
    Clock::duration levelled{};
    Clock::duration parts{};
    for (auto _ : state) {
        RoughnessStats stats;
        const auto t0 = Clock::now();
        CalcAreaRoughness(buffer.get(), plane.get(), all, TRUE, &stats);
        benchmark::DoNotOptimize(stats);
        const auto t1 = Clock::now();
        for (WORD y = 0; y < kSide; ++y)
            benchmark::DoNotOptimize(plane->Apply(y));
        CalcAreaRoughness(buffer.get(), raw.get(), all, TRUE, &stats);
        benchmark::DoNotOptimize(stats);
        const auto t2 = Clock::now();
        levelled += t1 - t0;
        parts += t2 - t1;
    }
    const double partsNs = std::chrono::duration<double, std::nano>(parts).count();
    ReportGoal(state, "ratio", partsNs > 0 ? std::chrono::duration<double, std::nano>(levelled).count() / partsNs : 0.0,
               EGoal::kAtMost, 1.1);
}
BENCHMARK(BM_AreaRoughnessLevelledOnce)->Unit(benchmark::kMillisecond);
} // namespace

GOAL_BENCHMARK_MAIN()
