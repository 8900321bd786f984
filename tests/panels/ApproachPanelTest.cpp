// The Approach panel on the simulator, worked as the operator works it: its buttons, the step
// size bar and the press-and-hold moves; what reached the block shows in the trace ("Trig: "
// commands, "Attr: " writes), the panel's state in its controls.
#include "control/FeedbackControl.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/TipApproach.h"
#include "core/ResourceIds.h"
#include "panels/ApproachDoneDlg.h"
#include "panels/ApproachPanel.h"
#include "panels/FreqErrorDlg.h"
#include "platform/Button.h"
#include "platform/Icon.h"
#include "platform/InputSimulation.h"
#include "platform/MessageBox.h"
#include "platform/ScrollBar.h"
#include "platform/Static.h"
#include "platform/WndRef.h"
#include "tests/support/app/PanelTestBlock.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"
#include "tests/support/app/TessaroTest.h"
#include "app/EventTraceDlg.h"
#include "app/TessaroApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using TA = CTipApproach;

// Takes over a static and writes down every text it is given, in order; it goes with the
// window.
class CTextLog : public CStatic
{
public:
    // Null until the test points it at its own vector; while null, texts pass through unrecorded.
    // The log doesn't own the vector.
    std::vector<std::string>* texts = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // WM_SETTEXT carries the new text as a pointer in lParam. It is copied here and the
        // message still goes on to the static, so the control shows what it would have shown
        // anyway.
        if (message == WM_SETTEXT && texts)
            texts->push_back(reinterpret_cast<const char*>(lParam));
        return CStatic::WindowProc(message, wParam, lParam);
    }
    // The test creates the object with new and never deletes it. PostNcDestroy is the last call a
    // window gets, so the object disposes of itself here.
    void PostNcDestroy() override { DeleteWhenSafe(); }
};
using P = CApproachPanel;
// The limit given to RunUntil for whole approaches and withdraws: 600000 ms, ten minutes.
constexpr int kLongRunMs = 600000;

// Runs the real panel against the simulated blocks. A listener on the approach block notes what
// the panel shows at each status and step notice, so that a test can check the course of a run as
// well as its end.
class ApproachPanelTest : public CReadySimulatorFixture
{
protected:
    // The other helpers use Panel() without a check, so its presence is asserted here before a
    // test body can call them.
    void WhenReady() override
    {
        ASSERT_NE(Panel(), nullptr);
        Panel()->Show();
        // The approach alone: no scan starts when it is done.
        approach->SetValue(TA::ParamAutoStartStop, CFxValue(0L));
        // OnApproachNotice reads the panel's controls, so it has to run after the panel has dealt
        // with the same notice. Subscribing once the panel exists gives that order.
        approach->AddListener(CEventListener(this, &ApproachPanelTest::OnApproachNotice));
    }
    void TearDown() override
    {
        // The listener is found again by its object and method, so a freshly built one removes it.
        // The block can be null here if the start failed early.
        if (approach)
            approach->RemoveListener(CEventListener(this, &ApproachPanelTest::OnApproachNotice));
        CSimulatorFixture::TearDown();
    }

    // Null when the block has no panel or one of another class.
    P* Panel() const { return dynamic_cast<P*>(approach->GetPanel()); }
    CString Text(int id) const { return Panel()->GetDlgItem(id)->GetWindowText(); }
    bool Enabled(int id) const { return Panel()->GetDlgItem(id)->IsWindowEnabled(); }
    bool Visible(int id) const { return Panel()->GetDlgItem(id)->IsWindowVisible(); }
    // A failed ASSERT leaves this helper but not the test that called it; callers that depend on
    // the click check HasFatalFailure() or wait for its effect.
    void Click(int id) { ASSERT_TRUE(SimulateClick(Panel()->GetDlgItem(id))); }
    CScrollBar* Bar() const { return static_cast<CScrollBar*>(Panel()->GetDlgItem(P::IDC_SPEED)); }

    // The commands given to the blocks ("Trig: " lines) from trace line `from` on.
    std::vector<std::string> Triggers(size_t from = 0) const
    {
        // `rfind` with position 0 is a test for the prefix, and `substr(6)` cuts it off: "Trig:
        // Stop moving" becomes "Stop moving". A `from` at the end of the trace gives an empty
        // list.
        std::vector<std::string> found;
        const auto& lines = App().GetTraceWindow()->GetLines();
        for (size_t i = from; i < lines.size(); ++i) {
            const std::string text = lines[i].text.GetString();
            if (text.rfind("Trig: ", 0) == 0)
                found.push_back(text.substr(6));
        }
        return found;
    }
    // The speed as the block holds it, a fraction such as 24/127, not the percentage on the label.
    double Speed() const
    {
        CFxValue value(0L);
        return approach->GetValue(value, TA::ParamApproachSpeed).GetDouble();
    }

