// The point marker: its place, a release after a grip press or on the area moving it, and the
// tool's calls.
#include "tests/tools/MarkerFixture.h"

#include "tools/PointMarker.h"

namespace
{
using PointMarkerTest = MarkerFixture;

TEST_F(PointMarkerTest, TheReleaseMovesThePointWhereverThePressWas)
{
    ShowArea();
    CPointMarker* marker = Start<CPointMarker>(true);
    EXPECT_EQ(marker->GetType(), CMarker::kPoint);
    EXPECT_EQ(GripAt(marker, 0), CPoint(150, 100));
    EXPECT_EQ(marker->GetOrigin(), CPoint(150, 100));
    EXPECT_EQ(marker->GetExtent(), CSize(3, 3));

    PressGrip(marker, 0);
    EXPECT_EQ(CWnd::GetCapture(), Area());
    Move(CPoint(60, 60));
    EXPECT_EQ(m_tool->readouts, 1);
    Release(CPoint(30, 40));
    EXPECT_EQ(marker->GetOrigin(), CPoint(30, 40));
    EXPECT_EQ(GripAt(marker, 0), CPoint(30, 40));
    EXPECT_EQ(m_tool->changes, 1);
    EXPECT_EQ(m_tool->readouts, 2);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_FALSE(marker->IsDragging());

    // A press elsewhere on the area does the same; moves without the button say nothing.
    AdvanceClock(1000);
    Move(CPoint(10, 10), 0);
    Drag(CPoint(200, 20), CPoint(250, 180));
    EXPECT_EQ(marker->GetOrigin(), CPoint(250, 180));
    EXPECT_EQ(m_tool->changes, 2);
    EXPECT_EQ(m_tool->readouts, 4);

    // A grip released where the area did not hold the mouse only ends the drag.
    PressGrip(marker, 0);
    ReleaseCapture();
    SimulateMouse(marker->GetGrip(0), WM_LBUTTONUP, CPoint(2, 2));
    EXPECT_FALSE(marker->IsDragging());
    EXPECT_EQ(marker->GetOrigin(), CPoint(250, 180));
    EXPECT_EQ(m_tool->changes, 2);
}
} // namespace
