// Window geometry and state: fixed frame widths, top-level positions, the screen size, shown and
// enabled states, and the choice of Qt platform.
#include "platform/Button.h"
#include "platform/Edit.h"
#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "platform/WinApp.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/PlatformTest.h"

#include <cstring>
#include <string>

namespace
{
class GeometryTest : public PlatformTest
{
protected:
    CLog m_log;
};

// A point on the left or top edge is inside, one on the right or bottom edge is not. So the width
// is 4 - 1 = 3 and the last column inside is 3.
TEST_F(GeometryTest, RectanglesLeaveOutTheirRightAndBottomEdges)
{
    const CRect r(1, 2, 4, 6);
    EXPECT_TRUE(r.PtInRect(CPoint(1, 2)));
    EXPECT_TRUE(r.PtInRect(CPoint(3, 5)));
    EXPECT_FALSE(r.PtInRect(CPoint(4, 5)));
    EXPECT_FALSE(r.PtInRect(CPoint(3, 6)));
    EXPECT_EQ(r.Size(), CSize(3, 4));
}

TEST_F(GeometryTest, FrameWidthsAreTheLayersConstants)
{
    struct SCase
    {
        DWORD style;
        DWORD exStyle;
        CRect client;           // of a 150 x 60 window (no narrower than a framed window may be)
    };
    // A border takes 1 and a client edge 2, and together they add up to 3. A dialog frame takes 3
    // and a sizing frame 4, which replaces the 3 when both are given. A caption adds 19 at the
    // top: 3 + 19 = 22, or 4 + 19 = 23.
    const SCase cases[] = {
        {0, 0, CRect(0, 0, 150, 60)},
        {WS_BORDER, 0, CRect(1, 1, 149, 59)},
        {0, WS_EX_CLIENTEDGE, CRect(2, 2, 148, 58)},
        {WS_BORDER, WS_EX_CLIENTEDGE, CRect(3, 3, 147, 57)},
        {WS_DLGFRAME, 0, CRect(3, 3, 147, 57)},
        {WS_THICKFRAME, 0, CRect(4, 4, 146, 56)},
        {WS_CAPTION, 0, CRect(3, 22, 147, 57)},
        {WS_CAPTION | WS_THICKFRAME, 0, CRect(4, 23, 146, 56)},
    };
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
    for (const SCase& c : cases) {
        // The widths must not depend on whether the window is a child or a top-level one, so each
        // style is tried as both.
        for (const bool child : {true, false}) {
            CWnd wnd;
            const DWORD style = c.style | (child ? WS_CHILD : WS_POPUP);
            ASSERT_TRUE(wnd.CreateEx(c.exStyle, nullptr, "", style, CRect(20, 30, 170, 90), child ? MainWindow() : nullptr, 0));
            CRect window;
            wnd.GetWindowRect(&window);
            CRect client;
            wnd.GetClientRect(&client);
            wnd.ClientToScreen(&client);
            // Both rectangles are in screen coordinates by now; taking off the window's corner
            // leaves the client area's place within the window.
            client.OffsetRect(-window.left, -window.top);
            EXPECT_EQ(client, c.client) << std::hex << c.style << " " << c.exStyle << " child " << child;
            EXPECT_EQ(window.Size(), CSize(150, 60));
            // The way back: growing the client area by the same style must give the whole 150 x 60
            // window again.
            CRect outer(c.client);
            EXPECT_TRUE(AdjustWindowRectEx(&outer, style, FALSE, c.exStyle));
            EXPECT_EQ(outer, CRect(0, 0, 150, 60));
        }
    }
}

TEST_F(GeometryTest, TopLevelOuterPositionsRoundTrip)
{
    CRecordingWnd frame(&m_log, "F");
    frame.logSizes = true;
    ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(50, 60, 350, 260), nullptr, 0));
    // The log has client values. 300 x 200 outside, less 4 on each side and 23 at the top, leaves
    // 292 x 173, and the client corner is at 50 + 4 and 60 + 23.
    EXPECT_EQ(m_log, (CLog{"F create frame", "F size 292x173", "F move 54,83"}));
    CRect window;
    frame.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(50, 60, 350, 260));
    frame.ShowWindow(SW_SHOWNA);
    frame.MoveWindow(CRect(-20, 10, 400, 333));
    frame.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(-20, 10, 400, 333));
    CRect client;
    frame.GetClientRect(&client);
    // The window is now 420 x 323, so the client area is 420 - 8 by 323 - 27.
    EXPECT_EQ(client.Size(), CSize(412, 296));
}

TEST_F(GeometryTest, HiddenBorderedChildrenGetTheirSizeAtOnce)
{
    // Hidden inside a hidden parent: layouts of windows nobody sees yet still run.
    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, "", WS_CHILD, CRect(0, 0, 200, 200), MainWindow(), 0));
    CRecordingWnd child(&m_log, "C");
    child.logSizes = true;
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_BORDER, CRect(0, 0, 10, 10), &parent, 0));
    m_log.clear();
    child.MoveWindow(5, 6, 104, 60);
    child.SetWindowPos(nullptr, 0, 0, 30, 20, SWP_NOMOVE | SWP_NOZORDER);
    // The border takes 1 on each side: 104 x 60 becomes 102 x 58 and the position 5, 6 becomes 6,
    // 7. The second call keeps the position and so logs a size alone.
    EXPECT_EQ(m_log, (CLog{"C size 102x58", "C move 6,7", "C size 28x18"}));
    EXPECT_FALSE(child.IsWindowVisible());
}

