// The line marker on A300: first clicks, end and middle grip drags with and without clamping,
// the setters, getters during a drag, the tool's calls, and the arrow heads.
#include "tests/tools/MarkerFixture.h"

#include "platform/Bitmap.h"
#include "tools/LineMarker.h"

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

using LineMarkerTest = MarkerFixture;

// The area is 300 x 200. Without heads the line runs from the click to the centre (150, 100). With
// both heads it lies level through the click, a quarter of the width to either side: the start at
// 150 + 75 = 225, the end at 150 - 75 = 75.
TEST_F(LineMarkerTest, AFirstClickGivesALineToTheCentreOrAHorizontalOneWithBothHeads)
{
    ShowArea();
    struct SCase
    {
        BOOL arrows;
        CPoint start;
        CPoint end;
    };
    for (const SCase c : {SCase{FALSE, CPoint(150, 50), CPoint(150, 100)}, SCase{TRUE, CPoint(225, 50), CPoint(75, 50)}}) {
        SCOPED_TRACE(c.arrows);
        CLineMarker* marker = Start<CLineMarker>();
        // The head flags are set before the click, since the click picks the line's shape from
        // them.
        marker->SetStartArrow(c.arrows);
        marker->SetEndArrow(c.arrows);
        SimulateClick(Area(), CPoint(150, 50));
        EXPECT_EQ(marker->GetStart(), c.start);
        EXPECT_EQ(marker->GetEnd(), c.end);
        EXPECT_TRUE(marker->IsVisible());
        EXPECT_EQ(GripAt(marker, 0), c.start);
        EXPECT_EQ(GripAt(marker, 1), c.end);
        EXPECT_EQ(GripAt(marker, 2), CPoint((c.start.x + c.end.x) / 2, (c.start.y + c.end.y) / 2));
        // Start installs a new tool on each pass, so the count begins at zero and the one click
        // accounts for it.
        EXPECT_EQ(m_tool->changes, 1);
        // A click on the shown line without a drag changes nothing.
        AdvanceClock(1000);
        SimulateClick(Area(), CPoint(20, 20));
        EXPECT_EQ(marker->GetStart(), c.start);
        EXPECT_EQ(marker->GetEnd(), c.end);
        Area()->EndTool();
        // Time passes so that the next pass's click at (150, 50) doesn't pair with this one into a
        // double click.
        AdvanceClock(1000);
    }
}

