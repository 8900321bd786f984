// The picture of the whole screen: of the screen's size, our shown window where it is placed.
// Offscreen the screen is the platform's own (the shown windows on black); on a display
// (TESSARO_SCREEN_PLATFORM=xcb under a virtual X server) it is what the display shows.
#include "platform/Dc.h"
#include "platform/ImageCapture.h"
#include "platform/SystemMetrics.h"
#include "platform/WindowImage.h"
#include "platform/Wnd.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

namespace
{
class ScreenImageTest : public PlatformTest
{
};

TEST_F(ScreenImageTest, TheScreenShowsTheWindowWhereItIs)
{
    constexpr COLORREF kColour = RGB(200, 30, 90);
    CWnd window;
    ASSERT_TRUE(window.Create(nullptr, "shown", WS_POPUP | WS_VISIBLE, CRect(40, 30, 140, 90), nullptr, 0));
    CClientDC(&window).FillSolidRect(0, 0, 100, 60, kColour);

    // A display maps the window in its own time; offscreen it shows at once.
    SRgbImage screen;
    auto shows = [&] {
        return SaveScreenPng("screen.png") && ReadImageRgb("screen.png", &screen) && screen.At(90, 60) == kColour;
    };
    ASSERT_TRUE(PumpUntil(shows, 5000));
    EXPECT_EQ(screen.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(screen.height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(screen.At(40, 30), kColour);
    EXPECT_EQ(screen.At(139, 89), kColour);
    EXPECT_NE(screen.At(39, 30), kColour);
    EXPECT_NE(screen.At(140, 89), kColour);
    EXPECT_NE(screen.At(40, 90), kColour);

    // Drawn since: the picture shows the window's current content.
    CClientDC(&window).FillSolidRect(0, 0, 100, 60, RGB(0, 0, 255));
    ASSERT_TRUE(SaveScreenPng("screen.png"));
    ASSERT_TRUE(ReadImageRgb("screen.png", &screen));
    EXPECT_EQ(screen.At(90, 60), RGB(0, 0, 255));

    EXPECT_FALSE(SaveScreenPng("missing-folder/screen.png"));
}
} // namespace