    // After the panel's own listener: what the panel shows at each status and step count.
    void OnApproachNotice(CEventInfo* info)
    {
        if (info->GetId() == TA::NotifyStatus) {
            // One entry per status, "<code> <button text>" with " disabled" added when the button
            // is locked, as in "1 &Wait disabled".
            statuses.push_back(std::to_string(info->GetParam()) + " " + Text(P::IDC_APPROACH).GetString() +
                               (Enabled(P::IDC_APPROACH) ? "" : " disabled"));
            // Set anew by each status, so the first status of a further approach clears it again.
            ended = info->GetParam() == TA::StatusApproachDone;
        } else if (info->GetId() == TA::NotifyApproachSteps) {
            // The panel's text is copied now because the next notice may overwrite it.
            steps.push_back({static_cast<LONG>(info->GetParam()), Panel()->GetStatusText().GetString(), ended});
        }
    }

    bool ApproachIdle() const { return approach->GetState() == TA::Idle && Idle(); }
    void RunApproach()
    {
        // Waiting for the notice window as well as for idle keeps the first run from passing
        // before the approach has begun. A failure in here doesn't end the caller, which therefore
        // checks HasFatalFailure().
        Click(P::IDC_APPROACH);
        ASSERT_TRUE(RunUntil([this] { return Panel()->GetApproachDoneDlg() && ApproachIdle(); }, kLongRunMs)) << TraceDump();
    }

    std::vector<std::string> statuses;
    struct SSteps
    {
        // The steps of this one notice, not a total; the test adds them up.
        LONG count;
        std::string mark;
        bool afterEnd;   // the approach's end had been announced
    };
    std::vector<SSteps> steps;
    bool ended = false;
};

// Started by hand: the panel as the head's work mode arrives.
class ApproachPanelStartTest : public ApproachPanelTest
{
public:
    // Public because the tests are derived classes and name it as
    // &ApproachPanelStartTest::OnSystemNotice; C++ refuses that form for a protected member of a
    // base class.
    void OnSystemNotice(CEventInfo* info)
    {
        // The parameter is a pointer to the changed value's id only for this kind of notice, so
        // the kind has to be tested before the pointer is read.
        if (info->GetId() == CFxBlock::NotifyValueChanged &&
            *reinterpret_cast<const int*>(info->GetParam()) == CMeassureSystem::ParamWorkMode)
            atWorkMode.push_back(Panel()->GetStatusText().GetString());
    }

protected:
    // Keeps the fixture from starting by itself, so that the test can subscribe before the first
    // work mode arrives.
    bool StartsReady() const override { return false; }
    std::vector<std::string> atWorkMode;
};

TEST_F(ApproachPanelStartTest, TheHeadsStatusModeShowsReadyWithoutZero)
{
    system->AddListener(CEventListener(this, &ApproachPanelStartTest::OnSystemNotice));
    StartReady();
    // Removed before the first assertion, because a fatal one returns from the test and would
    // leave the listener registered.
    system->RemoveListener(CEventListener(this, &ApproachPanelStartTest::OnSystemNotice));
    ASSERT_FALSE(HasFatalFailure());
    CFxValue value(0L);
    EXPECT_EQ(system->GetValue(value, CMeassureSystem::ParamWorkMode).GetLong(), 8);
    // Guards front(), which is undefined on an empty vector.
    ASSERT_FALSE(atWorkMode.empty());
    // The first entry was taken inside the notice itself: the panel already showed "Ready." when
    // the mode arrived, not only after the start had settled.
    EXPECT_EQ(atWorkMode.front(), "Ready.");
    EXPECT_EQ(Panel()->GetWorkMode(), 8);
    EXPECT_EQ(Text(P::IDC_POSITION_GROUP), "Status");
    EXPECT_FALSE(Visible(P::IDC_ZERO));
    EXPECT_FALSE(Visible(P::IDC_STEPS));
    EXPECT_TRUE(Visible(P::IDC_STATUS));
    for (int hidden : {P::IDC_STEP, P::IDC_T1, P::IDC_T2, P::IDC_T3})
        EXPECT_FALSE(Visible(hidden)) << hidden;
    // The block's defaults fill the fields.
    EXPECT_EQ(Panel()->RetriesField().GetLong(), approach->GetValue(value, TA::ParamApproachSteps).GetLong());
    EXPECT_EQ(Panel()->WithdrawStepsField().GetLong(), approach->GetValue(value, TA::ParamWithdrawSteps).GetLong());
}

