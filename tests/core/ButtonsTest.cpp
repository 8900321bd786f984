// The panel buttons: the press-and-hold button's callbacks and the expander.
#include "core/BaseWnd.h"
#include "core/CallbackButton.h"
#include "core/MoreButton.h"
#include "platform/Clock.h"
#include "platform/InputSimulation.h"
#include "platform/Wnd_p.h"
#include "tests/core/EntryFieldDialog.h"
#include "tests/platform/RecordingWnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// Target of the four button callbacks. Its entries must match what MouseButton::Log builds from a
// name and "down" or "up".
class CButtonProbe
{
public:
    void LeftDown(CCallbackButton*) { log.push_back("ldown"); }
    void LeftUp(CCallbackButton*) { log.push_back("lup"); }
    void RightDown(CCallbackButton*) { log.push_back("rdown"); }
    void RightUp(CCallbackButton*) { log.push_back("rup"); }

    CLog log;
};

// One mouse button: its messages, the key flag it holds, and its callback names.
struct MouseButton
{
    UINT down;
    UINT up;
    UINT held;
    const char* name;
    // Builds the log expected for that many complete presses: Log(2) of the left button gives
    // ldown, lup, ldown, lup.
    CLog Log(int presses) const
    {
        CLog log;
        for (int i = 0; i < presses; ++i) {
            log.push_back(std::string(name) + "down");
            log.push_back(std::string(name) + "up");
        }
        return log;
    }
};

const MouseButton kButtons[] = {
    {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, "l"},
    {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, "r"},
};

// Puts a CCallbackButton on the test dialog's hold control and connects its four callbacks to the
// probe, so the tests send mouse input and compare the probe's log.
class CallbackButtonTest : public EntryDialogTest
{
protected:
    void SetUp() override
    {
        EntryDialogTest::SetUp();
        ASSERT_TRUE(m_button.SubclassDlgItem(IDC_ENTRY_HOLD, &m_dialog));
        m_button.SetLeftDownCallback(CButtonCallback(&m_probe, &CButtonProbe::LeftDown));
        m_button.SetLeftUpCallback(CButtonCallback(&m_probe, &CButtonProbe::LeftUp));
        m_button.SetRightDownCallback(CButtonCallback(&m_probe, &CButtonProbe::RightDown));
        m_button.SetRightUpCallback(CButtonCallback(&m_probe, &CButtonProbe::RightUp));
    }

    // Mouse input on the button, each sequence at a time of its own.
    void Press(const MouseButton& b) { SimulateMouse(&m_button, b.down, kInside); }
    void Release(const MouseButton& b) { SimulateMouse(&m_button, b.up, kInside); }
    void Click(const MouseButton& b)
    {
        Press(b);
        Release(b);
    }
    // Moves the clock on so that the next press does not pair with the last one into a double
    // click, and drops the entries logged so far.
    void NextSequence()
    {
        AdvanceClock(1000);
        m_probe.log.clear();
    }

    static constexpr CPoint kInside{5, 5};

    CCallbackButton m_button;
    CButtonProbe m_probe;
};

TEST_F(CallbackButtonTest, EveryReleaseFollowsExactlyOneDown)
{
    for (const MouseButton& b : kButtons) {
        NextSequence();
        Click(b);
        EXPECT_EQ(m_probe.log, b.Log(1)) << b.name << " click";
        EXPECT_EQ(CWnd::GetCapture(), nullptr);

        NextSequence();
        Click(b);
        Click(b);                  // at the same time: a double click
        EXPECT_EQ(m_probe.log, b.Log(2)) << b.name << " double click";

        NextSequence();
        Press(b);
        // The capture is what brings the following messages to the button, although they are aimed
        // at a point of the dialog outside it.
        EXPECT_EQ(CWnd::GetCapture(), &m_button);
        // Moving out with the button held must not count as a release; only the up message that
        // follows adds the second entry.
        SimulateMouse(&m_dialog, WM_MOUSEMOVE, CPoint(2, 120), b.held);
        SimulateMouse(&m_dialog, b.up, CPoint(2, 120));   // captured: still the button's
        EXPECT_EQ(m_probe.log, b.Log(1)) << b.name << " released outside";
    }
}

TEST_F(CallbackButtonTest, AnInterruptedPressReportsItsReleaseOnceAndTheLateReleaseNothing)
{
    // Each of these takes the press away from the button before the mouse button comes up.
    const std::pair<const char*, std::function<void()>> interruptions[] = {
        {"disabled", [this] { m_button.EnableWindow(FALSE); }},
        {"modal dialog", [this] { RunModal(nullptr); }},
        {"deactivated", [] { SimulateActivation(nullptr); }},
    };
    for (const MouseButton& b : kButtons) {
        for (const auto& [name, interrupt] : interruptions) {
            NextSequence();
            Press(b);
            interrupt();
            // The up callback has already run here, before any up message was sent.
            EXPECT_EQ(m_probe.log, b.Log(1)) << b.name << " " << name;
            EXPECT_EQ(CWnd::GetCapture(), nullptr);
            // Undoes every kind of interruption, whichever was used, so the late release meets an
            // enabled button in an active dialog and is ignored only because its press is already
            // over.
            m_button.EnableWindow(TRUE);
            SimulateActivation(&m_dialog);
            Release(b);
            EXPECT_EQ(m_probe.log, b.Log(1)) << b.name << " " << name;
            // The next press is a press of its own again.
            NextSequence();
            Click(b);
            EXPECT_EQ(m_probe.log, b.Log(1)) << b.name << " " << name << " after";
        }
    }
}

