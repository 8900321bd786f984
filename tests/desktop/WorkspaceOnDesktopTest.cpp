// The workspace `make run` starts with, saved with File > Workspace > Save and read back by the
// next start, again and again, on the display's screen under a window manager: every panel's
// frame, shown or hidden, and the main window's stay as they were to the pixel, as the display
// shows them.
//
// Runs on an X display with a window manager (its test entries start both, one for each screen
// size the seeded layout is made for).
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "platform/SystemMetrics.h"
#include "platform/WindowImage.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/ScreenLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int kCycles = 5;
// Real time for the window manager to frame and place the windows of a start, on a busy machine.
constexpr int kSettleMs = 10000;

class WorkspaceOnDesktop : public AppSession
{
protected:
    struct SFrame
    {
        std::string title;
        bool shown = false;
        CRect rect;       // as the program has it
        CRect onScreen;   // as the display shows it, with the window manager's frame
        bool operator==(const SFrame&) const = default;
    };

    // Once the window manager has framed and placed every shown window, the display shows each
    // as the program has it.
    static bool Settled()
    {
        return PumpRealTime(
            [] {
                for (CWnd* wnd : MainWindowAndPanels()) {
                    CRect rect;
                    CRect onScreen;
                    wnd->GetWindowRect(&rect);
                    if (wnd->IsWindowVisible() && (!GetFrameRectOnScreen(wnd, &onScreen) || onScreen != rect))
                        return false;
                }
                return true;
            },
            kSettleMs);
    }

    static std::vector<SFrame> Frames()
    {
        EXPECT_TRUE(Settled()) << "the display does not show the windows as the program has them";
        std::vector<SFrame> frames;
        for (CWnd* wnd : MainWindowAndPanels()) {
            SFrame frame{wnd->GetWindowText().GetString(), wnd->IsWindowVisible() != FALSE, {}, {}};
            wnd->GetWindowRect(&frame.rect);
            if (frame.shown) {
                EXPECT_TRUE(GetFrameRectOnScreen(wnd, &frame.onScreen)) << frame.title;
            }
            frames.push_back(frame);
        }
        return frames;
    }

    static std::string Described(const CRect& r)
    {
        return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
               std::to_string(r.bottom) + ")";
    }
};

TEST_F(WorkspaceOnDesktop, SavedAndReadBackAgainAndAgainEveryPanelKeepsItsFrame)
{
    const CSize screen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SCOPED_TRACE("on " + std::to_string(screen.cx) + " x " + std::to_string(screen.cy));
    ASSERT_FALSE(SeedRunStart().IsEmpty());
    ASSERT_TRUE(Start({"Tessaro"}));
    ASSERT_TRUE(RunUntil(&AppSession::IsReady, kStartMs, "ready"));
    const std::vector<SFrame> first = Frames();
    ASSERT_FALSE(first.empty());
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE("start " + std::to_string(cycle + 1));
        ASSERT_TRUE(Command(Cmd::WorkspaceSave));
        ShutDownApplication();
        ASSERT_TRUE(Start({"Tessaro"}));
        ASSERT_TRUE(RunUntil(&AppSession::IsReady, kStartMs, "ready"));
        const std::vector<SFrame> now = Frames();
        ASSERT_EQ(now.size(), first.size());
        for (size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(now[i].title, first[i].title);
            EXPECT_EQ(now[i].shown, first[i].shown) << now[i].title;
            EXPECT_EQ(now[i].rect, first[i].rect)
                << now[i].title << " " << Described(now[i].rect) << ", was " << Described(first[i].rect);
            EXPECT_EQ(now[i].onScreen, first[i].onScreen)
                << now[i].title << " shows " << Described(now[i].onScreen) << ", was " << Described(first[i].onScreen);
        }
        ExpectFramesOnTheScreenApart(MainWindowAndPanels(), screen);
    }
}
} // namespace
