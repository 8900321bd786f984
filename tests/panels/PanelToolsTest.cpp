// The tools the Scan and Spectroscopy panels start on their hosted images, on the simulator:
// zoom and move on the scan image, point and path on the handed-over image, the default beep
// where a view does not take the tool, and the buttons that follow each tool's life.
#include "control/Spectroscopy.h"
#include "control/TipScan.h"
#include "core/BaseWnd.h"
#include "panels/ScanPanel.h"
#include "panels/SpecPanel.h"
#include "platform/InputSimulation.h"
#include "platform/MessageBox.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"
#include "tools/MovePathTool.h"
#include "tools/SpecPathTool.h"
#include "tools/SpecPointTool.h"
#include "tools/ZoomAreaTool.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ViewArea.h"

#include <gtest/gtest.h>

namespace
{
// Each test activates a view, clicks a toolbar button, works the mouse in the view's area and
// reads the result back from the scan or spectroscopy block. A running tool shows in two places,
// the area's GetTool() and the checked button, and the tests compare both at the start and end of
// a tool's life. WhenReady sets the same small scan for every test, a square of side kRange around
// offset 0, and the expected shifts and tolerances are fractions of that side.
constexpr double kRange = 10.0;

class PanelToolsTest : public CReadySimulatorFixture
{
protected:
    // The parameters must settle before the panel is shown, and the beep log is emptied last, so
    // the tests can count beeps exactly.
    void WhenReady() override
    {
        scan->SetValue(CTipScan::ParamDatapoints, CFxValue(CVector3(32, 32, 0)));
        scan->SetValue(CTipScan::ParamMeasureMask, CFxValue(3L));
        scan->SetValue(CTipScan::ParamScanRange, CFxValue(CVector3(kRange, kRange, 0)));
        scan->SetValue(CTipScan::ParamScanOffset, CFxValue(CVector3(0, 0, 0)));
        ASSERT_TRUE(Settle());
        ScanPanel()->Show();
        ClearBeepLog();
    }

