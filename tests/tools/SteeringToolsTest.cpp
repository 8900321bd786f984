// The zoom-area and move-path tools on a 200 x 200 area of F64 with a stand-in TipScan block
// (range (10, 10, 0), offset (1, 2, 3)): what a double click writes for squares and arrows,
// turned and tilted scan fields, the square of no extent and the area of no size, which write
// nothing, and the right click, which writes nothing either.
#include "control/FxBlock.h"
#include "control/TipScan.h"
#include "core/BaseWnd.h"
#include "core/NumericHelpers.h"
#include "core/PanelManager.h"
#include "platform/InputSimulation.h"
#include "platform/MessageBox.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/PanelTestBlock.h"
#include "tests/support/app/ToolFixtures.h"
#include "tools/MovePathTool.h"
#include "tools/ZoomAreaTool.h"
#include "views/DataView.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// With the scan range of 10 stored in SetUp, one pixel is 0.05 of the range, so 40 pixels make 2
// and 100 pixels make 5.
constexpr int kSide = 200;

// The usual course of a test is to install a tool on the area, drag, commit with a double click,
// and then look at three records: the log for which values were written and in what order, Stored
// for the numbers themselves, and ended for how often the tool reported its end.
class SteeringToolsTest : public ToolFixture
{
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        ShowF64();
        SetClientSize(DataView(), kSide, kSide);
        PaintPending();
        area = Area();
        ASSERT_NE(area, nullptr);
        // The expected results are worked out for exactly this size; any other would scale them
        // all.
        ASSERT_EQ(GetClientSize(area), CSize(kSide, kSide));
        block.Store(CTipScan::ParamScanRange, CFxValue(CVector3(10, 10, 0)));
        block.Store(CTipScan::ParamScanOffset, CFxValue(CVector3(1, 2, 3)));
        block.Store(CTipScan::ParamScanRotation, CFxValue(CVector3(0, 0, 0)));
        ClearBeepLog();
    }
    // googletest calls this even when an assertion in SetUp failed, so area can still be null. The
    // tool holds a pointer to block and has to go while block is alive.
    void TearDown() override
    {
        if (area)
            area->SetTool(nullptr);
        ToolFixture::TearDown();
    }

    // The pause after the release keeps a following press from being joined to this one as a
    // double click.
    void Drag(CPoint from, CPoint to)
    {
        SimulateMouse(area, WM_LBUTTONDOWN, from);
        SimulateMouse(area, WM_MOUSEMOVE, to, MK_LBUTTON);
        SimulateMouse(area, WM_LBUTTONUP, to);
        RunFor(1000);
    }
    // Away from every grip.
    void DoubleClick() { SimulateDoubleClick(area, CPoint(5, 195)); }
    // An id the block doesn't hold gives a default-constructed vector instead of a failure.
    CVector3 Stored(int id) const
    {
        const CFxValue* value = block.Find(id);
        CVector3 v;
        return value ? value->GetVector(v) : v;
    }
    void OnEnd(CViewArea*) { ++ended; }
    CToolEndCallback EndCallback() { return CToolEndCallback(this, &SteeringToolsTest::OnEnd); }

    std::vector<std::string> log;
    CPanelTestBlock block{CFxBlock::kTipScan, log};
    CViewArea* area = nullptr;
    int ended = 0;
};

// The turned and tilted cases go through trigonometric functions, so results such as the cosine of
// 90 degrees carry rounding errors and can't be compared exactly.
void ExpectNear(const CVector3& actual, const CVector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-8);
    EXPECT_NEAR(actual.y, expected.y, 1e-8);
    EXPECT_NEAR(actual.z, expected.z, 1e-8);
}