TEST_F(LineMarkerTest, GripDragsMoveOneEndOrTheWholeLine)
{
    ShowArea();
    CLineMarker* marker = Start<CLineMarker>(true);
    ASSERT_EQ(marker->GetStart(), CPoint(100, 100));
    ASSERT_EQ(marker->GetEnd(), CPoint(200, 100));
    DragGrip(marker, CLineMarker::kStartGrip, CPoint(40, 30));
    EXPECT_EQ(marker->GetStart(), CPoint(40, 30));
    EXPECT_EQ(marker->GetEnd(), CPoint(200, 100));
    // Origin and extent describe the rectangle around both ends: left 40, top 30, then 200 - 40 =
    // 160 and 100 - 30 = 70.
    EXPECT_EQ(marker->GetOrigin(), CPoint(40, 30));
    EXPECT_EQ(marker->GetExtent(), CSize(160, 70));
    EXPECT_EQ(GripAt(marker, 2), CPoint(120, 65));
    DragGrip(marker, CLineMarker::kEndGrip, CPoint(250, 20));
    EXPECT_EQ(marker->GetStart(), CPoint(40, 30));
    EXPECT_EQ(marker->GetEnd(), CPoint(250, 20));
    // The middle grip moves both ends by the same offset: the centre goes to the pointer.
    DragGrip(marker, CLineMarker::kMiddleGrip, CPoint(145, 125));
    // The centre was ((40 + 250) / 2, (30 + 20) / 2) = (145, 25), so a pointer at (145, 125)
    // shifts both ends by (0, 100).
    EXPECT_EQ(marker->GetStart(), CPoint(40, 130));
    EXPECT_EQ(marker->GetEnd(), CPoint(250, 120));
    EXPECT_EQ(m_tool->changes, 3);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(LineMarkerTest, ADoubleClickOnAGripChangesNothingAndLeavesNoBand)
{
    ShowArea();
    CLineMarker* marker = Start<CLineMarker>(true);
    SimulateDoubleClick(marker->GetGrip(CLineMarker::kEndGrip), CPoint(2, 2));
    EXPECT_EQ(marker->GetStart(), CPoint(100, 100));
    EXPECT_EQ(marker->GetEnd(), CPoint(200, 100));
    EXPECT_FALSE(marker->IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // A band left on the screen would vanish in a full repaint, so the pictures before and after
    // it must be equal.
    const SRgbImage shown = Shown();
    Area()->Invalidate();
    Area()->UpdateWindow();
    EXPECT_TRUE(Shown() == shown);
}

TEST_F(LineMarkerTest, ClampingKeepsDragsInsideTheArea)
{
    ShowArea();
    struct SCase
    {
        const char* name;
        int grip;       // -1: a new line from (150, 100)
        CPoint to;
        CPoint start;
        CPoint end;
    };
    // A whole line is shifted only as far as it fits and keeps its length: pointer 290 asks for
    // +140 from the centre 150, but the end at 200 may move only 100, to 300. A single end is
    // clamped on each axis by itself, (400, -50) to (300, 0). The limits 300 and 200 still count
    // as inside.
    const SCase cases[] = {
        {"whole line past the right edge", CLineMarker::kMiddleGrip, CPoint(290, 100), CPoint(200, 100), CPoint(300, 100)},
        {"whole line past the left edge", CLineMarker::kMiddleGrip, CPoint(-30, 100), CPoint(0, 100), CPoint(100, 100)},
        {"whole line past the bottom", CLineMarker::kMiddleGrip, CPoint(150, 260), CPoint(100, 200), CPoint(200, 200)},
        {"one end past the corner", CLineMarker::kEndGrip, CPoint(400, -50), CPoint(100, 100), CPoint(300, 0)},
        {"a new line dragged out", -1, CPoint(-10, 250), CPoint(150, 100), CPoint(0, 200)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLineMarker* marker = Start<CLineMarker>(true);
        marker->SetClampToArea(TRUE);
        ASSERT_EQ(marker->GetStart(), CPoint(100, 100));
        if (c.grip < 0)
            Drag(CPoint(150, 100), c.to);
        else
            DragGrip(marker, c.grip, c.to);
        EXPECT_EQ(marker->GetStart(), c.start);
        EXPECT_EQ(marker->GetEnd(), c.end);
        Area()->EndTool();
        AdvanceClock(1000);
    }
}

TEST_F(LineMarkerTest, SettersMoveAnEndAndClampingCollapsesALineOnTheEdge)
{
    ShowArea();
    CLineMarker* marker = Start<CLineMarker>(true);
    marker->SetStart(20, 150);
    EXPECT_EQ(marker->GetStart(), CPoint(20, 150));
    EXPECT_EQ(GripAt(marker, 0), CPoint(20, 150));
    EXPECT_EQ(GripAt(marker, 2), CPoint(150, 100));         // the middle grip stays
    EXPECT_EQ(marker->GetOrigin(), CPoint(20, 100));
    EXPECT_EQ(marker->GetExtent(), CSize(180, 50));
    EXPECT_EQ(m_tool->readouts, 1);
    marker->SetEnd(300, 150);
    EXPECT_EQ(marker->GetEnd(), CPoint(300, 150));
    marker->SetClampToArea(TRUE);
    // The end at x = 300 lies on the area's edge, and switching clamping on then moves both ends
    // to the centre (150, 100) instead of pulling the one end in.
    EXPECT_EQ(marker->GetStart(), CPoint(150, 100));
    EXPECT_EQ(marker->GetEnd(), CPoint(150, 100));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GripAt(marker, i), CPoint(150, 100)) << i;
    // A line set through the base rectangle runs from its top-left to its bottom-right.
    marker->SetOrigin(50, 60);
    // The extent keeps its sign: from (50, 60) a width of -20 puts the end to the left, at 50 - 20
    // = 30, and a height of 30 puts it at 90.
    marker->SetExtent(-20, 30);
    EXPECT_EQ(marker->GetStart(), CPoint(50, 60));
    EXPECT_EQ(marker->GetEnd(), CPoint(30, 90));
    EXPECT_EQ(GripAt(marker, 2), CPoint(40, 75));
}

TEST_F(LineMarkerTest, GettersFollowTheBandAndTheToolHearsEveryMoveAndEachCommit)
{
    ShowArea();
    CLineMarker* marker = Start<CLineMarker>(true);
    std::vector<CPoint> ends;
    // Records the end the marker reports during each readout call, so the list below shows both
    // how many calls came and that the getter is already up to date in them.
    m_tool->onReadout = [&] { ends.push_back(marker->GetEnd()); };
    Press(CPoint(30, 40));
    EXPECT_EQ(marker->GetStart(), CPoint(30, 40));
    Move(CPoint(60, 70));
    Move(CPoint(90, 20));
    EXPECT_EQ(marker->GetStart(), CPoint(30, 40));
    EXPECT_EQ(marker->GetEnd(), CPoint(90, 20));
    EXPECT_EQ(m_tool->changes, 0);
    // Moves without the button change nothing.
    Release(CPoint(90, 20));
    Move(CPoint(10, 10), 0);
    // Two moves and the release make three readouts; the press and the move without a button add
    // none.
    EXPECT_EQ(ends, (std::vector<CPoint>{CPoint(60, 70), CPoint(90, 20), CPoint(90, 20)}));
    EXPECT_EQ(m_tool->changes, 1);
    EXPECT_EQ(m_tool->lastChanged, marker);
    EXPECT_EQ(marker->GetEnd(), CPoint(90, 20));
}

TEST_F(LineMarkerTest, ArrowHeadsAreThirteenPixelTrianglesBlackInsideWithAWhiteOutline)
{
    struct SCase
    {
        CPoint from;
        CPoint to;
        CPoint start[3];
        CPoint end[3];
    };
    const SCase cases[] = {
        {CPoint(0, 0), CPoint(100, 0), {CPoint(0, 0), CPoint(12, -4), CPoint(12, 4)},
         {CPoint(100, 0), CPoint(88, -4), CPoint(88, 4)}},
        {CPoint(10, 50), CPoint(40, 20), {CPoint(10, 50), CPoint(15, 39), CPoint(21, 45)},
         {CPoint(40, 20), CPoint(29, 25), CPoint(35, 31)}},
    };
    for (const SCase& c : cases) {
        CPoint corners[3];
        CLineMarker::ArrowHead(c.from, c.to, TRUE, corners);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(corners[i], c.start[i]) << i;
        CLineMarker::ArrowHead(c.from, c.to, FALSE, corners);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(corners[i], c.end[i]) << i;
    }

    // Printed at an offset: the heads and the line, no grips at the heads' ends.
    ShowArea();
    CLineMarker* marker = Start<CLineMarker>(true);
    marker->SetStart(10, 100);
    marker->SetEnd(110, 100);
    marker->SetStartArrow(TRUE);
    constexpr COLORREF kRed = RGB(255, 0, 0);
    // Red is neither a head nor a grip colour, so it marks pixels that nothing was drawn on.
    SMemoryPicture picture(CSize(200, 200), kRed);
    ASSERT_TRUE(picture.created);
    CDC& memory = picture.dc;
    marker->Draw(&memory, 5, 7, FALSE);
    // Nine pixels behind the tip the head reaches 4 * 9 / 12 = 3 to each side, so one pixel above
    // the axis is filled.
    EXPECT_EQ(memory.GetPixel(15 + 9, 107 - 1), kBlack);        // inside the start head
    EXPECT_EQ(memory.GetPixel(15 + 12, 107 - 4), kWhite);       // its corner, on the outline
    EXPECT_EQ(memory.GetPixel(15 - 2, 107 - 2), kRed);          // no grip square under the head
    EXPECT_EQ(memory.GetPixel(115 - 2, 107 - 2), kWhite);       // the end's grip square
    EXPECT_EQ(memory.GetPixel(115, 107), kBlack);
    EXPECT_EQ(memory.GetPixel(60 - 2, 107 - 2), kRed);          // never the middle grip
}
} // namespace
