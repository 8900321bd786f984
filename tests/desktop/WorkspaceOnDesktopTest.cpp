// The workspace `make run` starts with, saved with File > Workspace > Save and read back by the
// next start, again and again, on the display's screen under a window manager: every panel's
// frame, shown or hidden, and the main window's stay as they were to the pixel, as the display
// shows them. A workspace saved with more panels shown (Spectroscopy, Tool Info and Result) brings
// every one of them back shown, at its frame and drawn.
//
// Runs on an X display with a window manager (its test entries start both, one for each screen
// size the seeded layout is made for).
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "core/Panel.h"
#include "platform/Folders.h"
#include "platform/ImageCapture.h"
#include "platform/SystemMetrics.h"
#include "platform/WindowImage.h"
#include "tests/desktop/DisplayShows.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/ScreenLayout.h"
#include "tools/ResultPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>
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

    // Whether the display shows something drawn in the window's client area: its pixels on the
    // screen are not all of one colour (a window left unpainted or not shown at all is).
    static bool ShowsDrawn(CWnd* wnd, const SRgbImage& screen)
    {
        CRect client;
        wnd->GetClientRect(&client);
        wnd->ClientToScreen(&client);
        std::set<COLORREF> colours;
        for (int y = std::max<LONG>(client.top, 0); y < std::min<LONG>(client.bottom, screen.height); ++y)
            for (int x = std::max<LONG>(client.left, 0); x < std::min<LONG>(client.right, screen.width); ++x)
                if (colours.insert(screen.At(x, y)).second && colours.size() > 1)
                    return true;
        return false;
    }

    static std::vector<CSize> ClientSizes()
    {
        std::vector<CSize> sizes;
        for (CWnd* wnd : MainWindowAndPanels()) {
            CRect client;
            wnd->GetClientRect(&client);
            sizes.push_back(client.Size());
        }
        return sizes;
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
// The Tool Info and Result panels come back hidden however they were saved ("&Popup" is
// checked and no tool runs): the display must not show them either, and shown again they stand
// at their frames, drawn. Every other panel saved shown comes back shown, at its frame with its
// client area, and drawn; every panel's place (its frame's top-left) is the one saved.
TEST_F(WorkspaceOnDesktop, APanelShownWhenSavedComesBackShownAtItsFrameAndDrawn)
{
    const CSize screen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SCOPED_TRACE("on " + std::to_string(screen.cx) + " x " + std::to_string(screen.cy));
    const std::set<std::string> popups = {"Tool Info Panel", "Result Panel"};
    ASSERT_FALSE(SeedRunStart().IsEmpty());
    ASSERT_TRUE(Start({"Tessaro"}));
    ASSERT_TRUE(RunUntil(&AppSession::IsReady, kStartMs, "ready"));
    for (UINT panel : {Cmd::SpectroscopyPanel, Cmd::ToolInfoPanel, Cmd::ResultPanel})
        ASSERT_TRUE(Command(panel)) << panel;
    const std::vector<SFrame> saved = Frames();
    const std::vector<CSize> savedClients = ClientSizes();
    for (const SFrame& frame : saved)
        if (frame.title == "Spectroscopy Panel" || popups.count(frame.title)) {
            EXPECT_TRUE(frame.shown) << frame.title;
        }
    ASSERT_TRUE(Command(Cmd::WorkspaceSave));
    ShutDownApplication();
    ASSERT_TRUE(Start({"Tessaro"}));
    ASSERT_TRUE(RunUntil(&AppSession::IsReady, kStartMs, "ready"));
    const std::vector<SFrame> now = Frames();
    const std::vector<CSize> clients = ClientSizes();
    ASSERT_EQ(now.size(), saved.size());
    const std::string picture = std::string(GetTempFolder()) + "/workspace-screen-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(SaveScreenPng(picture.c_str()));
    SRgbImage shown;
    ASSERT_TRUE(ReadImageRgb(picture.c_str(), &shown));
    std::remove(picture.c_str());
    const std::vector<CWnd*> windows = MainWindowAndPanels();
    ASSERT_EQ(windows.size(), now.size());
    for (size_t i = 0; i < now.size(); ++i) {
        SCOPED_TRACE(now[i].title);
        EXPECT_EQ(now[i].rect.TopLeft(), saved[i].rect.TopLeft()) << Described(now[i].rect) << ", was " << Described(saved[i].rect);
        const bool popup = popups.count(now[i].title) != 0;
        EXPECT_EQ(now[i].shown, saved[i].shown && !popup);
        // A panel shown and hidden again as the workspace is read (a popup panel) may be mapped
        // by a busy window manager after it was hidden; the program takes it back as it hears of
        // the map, which it does only while it handles its messages: the display comes to show
        // the panel as the program has it.
        EXPECT_TRUE(PumpRealTime([&] { return DisplayShowsWindowNamed(now[i].title) == now[i].shown; }, kSettleMs))
            << (now[i].shown ? "the display does not show it" : "the display still shows it");
        if (now[i].shown) {
            EXPECT_EQ(clients[i], savedClients[i]);
            EXPECT_EQ(now[i].rect, saved[i].rect) << Described(now[i].rect) << ", was " << Described(saved[i].rect);
            EXPECT_EQ(now[i].onScreen, saved[i].onScreen)
                << "shows " << Described(now[i].onScreen) << ", was " << Described(saved[i].onScreen);
            EXPECT_TRUE(ShowsDrawn(windows[i], shown)) << "shows one colour";
        }
    }
    // Apart as the first start has them; the Spectroscopy panel stands at the Scan panel's place,
    // over it, clear of the main window.
    std::vector<CWnd*> apart;
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i].title != "Spectroscopy Panel")
            apart.push_back(windows[i]);
        else
            ExpectFramesOnTheScreenApart({windows.front(), windows[i]}, screen);
    ExpectFramesOnTheScreenApart(apart, screen);
    // Shown again, a popup panel stands at its place, drawn.
    for (size_t i = 0; i < now.size(); ++i) {
        if (!popups.count(now[i].title))
            continue;
        SCOPED_TRACE(now[i].title);
        static_cast<CPanel*>(windows[i])->Show();
        CRect onScreen;
        EXPECT_TRUE(GetFrameRectOnScreen(windows[i], &onScreen));
        CRect rect;
        windows[i]->GetWindowRect(&rect);
        EXPECT_EQ(rect, saved[i].rect) << Described(rect) << ", was " << Described(saved[i].rect);
        EXPECT_EQ(onScreen, saved[i].onScreen) << "shows " << Described(onScreen) << ", was " << Described(saved[i].onScreen);
        ASSERT_TRUE(SaveScreenPng(picture.c_str()));
        ASSERT_TRUE(ReadImageRgb(picture.c_str(), &shown));
        std::remove(picture.c_str());
        EXPECT_TRUE(ShowsDrawn(windows[i], shown)) << "shows one colour";
        windows[i]->ShowWindow(SW_HIDE);
    }
}

