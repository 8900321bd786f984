// Invalidation and WM_PAINT: one per invalid window, between posted and timer messages, only
// while visible; BeginPaint validates, erases and clips; client contexts queue nothing. Drawing
// a hidden window owes comes before anything else touches its pixels.
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/InputSimulation.h"
#include "platform/WinApp.h"
#include "platform/WndClass.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/PlatformTest.h"

namespace
{
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A window with a blue background brush that logs its paints and fills what it is asked to.
class CPaintingWnd : public CRecordingWnd
{
public:
    using CRecordingWnd::CRecordingWnd;

    BOOL CreateVisible(CWnd* parent, const CRect& rect = CRect(0, 0, 20, 10))
    {
        static const char* cls = RegisterWndClass(0, nullptr, CreateSolidBrush(kBlue));
        return Create(cls, "", WS_CHILD | WS_VISIBLE, rect, parent, 0);
    }

    bool paintWithDc = true;
    CRect lastPaint;
    BOOL lastErase = FALSE;

protected:
    void OnPaint() override
    {
        Log("paint");
        if (!paintWithDc)
            return;
        CPaintDC dc(this);
        lastPaint = dc.m_ps.rcPaint;
        lastErase = dc.m_ps.fErase;
        // Drawing everywhere shows only inside what was invalid.
        CRect all;
        GetClientRect(&all);
        dc.FillSolidRect(&all, kRed);
    }
};

class PaintTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        MainWindow()->ShowWindow(SW_SHOWNA);
        ASSERT_TRUE(m_wnd.CreateVisible(MainWindow()));
        AdvanceClock(0);       // the first paint of the new window
        m_log.clear();
    }

    CLog m_log;
    CPaintingWnd m_wnd{&m_log, "W"};
};

TEST_F(PaintTest, TwoInvalidationsGiveOnePaintAfterPostedMessagesAndBeforeTimers)
{
    m_wnd.SetTimer(1, 10);
    SpendClockTime(10);
    m_wnd.Invalidate();
    const CRect part(2, 2, 5, 5);
    m_wnd.InvalidateRect(&part);
    m_wnd.PostMessage(WM_USER, 1);
    const ULONG paints = GetPaintCount(&m_wnd);
    AdvanceClock(0);
    EXPECT_EQ(m_log, (CLog{"W user 0 1", "W paint", "W timer 1 @10"}));
    EXPECT_EQ(GetPaintCount(&m_wnd), paints + 1);
}

TEST_F(PaintTest, HiddenWindowIsPaintedWhenItShows)
{
    m_wnd.ShowWindow(SW_HIDE);
    m_wnd.Invalidate();
    AdvanceClock(0);
    EXPECT_TRUE(m_log.empty());
    // Hidden through its parent too.
    m_wnd.ShowWindow(SW_SHOW);
    MainWindow()->ShowWindow(SW_HIDE);
    AdvanceClock(0);
    EXPECT_TRUE(m_log.empty());
    MainWindow()->ShowWindow(SW_SHOWNA);
    AdvanceClock(0);
    EXPECT_EQ(m_log, (CLog{"W paint"}));
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndOnlyWhenInvalid)
{
    m_wnd.UpdateWindow();
    EXPECT_TRUE(m_log.empty());
    m_wnd.Invalidate(FALSE);
    m_wnd.UpdateWindow();
    EXPECT_EQ(m_log, (CLog{"W paint"}));
    AdvanceClock(0);
    EXPECT_EQ(m_log.size(), 1u);        // validated: nothing left to deliver
}

TEST_F(PaintTest, BeginPaintErasesWithTheClassBrushWhenAskedAndClips)
{
    // Erase asked: the class brush fills the invalid part before the handler draws.
    m_wnd.paintWithDc = false;
    m_wnd.Invalidate();
    m_wnd.UpdateWindow();       // the handler did not paint: the window is validated anyway
    EXPECT_FALSE(m_wnd.GetUpdateRect(nullptr));
    m_wnd.paintWithDc = true;
    CClientDC(&m_wnd).FillSolidRect(0, 0, 20, 10, RGB(0, 0, 0));
    const CRect part(2, 3, 6, 5);
    m_wnd.InvalidateRect(&part, FALSE);
    m_wnd.UpdateWindow();
    EXPECT_EQ(m_wnd.lastPaint, part);
    EXPECT_FALSE(m_wnd.lastErase);
    EXPECT_EQ(GetWindowPixel(&m_wnd, CPoint(2, 3)), kRed);
    EXPECT_EQ(GetWindowPixel(&m_wnd, CPoint(5, 4)), kRed);
    EXPECT_EQ(GetWindowPixel(&m_wnd, CPoint(6, 4)), RGB(0, 0, 0));   // clipped
    EXPECT_EQ(GetWindowPixel(&m_wnd, CPoint(2, 5)), RGB(0, 0, 0));

}

