// Mouse capture and the cancel-mode notice.
#include "platform/Clock.h"
#include "platform/InputSimulation.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoop.h"
#include "platform/SystemMetrics.h"
#include "platform/WinApp.h"
#include "platform/WndClass.h"
#include "tests/platform/TestDialogs.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/PlatformTest.h"

#include <algorithm>
#include <functional>

namespace
{
// Checks mouse capture through a small window tree whose target and its neighbour write to one
// shared log, while the frame, the panel and the second frame stay silent. Each test lets the
// target take the capture, causes an event through simulated input or a window call, then compares
// the log, CWnd::GetCapture or the pointer grab. Tests with a table of cases share one fixture, so
// a pass has to undo its own trigger before the next one starts.
class CaptureTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        RegisterTestDialogs();
        // A shown frame with a panel holding the window that captures, and a second frame.
        ASSERT_TRUE(m_frame.Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
        ASSERT_TRUE(m_panel.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &m_frame, 0));
        ASSERT_TRUE(m_target.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(5, 5, 25, 25), &m_panel, 0));
        ASSERT_TRUE(m_other.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(50, 5, 70, 25), &m_panel, 0));
        ASSERT_TRUE(m_second.Create(nullptr, "second", WS_POPUP | WS_VISIBLE, CRect(300, 0, 400, 100), nullptr, 0));
        m_target.logStates = true;
        m_target.logMouse = true;
        m_target.logMoves = true;
        m_other.logMouse = true;
        SimulateActivation(&m_frame);
        // Creation and activation may already have logged lines; the tests compare whole logs, so
        // they start from an empty one.
        m_log.clear();
    }

    // Counts whole lines only, so mouse lines and the neighbour's lines in the same log don't
    // matter.
    int Notices() const { return static_cast<int>(std::count(m_log.begin(), m_log.end(), "T cancelmode")); }

    // Declared before the windows that hold its address, so it is destroyed after them. The
    // children likewise go before the panel and the frame.
    CLog m_log;
    CRecordingWnd m_frame{nullptr, "F"};
    CRecordingWnd m_panel{nullptr, "P"};
    CRecordingWnd m_target{&m_log, "T"};
    CRecordingWnd m_other{&m_log, "O"};
    CRecordingWnd m_second{nullptr, "S"};
};