TEST_F(ApproachPanelTest, AnApproachWaitsStopsCountsAndEndsWithOneBeepAndTheReusedNotice)
{
    // The beeps are compared as an exact list further down, so the log has to start empty.
    ClearBeepLog();
    RunApproach();
    ASSERT_FALSE(HasFatalFailure());
    // Fatal, because the checks that follow read the first and the last entry.
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], "1 &Wait disabled");
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "2 &Stop"), statuses.end());
    // "Approach done" has given the button back before the status arrives.
    EXPECT_EQ(statuses.back(), "3 &Approach");
    ASSERT_FALSE(steps.empty());
    LONG counter = 0;
    // Rebuilds the panel's running count from the single notices. Counts of 4 and then 60 make 64,
    // where the mark is back at the left edge.
    for (const SSteps& s : steps) {
        counter += s.count;
        if (s.afterEnd)
            EXPECT_EQ(s.mark, "Approach done.");
        else
            EXPECT_EQ(s.mark, P::ActivityMark(counter).GetString());
    }
    // The end's status stays, also after the step counts that follow it.
    EXPECT_EQ(Panel()->GetStatusText(), "Approach done.");
    EXPECT_EQ(Text(P::IDC_APPROACH), "&Approach");
    EXPECT_TRUE(Enabled(P::IDC_APPROACH));
    // Exactly one entry: a second beep for the same approach would fail here.
    EXPECT_EQ(GetBeepLog(), std::vector<UINT>{MB_OK});
    CWndRef<CApproachDoneDlg> notice(Panel()->GetApproachDoneDlg());
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->IsWindowVisible());
    EXPECT_EQ(notice->GetWindowText(), "Veltrion Tessaro");
    EXPECT_EQ(notice->GetDlgItem(CApproachDoneDlg::IDC_TEXT)->GetWindowText(), "Approach Done !");

    // OK hides it; the next approach shows the same window again.
    ASSERT_TRUE(SimulateClick(notice->GetDlgItem(IDOK)));
    EXPECT_FALSE(notice->IsWindowVisible());
    // The tip is taken back first, so that the second approach has a distance to cover.
    Click(P::IDC_WITHDRAW);
    ASSERT_TRUE(RunUntil([this] { return !Panel()->IsWithdrawing() && ApproachIdle(); }, kLongRunMs)) << TraceDump();
    RunApproach();
    ASSERT_FALSE(HasFatalFailure());
    // The same address shows that the panel kept its hidden window instead of making a second one.
    EXPECT_EQ(Panel()->GetApproachDoneDlg(), notice.Get());
    EXPECT_TRUE(notice->IsWindowVisible());
    // One more beep for the second approach; hiding the notice and withdrawing added none.
    EXPECT_EQ(GetBeepLog(), (std::vector<UINT>{MB_OK, MB_OK}));
}

