/*
 * Follows a scan request through one cycle: ClampParameters limits it to what the axes allow,
 * BuildDeviceValues turns it into whole device steps, and ApplyDeviceValues writes the field these
 * steps really give back into the request. RunCycle makes the three calls in that order, while
 * some tests stop earlier to look at a single stage. Most cases start from WorkedExample and
 * change one or two settings, and the last test repeats the cycle with random fields.
 */
#include "control/ScanGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{

// Radians per degree, cut after ten digits, which is why rotations are compared with a tolerance.
constexpr double kDegree = 0.0174532925;
// Each number is the distance from the centre to the end of an axis: 5.0 means -5 to 5, so the
// widest unrotated field in X is 10.
const CVector3 kAxes(5.0, 5.0, 2.0);

// The field of the worked example: 2 x 2 on 5 V axes, 256 x 256 points, 0.2 s per line, two
// recorded channels at 270 us per byte.
CScanGeometry WorkedExample()
{
    // The two set bits of the mask mean two channels, so a step cannot be shorter than 2 * 270 =
    // 540 us.
    CScanGeometry g;
    g.scanRange = CVector3(2.0, 2.0, 0.0);
    g.scanTime = CVector3(0.2, 0.2, 0.0);
    g.datapoints = CVector3(256.0, 256.0, 0.0);
    g.sampleMask = 3;
    g.microsecondsPerByte = 270;
    g.SetAllModified(TRUE);
    return g;
}

void RunCycle(CScanGeometry& g, const CVector3& axes = kAxes)
{
    g.ClampParameters(axes);
    g.BuildDeviceValues(axes);
    // The flags are cleared between building and applying, so that those set afterwards show what
    // the rounding to device steps changed and not what was requested.
    g.SetAllModified(FALSE);
    g.ApplyDeviceValues(axes);
}

TEST(ScanGeometryTest, WorkedExampleGivesTheExactDeviceValuesAndTheRealisedField)
{
    CScanGeometry g = WorkedExample();
    // The three stages are called one by one here, so that the device values can be checked before
    // they are applied.
    g.ClampParameters(kAxes);
    g.BuildDeviceValues(kAxes);

    EXPECT_EQ(g.device[CScanGeometry::kFastMiniSteps], 1);
    EXPECT_EQ(g.device[CScanGeometry::kSlowMiniSteps], 1);
    // 256 points have 255 gaps: 200000 us / 255 = 784.3, cut to 784. That is 1.45 times the least
    // step of 540 us, so one mini step is all that fits.
    EXPECT_EQ(g.device[CScanGeometry::kTimePerStep], 784);
    // A gap in X is 2.0 / 255, and 8388608 device units stand for the 5 V of the half axis: 2.0 /
    // 255 / 5.0 * 8388608 = 13158.6, rounded to 13159.
    EXPECT_EQ(g.device[CScanGeometry::kFastStepX], 13159);
    EXPECT_EQ(g.device[CScanGeometry::kFastStepY], 0);
    EXPECT_EQ(g.device[CScanGeometry::kSlowStepY], 13159);
    EXPECT_EQ(g.device[CScanGeometry::kFastCount], 256);
    EXPECT_EQ(g.device[CScanGeometry::kSlowCount], 256);
    EXPECT_EQ(g.device[CScanGeometry::kSampleMask], 3);
    // Half of the 256 steps less half a step, which is 127.5 steps: the distance from the centre
    // to the outermost point.
    EXPECT_EQ(g.Reach(0), 13159LL * 128 - 13159 / 2);
    EXPECT_TRUE(g.IsDirty(CScanGeometry::kFastStepX));
    EXPECT_FALSE(g.IsDirty(CScanGeometry::kFastStepY));

    g.SetAllModified(FALSE);
    g.ApplyDeviceValues(kAxes);
    // The whole step of 784 us gives 0.19992 s instead of the requested 0.2, so the scan time is
    // flagged as modified. The 256 points come back unchanged and are not.
    EXPECT_DOUBLE_EQ(g.scanTime.x, 255 * 784 * 0.000001);
    EXPECT_DOUBLE_EQ(g.scanTime.y, g.scanTime.x);
    EXPECT_DOUBLE_EQ(g.scanRange.x, 255 * 5.0 * 13159 / 8388608.0);
    EXPECT_NEAR(g.scanRange.x, 2.00006, 1e-5);
    EXPECT_TRUE(g.IsModified(CScanGeometry::kModScanTime));
    EXPECT_FALSE(g.IsModified(CScanGeometry::kModDatapoints));
}

