// Window surfaces hold only what of the client area lies inside the top-level window's client
// area: a huge child costs no more than that, yet paints, reads and copies by client
// coordinates; what comes into that area as windows move or grow is painted, and what stays
// keeps its pixels.
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/PlatformTest.h"

#include <functional>

namespace
{
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr int kTile = 64;

// The colour a pattern window paints at a client point: each 64 x 64 tile its own.
COLORREF PatternAt(int x, int y)
{
    return RGB(x / kTile % 256, y / kTile % 256, 0x80);
}

// A window whose paint gives every pixel its pattern colour, so a pixel shows whether it was
// painted for the place it shows at.
class CPatternWnd : public CRecordingWnd
{
public:
    using CRecordingWnd::CRecordingWnd;
    CRect lastPaint;

protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        lastPaint = dc.m_ps.rcPaint;
        const CRect& r = lastPaint;
        for (int y = r.top / kTile * kTile; y < r.bottom; y += kTile) {
            for (int x = r.left / kTile * kTile; x < r.right; x += kTile)
                dc.FillSolidRect(x, y, kTile, kTile, PatternAt(x, y));
        }
    }
};

class SurfaceTest : public PlatformTest
{
protected:
    // The main window's client area is 640 x 480; a huge child placed at (-1000, -2000) shows
    // its client points (1000, 2000) to (1640, 2480) there.
    static constexpr CRect kShown{1000, 2000, 1640, 2480};
    static constexpr CPoint kMarker{1300, 2200};

    void SetUp() override
    {
        PlatformTest::SetUp();
        MainWindow()->ShowWindow(SW_SHOWNA);
        MakeHuge(&m_huge);
    }

    // Shown and painted.
    void MakeHuge(CPatternWnd* wnd)
    {
        ASSERT_TRUE(wnd->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(-1000, -2000, 7000, 6000), MainWindow(), 0));
        AdvanceClock(0);
    }

    COLORREF Pixel(CPoint p) { return GetWindowPixel(&m_huge, p); }

    CPatternWnd m_huge{nullptr, "huge"};
};

TEST_F(SurfaceTest, AHugeChildHoldsWhatShowsInItsTopLevelWindowAtItsClientPoints)
{
    EXPECT_EQ(m_huge.lastPaint, CRect(0, 0, 8000, 8000));
    CClientDC dc(&m_huge);
    CRect clip;
    EXPECT_EQ(dc.GetClipBox(&clip), SIMPLEREGION);
    EXPECT_EQ(clip, kShown);
    for (const CPoint p : {CPoint(1000, 2000), CPoint(1639, 2479), CPoint(1023, 2047), CPoint(1024, 2048)})
        EXPECT_EQ(Pixel(p), PatternAt(p.x, p.y)) << p.x << "," << p.y;
    for (const CPoint p : {CPoint(999, 2000), CPoint(1000, 1999), CPoint(1640, 2479), CPoint(1639, 2480), CPoint(5, 5)})
        EXPECT_EQ(Pixel(p), CLR_INVALID) << p.x << "," << p.y;
    dc.SetPixel(kMarker.x, kMarker.y, kRed);
    EXPECT_EQ(dc.GetPixel(kMarker.x, kMarker.y), kRed);
    EXPECT_EQ(dc.GetPixel(999, 2000), CLR_INVALID);

    // Lines land at their client points, wholly shown or entering from outside, thin or wide.
    struct SLine
    {
        CPoint from, to, on, beside;
        int width;
    };
    for (const SLine& l : {SLine{{1100, 2100}, {1200, 2100}, {1150, 2100}, {1150, 2102}, 1},
                           SLine{{500, 2300}, {1100, 2300}, {1000, 2300}, {1000, 2302}, 1},
                           SLine{{1100, 1500}, {1100, 2400}, {1100, 2399}, {1103, 2399}, 1},
                           SLine{{900, 2150}, {1200, 2150}, {1150, 2150}, {1150, 2153}, 3}}) {
        CPen pen(PS_SOLID, l.width, kGreen);
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(l.from);
        dc.LineTo(l.to);
        dc.SelectObject(old);
        EXPECT_EQ(Pixel(l.on), kGreen) << l.on.x << "," << l.on.y;
        EXPECT_EQ(Pixel(l.beside), PatternAt(l.beside.x, l.beside.y)) << l.beside.x << "," << l.beside.y;
    }

    // A transparent window inside shows the huge one's pixels.
    CWnd glass;
    ASSERT_TRUE(glass.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(1290, 2190, 1310, 2210), &m_huge, 0));
    EXPECT_EQ(GetWindowPixel(&glass, CPoint(10, 10)), kRed);
    EXPECT_EQ(GetWindowPixel(&glass, CPoint(11, 10)), PatternAt(1301, 2200));

    // A small parent in between does not cut its child: what the child drew beyond the parent
    // stays readable.
    CWnd small;
    CWnd wide;
    ASSERT_TRUE(small.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 30, 30), MainWindow(), 0));
    ASSERT_TRUE(wide.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &small, 0));
    CClientDC(&wide).SetPixel(250, 150, kGreen);
    EXPECT_EQ(GetWindowPixel(&wide, CPoint(250, 150)), kGreen);
}