TEST_F(ApproachPanelTest, AWithdrawStopsWithItsButtonAndLocksTheOthersUntilItIsDone)
{
    // Taken before the click, so that Triggers(from) leaves out the commands of the start.
    const size_t from = TraceCount();
    Click(P::IDC_WITHDRAW);
    // The button means "stop" only once the panel is in its withdrawing state. A second click
    // before that would not test the stop.
    ASSERT_TRUE(RunUntil([this] { return Panel()->IsWithdrawing(); }, 5000));
    EXPECT_EQ(Text(P::IDC_WITHDRAW), "&Stop");
    for (int id : {P::IDC_APPROACH, P::IDC_UP, P::IDC_DOWN})
        EXPECT_FALSE(Enabled(id)) << id;
    // Withdraw stays enabled while the others are locked, since it is now the button that stops
    // the movement.
    EXPECT_TRUE(Enabled(P::IDC_WITHDRAW));
    // A second click stops it.
    Click(P::IDC_WITHDRAW);
    ASSERT_TRUE(RunUntil([this] { return !Panel()->IsWithdrawing() && ApproachIdle(); }, kLongRunMs)) << TraceDump();
    // The whole list is compared, so the end of the movement must not give a further command of
    // its own.
    EXPECT_EQ(Triggers(from), (std::vector<std::string>{"Start withdraw", "Stop moving"}));
    EXPECT_EQ(Text(P::IDC_WITHDRAW), "&Withdraw");
    for (int id : {P::IDC_APPROACH, P::IDC_WITHDRAW, P::IDC_UP, P::IDC_DOWN})
        EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(ApproachPanelTest, HeldButtonsMoveAndAModalRunEndsTheMoveOnce)
{
    CWnd* up = Panel()->GetDlgItem(P::IDC_UP);
    CWnd* down = Panel()->GetDlgItem(P::IDC_DOWN);
    const CPoint centre(10, 10);
    struct SCase
    {
        CWnd* button;
        UINT press;
        UINT release;
        const char* command;
    };
    // The right mouse button on Down drives up, so one button can move the tip both ways.
    const SCase cases[] = {
        {up, WM_LBUTTONDOWN, WM_LBUTTONUP, "Start moving up"},
        {down, WM_LBUTTONDOWN, WM_LBUTTONUP, "Start moving down"},
        {down, WM_RBUTTONDOWN, WM_RBUTTONUP, "Start moving up"},
    };
    for (const SCase& c : cases) {
        const size_t from = TraceCount();
        ASSERT_TRUE(SimulateMouse(c.button, c.press, centre));
        // The command is given by the press itself, before any time has passed; the release then
        // adds the stop.
        EXPECT_EQ(Triggers(from), (std::vector<std::string>{c.command})) << c.command;
        RunFor(300);
        ASSERT_TRUE(SimulateMouse(c.button, c.release, centre));
        EXPECT_EQ(Triggers(from), (std::vector<std::string>{c.command, "Stop moving"})) << c.command;
        // The movement has to run out before the next case, which would otherwise begin on a block
        // still busy.
        ASSERT_TRUE(RunUntil([this] { return ApproachIdle(); }, kLongRunMs));
    }

    // A modal box while Up is held ends the move at once; the real release adds nothing.
    const size_t from = TraceCount();
    ASSERT_TRUE(SimulateMouse(up, WM_LBUTTONDOWN, centre));
    {
        // Answers the box, so that AppMessageBox returns instead of waiting for an operator.
        CMessageBoxResponder responder;
        AppMessageBox("Something else");
    }
    // Checked before the button is released, so this stop can only have come from the modal box.
    EXPECT_EQ(Triggers(from), (std::vector<std::string>{"Start moving up", "Stop moving"}));
    ASSERT_TRUE(SimulateMouse(up, WM_LBUTTONUP, centre));
    EXPECT_EQ(Triggers(from), (std::vector<std::string>{"Start moving up", "Stop moving"}));
    // The buttons show their arrows.
    EXPECT_NE(static_cast<CButton*>(up)->GetIcon(), nullptr);
    EXPECT_NE(static_cast<CButton*>(down)->GetIcon(), nullptr);
    EXPECT_NE(static_cast<CButton*>(up)->GetIcon(), static_cast<CButton*>(down)->GetIcon());
}

TEST_F(ApproachPanelTest, TheStepSizeIsWrittenWhenScrollingEndsAndShowsWhatTheBlockRealised)
{
    // The block holds the speed in steps of 1/127. Its default 11/127 is 0.0866, shown rounded as
    // 9 percent.
    EXPECT_DOUBLE_EQ(Speed(), 11.0 / 127.0);
    EXPECT_EQ(Text(P::IDC_STEPSIZE), "Stepsize: 9%");
    EXPECT_EQ(Bar()->GetScrollPos(), 9);

    // The page moves the label at once; only the end of scrolling writes.
    Panel()->SendMessage(WM_HSCROLL, SB_PAGERIGHT, reinterpret_cast<LPARAM>(Bar()->GetSafeHwnd()));
    // A page is ten percent: 9 becomes 19 on the label while the block keeps its old speed.
    EXPECT_EQ(Text(P::IDC_STEPSIZE), "Stepsize: 19%");
    EXPECT_DOUBLE_EQ(Speed(), 11.0 / 127.0);
    Panel()->SendMessage(WM_HSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(Bar()->GetSafeHwnd()));
    // 19 percent of 127 is 24.13, which the block rounds to 24; 24/127 is 0.189 and shows as 19
    // percent again.
    EXPECT_DOUBLE_EQ(Speed(), 24.0 / 127.0);
    EXPECT_EQ(Text(P::IDC_STEPSIZE), "Stepsize: 19%");
    EXPECT_EQ(Bar()->GetScrollPos(), 19);

    // The same through the bar: the thumb held at 40 writes nothing, its release writes.
    ASSERT_TRUE(SimulateThumbDrag(Bar(), {40}, FALSE));
    EXPECT_EQ(Text(P::IDC_STEPSIZE), "Stepsize: 40%");
    EXPECT_DOUBLE_EQ(Speed(), 24.0 / 127.0);
    // The release needs a point on the bar; the FALSE above left the mouse button down.
    CRect client;
    Bar()->GetClientRect(&client);
    ASSERT_TRUE(SimulateMouse(Bar(), WM_LBUTTONUP, client.CenterPoint()));
    // The block can be off by at most half a step: 0.40 * 127 is 50.8, so it takes 51/127, or
    // 0.4016.
    EXPECT_NEAR(Speed(), 0.40, 0.5 / 127.0);
    EXPECT_EQ(Text(P::IDC_STEPSIZE), "Stepsize: 40%");
    ASSERT_TRUE(SimulateThumbDrag(Bar(), {29}));
    // 29 percent of 127 is 36.83 and becomes 37, which shows that the block rounds and doesn't cut
    // off. A page to the left then leads from 29 back to 19, and so to 24/127.
    EXPECT_DOUBLE_EQ(Speed(), 37.0 / 127.0);
    ASSERT_TRUE(SimulateScrollClick(Bar(), SB_PAGELEFT));
    EXPECT_DOUBLE_EQ(Speed(), 24.0 / 127.0);
    EXPECT_EQ(Text(P::IDC_STEPSIZE), "Stepsize: 19%");

    // The approach takes it to the electronics.
    ClearTrace();
    Click(P::IDC_APPROACH);
    // The electronics get the speed as a whole number of 127ths, hence 24 and not 19. The trace
    // was cleared first, so an earlier write can't satisfy the wait.
    ASSERT_TRUE(RunUntil([this] { return Wrote("Attr: StepperSize(24)"); }, kLongRunMs)) << TraceDump();
}

TEST_F(ApproachPanelTest, AFailedFrequencySearchShowsOneReusedNoticeAndGivesTheApproachBack)
{
    // With this mode and sweep range the simulator's frequency search fails, which the rest of the
    // test builds on.
    system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(3L));
    feedback->SetValue(CFeedbackControl::ParamSweepStartFrq, CFxValue(10000.0));
    feedback->SetValue(CFeedbackControl::ParamSweepEndFrq, CFxValue(20000.0));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));

    std::vector<std::string> shown;
    // "Calibration failed." is soon replaced by "Adjustment failed.", so reading the static at the
    // end would miss it. The log catches each text as it is set.
    auto* log = new CTextLog;
    ASSERT_TRUE(log->SubclassDlgItem(P::IDC_STATUS, Panel()));
    log->texts = &shown;
    CFreqErrorDlg* first = nullptr;
    for (int run = 0; run < 2; ++run) {
        // Emptied for each run, so that the "11 &Approach" looked for below has to come from this
        // one.
        statuses.clear();
        Click(P::IDC_APPROACH);
        ASSERT_TRUE(RunUntil([this] { return Panel()->GetFreqErrorDlg() && ApproachIdle() && Enabled(P::IDC_APPROACH); },
                             kLongRunMs))
            << TraceDump();
        CFreqErrorDlg* notice = Panel()->GetFreqErrorDlg();
        EXPECT_TRUE(notice->IsWindowVisible());
        if (run == 0)
            first = notice;
        // Says something only on the second pass: the window of the first failure is shown again.
        EXPECT_EQ(notice, first);
        EXPECT_EQ(Panel()->GetStatusText(), "Adjustment failed.");
        EXPECT_EQ(Text(P::IDC_APPROACH), "&Approach");
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), "11 &Approach"), statuses.end());
        SimulateClick(notice->GetDlgItem(IDOK));
    }
    // The log lives as long as the static's window, the vector only until the test returns, so the
    // link is cut while both exist.
    log->texts = nullptr;
    // Each failure: the calibration's, then the adjustment's.
    std::vector<std::string> failures;
    for (const std::string& text : shown)
        if (text.find("failed") != std::string::npos)
            failures.push_back(text);
    // Two texts per run in this order; a failure handled twice would show as an extra entry.
    EXPECT_EQ(failures, (std::vector<std::string>{"Calibration failed.", "Adjustment failed.", "Calibration failed.",
                                                  "Adjustment failed."}));
}

