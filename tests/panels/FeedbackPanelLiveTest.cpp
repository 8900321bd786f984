// The Feedback panel on the simulator with the DFM head: typed gains and the loop buttons as
// they reach the electronics ("Attr: " writes in the trace), the set point's unit by operating
// mode, and the progress window of the operating-frequency search of a sensor calibration.
#include "control/FeedbackControl.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/Signal.h"
#include "panels/FeedbackPanel.h"
#include "panels/ProcessDlg.h"
#include "platform/InputSimulation.h"
#include "platform/WndRef.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using FC = CFeedbackControl;
using P = CFeedbackPanel;
constexpr int kLongRunMs = 600000;

class FeedbackPanelLiveTest : public CReadySimulatorFixture
{
public:
    // After the panel's own handler: the progress window's text at each search event.
    void OnSearchEvent(CEventInfo* info)
    {
        // The panel's own handler has already run, so at the end of the search its window is
        // dropped and "-" is recorded in place of a text.
        CProcessDlg* progress = Panel()->GetProgressDlg();
        texts.push_back(std::to_string(info->GetId()) + " " +
                        (progress ? progress->GetDlgItem(CProcessDlg::IDC_TEXT)->GetWindowText().GetString() : "-"));
    }
    void OnLoopEvent(CEventInfo* info) { loopEvents.push_back(info->GetId()); }

protected:
    void WhenReady() override
    {
        ASSERT_NE(Panel(), nullptr);
        Panel()->Show();
    }

    // Null when the block has no panel or one of another type. WhenReady asserts that once, and
    // the tests then use the result unchecked.
    P* Panel() const { return dynamic_cast<P*>(feedback->GetPanel()); }
    // A failed ASSERT in here leaves only Click, so after a missed click the test itself runs on
    // to its own checks.
    void Click(int id) { ASSERT_TRUE(SimulateClick(Panel()->GetDlgItem(id), CPoint(6, 8))); }

    std::vector<std::string> texts;
    std::vector<int> loopEvents;
};

// Typing 20 in the I-gain field ends as 16 in both register writes and in both fields, which show
// the value written and not the one typed.
TEST_F(FeedbackPanelLiveTest, ALoopGainTypedOnTheDfmHeadDrivesBothGains)
{
    CFxValue value(0L);
    // The shared gain depends on the head. With head type 0 the same entry leaves the P-gain
    // alone, so the type is pinned first.
    ASSERT_EQ(system->GetValue(value, CMeassureSystem::ParamHeadType).GetLong(), 7);
    CWnd* edit = Panel()->GetDlgItem(P::IDC_IGAIN);
    edit->SetFocus();
    edit->SendMessage(EM_SETSEL, 0, -1);
    SimulateText("20");
    SimulateKey(VK_RETURN);
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 5000));
    EXPECT_TRUE(Wrote("Attr: RegIGain(16)")) << TraceDump();
    EXPECT_TRUE(Wrote("Attr: RegPGain(16)")) << TraceDump();
    EXPECT_EQ(Panel()->IGainField().GetLong(), 16);
    EXPECT_EQ(Panel()->PGainField().GetLong(), 16);
    // Enter again with nothing typed writes nothing.
    ClearTrace();
    edit->SetFocus();
    SimulateKey(VK_RETURN);
    // A fixed span instead of a wait for Idle, which could be true before a late write shows up.
    RunFor(1000);
    EXPECT_TRUE(DeviceWrites().empty()) << TraceDump();
}

// The steps build on each other: the loop begins held, is started, held, cleared and started
// again, so the last step also shows that it restarts after a clear.
TEST_F(FeedbackPanelLiveTest, TheLoopButtonsHoldClearAndRunTheLoop)
{
    for (int event : {FC::EventFeedbackStarted, FC::EventFeedbackStopped})
        feedback->Subscribe(event, CEventListener(this, &FeedbackPanelLiveTest::OnLoopEvent));
    struct SCase
    {
        int button;
        const char* write;
        // Events that must be among those received. Others are tolerated, so an empty list checks
        // nothing; a null write above skips that check too.
        std::vector<int> events;
    };
    // The start-up's parameters leave the loop held.
    EXPECT_EQ(Panel()->IsDlgButtonChecked(P::IDC_STOP), BST_CHECKED);
    const SCase cases[] = {
        {P::IDC_RUNNING, nullptr, {FC::EventFeedbackStarted}},
        {P::IDC_STOP, "Attr: RegHold(1)", {FC::EventFeedbackStopped}},
        {P::IDC_STOP_CLEAR, "Attr: RegZero(1)", {}},
        {P::IDC_RUNNING, nullptr, {FC::EventFeedbackStarted}},
    };
    for (const SCase& c : cases) {
        // Drops what earlier steps left, or an old write or event would satisfy this one.
        ClearTrace();
        loopEvents.clear();
        Click(c.button);
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 5000));
        if (c.write) {
            EXPECT_TRUE(Wrote(c.write)) << c.button << TraceDump();
        }
        for (int event : c.events)
            EXPECT_NE(std::find(loopEvents.begin(), loopEvents.end(), event), loopEvents.end()) << c.button;
        EXPECT_EQ(Panel()->IsDlgButtonChecked(c.button), BST_CHECKED);
    }
    for (int event : {FC::EventFeedbackStarted, FC::EventFeedbackStopped})
        feedback->Unsubscribe(event, CEventListener(this, &FeedbackPanelLiveTest::OnLoopEvent));
}