// The Result panel (its "&Popup" box unticked, so that it stays shown) and the Data Info panel,
// the two that may be resized, saved shown and read back again and again: each comes back shown
// with the client size and at the place it had when saved, whatever frame the window manager
// reports before it draws one.
TEST_F(WorkspaceOnDesktop, TheResizablePanelsKeepTheirClientSizeAndPlaceThroughEveryRestore)
{
    constexpr int kRestores = 3;
    const std::vector<std::string> titles = {"Result Panel", "Data Info Panel"};
    ASSERT_FALSE(SeedRunStart().IsEmpty());
    ASSERT_TRUE(Start({"Tessaro"}));
    ASSERT_TRUE(RunUntil(&AppSession::IsReady, kStartMs, "ready"));
    ASSERT_TRUE(Command(Cmd::ResultPanel));
    ASSERT_TRUE(Command(Cmd::DataInfoPanel));
    ASSERT_TRUE(Click("Result Panel", CResultPanel::IDC_POPUP));
    ASSERT_EQ(Check("Result Panel", CResultPanel::IDC_POPUP), 0);
    const auto shown = [&] {
        std::vector<std::pair<CRect, CRect>> frames;   // the client area on the screen, the frame shown
        for (const std::string& title : titles) {
            CWnd* panel = Window(title.c_str());
            EXPECT_TRUE(panel && panel->IsWindowVisible()) << title;
            if (!panel)
                return frames;
            CRect client;
            panel->GetClientRect(&client);
            panel->ClientToScreen(&client);
            CRect onScreen;
            EXPECT_TRUE(GetFrameRectOnScreen(panel, &onScreen)) << title;
            frames.emplace_back(client, onScreen);
        }
        return frames;
    };
    EXPECT_TRUE(Settled()) << "the display does not show the windows as the program has them";
    const auto saved = shown();
    ASSERT_EQ(saved.size(), titles.size());
    for (int restore = 1; restore <= kRestores; ++restore) {
        SCOPED_TRACE("restore " + std::to_string(restore));
        ASSERT_TRUE(Command(Cmd::WorkspaceSave));
        ShutDownApplication();
        ASSERT_TRUE(Start({"Tessaro"}));
        ASSERT_TRUE(RunUntil(&AppSession::IsReady, kStartMs, "ready"));
        EXPECT_TRUE(Settled()) << "the display does not show the windows as the program has them";
        const auto now = shown();
        ASSERT_EQ(now.size(), titles.size());
        for (size_t i = 0; i < titles.size(); ++i) {
            SCOPED_TRACE(titles[i]);
            EXPECT_EQ(now[i].first.Size(), saved[i].first.Size())
                << now[i].first.Width() << " x " << now[i].first.Height() << ", was " << saved[i].first.Width() << " x "
                << saved[i].first.Height();
            EXPECT_EQ(now[i].second.TopLeft(), saved[i].second.TopLeft())
                << "shows " << Described(now[i].second) << ", was " << Described(saved[i].second);
        }
    }
}
} // namespace
