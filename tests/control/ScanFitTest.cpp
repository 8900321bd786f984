/*
 * Checks the integer correction that CalcScanFit computes from a position, the chosen fit model,
 * the coefficients and two scales. The first test runs a table in which Fit builds a new
 * calibration for each row, so no row sees the settings of another. The second keeps one
 * calibration, changes it step by step and watches both the result and the event sent when the
 * model changes.
 */
#include "control/ScanHeadCalibration.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
// The letters are the coefficient indices that SetScanCorr takes, from A = 0 to O = 14. Their
// order therefore matters, and the enum is unscoped so that a letter converts to int.
enum : int
{
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O
};

// The rows fill these members by position, so a member added or moved here shifts the meaning of
// each row.
struct SFitCase
{
    const char* name;
    int fit;
    // Coefficients not listed keep the 0 of a new calibration and add nothing to the result.
    std::vector<std::pair<int, double>> coefficients;
    double scaleXY;
    double scaleZ;
    int x, y;
    int result;
};

// The position is divided by scaleXY and the sum is multiplied by scaleZ: with A = 1 and scaleXY =
// 100, x = 200 counts as 2 and gives 4.
int Fit(const SFitCase& c)
{
    CScanHeadCalibration calibration;
    for (const auto& [index, value] : c.coefficients)
        calibration.SetScanCorr(index, value);
    calibration.SetScanScaleXY(c.scaleXY);
    calibration.SetScanScaleZ(c.scaleZ);
    calibration.SetScanFit(c.fit);
    return calibration.CalcScanFit(c.x, c.y);
}

// Gives several coefficients the same value, for rows that check a sum or show that a model leaves
// them out.
std::vector<std::pair<int, double>> All(std::initializer_list<int> indices, double value)
{
    std::vector<std::pair<int, double>> result;
    for (int i : indices)
        result.emplace_back(i, value);
    return result;
}

constexpr int kNone = CScanHeadCalibration::kFitNone;
constexpr int kPomfit = CScanHeadCalibration::kFitPomfit;
constexpr int kManta = CScanHeadCalibration::kFitManta;

