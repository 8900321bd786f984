// The marker base and its grips: the grip square and its place, grip ids, grips destroyed from
// outside, the lifecycle operations over hidden and visible, active and inactive markers, what
// the area forwards, and the cursors over area and grips.
#include "tests/tools/MarkerFixture.h"

#include "core/BaseWnd.h"
#include "core/ResourceIds.h"
#include "platform/Bitmap.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/SystemMetrics.h"
#include "platform/MessageBox.h"
#include "platform/WndClass.h"
#include "tests/support/MessageBoxResponder.h"
#include "tools/AngleMarker.h"
#include "tools/DistanceMarker.h"
#include "tools/LineMarker.h"
#include "tools/PointMarker.h"
#include "tools/RectMarker.h"
#include "views/DataView.h"

#include <functional>

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

using MarkerTest = MarkerFixture;

TEST_F(MarkerTest, TheFixturesMapPixelsAsTheirDataSays)
{
    ShowArea(false);
    ASSERT_NE(Area(), nullptr);
    EXPECT_EQ(GetClientSize(Area()), CSize(64, 64));
    // One sample per pixel here: x runs at 0.1 per pixel and y upwards from the bottom edge, so
    // pixel (10, 50) is at (1.0, 1.4) with a height of 32 - 50 = -18.
    for (const CPoint p : {CPoint(0, 64), CPoint(10, 50), CPoint(63, 1), CPoint(40, 20)}) {
        const CVector3 v = Area()->PixelToXYZ(p.x, p.y);
        EXPECT_NEAR(v.GetAt(0), 0.1 * p.x, 1e-9) << p.x << "," << p.y;
        EXPECT_NEAR(v.GetAt(1), 0.1 * (64 - p.y), 1e-9) << p.x << "," << p.y;
        EXPECT_NEAR(v.GetAt(2), 32 - p.y, 1e-9) << p.x << "," << p.y;
    }
    ResizeToA300();
    EXPECT_EQ(GetClientSize(Area()), CSize(300, 200));
}

TEST_F(MarkerTest, AGripSitsAroundItsPointAndPaintsAWhiteBorderedBlackSquare)
{
    ShowArea(false);
    auto* grip = new CMarkerGrip(Area(), nullptr, 0);
    auto* next = new CMarkerGrip(Area(), nullptr, 1);
    // Ids come from one count over the program's life.
    EXPECT_EQ(next->GetDlgCtrlID(), grip->GetDlgCtrlID() + 1);
    EXPECT_GE(grip->GetDlgCtrlID(), 1);
    EXPECT_FALSE(grip->IsWindowVisible());
    grip->SetPosition(10, 10);
    EXPECT_EQ(grip->GetPosition(), CPoint(10, 10));
    // The grip reports its marked point, while its window sits two pixels up and to the left; the
    // qualified call reaches the base class's position, which the grip's own GetPosition hides.
    EXPECT_EQ(grip->CBaseWnd::GetPosition(), CPoint(8, 8));
    EXPECT_EQ(GetClientSize(grip), CSize(6, 6));

    struct SCase
    {
        BOOL screen;
        int first;      // the square's first pixel on both axes
    };
    // With screen FALSE the grip's own place counts too: 5 + 10 - 2 = 13. With TRUE the given
    // coordinates are the square's corner, 5.
    for (const SCase c : {SCase{FALSE, 13}, SCase{TRUE, 5}}) {
        SMemoryPicture picture(CSize(40, 40), RGB(255, 0, 0));
        ASSERT_TRUE(picture.created);
        CDC& memory = picture.dc;
        grip->Paint(&memory, 5, 5, c.screen);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                // A 6 x 6 square from the first pixel, whose outer ring is white and whose inner 4
                // x 4 pixels are black; beyond it the red background must stay.
                const bool inSquare = x >= c.first && x < c.first + 6 && y >= c.first && y < c.first + 6;
                const bool inside = x > c.first && x < c.first + 5 && y > c.first && y < c.first + 5;
                const COLORREF expected = inside ? kBlack : inSquare ? kWhite : RGB(255, 0, 0);
                ASSERT_EQ(memory.GetPixel(x, y), expected) << c.screen << " " << x << "," << y;
            }
        }
    }
    // Its own paint shows the same square, marked point at (2, 2).
    grip->ShowWindow(SW_SHOW);
    PaintPending();
    EXPECT_EQ(GetWindowPixel(grip, CPoint(0, 0)), kWhite);
    EXPECT_EQ(GetWindowPixel(grip, CPoint(2, 2)), kBlack);
    EXPECT_EQ(GetWindowPixel(grip, CPoint(5, 5)), kWhite);
    grip->DestroyWindow();
    next->DestroyWindow();
}

