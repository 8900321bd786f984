// The distance marker on A300: line A dragged out, line B following the pointer under the held
// capture and pointer grab, end grips turning both lines, middle grips moving one.
#include "tests/tools/MarkerFixture.h"

#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "tests/support/app/TessaroTestApp.h"
#include "tools/DistanceMarker.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"

#include <vector>

namespace
{
// Makes two parallel lines the way an operator does and compares all four end points, so a test
// also notices when the marker exchanges its lines or their ends.
class DistanceMarkerTest : public MarkerFixture
{
protected:
    // A = (100, 100)-(200, 100), B = (100, 150)-(200, 150), made as the operator makes them.
    CDistanceMarker* StartTwoLines()
    {
        CDistanceMarker* marker = Start<CDistanceMarker>(true);
        Drag(CPoint(100, 100), CPoint(200, 100));
        // A second passes between presses, so that the next click is not taken for the second half
        // of a double click.
        AdvanceClock(1000);
        // Line B takes A's length and direction, centred on the click: 50 pixels to either side of
        // x = 150 gives 100 to 200.
        SimulateClick(Area(), CPoint(150, 150));
        AdvanceClock(1000);
        return marker;
    }
    static void ExpectLines(CDistanceMarker* m, CPoint a0, CPoint a1, CPoint b0, CPoint b1)
    {
        EXPECT_EQ(m->GetLineAStart(), a0);
        EXPECT_EQ(m->GetLineAEnd(), a1);
        EXPECT_EQ(m->GetLineBStart(), b0);
        EXPECT_EQ(m->GetLineBEnd(), b1);
    }
};

TEST_F(DistanceMarkerTest, TheFirstClickGivesTwoLinesAndBFollowsThePointerUntilTheNextClick)
{
    ShowArea();
    CDistanceMarker* marker = Start<CDistanceMarker>();
    EXPECT_EQ(marker->GetType(), CMarker::kDistance);
    // A click without a drag gives a line of 150 pixels centred on it, from 75 to 225. B starts
    // out exactly on top of A.
    SimulateClick(Area(), CPoint(150, 100));
    ExpectLines(marker, CPoint(75, 100), CPoint(225, 100), CPoint(75, 100), CPoint(225, 100));
    EXPECT_EQ(m_tool->changes, 1);
    // B follows without a button, also far outside, the mouse and pointer held by the area.
    EXPECT_EQ(CWnd::GetCapture(), Area());
    EXPECT_EQ(GetPointerGrabWindow(), Area()->GetSafeHwnd());
    const int readouts = m_tool->readouts;
    Move(CPoint(150, 60), 0);
    EXPECT_EQ(marker->GetLineBCentre(), CPoint(150, 60));
    // B is not clipped to the area: its centre goes to x = -40, so its ends lie at -115 and 35.
    Move(CPoint(-40, -30), 0);
    ExpectLines(marker, CPoint(75, 100), CPoint(225, 100), CPoint(-115, -30), CPoint(35, -30));
    // Each move updates the readout, but the change count rises only with the click that sets B
    // down.
    EXPECT_EQ(m_tool->readouts, readouts + 2);
    EXPECT_EQ(m_tool->changes, 1);
    AdvanceClock(1000);
    SimulateClick(Area(), CPoint(150, 170));
    ExpectLines(marker, CPoint(75, 100), CPoint(225, 100), CPoint(75, 170), CPoint(225, 170));
    EXPECT_EQ(m_tool->changes, 2);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(GetPointerGrabWindow(), nullptr);
    EXPECT_EQ(GripAt(marker, CDistanceMarker::kBMiddleGrip), CPoint(150, 170));
    // Moves now change nothing.
    Move(CPoint(20, 20), 0);
    EXPECT_EQ(marker->GetLineBCentre(), CPoint(150, 170));
}

// Dragging A's start turns A about its end (200, 100) and stretches it to the pointer. B turns
// about its own end on that side, (200, 150), and keeps its length of 100: the direction (-100,
// -50) scaled to 100 is (-89.4, -44.7), cut to (-89, -44), which gives (111, 106). The dragged
// line becomes B and the other one A, both now starting at the fixed end.
TEST_F(DistanceMarkerTest, AnEndGripTurnsBothLinesAboutTheSameSide)
{
    ShowArea();
    CDistanceMarker* marker = StartTwoLines();
    ExpectLines(marker, CPoint(100, 100), CPoint(200, 100), CPoint(100, 150), CPoint(200, 150));
    PressGrip(marker, CDistanceMarker::kAStartGrip);
    Move(CPoint(100, 50));
    // The getters show the turn while it runs: the dragged line is B now.
    ExpectLines(marker, CPoint(200, 150), CPoint(111, 106), CPoint(200, 100), CPoint(100, 50));
    Release(CPoint(100, 50));
    ExpectLines(marker, CPoint(200, 150), CPoint(111, 106), CPoint(200, 100), CPoint(100, 50));
    // The middle grip of A now sits on the line that was B: halfway between (200, 150) and (111,
    // 106), with 155.5 cut to 155.
    EXPECT_EQ(GripAt(marker, CDistanceMarker::kAMiddleGrip), CPoint(155, 128));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(m_tool->changes, 3);
}

// Unlike an end grip, a middle grip leaves the lines in their roles. A's middle dropped at (60,
// 40) puts its ends 50 pixels to either side, at 10 and 110, and B stays where it was.
TEST_F(DistanceMarkerTest, AMiddleGripMovesOnlyItsLine)
{
    ShowArea();
    struct SCase
    {
        int grip;
        CPoint to;
        CPoint a0, a1, b0, b1;
    };
    const SCase cases[] = {
        {CDistanceMarker::kAMiddleGrip, CPoint(60, 40), CPoint(10, 40), CPoint(110, 40), CPoint(100, 150), CPoint(200, 150)},
        {CDistanceMarker::kBMiddleGrip, CPoint(230, 190), CPoint(100, 100), CPoint(200, 100), CPoint(180, 190), CPoint(280, 190)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.grip);
        CDistanceMarker* marker = StartTwoLines();
        PressGrip(marker, c.grip);
        // A stop on the way must leave no trace: only the last pointer position counts.
        Move(CPoint(90, 90));
        Move(c.to);
        Release(c.to);
        ExpectLines(marker, c.a0, c.a1, c.b0, c.b1);
        // Ends this marker so that the next case starts from a new pair of lines.
        Area()->EndTool();
        AdvanceClock(1000);
    }
}
// Destroys a document's frame in the middle of an interaction, when the area holds both the
// capture and the pointer grab, and checks that the tool ends once, is deleted once and leaves no
// grip window.
TEST_F(DistanceMarkerTest, ClosingTheDocumentWhileLineBFollowsLetsGoOfEverythingOnce)
{
    ShowArea(false);
    TessaroView* document = App().NewDocumentView();
    ASSERT_NE(document, nullptr);
    // The marker runs in a second document with a copy of the view, so the fixture's own windows
    // outlive the closing.
    document->CopyDataSetView(SetView(), TRUE);
    CBufferView* view = document->GetDataSetView()->GetViewAt(0);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetView(), nullptr);
    CViewArea* area = view->GetView()->GetArea();
    ASSERT_NE(area, nullptr);
    // Both counters are written through pointers while the document closes, so they must live in
    // the test and not in the tool.
    int ends = 0;
    struct SEnds
    {
        int* count;
        void OnEnd(CViewArea*) { ++*count; }
    } endSink{&ends};
    int deletions = 0;
    auto* tool = new CMarkerHostTool([](CViewArea* a) { return new CDistanceMarker(a); }, &deletions);
    area->SetTool(tool, CToolEndCallback(&endSink, &SEnds::OnEnd));
    CMarker* marker = tool->marker;
    SimulateClick(area, CPoint(32, 32));
    // After the first click this move needs no button: B is following, which is the state the
    // closing has to interrupt.
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(20, 50));
    ASSERT_EQ(CWnd::GetCapture(), area);
    ASSERT_EQ(GetPointerGrabWindow(), area->GetSafeHwnd());
    // The window handles are noted now, because marker and grips must not be touched once the
    // frame is destroyed.
    std::vector<HWND> grips;
    for (int i = 0; i < marker->GetGripCount(); ++i)
        grips.push_back(marker->GetGrip(i)->GetSafeHwnd());

    document->GetParent()->DestroyWindow();
    // Handles what the closing left queued before the results are looked at.
    App().ProcessPendingMessages();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(GetPointerGrabWindow(), nullptr);
    // Exactly one: a second end call or deletion would be as wrong as none.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(deletions, 1);
    for (HWND grip : grips)
        EXPECT_FALSE(IsWindow(grip));
}
} // namespace
