// The rectangle marker on A300: its drags as one table (square, Shift, clamping, first click,
// grips), and clamping switched on at the edge.
#include "tests/tools/MarkerFixture.h"

#include "tools/RectMarker.h"

#include <functional>

namespace
{
using RectMarkerTest = MarkerFixture;

// Each row is one whole drag on a fresh marker: set up, press on the area or a grip, one move,
// release. The area is 300 by 200 and the shown start rectangle a third of it, 100 by 66.
TEST_F(RectMarkerTest, DragsAsTheirSettingsAndGripsSay)
{
    ShowArea();
    struct SCase
    {
        const char* name;
        // Runs after the marker has started and before the press, so it changes the settings of a
        // marker already shown.
        std::function<void(CRectMarker*)> setUp;
        int grip;           // -1: on the area
        CPoint from;        // for drags on the area
        CPoint to;
        UINT keys;
        // Kept apart from the committed rectangle because the two differ for a whole move.
        CRect during;       // GetRect at the last move
        CRect committed;
        BOOL squareDrag;
    };
    const auto none = [](CRectMarker*) {};
    const auto square = [](CRectMarker* m) { m->SetSquare(TRUE); };
    const auto inverts = [](CRectMarker* m) { m->SetShiftInverts(TRUE); };
    const auto clamp = [](CRectMarker* m) { m->SetClampToArea(TRUE); };
    // A square takes the shorter side and stays at the press point: 30 by 10 gives 10 by 10, and
    // from (50, 50) up and left it ends at (40, 40). In the free move the dragged rectangle is 99
    // by 65, its far edges being one pixel in, so the left edge is 60 - 49 = 11 and the top 50 -
    // 32 = 18; the commit puts the pixel back, 111 and 84.
    const SCase cases[] = {
        {"square, wide", square, -1, CPoint(10, 10), CPoint(40, 20), 0, CRect(10, 10, 20, 20), CRect(10, 10, 20, 20), TRUE},
        {"square, tall", square, -1, CPoint(10, 10), CPoint(20, 40), 0, CRect(10, 10, 20, 20), CRect(10, 10, 20, 20), TRUE},
        {"square, up and left", square, -1, CPoint(50, 50), CPoint(20, 40), 0, CRect(40, 40, 50, 50), CRect(40, 40, 50, 50), TRUE},
        {"free", none, -1, CPoint(10, 10), CPoint(40, 20), 0, CRect(10, 10, 40, 20), CRect(10, 10, 40, 20), FALSE},
        {"Shift squares", none, -1, CPoint(10, 10), CPoint(40, 20), MK_SHIFT, CRect(10, 10, 20, 20), CRect(10, 10, 20, 20), TRUE},
        {"inverted: square", inverts, -1, CPoint(10, 10), CPoint(40, 20), 0, CRect(10, 10, 20, 20), CRect(10, 10, 20, 20), TRUE},
        {"inverted: Shift frees", inverts, -1, CPoint(10, 10), CPoint(40, 20), MK_SHIFT, CRect(10, 10, 40, 20), CRect(10, 10, 40, 20), FALSE},
        {"clamped end", clamp, -1, CPoint(250, 150), CPoint(350, 250), 0, CRect(250, 150, 300, 200), CRect(250, 150, 300, 200), FALSE},
        // The right and bottom grips sit one pixel in: the other edges come one pixel in.
        {"top-left grip", none, CRectMarker::kTopLeftGrip, CPoint(), CPoint(90, 80), 0, CRect(90, 80, 199, 165), CRect(90, 80, 199, 165), FALSE},
        {"bottom-right grip", none, CRectMarker::kBottomRightGrip, CPoint(), CPoint(250, 190), 0, CRect(100, 100, 250, 190), CRect(100, 100, 250, 190), FALSE},
        {"top-right grip", none, CRectMarker::kTopRightGrip, CPoint(), CPoint(260, 20), 0, CRect(100, 20, 260, 165), CRect(100, 20, 260, 165), FALSE},
        // A whole move against the right edge stops there; the extent stays.
        {"clamped move", clamp, CRectMarker::kCentreGrip, CPoint(), CPoint(290, 100), 0, CRect(201, 68, 300, 133), CRect(201, 68, 301, 134), FALSE},
        {"free move", none, CRectMarker::kCentreGrip, CPoint(), CPoint(60, 50), 0, CRect(11, 18, 110, 83), CRect(11, 18, 111, 84), FALSE},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRectMarker* marker = Start<CRectMarker>(true);
        // The grip rows give no starting point of their own, so their expected edges hold only
        // from this rectangle.
        ASSERT_EQ(marker->GetRect(), CRect(100, 100, 200, 166));
        c.setUp(marker);
        if (c.grip < 0)
            Press(c.from, c.keys);
        else
            PressGrip(marker, c.grip);
        Move(c.to, MK_LBUTTON | c.keys);
        EXPECT_EQ(marker->GetRect(), c.during);
        // The column applies to drags on the area; for grips it is filled in but not checked.
        if (c.grip < 0) {
            EXPECT_EQ(marker->IsSquareDrag(), c.squareDrag);
        }
        Release(c.to, c.keys);
        EXPECT_EQ(marker->GetRect(), c.committed);
        // One change for the commit, two readouts for the move and the release. The counts start
        // anew with the tool of each pass.
        EXPECT_EQ(m_tool->changes, 1);
        EXPECT_EQ(m_tool->readouts, 2);
        const CRect r = c.committed;
        EXPECT_EQ(GripAt(marker, 0), r.TopLeft());
        // The far grips sit on the last pixel inside the rectangle, as the right and bottom edges
        // are exclusive.
        EXPECT_EQ(GripAt(marker, 2), CPoint(r.right - 1, r.bottom - 1));
        EXPECT_EQ(GripAt(marker, 4), CPoint((2 * r.left + r.Width()) / 2, (2 * r.top + r.Height()) / 2));
        // The tool ends before the next pass starts its own, and the clock moves on so that the
        // next press is not taken for a double click.
        Area()->EndTool();
        AdvanceClock(1000);
    }
}

TEST_F(RectMarkerTest, TheFirstClickCentresTheRectangleAndClampingCollapsesOneOnTheEdge)
{
    ShowArea();
    CRectMarker* marker = Start<CRectMarker>();
    // The marker starts hidden here, and the click gives it its place: 150 - 50 = 100 and 100 - 33
    // = 67, with the extent of 100 by 66.
    SimulateClick(Area(), CPoint(150, 100));
    EXPECT_EQ(marker->GetRect(), CRect(100, 67, 200, 133));
    EXPECT_TRUE(marker->IsVisible());
    // A click on the shown rectangle without a drag changes nothing.
    AdvanceClock(1000);
    SimulateClick(Area(), CPoint(20, 20));
    EXPECT_EQ(marker->GetRect(), CRect(100, 67, 200, 133));

    // The setter returns the former value, so the second call both proves that the first took
    // effect and restores the default.
    EXPECT_FALSE(marker->SetShiftInverts(TRUE));
    EXPECT_TRUE(marker->SetShiftInverts(FALSE));
    // 200 + 100 and 134 + 66 put the far edges exactly on 300 and 200, the area's own. Switching
    // clamping on then leaves an empty rectangle at the area's centre, (150, 100).
    marker->SetOrigin(200, 134);
    EXPECT_EQ(GripAt(marker, 2), CPoint(299, 199));
    marker->SetClampToArea(TRUE);
    EXPECT_EQ(marker->GetRect(), CRect(150, 100, 150, 100));
    EXPECT_EQ(GripAt(marker, 0), CPoint(150, 100));
    EXPECT_EQ(GripAt(marker, 2), CPoint(149, 99));      // an empty rectangle's far grips sit one pixel out
}
} // namespace
