// Where the screen shows a window that the program moves as soon as it has shown it, under a
// window manager that places each window it maps: the frame reported on the screen is where the
// program put the window, however late the window manager takes the move.
//
// Runs on an X display with a window manager (its test entry starts both).
#include "platform/FrameWnd.h"
#include "platform/SystemMetrics.h"
#include "platform/Wnd.h"
#include "platform/WindowImage.h"
#include "tests/desktop/DisplayShows.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr int kRuns = 10;
// Wider than any frame a window manager draws around a window, title bar included.
constexpr int kFrameAtMost = 60;

TEST(PlaceOnDesktop, AWindowMovedAsItIsShownIsOnTheScreenWhereItWasPut)
{
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        CWnd wnd;
        ASSERT_TRUE(wnd.Create(nullptr, "placed", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
        wnd.ShowWindow(SW_SHOW);
        const CRect put(900 + 20 * run, 600 + 10 * run, 1200 + 20 * run, 800 + 10 * run);
        wnd.MoveWindow(put);
        CRect shown;
        ASSERT_TRUE(GetFrameRectOnScreen(&wnd, &shown));
        CRect reach = put;
        reach.InflateRect(kFrameAtMost, kFrameAtMost);
        CRect both;
        both.UnionRect(shown, put);
        EXPECT_TRUE(both == shown) << shown.left << "," << shown.top << " " << shown.right << "," << shown.bottom;
        both.UnionRect(shown, reach);
        EXPECT_TRUE(both == reach) << shown.left << "," << shown.top << " " << shown.right << "," << shown.bottom;
        wnd.DestroyWindow();
    }
}

// A main window stored at the screen's bottom-right edge, its size one the window keeps or one
// smaller than a window can be: the display shows it, the window manager's whole frame around
// it lies on the screen, in its corner, and the placement read back for storing is that frame.
TEST(StoredPlaceOnDesktop, AWindowAtTheScreensCornerShowsItsWholeFrameThereAndIsStoredAsShown)
{
    const CRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    for (const CSize& size : {CSize(900, 770), CSize(20, 20)}) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        const std::string title = "stored " + std::to_string(size.cx) + " x " + std::to_string(size.cy);
        CFrameWnd frame;
        ASSERT_TRUE(frame.Create(nullptr, title.c_str(), WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
        WINDOWPLACEMENT wp;
        wp.flags = 0;
        wp.showCmd = SW_SHOWNORMAL;
        wp.rcNormalPosition = CRect(screen.BottomRight() - size, screen.BottomRight());
        ASSERT_TRUE(frame.SetWindowPlacement(&wp));
        CRect shown;
        ASSERT_TRUE(GetFrameRectOnScreen(&frame, &shown));
        EXPECT_TRUE(DisplayShowsWindowNamed(title));
        CRect onScreen;
        onScreen.IntersectRect(shown, screen);
        EXPECT_EQ(onScreen, shown) << shown.left << "," << shown.top << " " << shown.right << "," << shown.bottom;
        EXPECT_EQ(shown.BottomRight(), screen.BottomRight());
        EXPECT_GE(shown.Width(), size.cx);
        EXPECT_GE(shown.Height(), size.cy);
        WINDOWPLACEMENT read;
        ASSERT_TRUE(frame.GetWindowPlacement(&read));
        EXPECT_EQ(read.rcNormalPosition, shown);
        frame.DestroyWindow();
    }
}
} // namespace
