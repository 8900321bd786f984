// The stacking order of top-level windows and of children, as GetWindow reports it.
#include "platform/Wnd.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/PlatformTest.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
// Creates windows under short names and reads their stacking back as one string, topmost first, so
// a single comparison checks the whole order.
class StackingTest : public PlatformTest
{
protected:
    // The named windows from the top down, by walking GW_HWNDNEXT from the first sibling of any.
    std::string Order(const CWnd& any) const
    {
        std::string order;
        // A window without an entry in m_names is passed over silently, so the string shows the
        // relative order of the named windows only.
        for (CWnd* w = any.GetWindow(GW_HWNDFIRST); w; w = w->GetNextWindow()) {
            for (const auto& [wnd, name] : m_names)
                if (wnd == w)
                    order += name;
        }
        return order;
    }

    // m_windows owns the returned window, so the pointer stays usable for the whole test, even
    // after DestroyWindow. The name is registered here too; callers need not add it.
    CRecordingWnd* TopLevel(const char* name, CWnd* owner = nullptr)
    {
        auto* wnd = new CRecordingWnd(nullptr, name);
        m_windows.emplace_back(wnd);
        EXPECT_TRUE(wnd->Create(nullptr, name, WS_OVERLAPPED | WS_CAPTION, CRect(0, 0, 80, 60), owner, 0));
        m_names.emplace_back(wnd, name);
        return wnd;
    }

    std::vector<std::unique_ptr<CRecordingWnd>> m_windows;
    std::vector<std::pair<const CWnd*, std::string>> m_names;
};

TEST_F(StackingTest, TopLevelWindowsComeToTheTopWithTheWindowsTheyOwn)
{
    // The main window does not come from TopLevel, so it has to be named by hand to show up in
    // Order.
    m_names.emplace_back(MainWindow(), "M");
    CRecordingWnd* a = TopLevel("A");
    CRecordingWnd* owned = TopLevel("o", MainWindow());
    CRecordingWnd* b = TopLevel("B");
    EXPECT_EQ(Order(*a), "BoAM");   // the newest on top

    MainWindow()->BringWindowToTop();
    EXPECT_EQ(Order(*a), "oMBA");   // the owned window stays above its owner
    EXPECT_EQ(MainWindow()->GetWindow(GW_HWNDPREV), owned);
    EXPECT_EQ(owned->GetWindow(GW_HWNDPREV), nullptr);

    // Each step below starts from the order the previous one left, so inserting or reordering
    // calls changes the later expectations.
    a->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(Order(*a), "AoMB");
    a->SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(Order(*a), "oMBA");
    EXPECT_EQ(b->GetWindow(GW_HWNDLAST), a);
    // The window given is the one to stand directly above: A goes right below o, and so may
    // separate an owned window from its owner.
    a->SetWindowPos(owned, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(Order(*a), "oAMB");
    // M is asked to go below B and takes o along. Since o must stay above M, it lands between the
    // two: oAMB becomes ABoM.
    MainWindow()->SetWindowPos(b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(Order(*a), "ABoM");
    // Below one of its own windows: nothing moves.
    MainWindow()->SetWindowPos(owned, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(Order(*a), "ABoM");

    owned->DestroyWindow();
    EXPECT_EQ(Order(*a), "ABM");
    // The C++ object outlives its window here, and without a window it has no siblings to report.
    EXPECT_EQ(owned->GetWindow(GW_HWNDFIRST), nullptr);
}

TEST_F(StackingTest, ShowingWithActivationRaises)
{
    m_names.emplace_back(MainWindow(), "M");
    CRecordingWnd* a = TopLevel("A");
    CRecordingWnd* b = TopLevel("B");
    a->ShowWindow(SW_SHOWNA);
    EXPECT_EQ(Order(*a), "BAM");
    // SW_SHOWNA left A where it was; hiding it first makes the following SW_SHOW show a hidden
    // window.
    a->ShowWindow(SW_HIDE);
    a->ShowWindow(SW_SHOW);
    EXPECT_EQ(Order(*a), "ABM");
    EXPECT_EQ(b->GetWindow(GW_HWNDNEXT), MainWindow());
}

TEST_F(StackingTest, ChildrenStackAmongTheirParentsChildren)
{
    CRecordingWnd first(nullptr, "1");
    CRecordingWnd second(nullptr, "2");
    ASSERT_TRUE(first.CreateChild(MainWindow()));
    ASSERT_TRUE(second.CreateChild(MainWindow()));
    // This replaces the whole list, so Order knows just the two children.
    m_names = {{&first, "1"}, {&second, "2"}};
    EXPECT_EQ(Order(first), "21");
    EXPECT_EQ(MainWindow()->GetTopWindow(), second.GetWindow(GW_HWNDFIRST));
    first.BringWindowToTop();
    EXPECT_EQ(Order(first), "12");
    EXPECT_EQ(first.GetNextWindow(GW_HWNDNEXT), &second);
    EXPECT_EQ(first.GetNextWindow(GW_HWNDPREV), nullptr);
    EXPECT_EQ(second.GetWindow(GW_HWNDLAST), &second);
}
} // namespace
