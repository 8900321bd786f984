// The measuring tools on F64, driven by gestures on the area: their readouts in the Tool Info
// panel and in the data set's "Tool" group while they run, the units that decide what they
// show, and the area applying, cancelling and replacing a real tool.
#include "app/MainFrame.h"
#include "core/DataBuffer.h"
#include "core/PanelManager.h"
#include "platform/Cursor.h"
#include "platform/InputSimulation.h"
#include "platform/WndClass.h"
#include "platform/WndRef.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/ToolFixtures.h"
#include "tools/AngleMarker.h"
#include "tools/AngleTool.h"
#include "tools/DistanceMarker.h"
#include "tools/DistanceTool.h"
#include "tools/LineMarker.h"
#include "tools/MarkerGrip.h"
#include "tools/MeasureLengthTool.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewPanel.h"
#include "views/ViewArea.h"
#include "views/ViewTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Press, one move with the button held, release; then a pause, so that the next press starts
// afresh rather than making a double click.
void Drag(CWnd* wnd, CPoint from, CPoint to)
{
    // The button message carries no key state here; the move passes MK_LBUTTON because a tool sees
    // a drag only through moves with the button held. All points are client coordinates of wnd.
    SimulateMouse(wnd, WM_LBUTTONDOWN, from);
    SimulateMouse(wnd, WM_MOUSEMOVE, to, MK_LBUTTON);
    SimulateMouse(wnd, WM_LBUTTONUP, to);
    RunFor(1000);
}

// Fixture for tools on the F64 data set. It makes the data but shows no view, so that a test can
// still change units or choose the view kind before it calls ShowF64.
class MeasuringToolsTest : public ToolFixture
{
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        MakeF64DataSet();
        // FindPanel hands back a general panel, so the cast both gives access to the rows and
        // proves the type. A missing panel and one of another class both end as null and stop the
        // test here.
        m_panel = dynamic_cast<CToolInfoPanel*>(App().GetViewPanels()->FindPanel(CPanelManager::kToolInfoPanel));
        ASSERT_NE(m_panel, nullptr);
    }

    CDataBuffer* Buffer() const { return DataSet()->GetBuffer(0, 0); }
    // The value of an entry of the "Tool" group; "(none)" without the group or the entry.
    std::string ToolInfo(const char* name) const
    {
        if (DataSet()->FindGroup("Tool") < 0)
            return "(none)";
        // Selecting is a side effect that outlasts this const method: the data set keeps "Tool" as
        // its current group, and a test's later GetInfoCount counts that group's entries.
        DataSet()->SelectGroup("Tool");
        for (int i = 0; i < DataSet()->GetInfoCount(); ++i)
            if (DataSet()->GetInfoName(i) == CString(name))
                return DataSet()->GetInfoValue(i).GetString();
        return "(none)";
    }
    std::string Label1() const { return m_panel->GetInfo1Label().GetString(); }
    std::string Label2() const { return m_panel->GetInfo2Label().GetString(); }
    std::string Text1() const { return m_panel->GetInfo1Text().GetString(); }
    std::string Text2() const { return m_panel->GetInfo2Text().GetString(); }

    // Borrowed from the application's panel manager; the fixture does not delete it.
    CToolInfoPanel* m_panel = nullptr;
};

