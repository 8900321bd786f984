// Levelling along a drawn line: every crossed line corrected exactly once (skipped lines
// included, either direction), saturation instead of wrap-around, the processed copy of the
// lines outside, and the lines that are left alone.
#include "tests/tools/HeightImages.h"
#include "tools/LineLevel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A distinct non-zero offset per inner line; none on the first and the last line.
int Offset(int line)
{
    if (line == 0 || line == 63)
        return 0;
    return (line % 2 ? 1 : -1) * (1 + line * 7 % 20);
}

std::unique_ptr<CDataBuffer> RawCopy(const CDataBuffer& source)
{
    auto copy = std::make_unique<CDataBuffer>(source.GetPoints(), source.GetLines(), 0);
    for (WORD y = 0; y < source.GetLines(); ++y)
        std::memcpy(copy->GetLine(y), source.GetLine(y), source.GetPoints());
    return copy;
}

TEST(LineLevelTest, EveryCrossedLineIsCorrectedOnce)
{
    auto image = MakeBuffer(64, 64, [](int x, int y) { return x - 32 + Offset(y); });
    auto raw = Operation(image.get(), CLineOperationList::kRaw);
    struct Case
    {
        int x1, y1, x2, y2;
    } const cases[] = {
        {32, 0, 32, 63},
        {32, 63, 32, 0},
        // Beyond the image: clamped to its first and last line.
        {32, -5, 32, 70},
    };
    for (const Case& c : cases) {
        auto dst = RawCopy(*image);
        LevelLines(dst.get(), raw.get(), c.x1, c.y1, c.x2, c.y2);
        for (WORD y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(dst->GetLine(y)[x], x - 32) << c.y1 << " line " << y << " point " << x;
    }
}

TEST(LineLevelTest, ShiftedSamplesSaturate)
{
    auto image = MakeBuffer(64, 64, [](int x, int y) { return y != 10 ? 50 : x == 32 ? -100 : 100; });
    auto raw = Operation(image.get(), CLineOperationList::kRaw);
    auto dst = RawCopy(*image);
    LevelLines(dst.get(), raw.get(), 32, 0, 32, 63);
    for (WORD y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(dst->GetLine(y)[x], y != 10 ? 50 : x == 32 ? 50 : 127) << y << " " << x;
}

TEST(LineLevelTest, LinesOutsideTakeTheProcessedCopy)
{
    // "Plane" levels every row of P to exactly 0; the line crosses only lines 10 .. 20.
    auto image = MakeBuffer(64, 64, SampleP);
    auto plane = Operation(image.get(), CLineOperationList::kPlane);
    auto dst = RawCopy(*image);
    LevelLines(dst.get(), plane.get(), 32, 10, 40, 20);
    for (WORD y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(dst->GetLine(y)[x], 0) << y << " " << x;
}

TEST(LineLevelTest, LinesSpanningUnderTwoScanLinesChangeNothing)
{
    auto image = MakeBuffer(64, 64, SampleP);
    auto plane = Operation(image.get(), CLineOperationList::kPlane);
    for (int y2 : {5, 6}) {
        auto dst = RawCopy(*image);
        LevelLines(dst.get(), plane.get(), 0, 5, 63, y2);
        for (WORD y = 0; y < 64; ++y)
            ASSERT_EQ(std::memcmp(dst->GetLine(y), image->GetLine(y), 64), 0) << y2 << " " << y;
    }
    LevelLines(nullptr, plane.get(), 0, 0, 0, 63);
    auto dst = RawCopy(*image);
    LevelLines(dst.get(), nullptr, 0, 0, 0, 63);
    EXPECT_EQ(std::memcmp(dst->GetLine(7), image->GetLine(7), 64), 0);
}
} // namespace
