/*
 * Measures where the program's windows lie and fails the running test when they leave the screen
 * or cover each other. MainWindowAndPanels gathers the windows, and ExpectFramesOnTheScreenApart
 * turns each into a frame rectangle and then compares the visible ones in pairs. The checks are
 * non-fatal expectations, so one run reports every fault.
 */
#include "tests/support/app/ScreenLayout.h"

#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "platform/WindowImage.h"
#include "platform/Wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
std::string Described(CWnd* wnd, const CRect& r)
{
    return std::string(wnd->GetWindowText().GetString()) + " (" + std::to_string(r.left) + ", " + std::to_string(r.top)
           + ")-(" + std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

CRect FrameOnScreen(CWnd* wnd)
{
    CRect shown;
    EXPECT_TRUE(GetFrameRectOnScreen(wnd, &shown));
    CRect room;
    wnd->GetWindowRect(&room);
    // Once reported, the window manager's frame is the window's rectangle.
    if (!IsFrameReported(wnd))
        room.InflateRect(kWindowManagerMargin, kWindowManagerMargin);
    // The union takes the outermost edge on each side. An unreported window at (100, 100)-(200,
    // 200) counts as at least (94, 94)-(206, 206), and more where the displayed frame reaches
    // further.
    CRect frame;
    frame.UnionRect(room, shown);
    return frame;
}
} // namespace

void ExpectFramesOnTheScreenApart(const std::vector<CWnd*>& windows, CSize screen)
{
    struct SPlaced
    {
        std::string described;
        CRect frame;
    };
    std::vector<SPlaced> shown;
    const CRect whole(0, 0, screen.cx, screen.cy);
    for (CWnd* wnd : windows) {
        const CRect frame = FrameOnScreen(wnd);
        CRect inside;
        inside.IntersectRect(frame, whole);
        // Clipping to the screen changes any frame that sticks out: a left edge of -4 becomes 0,
        // and the rectangles differ.
        EXPECT_TRUE(inside == frame) << Described(wnd, frame) << " leaves the screen";
        // Hidden windows must also lie on the screen, but only visible ones can overlap.
        if (wnd->IsWindowVisible())
            shown.push_back({Described(wnd, frame), frame});
    }
    // A desktop whose frames are thicker than the seeded layout leaves room for (metacity's title
    // bar) lets neighbours overlap by at most that many pixels; every other check holds there.
    const char* allowed = std::getenv("TESSARO_FRAMES_MAY_OVERLAP");
    // Text that is no number gives 0, which keeps the strict rule.
    const int overlap = allowed ? std::atoi(allowed) : 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            CRect both;
            const bool meet = both.IntersectRect(shown[i].frame, shown[j].frame) != FALSE;
            // The smaller side of the common area is the depth of the overlap: 4 by 300 pixels
            // counts as 4, which passes with 4 allowed and fails with 3.
            EXPECT_FALSE(meet && std::min(both.Width(), both.Height()) > overlap)
                << shown[i].described << " overlaps " << shown[j].described;
        }
    }
}

std::vector<CWnd*> MainWindowAndPanels()
{
    // The application must exist; its main frame and either manager may be missing.
    TessaroApp& app = *GetTessaroApp();
    std::vector<CWnd*> windows;
    if (CMainFrame* frame = app.GetMainFrame())
        windows.push_back(frame);
    for (CPanelManager* manager : {app.GetFxPanels(), app.GetViewPanels()})
        if (manager)
            for (CPanel* panel = manager->GetFirst(); panel; panel = manager->GetNext())
                windows.push_back(panel);
    return windows;
}