TEST_F(CaptureTest, CaptureRoutesAllMouseInputInTheCaptureWindowsCoordinates)
{
    m_target.onMouse = [&](UINT message, CPoint) {
        if (message == WM_LBUTTONDOWN)
            m_target.SetCapture();
        else if (message == WM_LBUTTONUP)
            ReleaseCapture();
    };
    // The target's corner lies at 15,15 in the frame (panel 10,10 plus 5,5) and the neighbour's at
    // 60,15. Point 1,2 of the neighbour is therefore 46,2 for the target, and 0,0 of the frame is
    // -15,-15.
    SimulateMouse(&m_target, WM_LBUTTONDOWN, CPoint(3, 4));
    EXPECT_EQ(CWnd::GetCapture(), &m_target);
    SimulateMouse(&m_other, WM_MOUSEMOVE, CPoint(1, 2), MK_LBUTTON);    // 45 px to the right
    SimulateMouse(&m_frame, WM_MOUSEMOVE, CPoint(0, 0), MK_LBUTTON);    // the panel's frame
    SimulateMouse(&m_other, WM_LBUTTONUP, CPoint(1, 2));
    SimulateMouse(&m_other, WM_MOUSEMOVE, CPoint(1, 2));                // released: its own again
    // The last move leaves no line: it no longer goes to the target, and the neighbour has only
    // logMouse set, not logMoves.
    EXPECT_EQ(m_log, (CLog{"T ldown 3,4", "T move 46,2", "T move -15,-15", "T lup 46,2"}));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(CaptureTest, EachTriggerGivesOneCancelModeNotice)
{
    struct SCase
    {
        const char* name;
        std::function<void()> trigger;
    };
    CRecordingDialog dialog(nullptr, "D", IDD_TEST);
    // Ends the dialog from inside its modal loop, so that DoModal returns and the case can go on.
    CModalScriptScope script([&](CWnd*, CModalLoop&) { dialog.EndDialog(IDOK); });
    CMessageBoxResponder responder(IDOK);
    const SCase cases[] = {
        {"modal dialog", [&] { dialog.DoModal(); }},
        {"message box", [&] { m_frame.MessageBox("Sure?"); }},
        {"top-level window deactivated", [&] { SimulateActivation(&m_second); }},
        {"application deactivated", [&] { SimulateApplicationActivation(FALSE); }},
        {"window disabled", [&] { m_target.EnableWindow(FALSE); }},
        {"parent disabled", [&] { m_panel.EnableWindow(FALSE); }},
        {"window hidden", [&] { m_target.ShowWindow(SW_HIDE); }},
        {"top-level window hidden", [&] { m_frame.ShowWindow(SW_HIDE); }},
        {"another window takes the capture", [&] { m_other.SetCapture(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_target.SetCapture();
        // Cleared after the capture is taken, so that the count covers the trigger alone.
        m_log.clear();
        c.trigger();
        EXPECT_EQ(Notices(), 1);
        // Not compared with nullptr, because in the last case the neighbour rightly holds the
        // capture.
        EXPECT_NE(CWnd::GetCapture(), &m_target);     // the default handling releases it
        // Back to the start.
        ReleaseCapture();
        // Undoes the disabling of the target or of its panel; a window left disabled would spoil
        // the cases after it.
        for (CWnd* w : std::initializer_list<CWnd*>{&m_frame, &m_panel, &m_target})
            w->EnableWindow(TRUE);
        // SW_SHOWNA shows without activating; the activation is put back separately below, for the
        // cases that moved it away.
        m_frame.ShowWindow(SW_SHOWNA);
        m_target.ShowWindow(SW_SHOWNA);
        SimulateActivation(&m_frame);
    }
}

TEST_F(CaptureTest, NoNoticeForTheWindowsOwnReleaseOrItsDestruction)
{
    m_target.SetCapture();
    m_target.SetCapture();            // taking it again is no change of hands
    ReleaseCapture();
    // Triggers without capture give nothing either.
    m_target.EnableWindow(FALSE);
    m_target.EnableWindow(TRUE);
    m_target.SetCapture();
    m_target.DestroyWindow();
    // The log has not been cleared since SetUp, so the zero covers every step above.
    EXPECT_EQ(Notices(), 0);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(CaptureTest, AWindowThatKeepsItsModeGetsANoticePerTrigger)
{
    // With this off the target hears the notice but keeps the capture, so one capture can meet
    // several triggers.
    m_target.passCancelMode = false;
    m_target.SetCapture();
    m_target.EnableWindow(FALSE);
    m_target.EnableWindow(TRUE);
    SimulateActivation(&m_second);
    // One notice for the disabling and one for the other frame's activation; enabling the window
    // again adds none.
    EXPECT_EQ(Notices(), 2);
    EXPECT_EQ(CWnd::GetCapture(), &m_target);
    ReleaseCapture();
}

TEST_F(CaptureTest, DoubleClicksOnlyForClassesThatAskForThem)
{
    struct SCase
    {
        UINT classStyle;
        CLog expected;
    };
    // Only the second press differs: it arrives as a double click or as another plain press. Both
    // releases are the same.
    const SCase cases[] = {
        {CS_DBLCLKS, {"W ldown 2,2", "W lup 2,2", "W ldbl 2,2", "W lup 2,2"}},
        {0, {"W ldown 2,2", "W lup 2,2", "W ldown 2,2", "W lup 2,2"}},
    };
    for (const SCase& c : cases) {
        CRecordingWnd wnd(&m_log, "W");
        wnd.logMouse = true;
        ASSERT_TRUE(wnd.Create(RegisterWndClass(c.classStyle), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &m_frame, 0));
        // Drops what the creation logged, since the whole log is compared.
        m_log.clear();
        SimulateDoubleClick(&wnd, CPoint(2, 2));
        EXPECT_EQ(m_log, c.expected) << c.classStyle;
        // Slower than the double-click time, or a third press: single clicks.
        m_log.clear();
        // Moves the test clock one millisecond past the limit instead of waiting, so this press
        // can't pair with the one before it.
        AdvanceClock(GetDoubleClickTime() + 1);
        SimulateClick(&wnd, CPoint(2, 2));
        AdvanceClock(GetDoubleClickTime() + 1);
        SimulateClick(&wnd, CPoint(2, 2));
        EXPECT_EQ(m_log, (CLog{"W ldown 2,2", "W lup 2,2", "W ldown 2,2", "W lup 2,2"}));
        // The next pass clicks at the same point; without this gap its first press could pair with
        // the last one here.
        AdvanceClock(GetDoubleClickTime() + 1);
    }
}
TEST_F(CaptureTest, ThePointerGrabFollowsTheCaptureToEveryRelease)
{
    struct SCase
    {
        const char* name;
        std::function<void()> release;
        // The window expected to hold the grab after the release; null means that nobody holds it.
        CWnd* grabAfter;
    };
    // Only the object exists during the table; its window is created after the loop.
    CRecordingWnd doomed(&m_log, "X");
    const SCase cases[] = {
        {"released", [] { ReleaseCapture(); }, nullptr},
        {"another window takes it", [&] { m_other.SetCapture(); }, &m_other},
        {"hidden", [&] { m_target.ShowWindow(SW_HIDE); }, nullptr},
        {"cancel mode", [&] { SimulateApplicationActivation(FALSE); }, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Also proves that the pass before left no grab behind.
        EXPECT_EQ(GetPointerGrabWindow(), nullptr);
        m_target.SetCapture();
        EXPECT_EQ(GetPointerGrabWindow(), m_target.GetSafeHwnd());
        c.release();
        EXPECT_EQ(GetPointerGrabWindow(), c.grabAfter ? c.grabAfter->GetSafeHwnd() : nullptr);
        // Needed for the case where the neighbour took the capture and still has it.
        ReleaseCapture();
        m_target.ShowWindow(SW_SHOWNA);
        SimulateActivation(&m_frame);
    }
    // The capture window's end ends the grab with it.
    ASSERT_TRUE(doomed.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(80, 5, 90, 15), &m_panel, 0));
    // Here nothing calls ReleaseCapture: destroying the window alone has to clear both the capture
    // and the grab.
    doomed.SetCapture();
    EXPECT_EQ(GetPointerGrabWindow(), doomed.GetSafeHwnd());
    doomed.DestroyWindow();
    EXPECT_EQ(GetPointerGrabWindow(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

} // namespace
