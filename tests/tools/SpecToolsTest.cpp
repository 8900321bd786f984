// The spectroscopy tools on F64 with a stand-in Spectroscopy block: a path writes both ends
// at every commit (and at least two points), a point writes one point, a double click writes
// once more, a right click keeps what was written.
#include "control/FxBlock.h"
#include "core/DataBuffer.h"
#include "core/PanelManager.h"
#include "control/Spectroscopy.h"
#include "platform/InputSimulation.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/PanelTestBlock.h"
#include "tests/support/app/ToolFixtures.h"
#include "tools/SpecPathTool.h"
#include "tools/SpecPointTool.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewArea.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

// The tests install a tool on the area and feed it simulated mouse messages; the block enters its
// writes into the log as text. The expected numbers follow from the image: pixel (px, py) is x =
// px / 10, y = (64 - py) / 10 and z = 32 - py, so (10, 50) gives (1, 1.4, -18) and (40, 20) gives
// (4, 4.4, 12).
class SpecToolsTest : public ToolFixture
{
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        ShowF64();
        area = Area();
        ASSERT_NE(area, nullptr);
    }
    void TearDown() override
    {
        // The tool goes before the block it writes.
        if (area)
            area->SetTool(nullptr);
        ToolFixture::TearDown();
    }
    // The pause on the virtual clock keeps the next press from being taken as part of a double
    // click.
    void Release(CPoint at)
    {
        SimulateMouse(area, WM_LBUTTONUP, at);
        RunFor(1000);
    }

    // Declared before block, which is constructed with it and writes into it: members are built in
    // this order and destroyed in reverse.
    Log log;
    CPanelTestBlock block{CFxBlock::kSpectroscopy, log};
    CViewArea* area = nullptr;
};

TEST_F(SpecToolsTest, APathWritesItsEndsAtTheReleaseAndAtLeastTwoPoints)
{
    struct SCase
    {
        long points;
        Log expected;
    };
    // A stored count of 1 is too few for a path, so a third write after the two ends raises it to
    // 4; a count of 10 is left alone.
    const SCase cases[] = {
        {1, {"Set 1 V[1,1.4,-18]", "Set 2 V[4,4.4,12]", "Set 9 L[4]"}},
        {10, {"Set 1 V[1,1.4,-18]", "Set 2 V[4,4.4,12]"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.points);
        block.Store(CSpectroscopy::ParamSpecPoints, CFxValue(c.points));
        area->SetTool(new CSpecPathTool(&block));
        log.clear();
        SimulateMouse(area, WM_LBUTTONDOWN, CPoint(10, 50));
        SimulateMouse(area, WM_MOUSEMOVE, CPoint(40, 20), MK_LBUTTON);
        EXPECT_TRUE(log.empty());
        Release(CPoint(40, 20));
        EXPECT_EQ(log, c.expected);
        // A double click away from the grips writes the same once more, last.
        log.clear();
        SimulateDoubleClick(area, CPoint(5, 5));
        EXPECT_EQ(area->GetTool(), nullptr);
        // Only the last two entries are compared, so writes made by the earlier clicks of the
        // double click don't matter.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (Log{c.expected[0], c.expected[1]}));
        RunFor(1000);
    }
}

TEST_F(SpecToolsTest, APointWritesOnePointAndARightClickKeepsIt)
{
    block.Store(CSpectroscopy::ParamSpecPoints, CFxValue(10L));
    area->SetTool(new CSpecPointTool(&block));
    log.clear();
    SimulateMouse(area, WM_LBUTTONDOWN, CPoint(30, 40));
    Release(CPoint(30, 40));
    // Pixel (30, 40) is (3, 2.4, -8). Both ends get that position, and the count goes from 10 to 1
    // before them, whereas a path writes its count last.
    EXPECT_EQ(log, (Log{"Set 9 L[1]", "Set 1 V[3,2.4,-8]", "Set 2 V[3,2.4,-8]"}));
    log.clear();
    SimulateMouse(area, WM_RBUTTONDOWN, CPoint(30, 40));
    SimulateMouse(area, WM_RBUTTONUP, CPoint(30, 40));
    EXPECT_EQ(area->GetTool(), nullptr);
    EXPECT_TRUE(log.empty());
    // The empty log shows that the right click wrote nothing; reading the block shows that the
    // position from the release is still there.
    CFxValue value = CFxValue::None();
    CVector3 to;
    block.GetValue(value, CSpectroscopy::ParamSpecPosTo).GetVector(to);
    EXPECT_DOUBLE_EQ(to.x, 3.0);
    EXPECT_DOUBLE_EQ(to.z, -8.0);
}

TEST_F(SpecToolsTest, ThePathsLengthCountsTheHeightOnlyInTheUnitOfThePositions)
{
    auto* panel = dynamic_cast<CToolInfoPanel*>(App().GetViewPanels()->FindPanel(CPanelManager::kToolInfoPanel));
    ASSERT_NE(panel, nullptr);
    // 3um across, 3um up and 30 of the value's unit higher.
    const std::pair<const char*, const char*> cases[] = {{"nm", "4.24um"}, {"um", "30.3um"}};
    for (const auto& [zUnit, length] : cases) {
        SCOPED_TRACE(zUnit);
        // Only the unit of the height changes, its numbers stay. With nm the length is sqrt(9 + 9)
        // = 4.24; with um, the unit of the positions, the height counts too: sqrt(9 + 9 + 900) =
        // 30.3.
        DataSet()->GetBuffer(0, 0)->SetDimUnit(2, zUnit);
        area->SetTool(new CSpecPathTool(&block));
        EXPECT_EQ(panel->GetInfo1Label(), CString("Length"));
        SimulateMouse(area, WM_LBUTTONDOWN, CPoint(10, 50));
        SimulateMouse(area, WM_MOUSEMOVE, CPoint(40, 20), MK_LBUTTON);
        Release(CPoint(40, 20));
        EXPECT_EQ(panel->GetInfo1Text(), CString(length));
        area->SetTool(nullptr);
    }
}

TEST_F(SpecToolsTest, WithoutABlockNothingIsWrittenAndApplyingFails)
{
    auto* path = new CSpecPathTool(nullptr);
    area->SetTool(path);
    SimulateMouse(area, WM_LBUTTONDOWN, CPoint(10, 50));
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(40, 20), MK_LBUTTON);
    Release(CPoint(40, 20));
    EXPECT_FALSE(path->Apply());
    EXPECT_TRUE(log.empty());
}
} // namespace
