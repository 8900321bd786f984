// The line operations over a 1024 x 1024 buffer, each against two plain passes over the same rows
// in the same timed iteration (which runs first turns from one iteration to the next):
//  - a byte copy of every row into an output row, which reads the same bytes and writes the same
//    output once. Goal: "copy_ratio" (operation time over copy time, the median of the
//    iterations) at most 12 for "Plane", the levelling of every image in the views; the other
//    operations' goals say what they cost next to it;
//  - a plain scalar loop of the same work: the same sums in double, the same fit, the same
//    saturating truncation of the fitted value, residual and clamping, written straight into an
//    output row. Goal: "ratio" (operation time over plain time) at most 1.5.
// "ns_per_sample" is the operation's time per sample.
#include "bench/support/Goal.h"
#include "core/DataBuffer.h"
#include "views/LineOperation.h"
#include "views/LineOperationList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr WORD kSide = 1024;

std::unique_ptr<CDataBuffer> MakeBuffer()
{
    auto buffer = std::make_unique<CDataBuffer>(kSide, kSide, 0);
    for (WORD line = 0; line < kSide; ++line) {
        signed char* row = buffer->GetLine(line);
        for (WORD x = 0; x < kSide; ++x)
            row[x] = static_cast<signed char>(std::lround(100.0 * std::sin(x * 0.01 + line * 0.003) + (x * 7 + line) % 11 - 5));
    }
    return buffer;
}

inline int64_t Trunc(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483648LL;
    return static_cast<int64_t>(v);
}

template <class Fit>
inline void Residuals(const signed char* in, signed char* out, int n, Fit fit)
{
    for (int x = 0; x < n; ++x) {
        const int s = in[x];
        if (s <= -127 || s >= 127) {
            out[x] = static_cast<signed char>(s);
            continue;
        }
        int64_t r = s - fit(x);
        r = r < -128 ? -128 : r > 127 ? 127 : r;
        out[x] = static_cast<signed char>(r);
    }
}

void PlainAverage(const signed char* in, signed char* out, int n)
{
    int sum = 0;
    for (int x = 0; x < n; ++x)
        sum += in[x];
    const int mean = sum / n;
    Residuals(in, out, n, [mean](int) { return mean; });
}

void PlainDerive(const signed char* in, signed char* out, int n)
{
    for (int i = 0; i + 1 < n; ++i)
        out[i] = static_cast<signed char>(static_cast<uint8_t>(in[i + 1] - in[i]));
    out[n - 1] = out[n - 2];
}

void PlainPlane(const signed char* in, signed char* out, int n)
{
    double s1 = 0, s2 = 0, t0 = 0, t1 = 0;
    for (int x = 0; x < n; ++x) {
        const double xd = x, y = in[x];
        s1 += xd;
        s2 += xd * xd;
        t0 += y;
        t1 += xd * y;
    }
    const double inverse = 1.0 / (n * s2 - s1 * s1);
    const double a = (t0 * s2 - s1 * t1) * inverse;
    const double b = (n * t1 - t0 * s1) * inverse;
    Residuals(in, out, n, [=](int x) { return Trunc(b * x + a); });
}

// Determinant by elimination with partial pivoting, on a copy.
template <int N>
double Det(double m[N][N])
{
    double det = 1.0;
    for (int k = 0; k < N; ++k) {
        int p = k;
        for (int r = k + 1; r < N; ++r)
            if (std::fabs(m[r][k]) > std::fabs(m[p][k]))
                p = r;
        if (p != k) {
            std::swap(m[p], m[k]);
            det = -det;
        }
        if (m[k][k] == 0.0)
            return 0.0;
        for (int i = k + 1; i < N; ++i) {
            const double f = m[i][k] / m[k][k];
            for (int j = k + 1; j < N; ++j)
                m[i][j] -= f * m[k][j];
        }
        det *= m[k][k];
    }
    return det;
}

template <int N>
void Cramer(const double (&s)[2 * N - 1], const double (&t)[N], double (&c)[N])
{
    double m[N][N];
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            m[i][j] = s[i + j];
    double work[N][N];
    std::copy(&m[0][0], &m[0][0] + N * N, &work[0][0]);
    const double inverse = 1.0 / Det<N>(work);
    for (int k = 0; k < N; ++k) {
        std::copy(&m[0][0], &m[0][0] + N * N, &work[0][0]);
        for (int i = 0; i < N; ++i)
            work[i][k] = t[i];
        c[k] = Det<N>(work) * inverse;
    }
}