TEST_F(SteeringToolsTest, AZoomShrinksTheRangeToTheSquareAndMovesTheOffsetToItsCentre)
{
    struct SCase
    {
        CVector3 rotation;
        CPoint from, to;
        CVector3 range, offset;
    };
    // The rise of the third case: its square lies 2 above the centre of a field tilted by 10
    // degrees.
    const double tilt = 2.0 * std::tan(10.0 * kRadiansPerDegree);
    // The first square is 100 pixels wide and centred: the range halves to 5 and the offset stays.
    // The second is 40 wide, giving 2, with its centre 40 pixels right; that is 2 along x, which
    // the turn by 90 degrees makes 2 along y. The third has its centre 40 pixels above the middle,
    // so y grows by 2, as pixel rows count downwards, and z by the tilt.
    const SCase cases[] = {
        {CVector3(0, 0, 0), CPoint(50, 50), CPoint(150, 150), CVector3(5, 5, 0), CVector3(1, 2, 3)},
        {CVector3(0, 0, 90), CPoint(120, 80), CPoint(160, 120), CVector3(2, 2, 0), CVector3(1, 4, 3)},
        {CVector3(10, 0, 0), CPoint(80, 40), CPoint(120, 80), CVector3(2, 2, 0), CVector3(1, 4, 3 + tilt)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.from.x);
        // The previous case has overwritten range and offset, and the expected values start from
        // these.
        block.Store(CTipScan::ParamScanRange, CFxValue(CVector3(10, 10, 0)));
        block.Store(CTipScan::ParamScanOffset, CFxValue(CVector3(1, 2, 3)));
        block.Store(CTipScan::ParamScanRotation, CFxValue(c.rotation));
        area->SetTool(new CZoomAreaTool(&block), EndCallback());
        Drag(c.from, c.to);
        // The drag alone must not write; this also relies on Store leaving no entry in the log.
        EXPECT_TRUE(log.empty());
        DoubleClick();
        EXPECT_EQ(area->GetTool(), nullptr);
        ASSERT_EQ(log.size(), 2u);
        // Id 1 is the range and id 2 the offset, written in that order. Only the prefix is
        // compared as text; the numbers are checked with a tolerance.
        EXPECT_EQ(log[0].substr(0, 6), "Set 1 ");
        EXPECT_EQ(log[1].substr(0, 6), "Set 2 ");
        ExpectNear(Stored(CTipScan::ParamScanRange), c.range);
        ExpectNear(Stored(CTipScan::ParamScanOffset), c.offset);
        log.clear();
        RunFor(1000);
    }
    EXPECT_EQ(ended, 3);
    EXPECT_TRUE(GetBeepLog().empty());
}

TEST_F(SteeringToolsTest, TheSizeFollowsTheDrag)
{
    auto* panel = dynamic_cast<CToolInfoPanel*>(App().GetViewPanels()->FindPanel(CPanelManager::kToolInfoPanel));
    ASSERT_NE(panel, nullptr);
    area->SetTool(new CZoomAreaTool(&block));
    EXPECT_EQ(panel->GetInfo1Label(), CString("Size"));
    SimulateMouse(area, WM_LBUTTONDOWN, CPoint(50, 50));
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(150, 150), MK_LBUTTON);
    // 100 pixels of 200 across 6.4um.
    EXPECT_EQ(panel->GetInfo1Text(), CString("3.2um"));
    // Dragging back must shrink the readout as well: 50 of 200 pixels across 6.4um are 1.6um,
    // shown before the button is released.
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(100, 100), MK_LBUTTON);
    EXPECT_EQ(panel->GetInfo1Text(), CString("1.6um"));
    SimulateMouse(area, WM_LBUTTONUP, CPoint(100, 100));
}

TEST_F(SteeringToolsTest, ASquareOfNoExtentBeepsAndWritesNothing)
{
    area->SetTool(new CZoomAreaTool(&block), EndCallback());
    // Squared back onto its anchor after the band showed.
    SimulateMouse(area, WM_LBUTTONDOWN, CPoint(100, 100));
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(130, 130), MK_LBUTTON);
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(100, 100), MK_LBUTTON);
    SimulateMouse(area, WM_LBUTTONUP, CPoint(100, 100));
    RunFor(1000);
    DoubleClick();
    // Exactly one beep reports the refused zoom, and the tool still ends and calls back once.
    EXPECT_EQ(GetBeepLog(), (std::vector<UINT>{0xFFFFFFFF}));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(area->GetTool(), nullptr);
}

