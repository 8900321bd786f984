// A top-level window's frame as the window manager reports it, and its place while the display
// tells of it late: the reports go in through the window layer's own entry (as the display's
// notices hand them over) and the display's moves through the window's widget, as Qt passes on
// what the display tells of a top-level window.
#include "platform/SystemMetrics.h"
#include "platform/Wnd.h"
#include "platform/Wnd_p.h"
#include "tests/support/PlatformTest.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// A frame as a window manager draws it: thin borders and a title bar of its own height.
const CRect kDrawn(1, 20, 1, 5);

class FrameReportsTest : public PlatformTest
{
protected:
    void TearDown() override
    {
        if (wnd.GetSafeHwnd())
            wnd.DestroyWindow();
        PlatformTest::TearDown();
    }

    // A titled, sizable top-level window at the rectangle.
    void Create(const CRect& rect, DWORD style = WS_OVERLAPPEDWINDOW)
    {
        ASSERT_TRUE(wnd.Create(nullptr, "framed", style, rect, nullptr, 0));
    }

    void Report(const CRect& extents) { WindowFrameReported(wnd.GetSafeHwnd(), extents); }

    // The display tells that the window's client area lies at this rectangle of the screen.
    void DisplayTells(const CRect& client)
    {
        WidgetOfWindow(wnd.GetSafeHwnd())->setGeometry(client.left, client.top, client.Width(), client.Height());
    }

    CRect WindowRect() const
    {
        CRect r;
        wnd.GetWindowRect(&r);
        return r;
    }

    CRect ClientOnScreen() const
    {
        CRect r;
        wnd.GetClientRect(&r);
        wnd.ClientToScreen(&r);
        return r;
    }

    // Where Qt has the window's client area.
    CRect WidgetRect() const
    {
        const QRect g = WidgetOfWindow(wnd.GetSafeHwnd())->geometry();
        return CRect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
    }

    CWnd wnd;
};

TEST_F(FrameReportsTest, AReportedFrameIsTheWindowsFrameAndItsOuterRectangleStays)
{
    Create(CRect(100, 50, 500, 350));
    wnd.ShowWindow(SW_SHOW);
    Report(kDrawn);
    EXPECT_EQ(WindowRect(), CRect(100, 50, 500, 350));
    EXPECT_EQ(ClientOnScreen(), CRect(101, 70, 499, 345));
    EXPECT_EQ(WidgetRect(), ClientOnScreen());
}

// However wide or tall the frame the window manager draws, a window held to its least size
// keeps a client area of at least one pixel each way.
TEST_F(FrameReportsTest, AFrameLargerThanTheLeastSizeStillLeavesAClientArea)
{
    const CSize least(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
    const CRect frames[] = {CRect(least.cx, 10, 30, 10), CRect(2, least.cy, 2, 20), CRect(90, 30, 90, 30)};
    for (const CRect& frame : frames) {
        SCOPED_TRACE(testing::Message() << frame.left << "," << frame.top << "," << frame.right << "," << frame.bottom);
        Create(CRect(0, 0, 600, 400));
        wnd.ShowWindow(SW_SHOW);
        Report(frame);
        wnd.MoveWindow(10, 10, 1, 1);
        CRect client;
        wnd.GetClientRect(&client);
        EXPECT_GE(client.Width(), 1);
        EXPECT_GE(client.Height(), 1);
        EXPECT_GE(WindowRect().Width(), std::max<LONG>(least.cx, frame.left + frame.right + 1));
        EXPECT_GE(WindowRect().Height(), std::max<LONG>(least.cy, frame.top + frame.bottom + 1));
        wnd.DestroyWindow();
    }
}

TEST_F(FrameReportsTest, AFramedWindowCreatedSmallerThanItsLeastSizeIsHeldToIt)
{
    const CSize least(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
    Create(CRect(30, 40, 35, 45));
    EXPECT_EQ(WindowRect(), CRect(CPoint(30, 40), least));
    CRect client;
    wnd.GetClientRect(&client);
    EXPECT_GT(client.Width(), 0);
    EXPECT_GT(client.Height(), 0);
}

// A window manager lets a window go as it is hidden with a report of no frame at all: a titled
// window keeps the frame it is shown with. A window without a title bar may have none.
TEST_F(FrameReportsTest, AReportOfNoFrameIsTakenOnlyForAWindowWithoutATitleBar)
{
    Create(CRect(100, 50, 500, 350));
    wnd.ShowWindow(SW_SHOW);
    Report(kDrawn);
    wnd.ShowWindow(SW_HIDE);
    Report(CRect(0, 0, 0, 0));
    EXPECT_EQ(WindowRect(), CRect(100, 50, 500, 350));
    EXPECT_EQ(ClientOnScreen(), CRect(101, 70, 499, 345));
    wnd.ShowWindow(SW_SHOW);
    EXPECT_EQ(ClientOnScreen(), CRect(101, 70, 499, 345));
    wnd.DestroyWindow();

    Create(CRect(100, 50, 500, 350), WS_POPUP | WS_BORDER);
    wnd.ShowWindow(SW_SHOW);
    Report(CRect(0, 0, 0, 0));
    EXPECT_EQ(ClientOnScreen(), CRect(100, 50, 500, 350));
}

// A window hidden and shown again is where the display shows it next, also at the client
// origin it had before its frame was reported.
TEST_F(FrameReportsTest, AWindowShownAgainFollowsTheDisplayToAnyPlace)
{
    Create(CRect(100, 50, 500, 350));
    wnd.ShowWindow(SW_SHOW);
    const CRect before = ClientOnScreen();
    Report(kDrawn);
    ASSERT_NE(ClientOnScreen(), before);
    wnd.ShowWindow(SW_HIDE);
    wnd.ShowWindow(SW_SHOW);
    const CRect moved(before.TopLeft(), ClientOnScreen().Size());
    DisplayTells(moved);
    EXPECT_EQ(ClientOnScreen(), moved);
    EXPECT_EQ(WindowRect().TopLeft(), moved.TopLeft() - CSize(kDrawn.left, kDrawn.top));
}
} // namespace