TEST_F(FeedbackPanelLiveTest, TheSetPointsUnitFollowsTheOperatingMode)
{
    for (long mode : {2L, 3L, 4L, 2L}) {
        system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(mode));
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
        CString unit;
        feedback->GetUnit(unit, FC::ParamSetPoint, 0);
        // With an empty unit the comparison below would be of two empty strings and would pass for
        // whatever the field shows.
        ASSERT_FALSE(unit.IsEmpty()) << mode;
        const CString text = Panel()->GetDlgItem(P::IDC_SETPOINT)->GetWindowText();
        EXPECT_EQ(text.Right(unit.GetLength()), unit) << mode << " " << text.GetString();
    }
}

TEST_F(FeedbackPanelLiveTest, ASensorCalibrationInDynamicModeShowsItsSearchInTheProgressWindow)
{
    system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(3L));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
    for (int event : {FC::EventCalRefFrqStart, FC::EventCalRefFrqCoarseStart, FC::EventCalRefFrqFineStart,
                      FC::EventCalRefFrqEnd})
        feedback->Subscribe(event, CEventListener(this, &FeedbackPanelLiveTest::OnSearchEvent));
    feedback->Trigger(FC::CmdCalibrateSensor);
    ASSERT_TRUE(RunUntil([this] { return !texts.empty(); }, kLongRunMs)) << TraceDump();
    // Follows the window itself, so its destruction can be seen after the panel has given up its
    // pointer.
    CWndRef<CProcessDlg> progress(Panel()->GetProgressDlg());
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->GetWindowText(), "Tessaro process window");
    EXPECT_TRUE(progress->IsWindowVisible());
    ASSERT_TRUE(RunUntil([this] { return texts.size() >= 4 && Idle(); }, kLongRunMs)) << TraceDump();
    for (int event : {FC::EventCalRefFrqStart, FC::EventCalRefFrqCoarseStart, FC::EventCalRefFrqFineStart,
                      FC::EventCalRefFrqEnd})
        feedback->Unsubscribe(event, CEventListener(this, &FeedbackPanelLiveTest::OnSearchEvent));
    // Three stages have a text. Event 17 finds no window because the panel lets go of it before
    // this listener runs.
    EXPECT_EQ(texts, (std::vector<std::string>{"10 Preparing automatic operating frequency search...",
                                               "11 Operating frequency search running...",
                                               "12 Fine tuning of operating frequency...", "17 -"}));
    // The panel drops its pointer at once, but the window is checked 10 ms later, which lets a
    // pending destruction run.
    RunFor(10);
    EXPECT_FALSE(progress);
}
} // namespace

namespace
{
TEST_F(FeedbackPanelLiveTest, TheTipPotentialsLabelFollowsItsSignalOnlyOnTheHeadThatHasOne)
{
    // The start-up's calibration announced the signal: this head sets no tip potential.
    EXPECT_EQ(Panel()->GetDlgItem(P::IDC_TIP_LABEL)->GetWindowText(), "not available");
    // Hidden, and disabled on this head.
    EXPECT_FALSE(Panel()->GetDlgItem(P::IDC_TIP)->IsWindowEnabled());
    CScanHeadCalibration* calibration = system->GetCalibration();
    ASSERT_NE(calibration, nullptr);
    CSignal signal;
    calibration->GetOutputSignal(signal, P::kTipSignalId);
    signal.SetDisplayName("Gap");
    // Blanked first, so the text found afterwards must have been written in answer to the changed
    // signal.
    Panel()->SetDlgItemText(P::IDC_TIP_LABEL, "");
    calibration->SetOutputSignal(P::kTipSignalId, signal);
    EXPECT_EQ(Panel()->GetDlgItem(P::IDC_TIP_LABEL)->GetWindowText(), "not available");
}
} // namespace