TEST_F(PaintTest, DefaultPaintErasesWithTheClassBrush)
{
    CWnd plain;
    const char* cls = RegisterWndClass(0, nullptr, CreateSolidBrush(kBlue));
    ASSERT_TRUE(plain.Create(cls, "", WS_CHILD | WS_VISIBLE, CRect(0, 20, 8, 28), MainWindow(), 0));
    EXPECT_NE(GetWindowPixel(&plain, CPoint(3, 3)), kBlue);   // not painted yet
    AdvanceClock(0);
    EXPECT_EQ(GetWindowPixel(&plain, CPoint(3, 3)), kBlue);
    EXPECT_EQ(GetWindowPixel(&plain, CPoint(7, 7)), kBlue);
}

TEST_F(PaintTest, ClientContextDrawsAtOnceAndQueuesNoPaint)
{
    {
        CClientDC dc(&m_wnd);
        dc.SetPixel(1, 1, kBlue);
    }
    EXPECT_EQ(GetWindowPixel(&m_wnd, CPoint(1, 1)), kBlue);
    EXPECT_FALSE(m_wnd.GetUpdateRect(nullptr));
    AdvanceClock(0);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(PaintTest, TransparentWindowShowsItsParentsPixels)
{
    CWnd parent;
    const char* opaque = RegisterWndClass(0, nullptr, CreateSolidBrush(kBlue));
    ASSERT_TRUE(parent.Create(opaque, "", WS_CHILD | WS_VISIBLE, CRect(0, 40, 20, 60), MainWindow(), 0));
    CWnd glass;
    ASSERT_TRUE(glass.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(5, 5, 10, 10), &parent, 0));
    AdvanceClock(0);
    EXPECT_EQ(GetWindowPixel(&glass, CPoint(1, 1)), kBlue);
    CClientDC(&glass).SetPixel(1, 1, kRed);
    EXPECT_EQ(GetWindowPixel(&glass, CPoint(1, 1)), kRed);
    // Moving the child needs no repaint of the parent.
    glass.MoveWindow(0, 0, 5, 5);
    EXPECT_FALSE(parent.GetUpdateRect(nullptr));
}

TEST_F(PaintTest, StandardControlsGetTheirPaintMessageToo)
{
    class CPaintSeeingButton : public CButton
    {
    public:
        explicit CPaintSeeingButton(CLog* log) : m_log(log) {}

    protected:
        void OnPaint() override
        {
            m_log->push_back("button paint");
            Default();          // Qt repaints it
        }

    private:
        CLog* m_log;
    };
    CPaintSeeingButton button(&m_log);
    ASSERT_TRUE(button.Create("OK", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), MainWindow(), 5));
    AdvanceClock(0);
    EXPECT_EQ(m_log, (CLog{"button paint"}));
    EXPECT_FALSE(button.GetUpdateRect(nullptr));
}
TEST_F(PaintTest, AWindowOnItsWayOutIsNeitherDrawnOnNorPainted)
{
    // Its handlers erase an overlay and repaint as they go, the parent going with it; they find
    // a context that draws nothing and a paint that never comes.
    CPaintingWnd parent(&m_log, "P");
    CPaintingWnd child(&m_log, "C");
    ASSERT_TRUE(parent.CreateVisible(MainWindow(), CRect(0, 0, 30, 20)));
    ASSERT_TRUE(child.CreateVisible(&parent, CRect(2, 2, 12, 12)));
    AdvanceClock(0);
    m_log.clear();
    COLORREF seen = CLR_INVALID;
    child.onDestroy = [&] {
        {
            CClientDC dc(&child);
            dc.FillSolidRect(0, 0, 10, 10, RGB(0, 255, 0));
        }
        seen = GetWindowPixel(&child, CPoint(3, 3));
        child.Invalidate();
        child.UpdateWindow();
        parent.Invalidate();
        parent.UpdateWindow();
    };
    parent.DestroyWindow();
    AdvanceClock(0);
    EXPECT_EQ(seen, kRed);
    EXPECT_EQ(m_log, (CLog{"P destroy", "C destroy", "C ncdestroy", "C postncdestroy", "P ncdestroy",
                           "P postncdestroy"}));
}
// A painting window that can owe a fill of its whole client area in a colour.
class COwingWnd : public CPaintingWnd
{
public:
    using CPaintingWnd::CPaintingWnd;