    // Gives false if the rig is not idle within the limit, so callers assert on it.
    bool Settle() { return RunUntil([this] { return Idle(); }, 20000); }
    CScanPanel* ScanPanel() const { return dynamic_cast<CScanPanel*>(scan->GetPanel()); }
    CSpecPanel* SpecPanel() const { return dynamic_cast<CSpecPanel*>(spectroscopy->GetPanel()); }
    // Gives null for a missing view and for a buffer view that holds no inner view.
    static CViewArea* AreaOf(CBufferView* view) { return view && view->GetView() ? view->GetView()->GetArea() : nullptr; }
    // Press, one move with the button held, release, then a pause that keeps the next press
    // from being a double click.
    static void Drag(CViewArea* area, CPoint from, CPoint to)
    {
        SimulateMouse(area, WM_LBUTTONDOWN, from);
        SimulateMouse(area, WM_MOUSEMOVE, to, MK_LBUTTON);
        SimulateMouse(area, WM_LBUTTONUP, to);
        RunFor(600);
    }
};

TEST_F(PanelToolsTest, ZoomOnTheImageHalvesTheRangeAndMovesTheOffset)
{
    CBufferView* image = ScanPanel()->GetDataSetView()->GetViewAt(1);
    // The toolbar click names no view; the tool goes to the active one.
    image->Activate();
    CViewArea* area = AreaOf(image);
    ASSERT_NE(area, nullptr);
    const CSize size = GetClientSize(area);
    CToolBar& bar = ScanPanel()->GetToolBar();
    ASSERT_TRUE(SimulateToolBarClick(&bar, CScanPanel::ID_ZOOM));
    ASSERT_NE(dynamic_cast<CZoomAreaTool*>(area->GetTool()), nullptr);
    EXPECT_TRUE(bar.IsButtonChecked(CScanPanel::ID_ZOOM));
    // A square of half the side in the right half.
    const CPoint from(size.cx / 2, size.cy / 4);
    // In an area of 200 by 200 the drag runs from (100, 50) to (199, 149); the -1 keeps the end on
    // the last pixel inside.
    Drag(area, from, CPoint(from.x + size.cx / 2 - 1, from.y + size.cy / 2 - 1));
    // Read after the drag but before the double click, which is what applies the zoom, so this is
    // still the old frame.
    const CZoomAreaTool::SScanFrame before = CZoomAreaTool::ReadScanFrame(scan);
    // The lower left corner lies outside the square just drawn.
    SimulateDoubleClick(area, CPoint(2, size.cy - 3));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(area->GetTool(), nullptr);
    EXPECT_FALSE(bar.IsButtonChecked(CScanPanel::ID_ZOOM));
    // Half of 10 is 5, with 0.5 allowed for whole pixels.
    EXPECT_NEAR(Vector(scan, CTipScan::ParamScanRange).x, kRange / 2, kRange / 20);
    // The square's centre lies a quarter of the width right of the middle, about 2.5 of 10; the
    // check asks only for more than 1.25.
    EXPECT_GT(Vector(scan, CTipScan::ParamScanOffset).x, before.offset.x + kRange / 8);
    EXPECT_TRUE(GetBeepLog().empty());

    // A second click on a checked button ends the tool.
    ASSERT_TRUE(SimulateToolBarClick(&bar, CScanPanel::ID_ZOOM));
    ASSERT_TRUE(SimulateToolBarClick(&bar, CScanPanel::ID_ZOOM));
    EXPECT_EQ(area->GetTool(), nullptr);
    EXPECT_FALSE(bar.IsButtonChecked(CScanPanel::ID_ZOOM));
}

TEST_F(PanelToolsTest, TheLineViewTakesNoZoomAndBeeps)
{
    CBufferView* line = ScanPanel()->GetDataSetView()->GetViewAt(0);
    line->Activate();
    // The click itself succeeds even though the view refuses the tool; the refusal shows in the
    // missing tool, the unchecked button and the beep.
    ASSERT_TRUE(SimulateToolBarClick(&ScanPanel()->GetToolBar(), CScanPanel::ID_ZOOM));
    EXPECT_EQ(AreaOf(line)->GetTool(), nullptr);
    EXPECT_FALSE(ScanPanel()->GetToolBar().IsButtonChecked(CScanPanel::ID_ZOOM));
    // Comparing the whole log also rules out a second beep.
    EXPECT_EQ(GetBeepLog(), std::vector<UINT>{MB_OK});
}

TEST_F(PanelToolsTest, MoveFromTheCentreToTheRightEdgeShiftsByHalfTheRange)
{
    CBufferView* image = ScanPanel()->GetDataSetView()->GetViewAt(1);
    image->Activate();
    CViewArea* area = AreaOf(image);
    const CSize size = GetClientSize(area);
    CToolBar& bar = ScanPanel()->GetToolBar();
    ASSERT_TRUE(SimulateToolBarClick(&bar, CScanPanel::ID_MOVE));
    ASSERT_NE(dynamic_cast<CMovePathTool*>(area->GetTool()), nullptr);
    const double before = Vector(scan, CTipScan::ParamScanOffset).x;
    // The end is one pixel past the last column, which makes the path exactly half the width: 100
    // to 200 in an area 200 wide.
    Drag(area, CPoint(size.cx / 2, size.cy / 2), CPoint(size.cx, size.cy / 2));
    SimulateDoubleClick(area, CPoint(2, 2));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(bar.IsButtonChecked(CScanPanel::ID_MOVE));
    // Dragging the image to the right moves the scan frame to the left, hence the minus: about -5,
    // give or take 0.5.
    EXPECT_NEAR(Vector(scan, CTipScan::ParamScanOffset).x - before, -kRange / 2, kRange / 20);
}

TEST_F(PanelToolsTest, PointAndLineWorkOnTheHandedOverImageOnly)
{
    CSpecPanel* panel = SpecPanel();
    CToolBar& bar = panel->GetToolBar();
    // The curves (frame 0) take no point.
    CBufferView* curves = panel->GetDataSetView()->GetViewAt(1);
    curves->Activate();
    // Makes sure that the refusal below is about a curve view of frame 0.
    ASSERT_EQ(curves->GetFrame(), 0);
    ASSERT_TRUE(SimulateToolBarClick(&bar, CSpecPanel::ID_POINT));
    EXPECT_EQ(GetBeepLog(), std::vector<UINT>{MB_OK});
    EXPECT_FALSE(bar.IsButtonChecked(CSpecPanel::ID_POINT));

    // One frame, handed over.
    scan->Trigger(CTipScan::CmdStartFrameUp);
    scan->Trigger(CTipScan::CmdFinishScanning);
    // Waits for the Start button as well as for idle, so the hand-over does not begin while the
    // panel still shows a running scan. The limit is far longer than Settle's because a whole
    // frame is scanned.
    ASSERT_TRUE(RunUntil([this] { return Idle() && !ScanPanel()->GetToolBar().IsButtonChecked(CScanPanel::ID_START); }, 600000));
    ASSERT_TRUE(SimulateToolBarClick(&ScanPanel()->GetToolBar(), CScanPanel::ID_SPEC));
    CBufferView* image = panel->GetDataSetView()->GetViewAt(0);
    image->Activate();
    CViewArea* area = AreaOf(image);
    ASSERT_NE(area, nullptr);
    const CSize size = GetClientSize(area);

    // Starts from 3 so that the 1 read back below can only come from the click.
    spectroscopy->SetValue(CSpectroscopy::ParamSpecPoints, CFxValue(3L));
    ASSERT_TRUE(SimulateToolBarClick(&bar, CSpecPanel::ID_POINT));
    ASSERT_NE(dynamic_cast<CSpecPointTool*>(area->GetTool()), nullptr);
    EXPECT_TRUE(bar.IsButtonChecked(CSpecPanel::ID_POINT));
    SimulateClick(area, CPoint(size.cx / 3, size.cy / 3));
    // The same pause as in Drag, because the next press comes at the same place.
    RunFor(600);
    CFxValue value(0L);
    EXPECT_EQ(spectroscopy->GetValue(value, CSpectroscopy::ParamSpecPoints).GetLong(), 1);
    const CVector3 from = Vector(spectroscopy, CSpectroscopy::ParamSpecPosFrom);
    const CVector3 to = Vector(spectroscopy, CSpectroscopy::ParamSpecPosTo);
    // A single point is stored as a path whose two ends are equal.
    EXPECT_EQ(from.x, to.x);
    EXPECT_EQ(from.y, to.y);
    SimulateDoubleClick(area, CPoint(size.cx / 3, size.cy / 3));
    EXPECT_EQ(area->GetTool(), nullptr);
    EXPECT_FALSE(bar.IsButtonChecked(CSpecPanel::ID_POINT));

    ASSERT_TRUE(SimulateToolBarClick(&bar, CSpecPanel::ID_LINE));
    ASSERT_NE(dynamic_cast<CSpecPathTool*>(area->GetTool()), nullptr);
    Drag(area, CPoint(size.cx / 4, size.cy / 2), CPoint(3 * size.cx / 4, size.cy / 2));
    // The point tool left the count at 1, so the drag itself must have set the default for a path.
    EXPECT_EQ(spectroscopy->GetValue(value, CSpectroscopy::ParamSpecPoints).GetLong(), CSpecPathTool::kDefaultPathPoints);
    // Releasing the button does not end the path tool; the next step needs it still running.
    EXPECT_TRUE(bar.IsButtonChecked(CSpecPanel::ID_LINE));
    // Point while Line runs: the path ends, its button with it.
    ASSERT_TRUE(SimulateToolBarClick(&bar, CSpecPanel::ID_POINT));
    EXPECT_FALSE(bar.IsButtonChecked(CSpecPanel::ID_LINE));
    EXPECT_TRUE(bar.IsButtonChecked(CSpecPanel::ID_POINT));
    // The log was never cleared in this test: the one beep is the refusal on the curves, and no
    // later tool added another.
    EXPECT_EQ(GetBeepLog().size(), 1u);

    // Photo captures the data set into a document.
    const int documents = App().GetDocumentCount();
    ASSERT_TRUE(SimulateToolBarClick(&bar, CSpecPanel::ID_PHOTO));
    EXPECT_EQ(App().GetDocumentCount(), documents + 1);
    // Photo acts once and starts no tool, so its button does not stay checked.
    EXPECT_FALSE(bar.IsButtonChecked(CSpecPanel::ID_PHOTO));
}
} // namespace
