// The screens' available areas and where a stored place of a top-level window goes on them.
#include "platform/Screens.h"
#include "platform/SystemMetrics.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace
{
// Drives GetScreenAreas and PlaceOnScreen through two overrides that stand in for the real
// screens. The first test checks which source of areas wins and that clearing the overrides brings
// the platform's own screen back. The second sets a list of areas per case, turns a stored
// rectangle into an SStoredPlace and compares the placed rectangle. The overrides act outside the
// call, so an area list must be set before PlaceOnScreen is asked.
class ScreensTest : public PlatformTest
{
};

TEST_F(ScreensTest, AreasAreTheScreensOrWhatATestSet)
{
    // The offscreen platform's one screen has no desktop panels: all of it is available.
    const std::vector<CRect> screens = {CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN))};
    // An empty rectangle here would let the two comparisons with the platform's screen pass
    // without proving anything.
    ASSERT_FALSE(screens.front().IsRectEmpty());
    EXPECT_EQ(GetScreenAreas(), screens);
    SetScreenSizeOverride(1024, 768);
    EXPECT_EQ(GetScreenAreas(), std::vector<CRect>({CRect(0, 0, 1024, 768)}));
    const std::vector<CRect> two = {CRect(0, 30, 1600, 1200), CRect(1600, 0, 2880, 1024)};
    // The size override is still set at this point, so this also shows that a list of areas wins
    // over it.
    SetScreenAreasOverride(two);
    EXPECT_EQ(GetScreenAreas(), two);
    // An empty list and a zero size each mean no override; both must go before the platform's
    // screen shows through again.
    SetScreenAreasOverride({});
    SetScreenSizeOverride(0, 0);
    EXPECT_EQ(GetScreenAreas(), screens);
}

TEST_F(ScreensTest, AStoredPlaceComesOntoAScreenAtItsSizeHeldToIt)
{
    const std::vector<CRect> one = {CRect(0, 0, 1600, 1200)};
    // The primary screen, and a smaller one to its right whose top is lower.
    const std::vector<CRect> two = {CRect(0, 0, 1600, 1200), CRect(1600, 100, 2880, 1124)};
    // The desktop's panel along the top.
    const std::vector<CRect> panel = {CRect(0, 30, 1600, 1200)};
    constexpr LONG kTitle = 23;
    struct SCase
    {
        const char* what;
        // Points at one of the vectors above, which therefore have to outlive the table.
        const std::vector<CRect>* areas;
        CRect stored;
        CRect placed;
        // Height of the strip at the window's top that decides whether a place can stay. With 23,
        // a top of -49 puts the strip at -49 to -26, off the screen, so the window moves down to
        // 0; with 0 the same rectangle stays.
        LONG title = kTitle;
        // Applied before the window is fitted: 10 by 10 grows to 300 by 200. It wins over the
        // screen's size, so a minimum width of 2000 stays 2000 on a 1600 wide screen, starting at
        // 0.
        CSize minimum = CSize();
    };
    const SCase cases[] = {
        {"on the screen", &one, CRect(10, 20, 610, 420), CRect(10, 20, 610, 420)},
        {"partly past the edges", &one, CRect(1200, 700, 2000, 1300), CRect(1200, 700, 2000, 1300)},
        {"one title pixel on the screen", &one, CRect(1599, 10, 2399, 510), CRect(1599, 10, 2399, 510)},
        {"a gone screen", &one, CRect(2500, 100, 3400, 870), CRect(700, 100, 1600, 870)},
        {"far past the corner", &one, CRect(100000, 100000, 100800, 100600), CRect(800, 600, 1600, 1200)},
        {"left of the screen", &one, CRect(-2000, 10, -1000, 500), CRect(0, 10, 1000, 500)},
        {"title bar above the top", &one, CRect(100, -49, 500, 300), CRect(100, 0, 500, 349)},
        {"huge", &one, CRect(0, 0, INT_MAX, INT_MAX), CRect(0, 0, 1600, 1200)},
        {"both ends of the range", &one, CRect(-2000000000, -2000000000, 2000000000, 2000000000),
         CRect(0, 0, 1600, 1200)},
        {"the whole range", &one, CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), CRect(0, 0, 1600, 1200)},
        {"edges turned round", &one, CRect(INT_MAX, 10, INT_MIN, 20), CRect(1600, 10, 1600, 20)},
        {"without a title bar", &one, CRect(100, -49, 500, 300), CRect(100, -49, 500, 300), 0},
        {"on the second screen", &two, CRect(2500, 100, 2800, 870), CRect(2500, 100, 2800, 870)},
        {"nearest: the second screen", &two, CRect(5000, 2000, 5400, 2300), CRect(2480, 824, 2880, 1124)},
        {"nearest: the first screen", &two, CRect(-900, 3000, -100, 3500), CRect(0, 700, 800, 1200)},
        {"held to the screen with most of the title", &two, CRect(1400, 200, 3000, 600),
         CRect(1600, 200, 2880, 600)},
        {"under the desktop's panel", &panel, CRect(10, 0, 610, 400), CRect(10, 30, 610, 430)},
        {"below the minimum", &one, CRect(10, 10, 20, 20), CRect(10, 10, 310, 210), kTitle, CSize(300, 200)},
        {"grown to the minimum at the screen's corner", &one, CRect(1590, 1190, 1600, 1200), CRect(1300, 1000, 1600, 1200),
         kTitle, CSize(300, 200)},
        {"a minimum beyond the screen", &one, CRect(2500, 100, 2600, 200), CRect(0, 100, 2000, 200), kTitle,
         CSize(2000, 0)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetScreenAreasOverride(*c.areas);
        EXPECT_EQ(PlaceOnScreen(SStoredPlace::Of(c.stored), c.title, c.minimum), c.placed);
    }
    // A corner at the end of the range with a size of its own.
    SetScreenAreasOverride(one);
    // Given as corner and size because a right edge of INT_MAX + 200 doesn't fit a CRect. The
    // result is pushed back to 1600 - 200 = 1400 and 1200 - 50 = 1150.
    EXPECT_EQ(PlaceOnScreen(SStoredPlace::At(CPoint(INT_MAX, INT_MAX), CSize(200, 50)), kTitle, CSize()),
              CRect(1400, 1150, 1600, 1200));
    // Only the horizontal place is out of reach, so the top of 300 is kept.
    EXPECT_EQ(PlaceOnScreen(SStoredPlace::At(CPoint(INT_MIN, 300), CSize(200, 50)), kTitle, CSize()),
              CRect(0, 300, 200, 350));
}
} // namespace
