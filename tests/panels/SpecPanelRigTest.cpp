// The Spectroscopy panel on the simulator rig: its set-up, the apply step and the positions,
// the Output list, the abort mode, the run and capture buttons, and the warning of an aborted
// line.
#include "control/FxBlock.h"
#include "control/Spectroscopy.h"
#include "core/DataSet.h"
#include "core/EventSubscription.h"
#include "core/ResourceIds.h"
#include "panels/SpecPanel.h"
#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "platform/InputSimulation.h"
#include "platform/Icon.h"
#include "platform/Menu.h"
#include "platform/Static.h"
#include "tests/panels/DialogsTestSupport.h"
#include "tests/support/EventTally.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using S = CSpectroscopy;
using P = CSpecPanel;

// Works the Spectroscopy panel on the simulator with typed text, clicks and messages, then lets
// simulated time run until the rig is idle. Results are read at three places: the block's
// parameters, the trace of what was written to the simulator, and the panel's own controls. The
// traffic is tested both ways, from the panel into the block and from a value set or an event
// fired on the block back to the panel. Set-up records the abort buttons before start-up changes
// them, and each test begins after StartReady().
class SpecPanelRigTest : public CSimulatorFixture
{
protected:
    void SetUp() override
    {
        CSimulatorFixture::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here before the panel is touched.
        if (HasFatalFailure())
            return;
        // The panel as its set-up left it, before the block's start-up reports its values.
        ASSERT_NE(Panel(), nullptr);
        // Kept now because StartReady() lets the block report its own mode, which moves the check
        // mark from IDC_ABORT_SPEC to IDC_ABORT_MOD.
        abortSpecAtSetUp = Panel()->IsDlgButtonChecked(P::IDC_ABORT_SPEC) == BST_CHECKED &&
                           Panel()->IsDlgButtonChecked(P::IDC_ABORT_MOD) == BST_UNCHECKED &&
                           Panel()->IsDlgButtonChecked(P::IDC_ABORT_POINT) == BST_UNCHECKED;
        StartReady();
    }
    bool abortSpecAtSetUp = false;

    CSpecPanel* Panel() const { return dynamic_cast<CSpecPanel*>(spectroscopy->GetPanel()); }
    // The id must belong to one of the panel's entry fields, as the pointer is dereferenced
    // unchecked.
    CEntryField& Field(int id) const { return *Panel()->GetField(id); }
    CComboBox* Output() const { return static_cast<CComboBox*>(Panel()->GetDlgItem(P::IDC_OUTPUT)); }
    CFxValue Get(int id) const
    {
        CFxValue value(0L);
        return spectroscopy->GetValue(value, id);
    }
    CVector3 Vector(int id) const { return CSimulatorFixture::Vector(spectroscopy, id); }
    void Type(int id, const char* text) { TypeInto(Panel(), id, text); }
    // False when the rig is still busy at the time limit, so callers assert the result before they
    // read values.
    bool Settle() { return RunUntil([this] { return Idle(); }, 20000); }
    // The assertion leaves just this helper: on a failed click the test is marked as failed but
    // runs on.
    void Click(UINT command) { ASSERT_TRUE(SimulateToolBarClick(&Panel()->GetToolBar(), command)); }
    std::string StartText()
    {
        CToolBar& bar = Panel()->GetToolBar();
        return bar.GetButtonText(bar.CommandToIndex(P::ID_START)).GetString();
    }
};

TEST_F(SpecPanelRigTest, SetUpOffersTheOutputsTheAbortModeAndTheTwoViews)
{
    ASSERT_NE(Panel(), nullptr);
    // Fatal, since entries 0 and 1 are read next.
    ASSERT_EQ(Output()->GetCount(), 2);
    CString text;
    Output()->GetLBText(0, text);
    EXPECT_EQ(text, CString("Z-Axis"));
    Output()->GetLBText(1, text);
    EXPECT_EQ(text, CString("Tip Potential"));
    EXPECT_EQ(Output()->GetCurSel(), 1);
    EXPECT_TRUE(abortSpecAtSetUp);
    // Then the block's mode (0 in the parameter file) shows.
    EXPECT_EQ(Panel()->IsDlgButtonChecked(P::IDC_ABORT_MOD), BST_CHECKED);
    EXPECT_EQ(Panel()->IsDlgButtonChecked(P::IDC_ABORT_SPEC), BST_UNCHECKED);
    CDataSetView* view = Panel()->GetDataSetView();
    ASSERT_EQ(view->GetViewCount(), 2);
    EXPECT_EQ(view->GetViewAt(0)->GetView()->GetName(), CString("TopView"));
    EXPECT_EQ(view->GetViewAt(0)->GetLineOperation(), 2);
    EXPECT_EQ(view->GetViewAt(1)->GetView()->GetName(), CString("DualLineView"));
    EXPECT_FALSE(Panel()->GetDlgItem(P::IDC_WARNING)->IsWindowVisible());

    std::vector<std::string> texts;
    CToolBar& bar = Panel()->GetToolBar();
    Panel()->Show();
    for (int i = 0; i < bar.GetCount(); ++i) {
        // Entries with id 0 have no command, hence no text or tip to compare.
        if (bar.GetItemID(i) == 0)
            continue;
        texts.push_back(bar.GetButtonText(i).GetString());
        // The tip is read while this button is hovered, so text and tip enter the list as a pair.
        SimulateToolBarHover(&bar, bar.GetItemID(i));
        texts.push_back(bar.GetShownToolTip().GetString());
    }
    // Button text and tool tip alternate, in toolbar order.
    const std::vector<std::string> expected = {
        "Start", "Start/stop the spectroscopy function",          "Point", "Define a point to measure a spectroscopy",
        "Line",  "Define a path to measure spectroscopy",         "Photo", "Capture the current measured data into a document",
    };
    EXPECT_EQ(texts, expected);
}