TEST_F(ApproachPanelTest, ARestartedNetworkLeavesOneSubscriptionPerFeedbackEvent)
{
    // The panel is given as an address and a size, the extent of the whole object. The number is
    // compared again after the restart: subscriptions added on top of the old ones would raise it.
    EXPECT_EQ(feedback->CountSubscribersWithin(Panel(), sizeof(P)), 2);
    Net()->StopAll();
    Net()->StartAll();
    ASSERT_TRUE(RunUntil([this] { return Net()->IsReady() && Idle(); }, 30000));
    EXPECT_EQ(feedback->CountSubscribersWithin(Panel(), sizeof(P)), 2);
}
} // namespace

// The panel's rules on stand-ins of its three blocks: what it shows for each notice and event.
class ApproachPanelRulesTest : public TessaroTest
{
public:
    // After the panel: a write of the approach steps announces the withdraw steps as well, as
    // the block's update cycle does.
    void OnApproachValue(CEventInfo* info)
    {
        // The id is read through the pointer only for a value notice. The withdraw steps must
        // already be stored, since Find's result is used unchecked. Announcing them calls this
        // handler again, but with another id, so it doesn't go round in circles.
        if (info->GetId() == CFxBlock::NotifyValueChanged &&
            *reinterpret_cast<const int*>(info->GetParam()) == TA::ParamApproachSteps)
            m_approach.Store(TA::ParamWithdrawSteps, *m_approach.Find(TA::ParamWithdrawSteps), true);
    }

protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        // The panel's constructor is given the approach block alone, so the other two have to be
        // in the net, and the net known to the application, before the panel is made.
        m_net.AddBlock(&m_system);
        m_net.AddBlock(&m_approach);
        m_net.AddBlock(&m_feedback);
        App().SetFxNet(&m_net);
        // Stored without an announcement, before the panel exists: the panel comes up in position
        // mode.
        m_system.Store(CMeassureSystem::ParamWorkMode, CFxValue(1L));
        m_panel = new P(&m_approach, MainWindow());
        m_net.StartAll();
    }
    void TearDown() override
    {
        // The panel goes first, while the blocks it listens to are still there. The reference is
        // empty if a test has already destroyed it.
        if (CWnd* panel = m_panel.Get())
            panel->DestroyWindow();
        m_net.StopAll();
        // The net and the blocks are members of the fixture, so the application must let go of the
        // net before they are destroyed.
        App().SetFxNet(nullptr);
        m_net.RemoveBlock(&m_feedback);
        m_net.RemoveBlock(&m_approach);
        m_net.RemoveBlock(&m_system);
        TessaroTest::TearDown();
    }

    P* Panel() const { return m_panel.Get(); }
    CString Text(int id) const { return Panel()->GetDlgItem(id)->GetWindowText(); }
    bool Enabled(int id) const { return Panel()->GetDlgItem(id)->IsWindowEnabled(); }
    bool Visible(int id) const { return Panel()->GetDlgItem(id)->IsWindowVisible(); }
    // The last argument makes the block announce the value, which is how the panel learns of it.
    void SetWorkMode(long mode) { m_system.Store(CMeassureSystem::ParamWorkMode, CFxValue(mode), true); }
    // "<approach text> <A><W><U><D>": each button enabled (1) or not (0).
    std::string Buttons() const
    {
        std::string state = Text(P::IDC_APPROACH).GetString();
        state += ' ';
        for (int id : {P::IDC_APPROACH, P::IDC_WITHDRAW, P::IDC_UP, P::IDC_DOWN})
            state += Enabled(id) ? '1' : '0';
        return state;
    }

    // Shared by the three blocks, so writes to different blocks keep their order. Declared before
    // them because they are constructed with a reference to it.
    std::vector<std::string> m_log;
    CFxNet m_net;
    CPanelTestBlock m_system{CFxBlock::kMeassureSystem, m_log};
    CPanelTestBlock m_approach{CFxBlock::kTipApproach, m_log};
    CPanelTestBlock m_feedback{CFxBlock::kFeedbackControl, m_log};
    CWndRef<P> m_panel;
};

