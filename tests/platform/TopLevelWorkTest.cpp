// What waits for the top-level loop: document windows' closes and deferred work held while a
// pump runs; and local files dropped on a window that takes them.
#include "platform/MdiWnd.h"
#include "platform/Messages.h"
#include "platform/WinApp.h"
#include "tests/support/PlatformTest.h"

#include <vector>

namespace
{
// Covers work put off until the top-level loop, and dropped files. CClosingChild counts its close
// messages; in a nested loop it hands its handle to the application and stays open, and
// RunTopLevelWork later runs the deferred functions before it closes the held windows. CDropTarget
// keeps the last list of paths it was given.
class CClosingChild : public CMDIChildWnd
{
public:
    int closes = 0;

protected:
    void OnClose() override
    {
        ++closes;
        if (IsInNestedLoop()) {
            // Returning without the base class's OnClose keeps the window alive; the application
            // gets the handle, not the object.
            GetApp()->HoldWindowClose(GetSafeHwnd());
            return;
        }
        CMDIChildWnd::OnClose();
    }
};

class CDropTarget : public CWnd
{
public:
    std::vector<CString> dropped;

protected:
    void OnDropFiles(const std::vector<CString>& paths) override { dropped = paths; }
};

class TopLevelWorkTest : public PlatformTest
{
};

TEST_F(TopLevelWorkTest, ClosesAndWorkHeldInAPumpRunAtTheTopLevel)
{
    CMDIFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, 0));
    CClosingChild child;
    ASSERT_TRUE(child.CreateChild("A", &frame));
    const HWND hwnd = child.GetSafeHwnd();
    EXPECT_FALSE(IsInNestedLoop());

    std::vector<int> order;
    child.PostMessage(WM_CLOSE);
    GetApp()->PumpMessages();           // a pump: the close waits
    EXPECT_EQ(child.closes, 1);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(GetApp()->HasHeldCloses());
    // The function records 1 if the window still exists and 2 if it is gone, so the value shows
    // which came first.
    GetApp()->DeferToTopLevel([&] { order.push_back(IsWindow(hwnd) ? 1 : 2); });

    EXPECT_TRUE(GetApp()->RunTopLevelWork());
    EXPECT_EQ(order, std::vector<int>{1});   // the work first, then the close
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(GetApp()->RunTopLevelWork());
    frame.DestroyWindow();
}

TEST_F(TopLevelWorkTest, DroppedFilesReachAWindowThatTakesThem)
{
    CDropTarget target;
    ASSERT_TRUE(target.CreateEx(0, nullptr, "Target", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, 0));
    // Until DragAcceptFiles is called, a drop is refused and the handler is not run.
    EXPECT_FALSE(CWnd::SimulateDropFiles(&target, {"/d/a.tqd"}));
    EXPECT_TRUE(target.dropped.empty());
    target.DragAcceptFiles(TRUE);
    EXPECT_TRUE(target.AcceptsDroppedFiles());
    EXPECT_TRUE(CWnd::SimulateDropFiles(&target, {"/d/a.tqd", "/d/b.tqd"}));
    EXPECT_EQ(target.dropped, (std::vector<CString>{"/d/a.tqd", "/d/b.tqd"}));
    target.DestroyWindow();
}
} // namespace
