// A panel hidden and shown again, again and again in one session, on the display's screen under a
// window manager: the display shows its frame where it stood when first shown each time, the
// Approach panel shown by its item in the Panels menu, the Tool Info panel by its item and by a
// measuring tool's start and end (it shows itself for the tool and hides itself after, its
// "&Popup" box ticked).
//
// Runs on an X display with a window manager (its test entries start both).
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "platform/WindowImage.h"
#include "tests/support/FileBytes.h"
#include "tests/desktop/ImageSession.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/TessaroTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{
constexpr int kShows = 4;
// Real time for the window manager to map and place a panel, on a busy machine.
constexpr int kMapMs = 10000;

class ShowAgainOnDesktop : public ImageSession
{
protected:
    // The frame the display shows for the panel once the window manager has it where the
    // program has it; the program's rectangle where it never gets there.
    static CRect ShownFrame(CWnd* panel)
    {
        CRect onScreen;
        CRect rect;
        const bool there = PumpRealTime(
            [&] {
                panel->GetWindowRect(&rect);
                return panel->IsWindowVisible() && GetFrameRectOnScreen(panel, &onScreen) && onScreen == rect;
            },
            kMapMs);
        EXPECT_TRUE(there) << "the display shows (" << onScreen.left << ", " << onScreen.top << "), the program has ("
                           << rect.left << ", " << rect.top << ")";
        return onScreen;
    }

    // Shows and hides the panel kShows times: its frame is where the first show put it each time.
    static void ExpectTheSamePlaceAtEveryShow(const char* title, const std::function<void()>& show,
                                              const std::function<void()>& hide)
    {
        CWnd* panel = nullptr;
        CRect first;
        for (int round = 1; round <= kShows; ++round) {
            SCOPED_TRACE(std::string(title) + ", show " + std::to_string(round));
            ASSERT_NO_FATAL_FAILURE(show());
            panel = Window(title);
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(panel->IsWindowVisible());
            const CRect shown = ShownFrame(panel);
            if (round == 1)
                first = shown;
            EXPECT_LE(std::abs(shown.left - first.left), 1) << shown.left << ", was " << first.left;
            EXPECT_LE(std::abs(shown.top - first.top), 1) << shown.top << ", was " << first.top;
            EXPECT_EQ(shown.Size(), first.Size());
            ASSERT_NO_FATAL_FAILURE(hide());
            ASSERT_FALSE(panel->IsWindowVisible());
        }
    }

    static void ByPanelsMenu(const char* item)
    {
        const SMenuEntry entry = MenuEntry("&Panels", item);
        ASSERT_TRUE(entry.enabled) << item;
        ASSERT_TRUE(Command(entry.id)) << item;
    }
};

TEST_F(ShowAgainOnDesktop, APanelShownByItsMenuItemStandsWhereItStoodBefore)
{
    const auto hide = [](const char* title) { return [title] { Window(title)->ShowWindow(SW_HIDE); }; };
    ExpectTheSamePlaceAtEveryShow("Approach Panel", [] { ByPanelsMenu("Approach Panel\tCtrl+F1"); }, hide("Approach Panel"));
    ExpectTheSamePlaceAtEveryShow("Tool Info Panel", [] { ByPanelsMenu("Tool Info Panel\tCtrl+F7"); }, hide("Tool Info Panel"));
}

TEST_F(ShowAgainOnDesktop, TheToolInfoPanelShownByAToolStandsWhereItStoodBefore)
{
    // A second choice of the tool ends it.
    const auto tool = [] { ASSERT_TRUE(Command(Cmd::MeasureLength)); };
    ExpectTheSamePlaceAtEveryShow("Tool Info Panel", tool, tool);
}
} // namespace