TEST_F(ApproachPanelRulesTest, StatusCodesAndEventsSetTheButtonsAsTabled)
{
    struct SStep
    {
        bool event;      // else a status code
        int id;
        const char* buttons;
    };
    // The rows build on each other, so their order matters. StatusAdjustmentDone appears twice:
    // after StatusApproaching it leaves the buttons locked, but once StatusAdjustmentFailed has
    // ended that approach it frees them.
    const SStep steps[] = {
        {false, TA::StatusAdjusting, "&Wait 0000"},
        {false, TA::StatusApproaching, "&Stop 1111"},
        {false, TA::StatusAdjusting, "&Wait 0000"},
        // While the approach runs (flag set) the adjustment's end leaves the buttons.
        {false, TA::StatusAdjustmentDone, "&Wait 0000"},
        {false, TA::StatusAdjustmentFailed, "&Approach 1111"},
        {false, TA::StatusAdjusting, "&Wait 0000"},
        {false, TA::StatusAdjustmentDone, "&Approach 1111"},
        {false, TA::StatusReady, "&Approach 1111"},
        {true, TA::EventWithdrawStarted, "&Approach 0100"},
        {true, TA::EventWithdrawDone, "&Approach 1111"},
        {true, TA::EventApproachStarted, "&Approach 1111"},
        {false, TA::StatusAdjusting, "&Wait 0000"},
        {true, TA::EventApproachAborted, "&Approach 1111"},
        {false, TA::StatusAdjusting, "&Wait 0000"},
        {true, TA::EventMovingStopped, "&Wait 1111"},
    };
    for (const SStep& s : steps) {
        if (s.event)
            m_approach.FireEvent(s.id);
        else
            m_approach.Notify(TA::NotifyStatus, s.id);
        EXPECT_EQ(Buttons(), s.buttons) << (s.event ? "event " : "status ") << s.id;
    }
    // Parking only sets its flag (the panel offers no park).
    m_approach.FireEvent(TA::EventParkingStarted);
    // The buttons still read as in the last row of the table: EventMovingStopped had enabled them
    // without changing the "&Wait" text.
    EXPECT_TRUE(Panel()->IsParking());
    EXPECT_EQ(Buttons(), "&Wait 1111");
    m_approach.FireEvent(TA::EventMovingStopped);
    EXPECT_FALSE(Panel()->IsParking());
}

