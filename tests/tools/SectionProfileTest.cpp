// The profile along a line: sample count, positions with both ends included, the exclusive ends
// of the pixel mapping, missing rows and operations, and the profile's dimensions.
#include "core/DataSet.h"
#include "tests/tools/HeightImages.h"
#include "tools/SectionProfile.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Holds a source image with its raw operation and a separate data set that receives the profile.
// Each test calls SampleSection on them and reads the result back through Profile.
class SectionProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_image = MakeBuffer(64, 64, SampleP);
        m_image->SetDimName(2, "Topography");
        m_raw = Operation(m_image.get(), CLineOperationList::kRaw);
        m_section.AddChannel("CrossSection");
        m_section.SetFrameCount(0, 1);
        // The starting size does not matter to the tests: SampleSection gives the buffer one point
        // per sample of the section, 89 for the diagonal.
        m_section.CreateBuffer(0, 0, 2, 1, 0);
    }

    std::vector<int> Profile() const
    {
        // The buffer is fetched anew on each call, because its size changes from one section to
        // the next.
        const CDataBuffer* profile = m_section.GetBuffer(0, 0);
        std::vector<int> samples;
        for (int i = 0; i < profile->GetPoints(); ++i)
            samples.push_back(profile->GetLine(0)[i]);
        return samples;
    }

    std::unique_ptr<CDataBuffer> m_image;
    std::unique_ptr<CLineOperation> m_raw;
    CDataSet m_section;
};

TEST_F(SectionProfileTest, SampleCountIsTheTruncatedDistance)
{
    struct Case
    {
        // The count is the length of the line in points, cut to a whole number: the root of 63² +
        // 63² is 89.1, so 89, and (1, 1) gives 1.41, so 1. The last case would be 84852 and is
        // held at 65535, the largest WORD.
        CPoint start, end;
        WORD count;
    } const cases[] = {
        {{0, 0}, {63, 63}, 89},
        {{63, 63}, {0, 0}, 89},
        {{0, 32}, {64, 31}, 64},
        {{0, 0}, {1, 1}, 1},
        {{5, 5}, {5, 5}, 0},
        {{0, 0}, {60000, 60000}, 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SectionSampleCount(c.start, c.end), c.count) << c.end.x;
}

TEST_F(SectionProfileTest, DiagonalRunsFromCornerToCorner)
{
    ASSERT_TRUE(SampleSection(&m_section, m_image.get(), m_raw.get(), CPoint(0, 0), CPoint(63, 63), 8.9));
    const std::vector<int> samples = Profile();
    ASSERT_EQ(samples.size(), 89u);
    for (int i = 0; i < 89; ++i) {
        // With both ends included, 89 samples make 88 steps, and the position is cut to a whole
        // point: sample 44 lies at 31.5 and reads point 31. Sample 88 lands exactly on 63.
        const int at = 63 * i / 88;
        EXPECT_EQ(samples[static_cast<size_t>(i)], SampleP(at, at)) << i;
    }
    EXPECT_EQ(samples.back(), 63);
    // Reading the image must leave the profile on its single line.
    EXPECT_EQ(m_section.GetBuffer(0, 0)->GetCurLine(), 0);
}

TEST_F(SectionProfileTest, ExclusiveEndsReadTheLastSampleAndBeyondReadsZero)
{
    // The area's right edge maps to point 64: it reads point 63, every point once.
    ASSERT_TRUE(SampleSection(&m_section, m_image.get(), m_raw.get(), CPoint(0, 32), CPoint(64, 32), 6.4));
    std::vector<int> samples = Profile();
    ASSERT_EQ(samples.size(), 64u);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(samples[static_cast<size_t>(x)], SampleP(x, 32)) << x;

    // Line 64 reads line 63; past it the samples are 0.
    ASSERT_TRUE(SampleSection(&m_section, m_image.get(), m_raw.get(), CPoint(10, 64), CPoint(10, 60), 1.0));
    samples = Profile();
    EXPECT_EQ(samples, (std::vector<int>{SampleP(10, 63), SampleP(10, 62), SampleP(10, 61), SampleP(10, 60)}));
    // Six samples in steps of 1.2 stand at 60, 61.2, 62.4, 63.6, 64.8 and 66. The fifth is cut to
    // 64 and repeats point 63; the last is beyond that and gives 0.
    ASSERT_TRUE(SampleSection(&m_section, m_image.get(), m_raw.get(), CPoint(60, 10), CPoint(66, 10), 1.0));
    samples = Profile();
    EXPECT_EQ(samples, (std::vector<int>{SampleP(60, 10), SampleP(61, 10), SampleP(62, 10), SampleP(63, 10),
                                         SampleP(63, 10), 0}));
}

TEST_F(SectionProfileTest, ShortLinesAndMissingOperationsGiveZeros)
{
    // Fills the profile with real samples first, so that the zeros below can be told from a buffer
    // that was never written.
    ASSERT_TRUE(SampleSection(&m_section, m_image.get(), m_raw.get(), CPoint(0, 0), CPoint(63, 63), 8.9));
    // One and a half samples: zeros, the size kept.
    EXPECT_FALSE(SampleSection(&m_section, m_image.get(), m_raw.get(), CPoint(0, 0), CPoint(1, 1), 0.1));
    EXPECT_EQ(Profile(), std::vector<int>(89, 0));

    // No operation, or one bound to another buffer: every sample 0 at the new size.
    for (CLineOperation* op : {static_cast<CLineOperation*>(nullptr), m_raw.get()}) {
        auto other = MakeBuffer(8, 8, SampleP);
        const CDataBuffer* source = op ? other.get() : m_image.get();
        ASSERT_TRUE(SampleSection(&m_section, source, op, CPoint(0, 0), CPoint(0, 5), 1.0));
        EXPECT_EQ(Profile(), std::vector<int>(5, 0));
    }

    EXPECT_FALSE(SampleSection(&m_section, nullptr, m_raw.get(), CPoint(0, 0), CPoint(0, 5), 1.0));
    EXPECT_FALSE(SampleSection(nullptr, m_image.get(), m_raw.get(), CPoint(0, 0), CPoint(0, 5), 1.0));
}

TEST_F(SectionProfileTest, ProfileTakesTheSectionLengthAndTheSourceValueScale)
{
    m_image->SetDimUnit(0, "nm");
    m_image->SetDimUnit(1, "pm");
    // The length of 2.5 is passed in by the caller and becomes the range of the profile's first
    // dimension; it is not worked out from the points.
    ASSERT_TRUE(SampleSection(&m_section, m_image.get(), m_raw.get(), CPoint(0, 0), CPoint(10, 0), 2.5));
    const CDataBuffer* profile = m_section.GetBuffer(0, 0);
    struct Dim
    {
        WORD dim;
        const char* name;
        const char* unit;
        double min, range;
    } const dims[] = {
        {0, "Section", "nm", 0.0, 2.5},
        {1, "", "pm", 0.0, 1.0},
        {2, "Topography", "nm", kSampleMin, 254.0},
    };
    for (const Dim& d : dims) {
        EXPECT_EQ(profile->GetDimName(d.dim), d.name) << d.dim;
        EXPECT_EQ(profile->GetDimUnit(d.dim), d.unit) << d.dim;
        EXPECT_DOUBLE_EQ(profile->GetDimMin(d.dim), d.min) << d.dim;
        EXPECT_DOUBLE_EQ(profile->GetDimRange(d.dim), d.range) << d.dim;
    }
}
} // namespace