TEST_F(MeasuringToolsTest, LengthOfADragOnAnImageWithItsHeightDifferenceKeepingTheModifiedFlag)
{
    ShowF64();
    CViewArea* area = Area();
    // Both values are needed: the TRUE pass shows that the tool does not clear the flag, the FALSE
    // pass that its temporary "Tool" group does not set it.
    for (BOOL modified : {TRUE, FALSE}) {
        SCOPED_TRACE(modified);
        DataSet()->SetModified(modified);
        area->SetTool(new CMeasureLengthTool);
        EXPECT_EQ(DataSet()->IsModified(), modified);
        SimulateMouse(area, WM_LBUTTONDOWN, CPoint(10, 50));
        // The move goes 30 pixels right and 30 up. At 0.1um a pixel that is 3um each way, and
        // sqrt(9 + 9) = 4.24um.
        SimulateMouse(area, WM_MOUSEMOVE, CPoint(40, 20), MK_LBUTTON);
        // The readout follows the band; the group waits for the commit.
        EXPECT_EQ(Text1(), "4.24um");
        EXPECT_EQ(ToolInfo("Length"), "(none)");
        SimulateMouse(area, WM_LBUTTONUP, CPoint(40, 20));
        EXPECT_EQ(Label1(), "Length");
        EXPECT_EQ(Text1(), "4.24um");
        EXPECT_EQ(Label2(), "DeltaZ");
        EXPECT_EQ(Text2(), "30nm");
        EXPECT_EQ(DataSet()->GetGroupName(0), CString("Tool"));
        EXPECT_EQ(DataSet()->GetEntryName(1), CString("Length"));
        EXPECT_EQ(ToolInfo("Length"), "4.24um");
        EXPECT_EQ(ToolInfo("DeltaZ"), "30nm");
        EXPECT_EQ(DataSet()->IsModified(), modified);
        // Ending the tool has to take its group out again and still leave the flag as it was, so
        // the flag is checked after the start, the commit and the end.
        area->EndTool();
        EXPECT_EQ(DataSet()->FindGroup("Tool"), -1);
        EXPECT_EQ(DataSet()->IsModified(), modified);
        // The same view serves the second pass; without the pause its first press could count as
        // the second half of a double click.
        RunFor(1000);
    }
}

// A slanted length makes sense only where the two directions share a unit. The top view compares x
// with y, the line view x with z; where they differ, the tool shows the two parts as "Width" and
// "Height".
TEST_F(MeasuringToolsTest, TheUnitsDecideBetweenLengthAndWidthAndHeight)
{
    struct SCase
    {
        WORD kind;
        const char* yUnit;     // dimension 1
        const char* zUnit;     // dimension 2
        const char* label1;
        const char* label2;
        const char* text1;     // empty: not checked
        const char* text2;
    };
    // The same drag serves all rows. In the first, x stays in um and y is in nm, so 3um and 3nm
    // stand apart; in the second, both are in um and join to 4.24um, with the height difference of
    // 30nm in row 2.
    const SCase cases[] = {
        {CViewTypes::kTopView, "nm", "nm", "Width", "Height", "3um", "3nm"},
        {CViewTypes::kShadeView, "um", "nm", "Length", "DeltaZ", "4.24um", "30nm"},
        {CViewTypes::kLineView, "um", "um", "Length", "DeltaZ", "", ""},
        {CViewTypes::kLineView, "um", "nm", "Width", "Height", "", ""},
    };
    for (const SCase& c : cases) {
        // The labels repeat between rows, so the view kind and the z unit are needed to tell which
        // case failed.
        SCOPED_TRACE(std::string(c.label1) + " on kind " + std::to_string(c.kind) + " " + c.zUnit);
        MakeF64DataSet();
        // The units are set before the view is shown and the tool started, so the tool finds them
        // in place when it chooses its labels.
        Buffer()->SetDimUnit(1, c.yUnit);
        Buffer()->SetDimUnit(2, c.zUnit);
        ShowF64(c.kind);
        CViewArea* area = Area();
        area->SetTool(new CMeasureLengthTool);
        Drag(area, CPoint(10, 50), CPoint(40, 20));
        EXPECT_EQ(Label1(), c.label1);
        EXPECT_EQ(Label2(), c.label2);
        EXPECT_TRUE(m_panel->IsInfo2Visible());
        if (*c.text1) {
            EXPECT_EQ(Text1(), c.text1);
            EXPECT_EQ(Text2(), c.text2);
        } else {
            // A line view: the slanted length in its own units, or width and height apart.
            const CVector3 d = area->PixelToXYZ(40, 20) - area->PixelToXYZ(10, 50);
            const bool equal = std::string(c.zUnit) == "um";
            // With z in um all three components go into the length. With z in nm adding it to um
            // would mix units, so row 1 keeps to the x-y part and row 2 alone carries z.
            const double row1 = equal ? Length(d) : std::sqrt(d.x * d.x + d.y * d.y);
            EXPECT_EQ(m_panel->GetInfo1Text(), CToolInfoPanel::FormatValue("%.3g%s", row1, "um"));
            // Row 2 shows a magnitude: a drag that goes down in z reads the same as one that goes
            // up.
            EXPECT_EQ(m_panel->GetInfo2Text(), CToolInfoPanel::FormatValue("%.3g%s", std::fabs(d.z), c.zUnit));
        }
        EXPECT_EQ(ToolInfo(c.label1), Text1());
        // The tool goes first, then the window it worked on. The fixture's pointers are cleared
        // with it, since the next pass makes a new data set and view and nothing may reach the
        // destroyed ones.
        area->SetTool(nullptr);
        m_set->DestroyWindow();
        m_set = nullptr;
        m_bufferView = nullptr;
    }
}