TEST(ScanGeometryTest, RequestsAreLimitedAsTheElectronicsCanScanThem)
{
    // The lambdas capture nothing, so they convert to these plain function pointers: set changes
    // the request before the cycle, check looks at it afterwards.
    struct Case
    {
        const char* name;
        void (*set)(CScanGeometry&);
        bool (*check)(const CScanGeometry&);
    };
    // Rotations wrap into -180 to 180 degrees, so 400 becomes 40 and 200 becomes -160. The slopes
    // stop at 1.57001, just short of a right angle (1.5708). NaN points end at the lower limit of
    // 2, and an empty mask becomes 2.
    const Case cases[] = {
        {"too few points", [](CScanGeometry& g) { g.datapoints = CVector3(1, 1, 0); },
         [](const CScanGeometry& g) { return g.datapoints.x == 2.0 && g.datapoints.y == 2.0; }},
        {"too many points", [](CScanGeometry& g) { g.datapoints = CVector3(5000, 3, 0); },
         [](const CScanGeometry& g) { return g.datapoints.x == 4096.0 && g.datapoints.y == 3.0; }},
        {"NaN points", [](CScanGeometry& g) { g.datapoints.x = std::nan(""); },
         [](const CScanGeometry& g) { return g.datapoints.x == 2.0; }},
        {"no sample channel", [](CScanGeometry& g) { g.sampleMask = 0; },
         [](const CScanGeometry& g) { return g.sampleMask == 2; }},
        {"vertical slope", [](CScanGeometry& g) { g.rotation.x = 90 * kDegree; },
         [](const CScanGeometry& g) { return g.rotation.x == 1.57001131934033; }},
        {"negative slope", [](CScanGeometry& g) { g.rotation.y = -90 * kDegree; },
         [](const CScanGeometry& g) { return g.rotation.y == -1.57001131934033; }},
        {"rotation 400", [](CScanGeometry& g) { g.rotation.z = 400 * kDegree; },
         [](const CScanGeometry& g) { return std::fabs(g.rotation.z - 40 * kDegree) < 1e-6; }},
        {"rotation -400", [](CScanGeometry& g) { g.rotation.z = -400 * kDegree; },
         [](const CScanGeometry& g) { return std::fabs(g.rotation.z + 40 * kDegree) < 1e-6; }},
        {"rotation 200", [](CScanGeometry& g) { g.rotation.z = 200 * kDegree; },
         [](const CScanGeometry& g) { return std::fabs(g.rotation.z + 160 * kDegree) < 1e-3; }},
        {"rotation -200", [](CScanGeometry& g) { g.rotation.z = -200 * kDegree; },
         [](const CScanGeometry& g) { return std::fabs(g.rotation.z - 160 * kDegree) < 1e-3; }},
        {"negative gains", [](CScanGeometry& g) { g.errorGain = -3; g.ch2Gain = 9; },
         [](const CScanGeometry& g) { return g.errorGain == 0 && g.ch2Gain == 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScanGeometry g = WorkedExample();
        c.set(g);
        RunCycle(g);
        EXPECT_TRUE(c.check(g));
    }
}

TEST(ScanGeometryTest, AnUnscannableSampleMaskComesBackAndIsRepairedNextCycle)
{
    CScanGeometry g = WorkedExample();
    // The clamp replaces a mask of 0 and lets 8 pass, but building the device values leaves
    // nothing of it. The 0 that comes back is what the clamp of the next cycle turns into 2.
    g.sampleMask = 8;
    RunCycle(g);
    EXPECT_EQ(g.device[CScanGeometry::kSampleMask], 0);
    EXPECT_EQ(g.sampleMask, 0);
    EXPECT_TRUE(g.IsModified(CScanGeometry::kModSampleMask));
    RunCycle(g);
    EXPECT_EQ(g.sampleMask, 2);
}

TEST(ScanGeometryTest, OverScanWidensTheLineButKeepsThePoints)
{
    CScanGeometry g = WorkedExample();
    g.overScanEnabled = TRUE;
    g.overScanSize = 0.15;
    RunCycle(g);
    // The line grows by twice 0.15: 256 * 1.3 = 332.8, rounded to 333. Applying the device values
    // takes the extra points out again, so the request keeps its 256.
    EXPECT_EQ(g.device[CScanGeometry::kFastCount], 333);
    EXPECT_EQ(g.datapoints.x, 256.0);
}

TEST(ScanGeometryTest, AnOversizedRotatedFieldShrinksWithItsAspectKept)
{
    CScanGeometry g = WorkedExample();
    // Turned by 30 degrees the field is 12 * 0.866 + 6 * 0.5 = 13.4 wide in X, more than the 10 of
    // the axis, so it must shrink.
    g.scanRange = CVector3(12.0, 6.0, 0.0);
    g.rotation.z = 30 * kDegree;
    g.ClampParameters(kAxes);
    EXPECT_TRUE(g.IsModified(CScanGeometry::kModScanRange));
    EXPECT_LT(g.scanRange.x, 12.0);
    // The ratio can be compared this closely because the device values have not been applied;
    // their rounding would change both sides a little.
    EXPECT_DOUBLE_EQ(g.scanRange.x / g.scanRange.y, 2.0);
    g.BuildDeviceValues(kAxes);
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(g.Reach(c), CScanGeometry::kMaxReach);
}

TEST(ScanGeometryTest, AnOffsetIsPushedBackJustInside)
{
    CScanGeometry g = WorkedExample();
    g.scanOffset = CVector3(4.5, -4.8, 0.0);
    g.ClampParameters(kAxes);
    EXPECT_NEAR(g.scanOffset.x, 4.0, 1e-6);       // half the field (1.0) from the axis' end
    EXPECT_NEAR(g.scanOffset.y, -4.0, 1e-6);

    // A field of 10 fills the axes from end to end and leaves no room for an offset, so both parts
    // go to 0.
    CScanGeometry full = WorkedExample();
    full.scanRange = CVector3(10.0, 10.0, 0.0);
    full.scanOffset = CVector3(1.0, -2.0, 0.0);
    full.ClampParameters(kAxes);
    EXPECT_NEAR(full.scanOffset.x, 0.0, 1e-6);
    EXPECT_NEAR(full.scanOffset.y, 0.0, 1e-6);
}

TEST(ScanGeometryTest, ShortLinesRaiseTheTimePerStepToTheLineRate)
{
    CScanGeometry g = WorkedExample();
    // 10000 us / 255 is 39 us per step, far below the 540 us that two channels need. The step is
    // raised, and the line then takes 255 * 540 us = 0.1377 s.
    g.scanTime = CVector3(0.01, 0.01, 0.0);
    RunCycle(g);
    EXPECT_EQ(g.device[CScanGeometry::kTimePerStep], 540);
    EXPECT_DOUBLE_EQ(g.scanTime.x, 255 * 540 * 0.000001);
}

TEST(ScanGeometryTest, LongLinesUseMoreMiniStepsWhileTheStepStaysLargeEnough)
{
    CScanGeometry g = WorkedExample();
    g.scanTime = CVector3(20.0, 20.0, 0.0);
    RunCycle(g);
    EXPECT_EQ(g.device[CScanGeometry::kFastMiniSteps], 145);   // truncate(20e6 / 255 / 540)
    EXPECT_EQ(g.device[CScanGeometry::kSlowMiniSteps], 145);
    // The step of 13158.6 is split over 145 mini steps, about 91 each and well above the least of
    // 4.
    EXPECT_GE(g.device[CScanGeometry::kFastStepX], 4);
    EXPECT_NEAR(g.scanTime.x, 20.0, 0.01);
    // Rounding weighs more in small steps: 91 * 145 * 255 units are a range of 2.0055, hence the
    // wide tolerance.
    EXPECT_NEAR(g.scanRange.x, 2.0, 0.01);
}

TEST(ScanGeometryTest, ADegenerateAxisGivesNoStepsAndStaysDefined)
{
    for (double broken : {0.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        CScanGeometry g = WorkedExample();
        g.scanOffset = CVector3(1.0, 1.0, 0.5);
        // X and Z are broken while Y keeps its 5.0, so the test also shows that one bad axis does
        // not stop the steps of a good one.
        RunCycle(g, CVector3(broken, 5.0, broken));
        EXPECT_EQ(g.device[CScanGeometry::kFastStepX], 0);
        EXPECT_EQ(g.device[CScanGeometry::kOffsetX], 0);
        EXPECT_EQ(g.device[CScanGeometry::kOffsetZ], 0);
        EXPECT_NE(g.device[CScanGeometry::kSlowStepY], 0);
        // Dividing by such an axis would give infinity or NaN; the field written back must still
        // hold finite numbers.
        EXPECT_TRUE(std::isfinite(g.scanRange.x));
        EXPECT_TRUE(std::isfinite(g.scanOffset.x));
    }
}

TEST(ScanGeometryTest, AnyFieldStaysWithinTheReachOfTheAxes)
{
    // The fixed seed repeats the same sequence, so the run number in the trace is enough to find a
    // failing field again.
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto between = [&](double lo, double hi) { return lo + (hi - lo) * unit(random); };
    for (int run = 0; run < 2000; ++run) {
        SCOPED_TRACE(run);
        CScanGeometry g;
        const CVector3 axes(between(0.1, 50.0), between(0.1, 50.0), between(0.1, 10.0));
        // The limits go well past what the axes can take, up to 200 for a field on axes of at most
        // 50 to each side, so that clamping is needed often.
        g.scanRange = CVector3(between(0.0, 200.0), between(0.0, 200.0), 0.0);
        g.scanOffset = CVector3(between(-60.0, 60.0), between(-60.0, 60.0), between(-12.0, 12.0));
        g.rotation = CVector3(between(-1.6, 1.6), between(-1.6, 1.6), between(-10.0, 10.0));
        g.scanCorrRotX = between(-0.3, 0.3);
        g.scanCorrRotY = between(-0.3, 0.3);
        g.scanTime = CVector3(between(0.0, 100.0), 0.0, 0.0);
        g.datapoints = CVector3(between(0.0, 5000.0), between(0.0, 5000.0), 0.0);
        g.overScanEnabled = unit(random) < 0.5;
        g.overScanSize = between(0.0, 12.0);
        // At least 1, so no run starts with an empty mask; a mask that leaves no channel can still
        // occur, as 8 does.
        g.sampleMask = 1 + static_cast<long>(between(0.0, 254.0));
        g.SetAllModified(TRUE);
        RunCycle(g, axes);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(g.Reach(c), CScanGeometry::kMaxReach);
        // In X and Y the offset and the reach of the field share the axis, so their sum has to
        // stay within the limit too. The index relies on the Y offset following kOffsetX.
        for (int c = 0; c < 2; ++c)
            EXPECT_LE(std::llabs(g.device[CScanGeometry::kOffsetX + c]) + g.Reach(c), CScanGeometry::kMaxReach);
    }
}

} // namespace
