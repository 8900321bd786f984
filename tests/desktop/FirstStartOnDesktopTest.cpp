// The first start with the settings and the workspace `make run` seeds, on the display's screen
// under a window manager as an operator sees it: once the start window has gone, the main window
// and every panel lie wholly on the screen with their frames and none of those shown lies over
// another; the panels opened afterwards (Ctrl+F1 to Ctrl+F8) come on the screen too, each clear
// of the main window. The panels made from dialog templates have the client areas their
// content gives, whatever frame the window manager draws, and the same ones in every start.
// With TESSARO_SCREENSHOT_DIR set, the screen's picture after the start goes
// there as first-start-<width>x<height>.png.
//
// Runs on an X display with a window manager (its test entries start both, one for each screen
// size the seeded layout is made for).
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "panels/ApproachPanel.h"
#include "panels/FeedbackPanel.h"
#include "platform/Dialog.h"
#include "platform/Folders.h"
#include "platform/SystemMetrics.h"
#include "platform/WindowImage.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/ScreenLayout.h"
#include "tests/support/app/TessaroTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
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

// The client areas of the template panels: the Approach panel's is its template's, the Feedback
// panel's its template's width over its group (the part of the template it keeps).
void ExpectTemplatePanelsAsTheirContent()
{
    // What the first start in this process had: every later one has the same.
    static std::map<std::string, CSize> first;
    const struct
    {
        UINT templateId;
        CSize client;
    } expected[] = {
        {CApproachPanel::IDD, DialogTemplateClientSize(CApproachPanel::IDD)},
        {CFeedbackPanel::IDD, CSize(DialogTemplateClientSize(CFeedbackPanel::IDD).cx, 110)},
    };
    for (const auto& [templateId, size] : expected) {
        CPanel* panel = nullptr;
        for (CWnd* wnd : MainWindowAndPanels())
            if (auto* candidate = dynamic_cast<CPanel*>(wnd); candidate && candidate->GetTemplateId() == templateId)
                panel = candidate;
        ASSERT_NE(panel, nullptr) << templateId;
        const std::string title = panel->GetWindowText().GetString();
        CRect client;
        panel->GetClientRect(&client);
        EXPECT_EQ(client.Size(), size) << title << " " << client.Width() << " x " << client.Height();
        const auto [kept, isFirst] = first.emplace(title, client.Size());
        EXPECT_EQ(client.Size(), kept->second) << title << " differs from the first start";
    }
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
        ExpectTemplatePanelsAsTheirContent();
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