TEST_F(MeasuringToolsTest, A3DViewHasNoLengthAndMirrorsNothing)
{
    ShowF64(CViewTypes::k3DView);
    CViewArea* area = Area();
    // The label and "undef." are there as soon as the tool is set, before any press; the drag that
    // follows must not turn them into a number or create a group.
    area->SetTool(new CMeasureLengthTool);
    EXPECT_EQ(Label1(), "Length");
    EXPECT_EQ(Text1(), "undef.");
    EXPECT_FALSE(m_panel->IsInfo2Visible());
    Drag(area, CPoint(10, 50), CPoint(40, 20));
    EXPECT_EQ(Text1(), "undef.");
    EXPECT_EQ(DataSet()->FindGroup("Tool"), -1);
    area->EndTool();
}

// A real tool that counts its final actions and its deletion.
class CCountedLengthTool : public CMeasureLengthTool
{
public:
    CCountedLengthTool(int* computed, int* deleted) : m_computed(computed), m_deleted(deleted) {}
    ~CCountedLengthTool() override { ++*m_deleted; }

protected:
    BOOL Compute() override
    {
        // Counting comes on top of the real action, so the tool under test behaves as in use. A
        // drag's commit does not come through here: after one, the cancelling and replacing tests
        // still find 0.
        ++*m_computed;
        return CMeasureLengthTool::Compute();
    }

private:
    int* m_computed;
    int* m_deleted;
};

// Each test starts with a counted tool that has a committed drag behind it and is still running,
// with all three counters at 0. What the counters show afterwards comes from the way the tool was
// ended.
class MeasuringToolsAreaTest : public MeasuringToolsTest
{
protected:
    void SetUp() override
    {
        MeasuringToolsTest::SetUp();
        ShowF64();
        area = Area();
        tool = new CCountedLengthTool(&computed, &deleted);
        // The area deletes the tool when it ends, so the fixture's tool pointer is good only until
        // then. The callback reports the end separately from the deletion.
        area->SetTool(tool, CToolEndCallback(this, &MeasuringToolsAreaTest::OnEnd));
        Drag(area, CPoint(10, 50), CPoint(40, 20));
    }
    void OnEnd(CViewArea*) { ++ended; }

    CViewArea* area = nullptr;
    CCountedLengthTool* tool = nullptr;
    int computed = 0;
    int deleted = 0;
    int ended = 0;
};

TEST_F(MeasuringToolsAreaTest, ADoubleClickAppliesOnceAndTheFollowingReleaseFindsNoTool)
{
    SimulateDoubleClick(area, CPoint(5, 5));
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(area->GetTool(), nullptr);
    // The button still has to come up after the double click has ended and deleted the tool. This
    // release must reach no tool, so the counters stay at 1.
    SimulateMouse(area, WM_LBUTTONUP, CPoint(5, 5));
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(DataSet()->FindGroup("Tool"), -1);
}

TEST_F(MeasuringToolsAreaTest, ARightClickCancelsWithoutTheFinalAction)
{
    // Cancelling reports the end and deletes the tool just as applying does; the difference lies
    // in computed, which stays 0.
    SimulateMouse(area, WM_RBUTTONDOWN, CPoint(5, 5));
    SimulateMouse(area, WM_RBUTTONUP, CPoint(5, 5));
    EXPECT_EQ(computed, 0);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(area->GetTool(), nullptr);
}