TEST_F(SurfaceTest, CopiesFromAndWithinAHugeChildTakeItsClientPoints)
{
    CClientDC dc(&m_huge);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&memory, 20, 20));
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, 20, 20, kGreen);
    // Across a tile corner, and half from beyond what the surface holds: that half is left alone.
    EXPECT_TRUE(memory.BitBlt(0, 0, 20, 20, &dc, 990, 2040, SRCCOPY));
    EXPECT_EQ(memory.GetPixel(9, 5), kGreen);
    EXPECT_EQ(memory.GetPixel(10, 5), PatternAt(1000, 2045));
    EXPECT_EQ(memory.GetPixel(19, 7), PatternAt(1009, 2047));
    EXPECT_EQ(memory.GetPixel(19, 8), PatternAt(1009, 2048));
    memory.SelectObject(old);

    EXPECT_TRUE(dc.BitBlt(1200, 2100, 20, 20, &dc, 1020, 2040, SRCCOPY));
    EXPECT_EQ(Pixel(CPoint(1203, 2107)), PatternAt(1023, 2047));
    EXPECT_EQ(Pixel(CPoint(1204, 2108)), PatternAt(1024, 2048));
    EXPECT_EQ(Pixel(CPoint(1220, 2100)), PatternAt(1220, 2100));
}

// Scrolling a huge child by moving it, or widening the top-level window, brings new parts of it
// into view: only those are painted, the rest keeps its pixels where they were in the client area.
TEST_F(SurfaceTest, WhatComesIntoViewIsPaintedAndTheRestKeepsItsPixels)
{
    struct SCase
    {
        const char* what;
        std::function<void(CWnd* huge)> change;
        CRect painted;
    };
    const SCase cases[] = {
        {"moved right", [](CWnd* huge) { huge->MoveWindow(-900, -2000, 8000, 8000); }, CRect(900, 2000, 1000, 2480)},
        {"moved left", [](CWnd* huge) { huge->MoveWindow(-1100, -2000, 8000, 8000); }, CRect(1640, 2000, 1740, 2480)},
        {"moved down", [](CWnd* huge) { huge->MoveWindow(-1000, -1950, 8000, 8000); }, CRect(1000, 1950, 1640, 2000)},
        {"moved up", [](CWnd* huge) { huge->MoveWindow(-1000, -2050, 8000, 8000); }, CRect(1000, 2480, 1640, 2530)},
        // Last: the main window stays wider.
        {"top-level widened",
         [](CWnd* huge) {
             CRect outer;
             huge->GetParent()->GetWindowRect(&outer);
             huge->GetParent()->SetWindowPos(nullptr, 0, 0, outer.Width() + 70, outer.Height(), SWP_NOMOVE | SWP_NOZORDER);
         },
         CRect(1640, 2000, 1710, 2480)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPatternWnd huge(nullptr, "huge");
        MakeHuge(&huge);
        CClientDC(&huge).SetPixel(kMarker.x, kMarker.y, kRed);
        c.change(&huge);
        CRect update;
        huge.GetUpdateRect(&update);
        EXPECT_EQ(update, c.painted);
        AdvanceClock(0);
        EXPECT_EQ(huge.lastPaint, c.painted);
        for (const CPoint p : {c.painted.TopLeft(), CPoint(c.painted.right - 1, c.painted.bottom - 1)})
            EXPECT_EQ(GetWindowPixel(&huge, p), PatternAt(p.x, p.y)) << p.x << "," << p.y;
        EXPECT_EQ(GetWindowPixel(&huge, kMarker), kRed);
        EXPECT_EQ(GetWindowPixel(&huge, kMarker + CSize(1, 0)), PatternAt(kMarker.x + 1, kMarker.y));
        EXPECT_EQ(GetWindowPixel(&huge, kMarker + CSize(0, 1)), PatternAt(kMarker.x, kMarker.y + 1));
        huge.DestroyWindow();
    }
}
// Memory for a top-level window's surface that cannot be had: the window draws nowhere and
// shows nothing, and its paint comes and goes without harm; once it is resized to a surface
// that can be had, it is painted whole again. A child inside it keeps a surface of its own.
TEST_F(SurfaceTest, ATopLevelSurfaceThatCannotBeHadLeavesTheWindowUnpaintedUntilItIsResized)
{
    struct SLimit
    {
        ~SLimit() { SetSurfaceByteLimit(0); }
    } lifted;
    CPatternWnd top(nullptr, "top");
    ASSERT_TRUE(top.Create(nullptr, "top", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    CPatternWnd child(nullptr, "child");
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &top, 0));
    AdvanceClock(0);
    ASSERT_EQ(GetWindowPixel(&top, CPoint(70, 65)), PatternAt(70, 65));

    // Room for the child's and the first size's surfaces, not for more: the old pixels cannot
    // be carried over into a larger one.
    SetSurfaceByteLimit(4 * 200 * 100);
    for (const CSize size : {CSize(300, 100), CSize(640, 480)}) {
        SCOPED_TRACE(size.cx);
        top.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        const ULONG paints = GetPaintCount(&top);
        AdvanceClock(0);
        EXPECT_GT(GetPaintCount(&top), paints);
        EXPECT_EQ(GetWindowPixel(&top, CPoint(70, 65)), CLR_INVALID);
        CClientDC dc(&top);
        dc.FillSolidRect(0, 0, 250, 100, kRed);
        EXPECT_EQ(dc.GetPixel(70, 65), CLR_INVALID);
        EXPECT_EQ(GetWindowPixel(&child, CPoint(20, 20)), PatternAt(20, 20));
        EXPECT_EQ(GetWindowImage(&top).width, size.cx);
    }

    top.SetWindowPos(nullptr, 0, 0, 250, 80, SWP_NOMOVE | SWP_NOZORDER);
    AdvanceClock(0);
    EXPECT_EQ(top.lastPaint, CRect(0, 0, 250, 80));
    for (const CPoint p : {CPoint(70, 65), CPoint(249, 79)})
        EXPECT_EQ(GetWindowPixel(&top, p), PatternAt(p.x, p.y)) << p.x << "," << p.y;
}
} // namespace
