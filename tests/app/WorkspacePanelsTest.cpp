// A written workspace brings a block panel back to its place, shown or, when the block panels
// are to stay hidden, hidden; the frame panels follow what was stored.
#include "app/MainFrame.h"
#include "panels/FeedbackPanel.h"
#include "tests/control/FeedbackControlFixture.h"
#include "views/ViewPanel.h"

#include <gtest/gtest.h>

namespace
{
// Writes a workspace while the block's panel and the frame's view panel are placed and shown, then
// disturbs both and loads it once for each value of the show argument. The block panel's place
// must return both times, while its visibility follows the argument; the view panel is shown
// either way.
class WorkspacePanelsTest : public FeedbackControlFixture
{
protected:
    CWnd* Panel() const { return block->GetPanel(); }
    CString Path(const char* name) { return Environment().GetWorkFolder() + "/" + name; }
    static CPoint Corner(CWnd* wnd)
    {
        CRect rect;
        wnd->GetWindowRect(&rect);
        return rect.TopLeft();
    }
};

TEST_F(WorkspacePanelsTest, BlockPanelsComeBackPlacedAndShownOrHiddenAsAsked)
{
    ASSERT_NE(Panel(), nullptr);
    CViewPanel* view = MainFrame()->GetViewPanel();
    ASSERT_NE(view, nullptr);
    Panel()->SetWindowPos(nullptr, 210, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Panel()->ShowWindow(SW_SHOW);
    view->ShowWindow(SW_SHOW);
    // The corner is read back from the window, so the comparison holds even if the window did not
    // land exactly at 210, 150.
    const CPoint placed = Corner(Panel());
    const CString path = Path("panels.tqw");
    ASSERT_TRUE(App().WriteWorkspace(path));

    struct SCase
    {
        BOOL showPanels;
        bool blockPanelShown;
    };
    for (const SCase c : {SCase{FALSE, false}, SCase{TRUE, true}}) {
        SCOPED_TRACE(c.showPanels);
        // Moved and hidden before each load, so a load that restores nothing cannot pass on what
        // the previous round left.
        Panel()->SetWindowPos(nullptr, 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Panel()->ShowWindow(SW_HIDE);
        view->ShowWindow(SW_HIDE);
        ASSERT_TRUE(App().LoadWorkspace(path, c.showPanels));
        EXPECT_EQ(Corner(Panel()), placed);
        EXPECT_EQ(Panel()->IsWindowVisible() != FALSE, c.blockPanelShown);
        EXPECT_TRUE(view->IsWindowVisible());
    }
}
} // namespace
