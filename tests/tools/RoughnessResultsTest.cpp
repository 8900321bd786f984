// The roughness rows in the Result panel: names, order and formats of both tools, tiny values
// as 0, and the failure row.
#include "tests/tools/DocumentToolFixture.h"
#include "tools/Roughness.h"
#include "tools/RoughnessResults.h"

namespace
{
class RoughnessResultsTest : public DocumentToolFixture
{
};

TEST_F(RoughnessResultsTest, AreaAndLineRows)
{
    CResultPanel* panel = Results();
    ASSERT_NE(panel, nullptr);
    RoughnessStats stats;
    ASSERT_TRUE(CalcAreaRoughness(m_buffer, m_source->GetLineOperationObject(), CRect(0, 64, 64, 0), TRUE, &stats));
    // The rectangle in the call above has its bottom as the first line and its top one past the
    // last, so (0, 64, 64, 0) takes 64 points of 64 lines. The size passed here is the area, 6.4 *
    // 6.4 = 40.96.
    ShowRoughness(panel, m_set, kAreaRoughnessRows, &stats, 6.4 * 6.4, "um", "nm");
    EXPECT_EQ(panel->GetView(), m_set);
    EXPECT_EQ(panel->GetResultTitle(), "Area Roughness");
    EXPECT_EQ(ResultRows(), kAreaRowsOfP);

    // The mean of 4e-7 is the tiny value whose row has to read as 0; the other figures are those
    // of a square wave of +100 and -100.
    const RoughnessStats line{4e-7, 100.0, 100.0, 100.0, -100.0, 200.0};
    ShowRoughness(panel, nullptr, kLineRoughnessRows, &line, 6.40078, "um", "nm");
    EXPECT_EQ(panel->GetView(), nullptr);
    EXPECT_EQ(panel->GetResultTitle(), "Line Roughness");
    EXPECT_EQ(ResultRows(), kLineRowsOfQ);
}

TEST_F(RoughnessResultsTest, FailureRow)
{
    CResultPanel* panel = Results();
    ASSERT_NE(panel, nullptr);
    for (const RoughnessKind* kind : {&kAreaRoughnessRows, &kLineRoughnessRows}) {
        // Null statistics select the failure row: the title stays that of the kind, and a single
        // row carries the message as its name with an empty value.
        ShowRoughness(panel, m_set, *kind, nullptr, 1.0, "um", "nm");
        EXPECT_EQ(panel->GetResultTitle(), kind->title);
        EXPECT_EQ(ResultRows(), (Rows{{kind->failure, ""}}));
    }
    EXPECT_EQ(std::string(kAreaRoughnessRows.failure), "No valid area selected");
    EXPECT_EQ(std::string(kLineRoughnessRows.failure), "No valid line selected");
    // Without a panel the call has to return quietly; reaching the end of the test is the whole
    // check.
    ShowRoughness(nullptr, m_set, kAreaRoughnessRows, nullptr, 1.0, "um", "nm");
}
} // namespace