TEST_F(SpecPanelRigTest, TypedSettingsReachTheSimulatorOnEnter)
{
    // Marks the trace position, so that lines written during start-up cannot satisfy the checks at
    // the end.
    const size_t from = TraceCount();
    Type(P::IDC_SAMPLES, "64");
    Type(P::IDC_FROM, "-2");
    Type(P::IDC_TO, "2");
    Type(P::IDC_TIME, "0.5");
    // One Enter applies all four typed fields.
    SimulateKey(VK_RETURN);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Get(S::ParamSamples).GetLong(), 64);
    EXPECT_EQ(Field(P::IDC_SAMPLES).GetLong(), 64);
    // The opposite direction: a value set on the block must appear in the panel's field without
    // any typing.
    spectroscopy->SetValue(S::ParamAverages, CFxValue(8L));
    EXPECT_EQ(Field(P::IDC_AVERAGES).GetLong(), 8);
    // Compared within 1e-3, while the simulator is sent whole numbers. -2 goes out as -6553, so
    // the span from -2 to 2 is about 13107, and over the 63 steps between 64 samples that gives
    // 208 per sample.
    EXPECT_NEAR(Get(S::ParamModFrom).GetDouble(), -2.0, 1e-3);
    EXPECT_NEAR(Get(S::ParamModTo).GetDouble(), 2.0, 1e-3);
    EXPECT_NEAR(Get(S::ParamModTime).GetDouble(), 0.5, 1e-3);
    // The time per step from the time the block realised for 128 samples, over the 63 steps.
    for (const char* line : {"Attr: SpecSamples(64)", "Attr: SpecTimePerStep(7936)", "Attr: SpecStart(-6553)",
                             "Attr: SpecStepPerSample(208)"})
        EXPECT_TRUE(Wrote(line, from)) << line << "\n" << TraceDump();
}

TEST_F(SpecPanelRigTest, APointMovesBothEndsALineOnlyItsStart)
{
    struct SCase
    {
        LONG points;
        // Whether the end position takes over the start's new x.
        bool toFollows;
    };
    for (const SCase c : {SCase{1, true}, SCase{2, false}}) {
        SCOPED_TRACE(c.points);
        // Needed in the second pass, where the end would otherwise still hold the 5 from the
        // first. With one point x = 5 goes to both ends; with two the end stays at 0.
        spectroscopy->SetValue(S::ParamSpecPosTo, CFxValue(CVector3(0, 0, 0)));
        spectroscopy->SetValue(S::ParamSpecPoints, CFxValue(static_cast<long>(c.points)));
        Type(P::IDC_XFROM, "5");
        SimulateKey(VK_RETURN);
        EXPECT_EQ(Vector(S::ParamSpecPosFrom).x, 5.0);
        EXPECT_EQ(Vector(S::ParamSpecPosTo).x, c.toFollows ? 5.0 : 0.0);
    }
    // Two points or more: the end's fields open, the block expands.
    spectroscopy->SetValue(S::ParamSpecPoints, CFxValue(1L));
    // Collapsed by hand, so that the expansion seen below is due to the typed point count.
    Panel()->GetMoreButton().SetExpanded(FALSE);
    EXPECT_FALSE(Panel()->GetDlgItem(P::IDC_XTO)->IsWindowEnabled());
    Type(P::IDC_POINTS, "2");
    SimulateKey(VK_RETURN);
    EXPECT_EQ(Get(S::ParamSpecPoints).GetLong(), 2);
    EXPECT_TRUE(Panel()->GetMoreButton().IsExpanded());
    EXPECT_TRUE(Panel()->GetDlgItem(P::IDC_XTO)->IsWindowEnabled());
    EXPECT_TRUE(Panel()->GetDlgItem(P::IDC_YTO)->IsWindowEnabled());
}