// Shared setup for the expander: the tests place it at a known distance from the dialog's bottom,
// so the height it measures can be given as a number.
class MoreButtonTest : public EntryDialogTest
{
protected:
    // Takes over the expander of dialog and puts it with its bottom 40 px above the dialog's.
    static void Place(CMoreButton& button, CDialog& dialog)
    {
        ASSERT_TRUE(button.SubclassDlgItem(IDC_ENTRY_MORE, &dialog));
        CRect dialogRect, buttonRect;
        dialog.GetWindowRect(&dialogRect);
        button.GetWindowRect(&buttonRect);
        dialog.ScreenToClient(&buttonRect);
        // Only y matters in this point. It is converted because MoveWindow expects the parent's
        // client coordinates, while the window rectangles are in screen coordinates.
        CPoint bottom(0, dialogRect.bottom - 40);
        dialog.ScreenToClient(&bottom);
        button.MoveWindow(buttonRect.left, bottom.y - buttonRect.Height(), buttonRect.Width(), buttonRect.Height());
    }
    static CRect OuterRect(CWnd& wnd)
    {
        CRect rect;
        wnd.GetWindowRect(&rect);
        return rect;
    }
};

TEST_F(MoreButtonTest, TheFirstPaintMeasuresAndClicksCollapseAndRestoreTheParent)
{
    CMoreButton more;
    Place(more, m_dialog);
    // -1 stands for a difference not measured yet; the first paint replaces it.
    EXPECT_EQ(more.GetHeightDiff(), -1);
    more.Invalidate();
    more.UpdateWindow();
    // The button ends 40 px above the dialog's bottom, so a difference of 35 leaves 5 px below it
    // when collapsed.
    EXPECT_EQ(more.GetHeightDiff(), 35);

    const CRect whole = OuterRect(m_dialog);
    SimulateClick(&more);
    EXPECT_FALSE(more.IsExpanded());
    EXPECT_EQ(std::string(more.GetWindowText()), ">>");
    // Only the bottom edge moves; the other three stay where they were.
    EXPECT_EQ(OuterRect(m_dialog), CRect(whole.left, whole.top, whole.right, whole.bottom - 35));
    // SetExpanded returns the state before the call, here already collapsed.
    EXPECT_EQ(more.SetExpanded(FALSE), FALSE);      // a second collapse changes nothing
    EXPECT_EQ(OuterRect(m_dialog).Height(), whole.Height() - 35);

    // Without this the second click would fall at the same time as the first and make a double
    // click.
    AdvanceClock(1000);
    SimulateClick(&more);
    EXPECT_TRUE(more.IsExpanded());
    EXPECT_EQ(std::string(more.GetWindowText()), "<<");
    EXPECT_EQ(OuterRect(m_dialog), whole);
    EXPECT_EQ(more.SetExpanded(TRUE), TRUE);
    EXPECT_EQ(OuterRect(m_dialog), whole);
}

TEST_F(MoreButtonTest, AParentNeverPaintedStillShrinksByTheMeasuredDifference)
{
    CDialog hidden;
    ASSERT_TRUE(hidden.Create(IDD_ENTRY_TEST, MainWindow()));
    CMoreButton more;
    Place(more, hidden);
    const CRect whole = OuterRect(hidden);
    // Nothing has painted this button, so SetExpanded has to measure the difference itself before
    // it shrinks the parent.
    EXPECT_EQ(more.SetExpanded(FALSE), TRUE);
    EXPECT_EQ(more.GetHeightDiff(), 35);
    EXPECT_EQ(OuterRect(hidden), CRect(whole.left, whole.top, whole.right, whole.bottom - 35));

    // A difference set by the owner is used as it is.
    EXPECT_EQ(more.SetHeightDiff(10), 35);
    // Expanding adds the new 10 to a height already reduced by 35, which leaves the dialog 25 px
    // short of the whole.
    more.SetExpanded(TRUE);
    EXPECT_EQ(OuterRect(hidden).Height(), whole.Height() - 25);
    hidden.DestroyWindow();
}

// The parent collapses and grows by its content: a frame the window manager reports after (of
// other widths than the one guessed) leaves its client area as the button made it.
TEST_F(MoreButtonTest, TheParentsClientAreaStaysAsCollapsedWhenItsFrameIsReported)
{
    CMoreButton more;
    Place(more, m_dialog);
    more.Invalidate();
    more.UpdateWindow();
    // The client size is compared here, not the outer one, because the outer size depends on the
    // frame widths reported below.
    const CSize whole = GetClientSize(&m_dialog);
    SimulateClick(&more);
    ASSERT_FALSE(more.IsExpanded());
    // The report arrives while the dialog is collapsed, so a button that restored a remembered
    // outer size would get the client area wrong on the next click.
    WindowFrameReported(m_dialog.GetSafeHwnd(), CRect(4, 39, 4, 4));
    EXPECT_EQ(GetClientSize(&m_dialog), whole - CSize(0, 35));
    AdvanceClock(1000);
    SimulateClick(&more);
    // Expanding adds the same 35 px back to the client height, so the size from before the
    // collapse returns under the new frame.
    EXPECT_EQ(GetClientSize(&m_dialog), whole);
}
} // namespace
