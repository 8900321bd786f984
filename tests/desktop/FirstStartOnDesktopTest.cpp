// The first start with the settings and the workspace `make run` seeds, on the display's screen
// under a window manager as an operator sees it: once the start window has gone, the main window
// and every panel lie wholly on the screen with their frames and none of those shown lies over
// another; the panels opened afterwards (Ctrl+F1 to Ctrl+F8) come on the screen too, each clear
// of the main window. The panels made from dialog templates have the client areas their
// content gives, whatever frame the window manager draws, and the same ones in every start.
// With TESSARO_SCREENSHOT_DIR set, the screen's picture after the start goes
// there as first-start-<width>x<height>.png, and the Approach and Feedback panels as the display
// shows them, in their frames, as first-start-<width>x<height>-approach-panel.png and
// -feedback-panel.png; under a window manager other than openbox (TESSARO_WINDOW_MANAGER) its
// name follows the size: first-start-1920x1080-icewm.png.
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
#include "platform/ImageCapture.h"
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

// The panel made from the template, among the main window's panels.
CPanel* TemplatePanel(UINT templateId)
{
    for (CWnd* wnd : MainWindowAndPanels())
        if (auto* panel = dynamic_cast<CPanel*>(wnd); panel && panel->GetTemplateId() == templateId)
            return panel;
    return nullptr;
}

// The screen's picture, and the template panels cut out of it in their frames.
void SaveScreenPictures(const std::string& folder, CSize screen)
{
    std::string name = "first-start-" + std::to_string(screen.cx) + "x" + std::to_string(screen.cy);
    if (const char* wm = std::getenv("TESSARO_WINDOW_MANAGER"); wm && *wm && std::string(wm) != "openbox")
        name += std::string("-") + wm;
    ASSERT_TRUE(CreateFolderPath(folder.c_str())) << folder;
    const std::string path = folder + "/" + name + ".png";
    ASSERT_TRUE(SaveScreenPng(path.c_str())) << path;
    SRgbImage shown;
    ASSERT_TRUE(ReadImageRgb(path.c_str(), &shown)) << path;
    for (const auto& [templateId, part] : {std::pair(CApproachPanel::IDD, "approach-panel"), std::pair(CFeedbackPanel::IDD, "feedback-panel")}) {
        CPanel* panel = TemplatePanel(templateId);
        ASSERT_NE(panel, nullptr) << part;
        CRect frame;
        ASSERT_TRUE(GetFrameRectOnScreen(panel, &frame));
        frame.IntersectRect(frame, CRect(0, 0, shown.width, shown.height));
        SRgbImage cut;
        cut.width = frame.Width();
        cut.height = frame.Height();
        for (int y = frame.top; y < frame.bottom; ++y)
            for (int x = frame.left; x < frame.right; ++x)
                cut.pixels.push_back(shown.At(x, y));
        const std::string cutPath = folder + "/" + name + "-" + part + ".png";
        EXPECT_TRUE(WriteRgbPng(cut, cutPath.c_str())) << cutPath;
    }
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
        CPanel* panel = TemplatePanel(templateId);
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
    if (const char* folder = std::getenv("TESSARO_SCREENSHOT_DIR"); folder && *folder)
        SaveScreenPictures(folder, screen);

    // A panel opened later stands at its own place: on the screen, clear of the main window.
    for (CPanel* panel : hidden) {
        SCOPED_TRACE(panel->GetWindowText().GetString());
        panel->Show();
        ExpectFramesOnTheScreenApart({frame, panel}, screen);
        panel->ShowWindow(SW_HIDE);
    }
}
} // namespace