TEST_F(ApproachPanelRulesTest, PositionModeCountsStepsAndAChangedWorkModeStartsAgain)
{
    EXPECT_EQ(Text(P::IDC_POSITION_GROUP), "Position");
    // A child of a hidden window counts as not visible, whatever its own state, so the check says
    // something only when the panel itself is shown.
    EXPECT_TRUE(Visible(P::IDC_ZERO) || !Panel()->IsWindowVisible());
    m_approach.Notify(TA::NotifyApproachSteps, 120);
    m_approach.Notify(TA::NotifyMoveSteps, -20);
    // Both kinds of notice feed one counter: 120 - 20 = 100.
    EXPECT_EQ(Text(P::IDC_STEPS), "Steps: 100");
    // The status is not written in position mode.
    m_approach.Notify(TA::NotifyStatus, TA::StatusApproaching);
    EXPECT_EQ(Panel()->GetStatusText(), "Status");
    // The same work mode again changes nothing; another one starts the count again.
    SetWorkMode(1);
    EXPECT_EQ(Panel()->GetStepCounter(), 100);
    SetWorkMode(3);
    EXPECT_EQ(Panel()->GetStepCounter(), 0);
    EXPECT_EQ(Text(P::IDC_STEPS), "Steps: 0");
    m_approach.Notify(TA::NotifyApproachSteps, 7);
    ASSERT_TRUE(SimulateClick(Panel()->GetDlgItem(P::IDC_ZERO)));
    EXPECT_EQ(Text(P::IDC_STEPS), "Steps: 0");

    SetWorkMode(8);
    EXPECT_EQ(Text(P::IDC_POSITION_GROUP), "Status");
    EXPECT_EQ(Panel()->GetStatusText(), "Ready.");
    m_approach.Notify(TA::NotifyApproachSteps, -5);
    // The change of mode started the count at 0, so it is now -5. Going backwards the mark wraps
    // round to its rightmost place, 15 blanks.
    EXPECT_EQ(Panel()->GetStatusText(), CString(' ', 15) + "*");
    m_approach.Notify(TA::NotifyStatus, TA::StatusUserBreak);
    EXPECT_EQ(Panel()->GetStatusText(), "User break.");
    m_feedback.FireEvent(CFeedbackControl::EventCalibratingFailed);
    EXPECT_EQ(Panel()->GetStatusText(), "Calibration failed.");
}

TEST_F(ApproachPanelRulesTest, AnApproachsFinalStatusOutlivesLateStepCountsUntilTheNextMovement)
{
    SetWorkMode(8);
    const int ends[] = {TA::StatusApproachDone, TA::StatusApproachAborted,   TA::StatusSensorFailed,
                        TA::StatusApproachFailed, TA::StatusUserBreak, TA::StatusApproachAtMaxLimit};
    for (int end : ends) {
        SCOPED_TRACE(end);
        // Ends the hold of the previous pass's final status. Without it the step count below would
        // not show.
        m_approach.FireEvent(TA::EventMovingStarted);
        m_approach.Notify(TA::NotifyStatus, TA::StatusApproaching);
        m_approach.Notify(TA::NotifyApproachSteps, 4);
        // The counter is read from the panel, so the check holds whatever the earlier passes have
        // added to it.
        EXPECT_EQ(Panel()->GetStatusText(), P::ActivityMark(Panel()->GetStepCounter()));
        m_approach.Notify(TA::NotifyStatus, end);
        // The electronics' last step counts come after the end.
        m_approach.Notify(TA::NotifyApproachSteps, 4);
        // Both kinds of late count are sent, since either could overwrite the final status.
        m_approach.Notify(TA::NotifyMoveSteps, 4);
        EXPECT_EQ(Panel()->GetStatusText(), TA::StatusText(end));
    }
    // The next movement counts again, and a status that is no end lets the count show.
    m_approach.FireEvent(TA::EventMovingStarted);
    m_approach.Notify(TA::NotifyMoveSteps, 4);
    EXPECT_EQ(Panel()->GetStatusText(), P::ActivityMark(Panel()->GetStepCounter()));
    m_approach.Notify(TA::NotifyStatus, TA::StatusApproachDone);
    // Ready is not one of the final statuses, so it lifts the hold that "done" has just set.
    m_approach.Notify(TA::NotifyStatus, TA::StatusReady);
    m_approach.Notify(TA::NotifyMoveSteps, 4);
    EXPECT_EQ(Panel()->GetStatusText(), P::ActivityMark(Panel()->GetStepCounter()));
}

TEST_F(ApproachPanelRulesTest, TheMarkAndTheStepSizeRoundAsTabled)
{
    // The blanks are the counter divided by 4, cut towards zero, then wrapped into 0 to 15. So 63
    // gives 15 and 64 gives 0; -1 still gives 0, -5 gives -1 and wraps to 15, and -68 gives -17,
    // also 15.
    const std::pair<LONG, int> marks[] = {{0, 0}, {3, 0}, {4, 1}, {63, 15}, {64, 0}, {-1, 0}, {-4, 15}, {-5, 15}, {-64, 0}, {-65, 0}, {-68, 15}};
    for (const auto& [counter, blanks] : marks)
        EXPECT_EQ(P::ActivityMark(counter), CString(' ', blanks) + "*") << counter;
    // Halves round up: 0.125 is 12.5 percent and becomes 13.
    const std::pair<double, int> speeds[] = {{0.0, 0}, {0.125, 13}, {11.0 / 127.0, 9}, {24.0 / 127.0, 19}, {1.0, 100}};
    for (const auto& [speed, percent] : speeds)
        EXPECT_EQ(P::SpeedPercent(speed), percent) << speed;
    m_approach.Store(TA::ParamApproachSpeed, CFxValue(0.125), true);
    EXPECT_EQ(Panel()->GetDlgItem(P::IDC_STEPSIZE)->GetWindowText(), "Stepsize: 13%");

    // Other codes, and scroll messages of no bar of the panel, change nothing.
    const LPARAM bar = reinterpret_cast<LPARAM>(Panel()->GetDlgItem(P::IDC_SPEED)->GetSafeHwnd());
    m_log.clear();
    Panel()->SendMessage(WM_HSCROLL, SB_LEFT, bar);
    Panel()->SendMessage(WM_HSCROLL, SB_PAGERIGHT, 0);
    Panel()->SendMessage(WM_HSCROLL, SB_ENDSCROLL, 0);
    EXPECT_EQ(Panel()->GetDlgItem(P::IDC_STEPSIZE)->GetWindowText(), "Stepsize: 13%");
    EXPECT_TRUE(m_log.empty());
    // The end of scrolling writes the bar's position.
    Panel()->SendMessage(WM_HSCROLL, SB_ENDSCROLL, bar);
    // The value comes from the bar, which stands at 13, so 0.13 is written and not the 0.125 that
    // put it there.
    EXPECT_EQ(m_log, (std::vector<std::string>{"Set 11 D[0.13]"}));
}