    void OweFill(COLORREF colour)
    {
        m_owed = colour;
        OweDrawing();
    }

protected:
    void OnDrawOwed() override
    {
        Log("owed");
        CRect all;
        GetClientRect(&all);
        CClientDC(this).FillSolidRect(&all, m_owed);
    }

private:
    COLORREF m_owed = 0;
};

constexpr COLORREF kGreen = RGB(0, 255, 0);

class OwedDrawingTest : public PaintTest
{
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        ASSERT_TRUE(m_owing.CreateVisible(MainWindow(), CRect(0, 20, 20, 30)));
        m_owing.logSizes = true;
        AdvanceClock(0);
        m_owing.ShowWindow(SW_HIDE);
        m_log.clear();
    }

    COwingWnd m_owing{&m_log, "O"};
};

TEST_F(OwedDrawingTest, ItIsDrawnOnceBeforeItsPixelsAreReadOrDrawnOn)
{
    m_owing.OweFill(kGreen);
    m_owing.OweFill(kBlue);
    AdvanceClock(0);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(GetWindowPixel(&m_owing, CPoint(3, 3)), kBlue);
    EXPECT_EQ(GetWindowPixel(&m_owing, CPoint(19, 9)), kBlue);
    EXPECT_EQ(m_log, (CLog{"O owed"}));
    // Drawing goes on top of it.
    m_owing.OweFill(kGreen);
    {
        CClientDC dc(&m_owing);
        EXPECT_EQ(m_log, (CLog{"O owed", "O owed"}));
        dc.SetPixel(1, 1, kRed);
    }
    EXPECT_EQ(GetWindowPixel(&m_owing, CPoint(1, 1)), kRed);
    EXPECT_EQ(GetWindowPixel(&m_owing, CPoint(3, 3)), kGreen);
    EXPECT_EQ(GetWindowImage(&m_owing).At(3, 3), kGreen);
    EXPECT_EQ(m_log.size(), 2u);
}

TEST_F(OwedDrawingTest, ItIsDrawnBeforeTheWindowOrAParentShowsAndBeforeItsSizeChanges)
{
    m_owing.OweFill(kGreen);
    m_owing.ShowWindow(SW_SHOW);
    AdvanceClock(0);
    EXPECT_EQ(m_log, (CLog{"O owed", "O paint"}));
    m_log.clear();
    MainWindow()->ShowWindow(SW_HIDE);
    m_owing.OweFill(kGreen);
    MainWindow()->ShowWindow(SW_SHOWNA);
    EXPECT_EQ(m_log, (CLog{"O owed"}));
    m_log.clear();
    // Worked out for the old size, drawn at it: what the window grows by stays unpainted.
    m_owing.ShowWindow(SW_HIDE);
    m_owing.OweFill(kGreen);
    m_owing.MoveWindow(0, 20, 30, 10);
    EXPECT_EQ(m_log, (CLog{"O owed", "O size 30x10"}));
    EXPECT_EQ(GetWindowPixel(&m_owing, CPoint(19, 5)), kGreen);
    EXPECT_NE(GetWindowPixel(&m_owing, CPoint(25, 5)), kGreen);
}

TEST_F(OwedDrawingTest, AVisibleWindowDrawsAtOnceAndAWindowOnItsWayOutNever)
{
    m_owing.ShowWindow(SW_SHOW);
    AdvanceClock(0);
    m_log.clear();
    m_owing.OweFill(kGreen);
    EXPECT_EQ(m_log, (CLog{"O owed"}));
    EXPECT_EQ(GetWindowPixel(&m_owing, CPoint(3, 3)), kGreen);
    m_log.clear();
    m_owing.ShowWindow(SW_HIDE);
    m_owing.OweFill(kBlue);
    m_owing.DestroyWindow();
    EXPECT_EQ(m_log, (CLog{"O destroy", "O ncdestroy", "O postncdestroy"}));
}

TEST_F(OwedDrawingTest, AChildsPixelsShowWhatItsParentOwes)
{
    // A window without background is transparent: reading it reads the parent under it.
    CWnd glass;
    ASSERT_TRUE(glass.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(5, 2, 10, 7), &m_owing, 0));
    m_owing.OweFill(kGreen);
    EXPECT_EQ(GetWindowPixel(&glass, CPoint(1, 1)), kGreen);
    EXPECT_EQ(m_log, (CLog{"O owed"}));
}
} // namespace
