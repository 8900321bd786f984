// The angle marker on A300: leg 1 dragged out, leg 2 following the pointer, the vertex drag and
// the move of the whole angle.
#include "tests/tools/MarkerFixture.h"

#include "tools/AngleMarker.h"

namespace
{
class AngleMarkerTest : public MarkerFixture
{
protected:
    // p0 (225, 100), vertex (75, 100), p2 (75, 40): a first click, leg 2 moved up, a click.
    CAngleMarker* StartRightAngle()
    {
        CAngleMarker* marker = Start<CAngleMarker>();
        SimulateClick(Area(), CPoint(150, 100));
        Move(CPoint(75, 40), 0);
        AdvanceClock(1000);
        SimulateClick(Area(), CPoint(75, 40));
        AdvanceClock(1000);
        return marker;
    }
    static void ExpectAngle(CAngleMarker* m, CPoint p0, CPoint p1, CPoint p2)
    {
        EXPECT_EQ(m->GetLeg1Start(), p0);
        EXPECT_EQ(m->GetVertex(), p1);
        EXPECT_EQ(m->GetLeg2End(), p2);
    }
};

TEST_F(AngleMarkerTest, TheFirstClickGivesLegOneAndLegTwoFollowsThePointer)
{
    ShowArea();
    CAngleMarker* marker = Start<CAngleMarker>();
    EXPECT_EQ(marker->GetType(), CMarker::kAngle);
    SimulateClick(Area(), CPoint(150, 100));
    ExpectAngle(marker, CPoint(225, 100), CPoint(75, 100), CPoint(75, 100));
    EXPECT_EQ(CWnd::GetCapture(), Area());
    EXPECT_EQ(GetPointerGrabWindow(), Area()->GetSafeHwnd());
    Move(CPoint(75, 40), 0);
    ExpectAngle(marker, CPoint(225, 100), CPoint(75, 100), CPoint(75, 40));
    Move(CPoint(-20, 250), 0);
    EXPECT_EQ(marker->GetLeg2End(), CPoint(-20, 250));
    Move(CPoint(75, 40), 0);
    AdvanceClock(1000);
    SimulateClick(Area(), CPoint(75, 40));
    ExpectAngle(marker, CPoint(225, 100), CPoint(75, 100), CPoint(75, 40));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(GetPointerGrabWindow(), nullptr);
    EXPECT_EQ(m_tool->changes, 2);
    EXPECT_EQ(GripAt(marker, CAngleMarker::kLeg2MiddleGrip), CPoint(75, 70));

    // A leg dragged out gives leg 1 as drawn.
    Area()->EndTool();
    AdvanceClock(1000);
    marker = Start<CAngleMarker>(true);
    Drag(CPoint(40, 30), CPoint(120, 90));
    ExpectAngle(marker, CPoint(40, 30), CPoint(120, 90), CPoint(120, 90));
}

TEST_F(AngleMarkerTest, GripDragsMoveAnEndTheVertexOrTheWholeAngle)
{
    ShowArea();
    struct SCase
    {
        const char* name;
        int grip;
        CPoint to;
        CPoint p0, p1, p2;
    };
    const SCase cases[] = {
        {"vertex", CAngleMarker::kVertexGrip, CPoint(90, 150), CPoint(225, 100), CPoint(90, 150), CPoint(75, 40)},
        {"leg 2 end", CAngleMarker::kLeg2EndGrip, CPoint(20, 20), CPoint(225, 100), CPoint(75, 100), CPoint(20, 20)},
        // Leg 2 becomes leg 1; the dragged end is leg 2's.
        {"leg 1 start", CAngleMarker::kLeg1StartGrip, CPoint(200, 180), CPoint(75, 40), CPoint(75, 100), CPoint(200, 180)},
        {"leg 1 middle", CAngleMarker::kLeg1MiddleGrip, CPoint(160, 120), CPoint(235, 120), CPoint(85, 120), CPoint(85, 60)},
        // The whole angle moves with leg 2's middle on the pointer, p0 and p2 exchanged.
        {"leg 2 middle", CAngleMarker::kLeg2MiddleGrip, CPoint(100, 100), CPoint(100, 70), CPoint(100, 130), CPoint(250, 130)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CAngleMarker* marker = StartRightAngle();
        ASSERT_EQ(marker->GetLeg2End(), CPoint(75, 40));
        PressGrip(marker, c.grip);
        EXPECT_EQ(CWnd::GetCapture(), Area());
        Move(CPoint(130, 110));
        Move(c.to);
        // The getters follow the drag.
        ExpectAngle(marker, c.p0, c.p1, c.p2);
        Release(c.to);
        ExpectAngle(marker, c.p0, c.p1, c.p2);
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        EXPECT_EQ(m_tool->changes, 3);
        Area()->EndTool();
        AdvanceClock(1000);
    }
}
} // namespace