TEST_F(SpecPanelRigTest, TheOutputChoiceSwitchesRelativeAndTheAbortModeIsWrittenWhenItDiffers)
{
    CString before;
    Panel()->GetField(P::IDC_FROM)->GetWindowText(before);
    Output()->SetCurSel(0);
    // SetCurSel() sends no notification, so the selection change a user would cause is sent by
    // hand, with the control id and code in one parameter and the control's handle in the other.
    Panel()->SendMessage(WM_COMMAND, MAKEWPARAM(P::IDC_OUTPUT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Output()->GetSafeHwnd()));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Get(S::ParamOutputType).GetLong(), 0);
    // Choosing output 0 checks the relative box, and going back to output 1 below clears it.
    EXPECT_EQ(Panel()->IsDlgButtonChecked(P::IDC_REL), BST_CHECKED);
    CString unit;
    spectroscopy->GetUnit(unit, S::ParamModFrom, 0);
    CString now;
    Panel()->GetField(P::IDC_FROM)->GetWindowText(now);
    // The field's text must end in the unit the block now reports for this parameter, so the panel
    // has to rewrite the field when the output changes.
    EXPECT_EQ(now.Right(unit.GetLength()), unit);
    Output()->SetCurSel(1);
    Panel()->SendMessage(WM_COMMAND, MAKEWPARAM(P::IDC_OUTPUT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Output()->GetSafeHwnd()));
    EXPECT_EQ(Panel()->IsDlgButtonChecked(P::IDC_REL), BST_UNCHECKED);

    // The abort mode: only a different choice is written.
    SEventParams changed{CFxBlock::NotifyValueChanged};
    // The collector is a local object, so it must be removed from the block before the test ends.
    spectroscopy->AddListener(changed.Listener());
    // Fatal, because the first click below counts as "no change" only if the mode is 0.
    ASSERT_EQ(Get(S::ParamAbortMode).GetLong(), 0);
    // This box stands for mode 0, the current one, so applying writes nothing. IDC_ABORT_POINT
    // stands for mode 1 and gives exactly one notification.
    ClickBox(Panel(), P::IDC_ABORT_MOD);
    Panel()->SendMessage(WM_COMMAND, P::IDC_APPLY, 0);
    EXPECT_EQ(std::count(changed.params.begin(), changed.params.end(), S::ParamAbortMode), 0);
    ClickBox(Panel(), P::IDC_ABORT_POINT);
    Panel()->SendMessage(WM_COMMAND, P::IDC_APPLY, 0);
    EXPECT_EQ(std::count(changed.params.begin(), changed.params.end(), S::ParamAbortMode), 1);
    EXPECT_EQ(Get(S::ParamAbortMode).GetLong(), 1);
    spectroscopy->RemoveListener(changed.Listener());
    // Set on the block this time: the buttons must follow, one checked and the other cleared.
    spectroscopy->SetValue(S::ParamAbortMode, CFxValue(0L));
    EXPECT_EQ(Panel()->IsDlgButtonChecked(P::IDC_ABORT_MOD), BST_CHECKED);
    EXPECT_EQ(Panel()->IsDlgButtonChecked(P::IDC_ABORT_POINT), BST_UNCHECKED);
}

TEST_F(SpecPanelRigTest, StartRunsACurveAndTheButtonFollows)
{
    Panel()->Show();
    spectroscopy->SetValue(S::ParamSamples, CFxValue(16L));
    // Lets the new sample count go through before the run is started.
    ASSERT_TRUE(Settle());
    Click(P::ID_START);
    // Read straight after the click, with no time run in between.
    EXPECT_EQ(StartText(), "Stop");
    EXPECT_TRUE(Panel()->GetToolBar().IsButtonChecked(P::ID_START));
    // Waits for both conditions, the text back on "Start" and the rig idle, so that the curve is
    // read after the run has ended.
    ASSERT_TRUE(RunUntil([this] { return StartText() == "Start" && Idle(); }, 120000)) << TraceDump();
    EXPECT_FALSE(Panel()->GetToolBar().IsButtonChecked(P::ID_START));
    // View 1 is the line view, whose buffer must hold the measured curve.
    CDataBuffer* curve = Panel()->GetDataSetView()->GetViewAt(1)->GetBuffer();
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->HasData());
}

// The block turns a saturated ramp's status 7 into this event (the sequence tests show it).
TEST_F(SpecPanelRigTest, TheWarningShowsUntil2000MsAfterTheLastAbortedLine)
{
    auto* warning = static_cast<CStatic*>(Panel()->GetDlgItem(P::IDC_WARNING));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->GetIcon(), LoadIcon(kWarningIconId));
    Panel()->Show();
    // The events come at 0, 500 and 1000 ms, and the loop ends at 1500. The check 1980 ms after
    // the last event is 2980 ms after the first, so it holds only if each event starts the 2000 ms
    // anew.
    for (int i = 0; i < 3; ++i) {
        spectroscopy->FireEvent(S::EventSpecLineAborted);
        EXPECT_TRUE(warning->IsWindowVisible());
        RunFor(500);
    }
    RunFor(1480);   // 1980 ms after the last
    EXPECT_TRUE(warning->IsWindowVisible());
    // Now 2020 ms after the last event, just past the limit.
    RunFor(40);
    EXPECT_FALSE(warning->IsWindowVisible());
}
} // namespace