TEST_F(SteeringToolsTest, ARightClickWritesNothingAndEndsOnce)
{
    for (int kind = 0; kind < 2; ++kind) {
        // The two tool classes are different pointer types, so one is cast to CTool* to give the
        // conditional a common type.
        CTool* tool = kind == 0 ? static_cast<CTool*>(new CZoomAreaTool(&block)) : new CMovePathTool(&block);
        area->SetTool(tool, EndCallback());
        Drag(CPoint(50, 50), CPoint(150, 150));
        SimulateMouse(area, WM_RBUTTONDOWN, CPoint(5, 195));
        SimulateMouse(area, WM_RBUTTONUP, CPoint(5, 195));
        EXPECT_EQ(area->GetTool(), nullptr);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ended, 2);
}

TEST_F(SteeringToolsTest, AMoveShiftsOnlyTheOffsetAgainstTheArrow)
{
    area->SetTool(new CMovePathTool(&block));
    Drag(CPoint(100, 100), CPoint(200, 100));
    DoubleClick();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(0, 6), "Set 2 ");
    // The arrow runs 100 of 200 pixels to the right, which is 5 of the range of 10. The field
    // moves the opposite way: x goes from 1 to 1 - 5 = -4, while y and z stay.
    ExpectNear(Stored(CTipScan::ParamScanOffset), CVector3(-4, 2, 3));
}

TEST_F(SteeringToolsTest, AMoveOnAnAreaOfNoSizeWritesNothing)
{
    auto* tool = new CMovePathTool(&block);
    area->SetTool(tool);
    Drag(CPoint(100, 100), CPoint(200, 100));
    // Shrunk only after the drag, so the tool has an arrow but no area size to scale it by. Apply
    // is called directly because an area without size can't be clicked sensibly.
    SetClientSize(area, 0, 0);
    ASSERT_EQ(GetClientSize(area), CSize(0, 0));
    EXPECT_FALSE(tool->Apply());
    EXPECT_TRUE(log.empty());
}

TEST_F(SteeringToolsTest, WithoutABlockNeitherToolWritesAndApplyingFails)
{
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        CTool* tool = kind == 0 ? static_cast<CTool*>(new CZoomAreaTool(nullptr)) : new CMovePathTool(nullptr);
        area->SetTool(tool);
        Drag(CPoint(50, 50), CPoint(150, 150));
        // Called while the tool is still installed, as the pointer must not be used after
        // SetTool(nullptr).
        EXPECT_FALSE(tool->Apply());
        area->SetTool(nullptr);
    }
    EXPECT_TRUE(GetBeepLog().empty());
}

TEST_F(SteeringToolsTest, TheShiftTurnsWithTheFieldAndClimbsItsTiltedPlane)
{
    CZoomAreaTool::SScanFrame frame;
    // The sides differ so that mixing up the axes would show: 50 of 200 pixels are 2.5 along x but
    // 5 along y.
    frame.range = CVector3(10, 20, 0);
    struct SCase
    {
        CVector3 rotation;
        double dx, dy;
        CVector3 shift;
    };
    const double t = std::tan(30.0 * kRadiansPerDegree);
    // A turn by -90 degrees carries the 5 along y onto x. A tilt leaves x and y as they are and
    // only adds height: rotation.y raises along x, rotation.x along y, and with both at 30 degrees
    // the rises add up to (2.5 + 5) * t.
    const SCase cases[] = {
        {CVector3(0, 0, 0), 50, 0, CVector3(2.5, 0, 0)},
        {CVector3(0, 0, 90), 50, 0, CVector3(0, 2.5, 0)},
        {CVector3(0, 0, -90), 0, 50, CVector3(5, 0, 0)},
        {CVector3(0, 30, 0), 50, 0, CVector3(2.5, 0, 2.5 * t)},
        {CVector3(30, 30, 0), 50, 50, CVector3(2.5, 5, 7.5 * t)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.rotation.z);
        frame.rotation = c.rotation;
        ExpectNear(CZoomAreaTool::ScanShift(c.dx, c.dy, CSize(kSide, kSide), frame), c.shift);
    }
}
} // namespace