TEST_F(MeasuringToolsAreaTest, ANewToolEndsTheRunningOneWithItsMarkerAndGrips)
{
    ASSERT_NE(tool->GetMarker(), nullptr);
    // The reference becomes null when the grip window goes, so it can be asked after the tool is
    // deleted; a plain pointer would dangle.
    CWndRef<CMarkerGrip> grip(tool->GetMarker()->GetGrip(0));
    ASSERT_NE(grip.Get(), nullptr);
    auto* next = new CMeasureLengthTool;
    area->SetTool(next);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(computed, 0);
    EXPECT_EQ(grip.Get(), nullptr);
    // By now the old marker is gone, and the area must already point to the one of the new tool.
    // The cast brings both sides to the base type for the comparison.
    EXPECT_EQ(area->GetMarker(), static_cast<CMarker*>(next->GetMarker()));
    area->SetTool(nullptr);
    EXPECT_EQ(area->GetMarker(), nullptr);
    // With no tool left, a move over the area has to show the plain arrow and not a cursor set by
    // the former tool or its marker.
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(30, 30));
    EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_ARROW));
}
} // namespace

namespace
{
// A press on a grip window (at its marked point), then the rest of the gesture on the area,
// which holds the capture.
void GripDrag(CViewArea* area, CMarker* marker, int grip, CPoint to)
{
    // The press at (2, 2) is in the grip's own client coordinates, while the target is in the
    // area's. A null grip makes the assertion fail and return from this helper only; the calling
    // test runs on.
    CMarkerGrip* window = marker->GetGrip(grip);
    ASSERT_NE(window, nullptr);
    SimulateMouse(window, WM_LBUTTONDOWN, CPoint(2, 2));
    SimulateMouse(area, WM_MOUSEMOVE, to, MK_LBUTTON);
    SimulateMouse(area, WM_LBUTTONUP, to);
    RunFor(1000);
}

void ClickAt(CViewArea* area, CPoint at)
{
    SimulateClick(area, at);
    RunFor(1000);
}

TEST_F(MeasuringToolsTest, DistanceOfTwoParallelLinesWithLineBAsReference)
{
    ShowF64();
    CViewArea* area = Area();
    // The pointer is kept to reach the marker. It is valid until EndTool at the end of the test.
    auto* tool = new CDistanceTool;
    area->SetTool(tool);
    EXPECT_EQ(Label1(), "Distance");
    ClickAt(area, CPoint(32, 20));
    // Both lines lie on each other until B is dropped; the group holds what the panel shows.
    EXPECT_EQ(Text1(), "0um");
    EXPECT_EQ(ToolInfo("Distance"), "0um");
    // Line B follows the mouse from row 20 to row 44 and the second click drops it there: 24
    // pixels at 0.1um make 2.4um.
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(32, 44));
    ClickAt(area, CPoint(32, 44));
    EXPECT_EQ(Text1(), "2.4um");
    EXPECT_EQ(ToolInfo("Distance"), "2.4um");
    // Only row 1 shows: one entry.
    EXPECT_FALSE(m_panel->IsInfo2Visible());
    // The count is that of the group selected last, which is "Tool" thanks to the ToolInfo call
    // above.
    EXPECT_EQ(DataSet()->GetInfoCount(), 1);
    // Line B's end dragged onto its start: no reference line left.
    CDistanceMarker* marker = tool->GetMarker();
    // The first click was at x = 32 and the line starts at 16, half its length to the left. Grip
    // 4, the line's end, is then dropped on this very point; a reference of no length has no
    // direction, so the readout becomes a dash.
    ASSERT_EQ(marker->GetLineBStart(), CPoint(16, 44));
    GripDrag(area, marker, 4, marker->GetLineBStart());
    EXPECT_EQ(Text1(), "-");
    area->EndTool();
}

TEST_F(MeasuringToolsTest, AngleFromNoneToAStraightAndARightAngle)
{
    ShowF64();
    CViewArea* area = Area();
    auto* tool = new CAngleTool;
    area->SetTool(tool);
    // The first click lays leg 1 with its middle at the mouse: 16 pixels to either side of x = 36
    // give the start at 52 and the vertex at 20.
    ClickAt(area, CPoint(36, 30));
    CAngleMarker* marker = tool->GetMarker();
    EXPECT_EQ(marker->GetLeg1Start(), CPoint(52, 30));
    EXPECT_EQ(marker->GetVertex(), CPoint(20, 30));
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(38, 30));
    // Dropped on row 30, leg 2 runs from the vertex in the same direction as leg 1. A cosine above
    // 1 has no arc cosine, so it must be limited before the angle is taken.
    ClickAt(area, CPoint(38, 30));
    // The legs' cosine rounds just past 1 here.
    EXPECT_EQ(Text1(), "0\xB0");
    // Grip 3 is the end of leg 2. With the vertex at (20, 30), x = 5 on the same row points away
    // from leg 1, giving 180 degrees, and (20, 10) stands straight above it, giving 90.
    GripDrag(area, marker, 3, CPoint(5, 30));
    EXPECT_EQ(Text1(), "180\xB0");
    GripDrag(area, marker, 3, CPoint(20, 10));
    EXPECT_EQ(Text1(), "90\xB0");
    EXPECT_EQ(ToolInfo("Angle"), "90\xB0");
    EXPECT_FALSE(m_panel->IsInfo2Visible());
    area->EndTool();
}