TEST_F(MarkerTest, AGripDestroyedFromOutsideLeavesAnEntryTheLoopsSkip)
{
    ShowArea();
    CLineMarker* marker = Start<CLineMarker>(true);
    ASSERT_EQ(marker->GetGripCount(), 3);
    // The destroyed window's entry becomes null and the other grips keep their indexes, so code
    // that walks the grips must test each one.
    marker->GetGrip(1)->DestroyWindow();
    EXPECT_EQ(marker->GetGrip(1), nullptr);
    EXPECT_NE(marker->GetGrip(0), nullptr);
    // Loops over the grips pass the gap: hiding, showing, redrawing, a commit.
    marker->Hide();
    marker->Show();
    Drag(CPoint(20, 20), CPoint(60, 80));
    EXPECT_EQ(marker->GetStart(), CPoint(20, 20));
    marker->DestroyGrips();
    EXPECT_EQ(marker->GetGrip(0), nullptr);
    EXPECT_EQ(marker->GetGrip(2), nullptr);
    // Taking the grips down also puts the arrow back, both as the area's cursor and as the one
    // shown now.
    EXPECT_EQ(Area()->GetAreaCursor(), LoadStandardCursor(IDC_ARROW));
    EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_ARROW));
}

TEST_F(MarkerTest, LifecycleOperationsActOnlyWhereTheStateCalls)
{
    ShowArea();
    struct SCase
    {
        const char* name;
        bool active;
        bool visible;
        std::function<void(CMarker*)> operation;
        bool activeAfter;
        bool visibleAfter;
        bool surfaceChanges;
        bool gripsShownAfter;
    };
    const auto activate = [](CMarker* m) { m->Activate(); };
    const auto show = [](CMarker* m) { m->Show(); };
    const auto hide = [](CMarker* m) { m->Hide(); };
    const auto setOrigin = [](CMarker* m) { m->SetOrigin(30, 40); };
    const auto setExtent = [](CMarker* m) { m->SetExtent(60, 20); };
    // Active and visible are independent. Showing or hiding leaves the active flag alone, and the
    // grips are shown exactly when the marker is visible. Moving or resizing a hidden marker draws
    // nothing, and showing a visible one again leaves the picture equal.
    const SCase cases[] = {
        {"activate hidden inactive", false, false, activate, true, false, false, false},
        {"activate visible active", true, true, activate, true, true, false, true},
        {"show hidden", false, false, show, false, true, true, true},
        {"show visible", true, true, show, true, true, false, true},
        {"hide visible", true, true, hide, true, false, true, false},
        {"hide hidden", true, false, hide, true, false, false, false},
        {"origin hidden", true, false, setOrigin, true, false, false, false},
        {"origin visible", false, true, setOrigin, false, true, true, true},
        {"extent hidden", true, false, setExtent, true, false, false, false},
        {"extent visible", true, true, setExtent, true, true, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker of its own on the area, without a tool driving it.
        auto marker = std::make_unique<CLineMarker>(Area());
        Area()->SetMarker(marker.get());
        if (c.active)
            marker->Activate();
        if (c.visible)
            marker->Show();
        // A full repaint comes first, so that a difference between the pictures can come from the
        // operation alone.
        Area()->Invalidate();
        Area()->UpdateWindow();
        const SRgbImage before = Shown();
        c.operation(marker.get());
        EXPECT_EQ(marker->IsActive() != FALSE, c.activeAfter);
        EXPECT_EQ(marker->IsVisible() != FALSE, c.visibleAfter);
        EXPECT_EQ(Shown() != before, c.surfaceChanges);
        EXPECT_EQ(marker->GetGrip(0)->IsWindowVisible() != FALSE, c.gripsShownAfter);
        // The name is a char pointer; turning the literal into a std::string makes == compare the
        // text instead of addresses.
        if (c.name == std::string("origin hidden")) {
            EXPECT_EQ(marker->GetOrigin(), CPoint(30, 40));     // the geometry follows all the same
        }
        // The area must let go of the marker before unique_ptr destroys it at the end of the pass.
        Area()->SetMarker(nullptr);
    }
}

TEST_F(MarkerTest, ActivationKeepsARunningDragAndANeverActivatedMarkerGetsNothing)
{
    ShowArea();
    CLineMarker* marker = Start<CLineMarker>(true);
    Press(CPoint(10, 10));
    Move(CPoint(50, 60));
    // Activating a marker that is already in a drag must not restart it: the band keeps its end at
    // (50, 60).
    marker->Activate();
    EXPECT_TRUE(marker->IsDragging());
    EXPECT_EQ(marker->GetEnd(), CPoint(50, 60));
    Release(CPoint(50, 60));

    // A tool whose marker was never activated: the area forwards nothing to it.
    CLineMarker* passive = Start<CLineMarker>(true, false);
    const CPoint start = passive->GetStart();
    Press(CPoint(10, 10));
    Move(CPoint(40, 40));
    Release(CPoint(40, 40));
    EXPECT_FALSE(passive->IsDragging());
    EXPECT_EQ(passive->GetStart(), start);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(m_tool->readouts + m_tool->changes, 0);
}

TEST_F(MarkerTest, CursorsShowDrawingFinishedGripAndArrow)
{
    ShowArea();
    CLineMarker* marker = Start<CLineMarker>(true);
    // A move without a button. The marker already shows its default line, but until something is
    // drawn the cursor is the drawing one.
    Move(CPoint(5, 5), 0);
    EXPECT_EQ(GetCursor(), LoadCursor(kMarkerDrawCursorId));
    Drag(CPoint(20, 20), CPoint(100, 150));
    Move(CPoint(5, 5), 0);
    EXPECT_EQ(GetCursor(), LoadCursor(kMarkerDoneCursorId));
    SimulateMouse(marker->GetGrip(0), WM_MOUSEMOVE, CPoint(1, 1));
    EXPECT_EQ(GetCursor(), LoadCursor(kGripCursorId));
    Area()->EndTool();
    EXPECT_EQ(m_toolDeletions, 1);
    Move(CPoint(5, 5), 0);
    EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_ARROW));
    // LoadCursor gives null for an id it can't find, and two nulls would compare equal above, so
    // the cursors themselves are checked to exist.
    for (UINT id : {kGripCursorId, kMarkerDrawCursorId, kMarkerDoneCursorId})
        EXPECT_NE(LoadCursor(id), nullptr) << id;
}
TEST_F(MarkerTest, RubberBandsAreXorOverTheImageAndCommittedFiguresDotted)
{
    ShowArea();
    struct SCase
    {
        const char* name;
        std::function<CMarker*()> start;
        bool rectangle;
    };
    const SCase cases[] = {
        {"rectangle", [&] { return Start<CRectMarker>(); }, true},
        {"line", [&] { return Start<CLineMarker>(); }, false},
        {"distance", [&] { return Start<CDistanceMarker>(); }, false},
        {"angle", [&] { return Start<CAngleMarker>(); }, false},
    };
    const CPoint press(40, 30);
    // Band ends 7 right and 5 down per step: step 1 is (47, 35) and step 20 is (180, 130), still
    // inside the 300 x 200 area.
    const auto step = [&](int i) { return CPoint(press.x + 7 * i, press.y + 5 * i); };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMarker* marker = c.start();
        Area()->Invalidate();
        Area()->UpdateWindow();
        const SRgbImage before = Shown();
        Press(press);
        Move(step(1));
        // One move changes pixels, all of them on the band.
        const SRgbImage once = Shown();
        int changed = 0;
        for (int y = 0; y < once.height; ++y)
            for (int x = 0; x < once.width; ++x)
                if (once.At(x, y) != before.At(x, y)) {
                    ++changed;
                    EXPECT_TRUE(x >= press.x && x <= step(1).x && y >= press.y && y <= step(1).y) << x << "," << y;
                }
        EXPECT_GT(changed, 0);
        // Each move has to take the previous band off before drawing the next; one left over from
        // an earlier step would show up in the comparison with the first picture below.
        for (int i = 2; i <= 20; ++i)
            Move(step(i));
        const CPoint last = step(20);
        const SRgbImage moved = Shown();
        const CRect band(press, last);
        // For the line, distance and angle markers the band of this first drag is a single segment
        // from the press to the pointer; the rectangle marker has it as a diagonal of its outline.
        const auto drawBand = [&] {
            if (c.rectangle)
                XorAgain({}, &band);
            else
                XorAgain({{press, last}});
        };
        if (c.rectangle) {
            // The interior, probed at every third pixel, must be untouched: the band is an outline
            // without a fill.
            for (int y = press.y + 1; y < last.y - 1; y += 3)
                for (int x = press.x + 1; x < last.x - 1; x += 3)
                    ASSERT_EQ(moved.At(x, y), before.At(x, y)) << "inside " << x << "," << y;
        }
        // The last band drawn once more restores the picture; once again puts it back.
        drawBand();
        // XOR with the same pen is its own inverse, so drawing the band a second time takes it
        // off.
        EXPECT_TRUE(Shown() == before);
        // The marker's drag is still running and its band belongs on the screen, so it is put back
        // before the release.
        drawBand();
        Release(last);

        // Committed: the figure as Draw makes it, dots and white gaps, over the image, and the
        // grips composed in.
        constexpr COLORREF kUnset = RGB(255, 0, 255);
        // Draw paints the figure into a bitmap of the area's size filled with kUnset; pixels still
        // in that colour weren't drawn and are left out of the comparison with the area.
        SMemoryPicture picture(CSize(300, 200), kUnset);
        ASSERT_TRUE(picture.created);
        CDC& reference = picture.dc;
        marker->Draw(&reference, 0, 0, TRUE);
        int dots = 0, gaps = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                const COLORREF r = reference.GetPixel(x, y);
                if (r == kUnset)
                    continue;
                dots += r == kBlack;
                gaps += r == kWhite;
                ASSERT_EQ(Pixel(CPoint(x, y)), r) << x << "," << y;
            }
        }
        // Both counts must be above zero, or a Draw that painted nothing, or a solid line, would
        // pass the loop.
        EXPECT_GT(dots, 0);
        EXPECT_GT(gaps, 0);
        // The grips are windows of their own, so their pending paint must run before they are
        // looked for in the composed picture.
        PaintPending();
        const SRgbImage shown = Shown();
        for (int i = 0; i < marker->GetGripCount(); ++i) {
            const CPoint at = GripAt(marker, i);
            // The square reaches from 2 pixels before the point to 3 after it; grips too near the
            // border, and the (-1, -1) of a missing grip, are passed over.
            if (at.x < 2 || at.y < 2 || at.x > 295 || at.y > 195)
                continue;
            EXPECT_EQ(shown.At(at.x, at.y), kBlack) << "grip " << i;
            EXPECT_EQ(shown.At(at.x - 2, at.y - 2), kWhite) << "grip " << i;
        }
        Area()->EndTool();
        AdvanceClock(GetDoubleClickTime() + 1);     // the next press is no double click
    }
}
TEST_F(MarkerTest, AModalDialogDuringADragLeavesNoBandBehind)
{
    ShowArea();
    struct SCase
    {
        const char* name;
        std::function<CMarker*()> start;
    };
    const SCase cases[] = {
        {"line", [&] { return Start<CLineMarker>(); }},
        {"rectangle", [&] { return Start<CRectMarker>(); }},
        {"distance", [&] { return Start<CDistanceMarker>(); }},
        {"angle", [&] { return Start<CAngleMarker>(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMarker* marker = c.start();
        Press(CPoint(20, 20));
        Move(CPoint(120, 80));
        {
            // The responder answers the box with OK in place of a user, and lives just for this
            // one box.
            CMessageBoxResponder responder(IDOK);
            AppMessageBox("Sure?");
        }
        // The drag has lost the capture to the box, although no button release was sent.
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        // The next press starts a new figure; its commit shows the area without the old band.
        Press(CPoint(200, 150));
        EXPECT_EQ(CWnd::GetCapture(), Area());
        Move(CPoint(260, 120));
        Release(CPoint(260, 120));
        EXPECT_TRUE(marker->IsVisible());
        // If the abandoned band were still on the screen, the full repaint would wipe it out and
        // the two pictures would differ.
        const SRgbImage committed = Shown();
        Area()->Invalidate();
        Area()->UpdateWindow();
        EXPECT_TRUE(Shown() == committed);
        Area()->EndTool();
        AdvanceClock(GetDoubleClickTime() + 1);
    }
}
} // namespace
