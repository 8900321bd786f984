// Roughness statistics: the guards of both functions, heights from samples, the figures of
// known images about the mean (the tools' way) and about 0, and each row levelled once.
#include "platform/VectorPath.h"
#include "tests/support/RowLengths.h"
#include "tests/tools/HeightImages.h"
#include "tools/Roughness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

namespace
{
// Allows for rounding in double arithmetic on heights of up to a few hundred, far below one sample
// step of 1 on the default scale.
constexpr double kTol = 1e-9;

// Compares the six figures in the order mean, mean absolute deviation, rms, peak, valley, peak to
// valley. Peak and valley are signed distances from the reference, so a valley below the mean is
// negative.
void ExpectStats(const RoughnessStats& s, double mean, double absDev, double rms, double peak, double valley,
                 double ptv)
{
    EXPECT_NEAR(s.mean, mean, kTol);
    EXPECT_NEAR(s.meanAbsDev, absDev, kTol);
    EXPECT_NEAR(s.rms, rms, kTol);
    EXPECT_NEAR(s.peak, peak, kTol);
    EXPECT_NEAR(s.valley, valley, kTol);
    EXPECT_NEAR(s.peakToValley, ptv, kTol);
}

TEST(RoughnessTest, HeightsFromSamples)
{
    // The value dimension starts at 0 and spans 254, so one sample step is 1.0 high. Sample -128
    // lies 254 / 510 = 0.498 below the minimum, and sample 126 is 254 steps higher, at 253.502.
    auto buffer = MakeBuffer(4, 4, [](int, int) { return 0; }, 0.0, 254.0);
    EXPECT_NEAR(RoughnessHeight(buffer.get(), -128), -0.4980392156862745, kTol);
    EXPECT_NEAR(RoughnessHeight(buffer.get(), 126), 253.50196078431372, kTol);
    // With MakeBuffer's default value dimension a height equals its sample, which lets the later
    // tests write expected heights as plain sample numbers.
    auto sampleScale = MakeBuffer(4, 4, [](int, int) { return 0; });
    for (int s : {-128, -1, 0, 57, 127})
        EXPECT_NEAR(RoughnessHeight(sampleScale.get(), s), s, kTol);
}

TEST(RoughnessTest, AreaRectangleGuards)
{
    auto buffer = MakeBuffer(8, 6, SampleP);
    auto raw = Operation(buffer.get(), CLineOperationList::kRaw);
    struct Case
    {
        // The right and top edges are exclusive, and top has to be greater than bottom. At least
        // four samples are needed, whatever the shape: 2 x 2 and 4 x 1 pass, 3 x 1 does not.
        CRect samples;   // left x0, top y1, right x1, bottom y0
        bool accepted;
    } const cases[] = {
        {{0, 2, 2, 0}, true},     // 2 x 2
        {{0, 1, 3, 0}, false},    // 3 x 1
        {{0, 1, 4, 0}, true},     // 4 x 1
        {{6, 6, 8, 4}, true},     // ends exactly at the last point and line
        {{6, 6, 9, 4}, false},    // past the last point
        {{6, 7, 8, 4}, false},    // past the last line
        {{-1, 2, 2, 0}, false},
        {{0, 2, 2, -1}, false},
        {{2, 2, 2, 0}, false},    // empty
        {{3, 2, 1, 0}, false},    // reversed
        {{0, 0, 2, 2}, false},    // top below bottom
        {{8, 2, 9, 0}, false},
    };
    for (const Case& c : cases) {
        RoughnessStats out;
        // A marker value: a refused call must leave the caller's result untouched, so 42 has to
        // survive each rejected case.
        out.mean = 42.0;
        EXPECT_EQ(CalcAreaRoughness(buffer.get(), raw.get(), c.samples, TRUE, &out), c.accepted ? TRUE : FALSE)
            << c.samples.left << "," << c.samples.top << "," << c.samples.right << "," << c.samples.bottom;
        if (!c.accepted) {
            EXPECT_EQ(out.mean, 42.0);
        }
    }
    RoughnessStats out;
    EXPECT_FALSE(CalcAreaRoughness(nullptr, raw.get(), CRect(0, 2, 2, 0), TRUE, &out));
    EXPECT_FALSE(CalcAreaRoughness(buffer.get(), nullptr, CRect(0, 2, 2, 0), TRUE, &out));
}

TEST(RoughnessTest, AreaOfTheSlopedImage)
{
    auto buffer = MakeBuffer(64, 64, SampleP);
    const CRect all(0, 64, 64, 0);
    RoughnessStats stats;
    auto raw = Operation(buffer.get(), CLineOperationList::kRaw);
    ASSERT_TRUE(CalcAreaRoughness(buffer.get(), raw.get(), all, TRUE, &stats));
    // The mean is 0, so the peak of 63 and the valley of -63 are also the highest and lowest
    // heights, 126 apart.
    ExpectStats(stats, 0, 21.328125, 26.124700955226263, 63, -63, 126);

    // Every row is a straight line, which "Plane" removes exactly.
    auto plane = Operation(buffer.get(), CLineOperationList::kPlane);
    ASSERT_TRUE(CalcAreaRoughness(buffer.get(), plane.get(), all, TRUE, &stats));
    ExpectStats(stats, 0, 0, 0, 0, 0, 0);

    // Plane leaves the samples at 0, and the new minimum shifts their height: 128 steps of 1.0
    // above -127 less 254 / 510 gives 0.50196. The deviations stay 0, which shows that the mean
    // comes from the levelled rows and the current value dimension.
    buffer->SetDimMin(2, -127.0);
    ASSERT_TRUE(CalcAreaRoughness(buffer.get(), plane.get(), all, TRUE, &stats));
    ExpectStats(stats, 1.0 - 254.0 / 510.0, 0, 0, 0, 0, 0);
    EXPECT_NEAR(stats.mean, 0.50196078, 1e-8);
}

TEST(RoughnessTest, FlatAreaAboutTheMeanAndAboutZero)
{
    auto buffer = MakeBuffer(16, 16, [](int, int) { return 5; });
    auto raw = Operation(buffer.get(), CLineOperationList::kRaw);
    RoughnessStats stats;
    ASSERT_TRUE(CalcAreaRoughness(buffer.get(), raw.get(), CRect(2, 10, 12, 3), TRUE, &stats));
    ExpectStats(stats, 5, 0, 0, 0, 0, 0);
    // About 0, for a direct caller: the deviations are the heights themselves.
    ASSERT_TRUE(CalcAreaRoughness(buffer.get(), raw.get(), CRect(2, 10, 12, 3), FALSE, &stats));
    // Peak and valley are both 5 because they are taken from 0 here. Peak to valley is the
    // distance between the extremes and does not depend on the reference.
    ExpectStats(stats, 5, 5, 5, 5, 5, 0);
}

TEST(RoughnessTest, AreaSkipsRowsTheOperationDoesNotGive)
{
    // A 0-point buffer has rows of NULL: nothing to measure.
    CDataBuffer empty(0, 8, 0);
    auto raw = Operation(&empty, CLineOperationList::kRaw);
    RoughnessStats stats;
    // The rectangle also reaches past the last point of this buffer, so the call has to refuse it
    // without reading a row.
    EXPECT_FALSE(CalcAreaRoughness(&empty, raw.get(), CRect(0, 2, 2, 0), TRUE, &stats));

    // An unbound operation gives no row at all.
    auto buffer = MakeBuffer(8, 8, SampleP);
    // The operation is created without SetSource. The rectangle itself is valid, so the refusal
    // must come from having no row to measure and not from the guards.
    std::unique_ptr<CLineOperation> unbound(CLineOperationList().Create(CLineOperationList::kRaw));
    EXPECT_FALSE(CalcAreaRoughness(buffer.get(), unbound.get(), CRect(0, 2, 2, 0), TRUE, &stats));
}

TEST(RoughnessTest, LineRunGuards)
{
    // The samples form a ramp that rises by 3 a point, so the mean of a run is the sample at its
    // middle point. That makes the mean show which points were really measured.
    auto buffer = MakeBuffer(20, 3, [](int x, int) { return x * 3 - 20; });
    auto raw = Operation(buffer.get(), CLineOperationList::kRaw);
    RoughnessStats forward;
    RoughnessStats backward;
    ASSERT_TRUE(CalcLineRoughness(buffer.get(), raw.get(), 1, 10, 14, TRUE, &forward));
    // The ends of a run may come in either order and both belong to it: 14 to 10 covers the same
    // five samples as 10 to 14.
    ASSERT_TRUE(CalcLineRoughness(buffer.get(), raw.get(), 1, 14, 10, TRUE, &backward));
    ExpectStats(backward, forward.mean, forward.meanAbsDev, forward.rms, forward.peak, forward.valley,
                forward.peakToValley);
    // Points 10 to 14 hold 10, 13, 16, 19 and 22, with the mean 16 at point 12.
    EXPECT_NEAR(forward.mean, 12 * 3 - 20, kTol);

    struct Case
    {
        // p0 and p1 are inclusive, unlike the right edge of an area. A run is first cut to the
        // points 0 to 19 and then needs at least five samples, so an end outside the buffer is
        // accepted as long as enough points remain. A line outside the buffer is refused, not cut.
        int line, p0, p1;
        bool accepted;
    } const cases[] = {
        {1, 10, 13, false},   // four samples
        {1, 16, 40, false},   // cut to 16..19: four samples
        {1, 15, 40, true},    // cut to 15..19
        {1, -3, 2, false},    // from 0: three samples
        {1, -3, 4, true},
        {-1, 0, 10, false},
        {3, 0, 10, false},    // past the last line
        {2, 0, 19, true},
    };
    for (const Case& c : cases) {
        RoughnessStats out;
        // The marker shows that a refused run writes nothing to the result.
        out.rms = 7.0;
        EXPECT_EQ(CalcLineRoughness(buffer.get(), raw.get(), c.line, c.p0, c.p1, TRUE, &out),
                  c.accepted ? TRUE : FALSE)
            << c.line << ": " << c.p0 << ".." << c.p1;
        if (!c.accepted) {
            EXPECT_EQ(out.rms, 7.0);
        }
    }
    RoughnessStats cut;
    // The cut leaves points 15 to 19, whose middle is point 17 with the sample 31. Any point taken
    // from beyond the end would move the mean.
    ASSERT_TRUE(CalcLineRoughness(buffer.get(), raw.get(), 0, 15, 400, TRUE, &cut));
    EXPECT_NEAR(cut.mean, 17 * 3 - 20, kTol);

    // The line number is valid here, but the cut leaves no points at all.
    CDataBuffer empty(0, 2, 0);
    auto emptyRaw = Operation(&empty, CLineOperationList::kRaw);
    RoughnessStats out;
    EXPECT_FALSE(CalcLineRoughness(&empty, emptyRaw.get(), 0, 0, 10, TRUE, &out));
    EXPECT_FALSE(CalcLineRoughness(nullptr, raw.get(), 0, 0, 10, TRUE, &out));
    EXPECT_FALSE(CalcLineRoughness(buffer.get(), nullptr, 0, 0, 10, TRUE, &out));
}

TEST(RoughnessTest, LineFigures)
{
    // (0, 100, 0, -100) four times.
    auto square = MakeBuffer(16, 1, [](int x, int) { return x % 2 == 0 ? 0 : x % 4 == 1 ? 100 : -100; });
    auto raw = Operation(square.get(), CLineOperationList::kRaw);
    RoughnessStats stats;
    ASSERT_TRUE(CalcLineRoughness(square.get(), raw.get(), 0, 0, 15, TRUE, &stats));
    // The mean is 0, so the mean absolute deviation is (0 + 100 + 0 + 100) / 4 = 50 and the rms is
    // the root of 20000 / 4 = 5000, that is 70.71.
    ExpectStats(stats, 0, 50, 70.71067811865476, 100, -100, 200);

    // Q: 100 where x mod 16 < 8, else -100.
    auto q = MakeBuffer(64, 2, SampleQ);
    auto qRaw = Operation(q.get(), CLineOperationList::kRaw);
    ASSERT_TRUE(CalcLineRoughness(q.get(), qRaw.get(), 1, 0, 63, TRUE, &stats));
    ExpectStats(stats, 0, 100, 100, 100, -100, 200);
}
// An operation with an output line of its own (overwritten by each Apply) that counts its calls:
// each row of the buffer mirrored around 10, which no other image gives.
class CCountingMirror : public CLineOperation
{
public:
    // Counts the request before passing it on, so a second request for a row is noticed even if
    // the base class were to answer it from an earlier result.
    const signed char* Apply(WORD line) override
    {
        ++applied[line];
        return CLineOperation::Apply(line);
    }
    // Calls by line number. A line that was not asked for has no entry, so the size of the map is
    // the number of different lines requested.
    std::map<WORD, int> applied;

protected:
    void Compute(const signed char* in, signed char* out, int n) override
    {
        // Sample -100 becomes 120 and sample 99 becomes -79. The clamp keeps the result in the
        // range of a signed char: -128 would give 148 and is held at 127.
        for (int x = 0; x < n; ++x)
            out[x] = static_cast<signed char>(std::clamp(20 - in[x], -128, 127));
    }
};

TEST(RoughnessTest, EachRowIsLevelledOnceAndBothPassesSeeTheSameRows)
{
    // Samples run from -100 to 99 and differ between neighbouring rows, so a row that is mixed up
    // with another changes the figures.
    const auto sample = [](int x, int y) { return (x * 7 + y * 13) % 200 - 100; };
    auto buffer = MakeBuffer(24, 16, sample);
    // The rows as the operation gives them, measured as they are.
    auto mirrored = MakeBuffer(24, 16, [&](int x, int y) { return std::clamp(20 - sample(x, y), -128, 127); });
    auto raw = Operation(mirrored.get(), CLineOperationList::kRaw);
    for (const CRect& area : {CRect(0, 16, 24, 0), CRect(3, 11, 17, 2)}) {
        CCountingMirror mirror;
        mirror.SetSource(buffer.get());
        for (BOOL aboutMean : {TRUE, FALSE}) {
            // The same operation serves both references, so the counts of the previous measurement
            // have to go first.
            mirror.applied.clear();
            RoughnessStats levelled, expected;
            ASSERT_TRUE(CalcAreaRoughness(buffer.get(), &mirror, area, aboutMean, &levelled));
            ASSERT_TRUE(CalcAreaRoughness(mirrored.get(), raw.get(), area, aboutMean, &expected));
            // Exact equality is intended: both calls measure the same sample values on the same
            // scale, so there is no rounding difference to allow for. A mismatch means that the
            // passes saw different rows, for instance the output line after a later Apply had
            // overwritten it.
            EXPECT_EQ(levelled.mean, expected.mean);
            EXPECT_EQ(levelled.meanAbsDev, expected.meanAbsDev);
            EXPECT_EQ(levelled.rms, expected.rms);
            EXPECT_EQ(levelled.peak, expected.peak);
            EXPECT_EQ(levelled.valley, expected.valley);
            EXPECT_EQ(levelled.peakToValley, expected.peakToValley);
            // One entry per line of the area, each within its bounds and with a count of 1: no row
            // is left out, read from outside or levelled again for the second pass.
            ASSERT_EQ(mirror.applied.size(), static_cast<size_t>(area.top - area.bottom));
            for (const auto& [line, count] : mirror.applied) {
                EXPECT_GE(line, area.bottom);
                EXPECT_LT(line, area.top);
                EXPECT_EQ(count, 1) << "line " << line;
            }
        }
    }

    CCountingMirror mirror;
    mirror.SetSource(buffer.get());
    RoughnessStats levelled, expected;
    ASSERT_TRUE(CalcLineRoughness(buffer.get(), &mirror, 5, 2, 20, TRUE, &levelled));
    ASSERT_TRUE(CalcLineRoughness(mirrored.get(), raw.get(), 5, 2, 20, TRUE, &expected));
    EXPECT_EQ(levelled.meanAbsDev, expected.meanAbsDev);
    EXPECT_EQ(levelled.peakToValley, expected.peakToValley);
    EXPECT_EQ(mirror.applied, (std::map<WORD, int>{{5, 1}}));
}

// The statistics as two passes over the heights in doubles work them out, one sample at a time.
RoughnessStats ReferenceStats(const CDataBuffer& buffer, const CRect& area, bool aboutMean)
{
    // The samples are read straight from the buffer, so this is a reference for an operation that
    // leaves the rows as they are. The area must not be empty, because the sum is divided by the
    // number of samples.
    double sum = 0.0;
    long n = 0;
    for (long y = area.bottom; y < area.top; ++y)
        for (long x = area.left; x < area.right; ++x, ++n)
            sum += RoughnessHeight(&buffer, buffer.GetLine(static_cast<WORD>(y))[x]);
    RoughnessStats stats;
    stats.mean = sum / static_cast<double>(n);
    // The mean has to be complete before the second pass starts, since each deviation is measured
    // from it; about 0 the heights themselves are summed.
    const double reference = aboutMean ? stats.mean : 0.0;
    // The extremes start beyond any height the tests use, so the first sample replaces both.
    double absSum = 0.0, squareSum = 0.0, highest = -1.7e307, lowest = 1.7e307;
    for (long y = area.bottom; y < area.top; ++y) {
        for (long x = area.left; x < area.right; ++x) {
            const double z = RoughnessHeight(&buffer, buffer.GetLine(static_cast<WORD>(y))[x]);
            absSum += std::fabs(z - reference);
            squareSum += (z - reference) * (z - reference);
            highest = std::max(highest, z);
            lowest = std::min(lowest, z);
        }
    }
    stats.meanAbsDev = absSum / static_cast<double>(n);
    stats.rms = std::sqrt(squareSum / static_cast<double>(n));
    stats.peak = highest - reference;
    stats.valley = lowest - reference;
    stats.peakToValley = std::fabs(highest - lowest);
    return stats;
}

// Stricter than comparing the doubles: 0.0 and -0.0 are equal as numbers but not as bytes. It lets
// the two code paths differ in no bit of a figure.
bool SameBytes(const RoughnessStats& a, const RoughnessStats& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(RoughnessTest, BothPathsGiveTheFiguresOfTheHeightsByteForByte)
{
    // Random areas of random images, full of the end values, on value dimensions of either sign,
    // far from 0 and near it; every row length from 1 to 70 and 4096.
    std::mt19937 random(61);
    std::uniform_int_distribution<int> any(-128, 127);
    std::uniform_int_distribution<int> pick(0, 7);
    // Each pair is the minimum and the range of the value dimension. The last pair makes every
    // height 0, and the third falls as the samples rise, so the highest sample is the lowest
    // height.
    const double dimensions[][2] = {{kSampleMin, 254.0}, {-3.0, 1e-3}, {1e4, -40.0}, {0.0, 0.0}};
    int round = 0;
    for (int width : RowLengths({4096})) {
        const double* dimension = dimensions[round % 4];
        const int flat = any(random);
        // The increment comes after round has also picked the dimension above. With 4 dimensions
        // and 3 kinds, twelve widths in a row go through each combination once.
        const int kind = round++ % 3;
        auto buffer = MakeBuffer(static_cast<WORD>(width + 3), 6, [&](int, int) {
            // Kind 0 is random, kind 1 draws from this table, where six of the eight entries are
            // fixed, and kind 2 repeats one sample. End values make the sums of samples and
            // squares as large as they can get.
            const int ends[] = {-128, -127, 127, 126, -126, 0, any(random), any(random)};
            return kind == 0 ? any(random) : kind == 1 ? ends[pick(random)] : flat;
        }, dimension[0], dimension[1]);
        auto raw = Operation(buffer.get(), CLineOperationList::kRaw);
        auto plane = Operation(buffer.get(), CLineOperationList::kPlane);
        // The area starts at point 2 and stops one point short of the row's end, so a path that
        // works on blocks and reads too much on either side picks up foreign samples. Widths below
        // 4 take five lines, the others four, so even a width of 1 has at least four samples.
        const CRect area(2, 5, 2 + width, width < 4 ? 0 : 1);
        for (BOOL aboutMean : {TRUE, FALSE}) {
            SCOPED_TRACE(::testing::Message() << width << " wide, kind " << kind << ", about the mean " << aboutMean);
            RoughnessStats wide, baseline, line, lineBaseline;
            ASSERT_TRUE(CalcAreaRoughness(buffer.get(), raw.get(), area, aboutMean, &wide));
            // The first result comes from the path chosen by default; forcing the baseline repeats
            // the same measurement on the other one.
            VectorPath::ForceBaseline(true);
            ASSERT_TRUE(CalcAreaRoughness(buffer.get(), raw.get(), area, aboutMean, &baseline));
            // Points 2 to width + 1 are inclusive, so the run has width samples. Below five it is
            // refused, which is why the answer is kept and compared with the other path's instead
            // of being required to be TRUE.
            const BOOL lineMeasured = CalcLineRoughness(buffer.get(), plane.get(), 3, 2, width + 1, aboutMean, &lineBaseline);
            // The switch is set for the whole class, not for one call, so it has to be undone
            // before the line is measured again on the default path.
            VectorPath::ForceBaseline(false);
            EXPECT_TRUE(SameBytes(wide, baseline));
            EXPECT_EQ(CalcLineRoughness(buffer.get(), plane.get(), 3, 2, width + 1, aboutMean, &line), lineMeasured);
            EXPECT_TRUE(SameBytes(line, lineBaseline));

            const RoughnessStats expected = ReferenceStats(*buffer, area, aboutMean);
            // The tolerance follows the size of the dimension: around 10000 it is 1e-8, around 3
            // it is 3e-12. The floor of 1e-300 keeps it above zero when both values are 0, where
            // the figures must practically be 0 themselves.
            const double scale = std::max({1e-300, std::fabs(dimension[0]), std::fabs(dimension[1])});
            for (auto field : {&RoughnessStats::mean, &RoughnessStats::meanAbsDev, &RoughnessStats::rms,
                               &RoughnessStats::peak, &RoughnessStats::valley, &RoughnessStats::peakToValley})
                EXPECT_NEAR(wide.*field, expected.*field, 1e-12 * scale);
            if (kind == 2 && aboutMean) {
                // A flat area deviates by exactly nothing.
                EXPECT_EQ(wide.meanAbsDev, 0.0);
                EXPECT_EQ(wide.rms, 0.0);
                EXPECT_EQ(wide.peakToValley, 0.0);
            }
        }
    }
}
} // namespace