TEST_F(MeasuringToolsTest, AnAngleOnACoarseLineViewWarnsOfTheResolution)
{
    // The two values lie on either side of the limit, 20 with the warning and 5 without. They do
    // not pin down where between them it is.
    for (const double times : {20.0, 5.0}) {
        SCOPED_TRACE(times);
        MakeF64DataSet();
        // z gets the unit of x, so that the ratio of the two steps below compares like with like.
        Buffer()->SetDimUnit(2, "um");
        ShowF64(CViewTypes::kLineView);
        CViewArea* area = Area();
        // The value range that makes one pixel step span `times` as much in x as in z.
        const CVector3 step = area->PixelToXYZ(1, 1) - area->PixelToXYZ(0, 0);
        // The z step grows with the range, so scaling the range scales the ratio the other way. If
        // x spans 2 times as much as z and 20 is wanted, the range is multiplied by 2 / 20 and the
        // z step falls to a tenth. The absolute value keeps the range's sign when z falls while x
        // rises.
        Buffer()->SetDimRange(2, Buffer()->GetDimRange(2) * std::fabs(step.x / step.z) / times);
        area->SetTool(new CAngleTool);
        ClickAt(area, CPoint(36, 30));
        SimulateMouse(area, WM_MOUSEMOVE, CPoint(38, 10));
        ClickAt(area, CPoint(38, 10));
        EXPECT_EQ(Label1(), "Angle");
        if (times > 10.0) {
            ASSERT_TRUE(m_panel->IsInfo2Visible());
            EXPECT_EQ(Label2(), "Resolution");
            EXPECT_EQ(Text2(), "too low !");
            EXPECT_EQ(ToolInfo("Resolution"), "too low !");
        } else {
            EXPECT_FALSE(m_panel->IsInfo2Visible());
        }
        area->SetTool(nullptr);
        m_set->DestroyWindow();
        m_set = nullptr;
        m_bufferView = nullptr;
    }
}
} // namespace

namespace
{
TEST_F(MeasuringToolsTest, DeletingTheBufferViewUnderARunningLengthToolTakesTheToolGroupAlong)
{
    ShowF64();
    AttachToViewPanels(SetView());
    // The view panel's delete command works on the buffer view it currently holds, so this one has
    // to be active; the assertions below make sure of it before the command is sent.
    BufferView()->Activate();
    CViewPanel* viewPanel = MainFrame()->GetViewPanel();
    ASSERT_NE(viewPanel, nullptr);
    ASSERT_EQ(viewPanel->GetBufferView(), BufferView());
    CViewArea* area = Area();
    area->SetTool(new CMeasureLengthTool);
    Drag(area, CPoint(10, 50), CPoint(40, 20));
    ASSERT_EQ(DataSet()->FindGroup("Tool"), 0);
    // The flag is cleared while the group exists, so that a removal which marked the data set as
    // modified would show at the end.
    DataSet()->SetModified(FALSE);
    viewPanel->SendMessage(WM_COMMAND, CViewPanel::IDC_DELETE);
    PaintPending();
    EXPECT_EQ(SetView()->GetViewCount(), 0);
    // The delete command has destroyed the view; the fixture must not use its pointer again.
    m_bufferView = nullptr;
    EXPECT_EQ(DataSet()->FindGroup("Tool"), -1);
    EXPECT_FALSE(DataSet()->IsModified());
    EXPECT_FALSE(m_panel->IsInfo1Visible());
}
} // namespace
