// The scan fit runs once per height sample as scan lines arrive. Measured per sample over whole
// 256-sample lines of a 256-line frame, for the two polynomial models, against the rate at which
// the serial line can deliver 16-bit samples (3840 bytes/s, 1920 samples/s).
// Goal: a ratio of at least 10,000 on one core.
#include "bench/support/Goal.h"
#include "control/ScanHeadCalibration.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace
{
constexpr double kSampleRate = 1920.0;   // 16-bit samples per second at 38400 baud
constexpr int kSamplesPerLine = 256;
constexpr int kLines = 256;

// A calibration with every coefficient in use, scaled as the heads' files are.
void Calibrate(CScanHeadCalibration& calibration, int fit)
{
    const double coefficients[CScanHeadCalibration::kScanCorrCount] = {
        2.1e-3, -1.4e-3, 3.3e-4, 1.8e-3, -9.2e-4, 4.4e-4, 1.1e-5, -2.3e-5, 6.7e-6, -4.5e-6,
        3.2e-8, -1.9e-8, 7.7e-9, 5.1e-9, -2.6e-9};
    for (int i = 0; i < CScanHeadCalibration::kScanCorrCount; ++i)
        calibration.SetScanCorr(i, coefficients[i]);
    calibration.SetScanScaleXY(1000.0);
    calibration.SetScanScaleZ(1.25);
    calibration.SetScanFit(fit);
}

void BM_CalcScanFit(benchmark::State& state, int fit)
{
    CScanHeadCalibration calibration;
    Calibrate(calibration, fit);
    std::chrono::steady_clock::duration busy{};
    int64_t samples = 0;
    int line = 0;

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The scanning block's positions: 24-bit counters divided by 256.
        const int y = (line - kLines / 2) * 32768 / 256;
        int64_t sum = 0;
        for (int i = 0; i < kSamplesPerLine; ++i) {
            const int x = (i - kSamplesPerLine / 2) * 32768 / 256;
            sum += calibration.CalcScanFit(x, y);
        }
        benchmark::DoNotOptimize(sum);
        busy += std::chrono::steady_clock::now() - start;
        samples += kSamplesPerLine;
        line = (line + 1) % kLines;
    }

    state.SetItemsProcessed(samples);
    const double seconds = std::chrono::duration<double>(busy).count();
    // Samples per second over the serial line's rate: the goal is at least 10,000.
    ReportGoal(state, "ratio", seconds > 0 ? static_cast<double>(samples) / seconds / kSampleRate : 0.0, EGoal::kAtLeast,
               10000.0);
    state.counters["ns_per_sample"] = samples > 0 ? seconds * 1e9 / static_cast<double>(samples) : 0.0;
}
BENCHMARK_CAPTURE(BM_CalcScanFit, Pomfit, CScanHeadCalibration::kFitPomfit);
BENCHMARK_CAPTURE(BM_CalcScanFit, Manta, CScanHeadCalibration::kFitManta);
} // namespace

GOAL_BENCHMARK_MAIN()