TEST_F(GeometryTest, ScreenSizeCanBeSetByTests)
{
    SetScreenSizeOverride(1024, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    // Zeros end the override, and the real screen size counts again.
    SetScreenSizeOverride(0, 0);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    // 42 / 4 is 10.5 and rounds away from zero, to 11 or -11. A zero divisor gives -1 instead of a
    // division error.
    EXPECT_EQ(MulDiv(7, 6, 4), 11);
    EXPECT_EQ(MulDiv(-7, 6, 4), -11);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST_F(GeometryTest, ATopLevelWindowsVisibilityIsItsOwn)
{
    CWnd owned;
    ASSERT_TRUE(owned.Create(nullptr, "owned", WS_POPUP | WS_VISIBLE, CRect(0, 0, 10, 10), MainWindow(), 0));
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), MainWindow(), 0));
    EXPECT_FALSE(MainWindow()->IsWindowVisible());
    EXPECT_TRUE(owned.IsWindowVisible());      // its owner is hidden
    EXPECT_FALSE(child.IsWindowVisible());     // its parent is hidden
    // The style bit tells what the window asks for, while IsWindowVisible also looks at the
    // parents.
    EXPECT_TRUE(child.GetStyle() & WS_VISIBLE);
}

TEST_F(GeometryTest, DisablingBlocksTheInputOfAllDescendantsButTellsOnlyTheWindow)
{
    CRecordingWnd parent(&m_log, "P");
    ASSERT_TRUE(parent.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), MainWindow(), 0));
    CRecordingWnd child(&m_log, "C");
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 50), &parent, 0));
    CButton button;
    ASSERT_TRUE(button.Create("Go", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), &child, 7));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 25, 60, 45), &child, 8));
    parent.logStates = true;
    child.logStates = true;
    child.logMouse = true;
    // The edit gets the focus while it is still enabled, so the text typed later would arrive if
    // disabling the parent did not stop it.
    edit.SetFocus();
    m_log.clear();

    // The result is the former state: FALSE means the window was enabled, TRUE that it was
    // disabled already.
    EXPECT_FALSE(parent.EnableWindow(FALSE));
    EXPECT_TRUE(parent.EnableWindow(FALSE));        // it was disabled already: nothing new
    EXPECT_EQ(m_log, (CLog{"P disable"}));
    EXPECT_TRUE(child.IsWindowEnabled());           // its own state
    m_log.clear();
    // The button, the child and the edit are all enabled themselves; it is the disabled window
    // above them that stops the input.
    SimulateClick(&button);
    SimulateMouse(&child, WM_LBUTTONDOWN, CPoint(80, 5));
    SimulateText("x");
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(edit.GetWindowText(), "");

    EXPECT_TRUE(parent.EnableWindow(TRUE));
    SimulateMouse(&child, WM_LBUTTONUP, CPoint(80, 5));
    edit.SetFocus();
    SimulateText("y");
    AdvanceClock(1000);
    SimulateClick(&button);
    EXPECT_EQ(edit.GetWindowText(), "y");
    // Typing makes the edit, control 8, send commands to its parent as well. They are taken out so
    // the exact comparison is left with the button's command 7.
    std::erase_if(m_log, [](const std::string& line) { return line.rfind("C command 8 ", 0) == 0; });   // the edit's
    EXPECT_EQ(m_log, (CLog{"P enable", "C lup 80,5", "C command 7 0"}));
}

TEST(QtPlatformTest, WaylandSessionsUseXcbUnlessAPlatformIsSet)
{
    struct SCase
    {
        const char* qpa;
        const char* waylandDisplay;
        const char* sessionType;
        const char* chosen;
    };
    // Either sign of a Wayland session is enough for xcb: a display name without a session type,
    // or the type without a display. A platform that is set already, such as "offscreen", gives
    // null, which means nothing is chosen, and so does an "x11" session.
    const SCase cases[] = {
        {nullptr, "wayland-0", nullptr, "xcb"},
        {"", nullptr, "wayland", "xcb"},
        {"wayland", "wayland-0", "wayland", nullptr},
        {"offscreen", "wayland-0", nullptr, nullptr},
        {nullptr, nullptr, "x11", nullptr},
        {nullptr, "", nullptr, nullptr},
    };
    for (const SCase& c : cases) {
        const char* chosen = ChooseQtPlatform(c.qpa, c.waylandDisplay, c.sessionType);
        if (c.chosen)
            EXPECT_STREQ(chosen, c.chosen);
        else
            EXPECT_EQ(chosen, nullptr);
    }
}
} // namespace
