// The picture of the whole screen: of the screen's size, our shown windows where they are
// placed, taken at once and delivering nothing of ours. Offscreen the screen is the platform's
// own (the shown windows on black); on a display (TESSARO_SCREEN_PLATFORM=xcb under a virtual X
// server) it is what the display shows.
#include "platform/Dc.h"
#include "platform/ImageCapture.h"
#include "platform/SystemMetrics.h"
#include "platform/WinApp.h"
#include "platform/WindowImage.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class ScreenImageTest : public PlatformTest
{
};

TEST_F(ScreenImageTest, TheScreenShowsTheWindowsJustShownAndDeliversNothing)
{
    constexpr COLORREF kColour = RGB(200, 30, 90);
    CLog log;
    CRecordingWnd window(&log, "W");
    ASSERT_TRUE(window.Create(nullptr, "shown", WS_POPUP | WS_VISIBLE, CRect(40, 30, 140, 90), nullptr, 0));
    CClientDC(&window).FillSolidRect(0, 0, 100, 60, kColour);
    log.clear();
    window.PostMessage(WM_USER + 1);

    ASSERT_TRUE(SaveScreenPng("screen.png"));
    SRgbImage screen;
    ASSERT_TRUE(ReadImageRgb("screen.png", &screen));
    EXPECT_EQ(screen.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(screen.height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(screen.At(40, 30), kColour);
    EXPECT_EQ(screen.At(139, 89), kColour);
    EXPECT_NE(screen.At(39, 30), kColour);
    EXPECT_NE(screen.At(140, 89), kColour);
    EXPECT_NE(screen.At(40, 90), kColour);
    EXPECT_TRUE(log.empty());   // the posted message still waits for the program's own loop

    // A second window on top of the first, and new content of the first: both show at once.
    CWnd second;
    ASSERT_TRUE(second.Create(nullptr, "second", WS_POPUP | WS_VISIBLE, CRect(100, 60, 200, 120), nullptr, 0));
    CClientDC(&second).FillSolidRect(0, 0, 100, 60, RGB(0, 160, 0));
    CClientDC(&window).FillSolidRect(0, 0, 100, 60, RGB(0, 0, 255));
    ASSERT_TRUE(SaveScreenPng("screen.png"));
    ASSERT_TRUE(ReadImageRgb("screen.png", &screen));
    EXPECT_EQ(screen.At(50, 40), RGB(0, 0, 255));
    EXPECT_EQ(screen.At(120, 80), RGB(0, 160, 0));
    EXPECT_TRUE(log.empty());

    GetApp()->PumpMessages();
    EXPECT_EQ(log, CLog{"W user 1 0"});
    EXPECT_FALSE(SaveScreenPng("missing-folder/screen.png"));
}
// Where a window lies with its frame: at least its own rectangle, where it was last moved to.
// Offscreen no window manager frames it, so it is exactly that rectangle.
TEST_F(ScreenImageTest, AWindowsFrameOnTheScreenHoldsItsRectangle)
{
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, "framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(50, 40, 350, 240), nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 30), &frame, 1));
    frame.MoveWindow(70, 60, 300, 200);
    const char* screen = std::getenv("TESSARO_SCREEN_PLATFORM");
    const bool offscreen = !screen || !*screen || std::string(screen) == "offscreen";
    for (CWnd* wnd : {static_cast<CWnd*>(&frame), &child}) {
        SCOPED_TRACE(wnd->GetWindowText().GetString());
        CRect shown;
        ASSERT_TRUE(GetFrameRectOnScreen(wnd, &shown));
        CRect rect;
        wnd->GetWindowRect(&rect);
        CRect both;
        both.UnionRect(rect, shown);
        EXPECT_TRUE(both == shown);
        if (offscreen || wnd == &child) {
            EXPECT_TRUE(shown == rect);
        }
    }
    CRect moved;
    frame.GetWindowRect(&moved);
    EXPECT_EQ(moved.TopLeft(), CPoint(70, 60));
    CRect none;
    EXPECT_FALSE(GetFrameRectOnScreen(nullptr, &none));
}
} // namespace