void PlainParabola(const signed char* in, signed char* out, int n)
{
    double s[5] = {static_cast<double>(n), 0, 0, 0, 0};
    double t[3] = {};
    for (int x = 0; x < n; ++x) {
        const double xd = x, x2 = xd * xd, y = in[x];
        s[1] += xd;
        s[2] += x2;
        s[3] += x2 * xd;
        s[4] += x2 * x2;
        t[0] += y;
        t[1] += xd * y;
        t[2] += x2 * y;
    }
    double c[3];
    Cramer<3>(s, t, c);
    Residuals(in, out, n, [&](int x) { return Trunc((c[2] * x + c[1]) * x + c[0]); });
}

void PlainPolyFit4(const signed char* in, signed char* out, int n)
{
    double s[9] = {};
    double t[5] = {};
    for (int x = 0; x < n; ++x) {
        const double y = in[x];
        double power = 1.0;
        for (int k = 0; k < 9; ++k) {
            s[k] += power;
            if (k < 5)
                t[k] += power * y;
            power *= x;
        }
    }
    double c[5];
    Cramer<5>(s, t, c);
    Residuals(in, out, n, [&](int x) {
        const double xd = x, x2 = xd * xd;
        return Trunc(c[0] + c[1] * xd + c[2] * x2 + c[3] * x2 * xd + c[4] * x2 * x2);
    });
}

// The middle of the per-iteration ratios: a moment of load on the shared machine moves it less
// than it moves the sums.
double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_LineOperation(benchmark::State& state, WORD index, void (*plain)(const signed char*, signed char*, int),
                      double copyGoal)
{
    auto buffer = MakeBuffer();
    std::unique_ptr<CLineOperation> operation(CLineOperationList().Create(index));
    operation->SetSource(buffer.get());
    std::vector<signed char> out(kSide);
    Clock::duration times[3]{};   // operation, plain loop, copy
    std::vector<double> copyRatios;
    unsigned round = 0;
    for (auto _ : state) {
        Clock::duration iteration[3]{};
        // Turning which side goes first, so that none always finds the rows another has just
        // brought into the cache.
        const unsigned first = round++ % 3;
        int64_t sum = 0;
        for (unsigned step = 0; step < 3; ++step) {
            const unsigned side = (first + step) % 3;
            const auto start = Clock::now();
            if (side == 0) {
                for (WORD line = 0; line < kSide; ++line)
                    sum += operation->Apply(line)[line];
            } else {
                for (WORD line = 0; line < kSide; ++line) {
                    if (side == 1)
                        plain(buffer->GetLine(line), out.data(), kSide);
                    else
                        std::memcpy(out.data(), buffer->GetLine(line), kSide);
                    sum += out[line];
                    benchmark::ClobberMemory();
                }
            }
            benchmark::DoNotOptimize(sum);
            iteration[side] = Clock::now() - start;
            times[side] += iteration[side];
        }
        copyRatios.push_back(std::chrono::duration<double>(iteration[0]) / std::chrono::duration<double>(iteration[2]));
    }
    const double opNs = std::chrono::duration<double, std::nano>(times[0]).count();
    const double plainNs = std::chrono::duration<double, std::nano>(times[1]).count();
    const double copyNs = std::chrono::duration<double, std::nano>(times[2]).count();
    ReportGoals(state, {{"copy_ratio", Median(copyRatios), EGoal::kAtMost, copyGoal},
                        {"ratio", plainNs > 0 ? opNs / plainNs : 0.0, EGoal::kAtMost, 1.5}});
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = opNs / 1e6 / iterations;
    state.counters["ns_per_sample"] = opNs / iterations / (double(kSide) * kSide);
    state.counters["copy_ns_per_sample"] = copyNs / iterations / (double(kSide) * kSide);
}
BENCHMARK_CAPTURE(BM_LineOperation, Average, CLineOperationList::kAverage, &PlainAverage, 12.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineOperation, Plane, CLineOperationList::kPlane, &PlainPlane, 12.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineOperation, Derive, CLineOperationList::kDerive, &PlainDerive, 12.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineOperation, Parabola, CLineOperationList::kParabola, &PlainParabola, 20.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineOperation, PolyFit4, CLineOperationList::kPolyFit4, &PlainPolyFit4, 200.0)
    ->Unit(benchmark::kMillisecond);
} // namespace

GOAL_BENCHMARK_MAIN()