TEST_F(ApproachPanelRulesTest, ApplyTakesBothEditsBeforeItWritesAndWritesNothingUnedited)
{
    // A write that announces the other field's value, as the real block does after its update.
    m_approach.Store(TA::ParamWithdrawSteps, CFxValue(500L));
    // Typed text goes to the window with the focus, and selecting everything first makes it
    // replace the old number instead of adding to it.
    const auto type = [this](int id, const char* text) {
        CWnd* edit = Panel()->GetDlgItem(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        SimulateText(text);
    };
    type(P::IDC_RETRIES, "2000");
    type(P::IDC_WITHDRAW_STEPS, "300");
    m_log.clear();
    // With this listener, writing 2000 announces the stored 500 for the withdraw steps and the
    // panel refreshes that field. Had it not read the 300 before its first write, the edit would
    // be lost and "Set 2 L[300]" missing.
    m_approach.AddListener(CEventListener(this, &ApproachPanelRulesTest::OnApproachValue));
    ASSERT_TRUE(SimulateClick(Panel()->GetDlgItem(P::IDC_APPLY)));
    m_approach.RemoveListener(CEventListener(this, &ApproachPanelRulesTest::OnApproachValue));
    EXPECT_EQ(m_log, (std::vector<std::string>{"Set 1 L[2000]", "Set 2 L[300]"}));
    m_log.clear();
    ASSERT_TRUE(SimulateClick(Panel()->GetDlgItem(P::IDC_APPLY)));
    EXPECT_TRUE(m_log.empty());
}

namespace
{
// The black pixels of a window's picture above its middle less those below: an arrow's head
// holds more than its shaft.
int BlackAboveLessBelow(CWnd* window)
{
    const SRgbImage image = GetWindowImage(window);
    // In a picture 40 rows high, rows 0 to 19 add one for each black pixel and rows 20 to 39 take
    // one off. With an odd height the middle row counts as above.
    int difference = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.At(x, y) == RGB(0, 0, 0))
                difference += 2 * y < image.height ? 1 : -1;
    return difference;
}

TEST_F(ApproachPanelRulesTest, UpAndDownShowTheirArrowsAndTheWarningSignIsYellow)
{
    auto* up = static_cast<CButton*>(Panel()->GetDlgItem(P::IDC_UP));
    auto* down = static_cast<CButton*>(Panel()->GetDlgItem(P::IDC_DOWN));
    // The handles can be compared because loading the same icon id again gives the same handle.
    EXPECT_EQ(up->GetIcon(), LoadIcon(kArrowUpIconId));
    EXPECT_EQ(down->GetIcon(), LoadIcon(kArrowDownIconId));
    // Up's arrow head points up, Down's is its mirror image.
    EXPECT_GT(BlackAboveLessBelow(up), 0);
    // Mirroring swaps the two halves, so the same difference comes out with the opposite sign.
    EXPECT_EQ(BlackAboveLessBelow(down), -BlackAboveLessBelow(up));

    // The warning sign on a button of its own.
    CButton warning;
    // The button is 40 by 40, which gives 1600 pixels to look through.
    ASSERT_TRUE(warning.Create("", WS_CHILD | WS_VISIBLE | BS_ICON, CRect(150, 5, 190, 45), Panel(), 1));
    warning.SetIcon(LoadIcon(kWarningIconId));
    const SRgbImage image = GetWindowImage(&warning);
    int yellow = 0;
    // The comparison counts as 1 or 0, so this adds up the pixels of exactly that yellow.
    for (COLORREF pixel : image.pixels)
        yellow += pixel == RGB(0xFF, 0xD8, 0x00);
    EXPECT_GT(yellow, 100);
    // Destroyed here, before the local object goes out of scope and before TearDown destroys its
    // parent.
    warning.DestroyWindow();
}
} // namespace