TEST(ScanFitTest, Models)
{
    // The result is the sum plus 0.5 with the fraction cut off towards zero, so negative values do
    // not round to the nearest: -2.7 + 0.5 = -2.2 gives -2, and -1.2 + 0.5 = -0.7 gives 0. Manta's
    // -A x^3 at x = 2 is -8 + 0.5 = -7.5, hence -7. The row "Pomfit all terms" is the sum of the
    // twelve single terms above it, 295. In "huge products" infinities of opposite sign meet and
    // make NaN, so the result is 0.
    const SFitCase cases[] = {
        {"None ignores every coefficient", kNone, All({A, B, E, F, K, O}, 3.0), 1, 1, 100, -50, 0},
        // Pomfit: each term alone at x = 2, y = 3, so a coefficient in the wrong place shows.
        {"Pomfit A x^2", kPomfit, {{A, 1}}, 1, 1, 2, 3, 4},
        {"Pomfit E y^2", kPomfit, {{E, 1}}, 1, 1, 2, 3, 9},
        {"Pomfit F xy", kPomfit, {{F, 1}}, 1, 1, 2, 3, 6},
        {"Pomfit G x^3", kPomfit, {{G, 1}}, 1, 1, 2, 3, 8},
        {"Pomfit H y^3", kPomfit, {{H, 1}}, 1, 1, 2, 3, 27},
        {"Pomfit I x^2y", kPomfit, {{I, 1}}, 1, 1, 2, 3, 12},
        {"Pomfit J xy^2", kPomfit, {{J, 1}}, 1, 1, 2, 3, 18},
        {"Pomfit K x^4", kPomfit, {{K, 1}}, 1, 1, 2, 3, 16},
        {"Pomfit L y^4", kPomfit, {{L, 1}}, 1, 1, 2, 3, 81},
        {"Pomfit M x^2y^2", kPomfit, {{M, 1}}, 1, 1, 2, 3, 36},
        {"Pomfit N x^3y", kPomfit, {{N, 1}}, 1, 1, 2, 3, 24},
        {"Pomfit O xy^3", kPomfit, {{O, 1}}, 1, 1, 2, 3, 54},
        {"Pomfit all terms", kPomfit, All({A, E, F, G, H, I, J, K, L, M, N, O}, 1.0), 1, 1, 2, 3, 295},
        {"Pomfit ignores B, C, D", kPomfit, All({B, C, D}, 5.0), 1, 1, 2, 3, 0},
        {"Pomfit scaled position", kPomfit, {{A, 1}}, 100, 1, 200, 0, 4},
        {"Pomfit scaled position, negative X", kPomfit, {{A, 1}}, 100, 1, -200, 0, 4},
        {"Pomfit -1.2 goes to 0", kPomfit, {{A, -0.3}}, 1, 1, 2, 0, 0},
        {"Pomfit -2.7 goes to -2", kPomfit, {{A, -0.3}}, 1, 1, 3, 0, -2},
        {"Pomfit -1.7 goes to -1", kPomfit, {{A, -1.7}}, 1, 1, 1, 0, -1},
        {"Pomfit 1.5 goes to 2", kPomfit, {{A, 1.5}}, 1, 1, 1, 0, 2},
        {"Pomfit 2.4 goes to 2", kPomfit, {{A, 2.4}}, 1, 1, 1, 0, 2},
        {"Pomfit F with ScanScaleZ", kPomfit, {{F, 2}}, 1, 3, 1, 2, 12},
        // Manta at x = 2, y = 3 (x + y = 5).
        {"Manta B x^2", kManta, {{B, 1}}, 1, 1, 2, 3, 4},
        {"Manta -A x^3", kManta, {{A, 1}}, 1, 1, 2, 3, -7},
        {"Manta D y^2", kManta, {{D, 1}}, 1, 1, 2, 3, 9},
        {"Manta -C y^3", kManta, {{C, 1}}, 1, 1, 2, 3, -26},
        {"Manta E (x+y)^3/4", kManta, {{E, 1}}, 1, 1, 2, 3, 31},
        {"Manta F (x+y)^2/4", kManta, {{F, 1}}, 1, 1, 2, 3, 6},
        {"Manta E scaled", kManta, {{E, 1}}, 100, 1, 100, 100, 2},
        {"Manta F alone", kManta, {{F, 1}}, 1, 1, 2, 2, 4},
        {"Manta A at x = 2", kManta, {{A, 1}}, 1, 1, 2, 0, -7},
        {"Manta B with ScanScaleZ", kManta, {{B, 1}}, 1, 0.5, 3, 0, 5},
        {"Manta ignores G", kManta, {{G, 5}}, 1, 1, 2, 3, 0},
        {"Manta ignores G to O", kManta, All({G, H, I, J, K, L, M, N, O}, 5.0), 1, 1, 2, 3, 0},
        // Defined results where the double has no int: NaN gives 0, beyond the range its ends.
        // ScanScaleXY 0 makes the variables infinite or NaN, and every unused coefficient
        // times infinity is NaN.
        {"ScanScaleXY 0, Pomfit", kPomfit, {{A, 1}}, 0, 1, 5, 0, 0},
        {"ScanScaleXY 0, Pomfit at 0", kPomfit, {{A, 1}}, 0, 1, 0, 0, 0},
        {"ScanScaleXY 0, Manta", kManta, {{A, 1}}, 0, 1, 5, -3, 0},
        {"huge coefficient", kPomfit, {{A, 1e300}}, 1, 1, 1000, 0, INT_MAX},
        {"huge negative coefficient", kPomfit, {{A, -1e300}}, 1, 1, 1000, 0, INT_MIN},
        {"huge products", kManta, All({A, B, C, D, E, F}, 1e300), 1e-300, 1e300, 7, 9, 0},
    };
    // The name goes into the message because the loop gives no other hint of which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(Fit(c), c.result) << c.name;
}

TEST(ScanFitTest, ChangesTakeEffectAtTheNextCall)
{
    CScanHeadCalibration calibration;
    calibration.SetScanFit(kPomfit);
    EXPECT_EQ(calibration.CalcScanFit(3, 0), 0);
    calibration.SetScanCorr(A, 1.0);
    EXPECT_EQ(calibration.CalcScanFit(3, 0), 9);
    calibration.SetScanScaleZ(2.0);
    EXPECT_EQ(calibration.CalcScanFit(3, 0), 18);
    // From here x = 3 counts as 3 / 3 = 1, so the result drops from 9 * 2 = 18 to 1 * 2 = 2.
    calibration.SetScanScaleXY(3.0);
    EXPECT_EQ(calibration.CalcScanFit(3, 0), 2);

    struct SCounter
    {
        void On(CEventInfo* info) { ids.push_back(info->GetId()); }
        std::vector<int> ids;
    } counter;
    // The listener is added after the earlier changes, so the list holds just the events of the
    // two calls that follow.
    calibration.AddListener(CEventListener(&counter, &SCounter::On));
    calibration.SetScanFit(kPomfit);
    // Setting the model that is already selected sends no event.
    EXPECT_TRUE(counter.ids.empty());
    calibration.SetScanFit(kManta);
    EXPECT_EQ(counter.ids, std::vector<int>{1011});
    EXPECT_EQ(calibration.CalcScanFit(3, 0), -1);   // Manta -A x^3 at x = 1: -2 + 0.5 truncated
    // The counter is destroyed before the calibration, so its listener has to be taken off first.
    // A listener built again from the same object and method is enough to find it.
    calibration.RemoveListener(CEventListener(&counter, &SCounter::On));
}
} // namespace
