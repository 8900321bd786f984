// The first start with the settings and the workspace `make run` seeds, on the display's screen
// under a window manager as an operator sees it: once the start window has gone, the main window
// and every panel lie wholly on the screen with their frames and none of those shown lies over
// another; the panels opened afterwards (Ctrl+F1 to Ctrl+F8) come on the screen too, each clear
// of the main window. With TESSARO_SCREENSHOT_DIR set, the screen's picture after the start goes
// there as first-start-<width>x<height>.png.
//
// Runs on an X display with a window manager (its test entries start both, one for each screen
// size the seeded layout is made for).
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "platform/Folders.h"
#include "platform/SystemMetrics.h"
#include "platform/WindowImage.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/ScreenLayout.h"
#include "tests/support/app/TessaroTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
class FirstStartOnDesktop : public AppSession
{
};

std::vector<CPanel*> HiddenPanels()
{
    std::vector<CPanel*> hidden;
    TessaroApp& app = *GetTessaroApp();
    for (CPanelManager* manager : {app.GetFxPanels(), app.GetViewPanels()})
        for (CPanel* panel = manager->GetFirst(); panel; panel = manager->GetNext())
            if (!panel->IsWindowVisible())
                hidden.push_back(panel);
    return hidden;
}

TEST_F(FirstStartOnDesktop, EveryWindowOnTheScreenNoneOverAnother)
{
    const CSize screen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ASSERT_FALSE(SeedRunStart().IsEmpty());
    ASSERT_TRUE(Start({"Tessaro"}));
    ASSERT_TRUE(RunUntil(&AppSession::IsReady, kStartMs, "ready"));
    CMainFrame* frame = GetTessaroTestApp()->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->IsWindowVisible());
    const std::vector<CPanel*> hidden = HiddenPanels();
    EXPECT_FALSE(hidden.empty());
    {
        SCOPED_TRACE("the first start on " + std::to_string(screen.cx) + " x " + std::to_string(screen.cy));
        ExpectFramesOnTheScreenApart(MainWindowAndPanels(), screen);
    }
    if (const char* folder = std::getenv("TESSARO_SCREENSHOT_DIR"); folder && *folder) {
        ASSERT_TRUE(CreateFolderPath(folder)) << folder;
        const std::string name = std::string(folder) + "/first-start-" + std::to_string(screen.cx) + "x" +
                                 std::to_string(screen.cy) + ".png";
        EXPECT_TRUE(SaveScreenPng(name.c_str())) << name;
    }

    // A panel opened later stands at its own place: on the screen, clear of the main window.
    for (CPanel* panel : hidden) {
        SCOPED_TRACE(panel->GetWindowText().GetString());
        panel->Show();
        ExpectFramesOnTheScreenApart({frame, panel}, screen);
        panel->ShowWindow(SW_HIDE);
    }
}
} // namespace
