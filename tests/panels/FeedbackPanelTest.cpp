#include "panels/FeedbackPanel.h"

#include "core/AppServices.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/Button.h"
#include "platform/InputSimulation.h"
#include "platform/Messages.h"
#include "platform/WndRef.h"
#include "tests/control/FeedbackControlFixture.h"
#include "tests/support/app/PanelTestBlock.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/VirtualTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

class FeedbackPanelTest : public FeedbackControlFixture
{
protected:
    // The cast isn't checked, and the pointer comes from the block, so it is good only while the
    // block lives.
    CFeedbackPanel* Panel() const { return static_cast<CFeedbackPanel*>(block->GetPanel()); }
    CRect ItemRect(int id) const
    {
        CRect rect;
        Panel()->GetDlgItem(id)->GetWindowRect(&rect);
        return rect;
    }
    // Types over the field's text and presses Enter, as the operator does.
    void TypeAndEnter(int id, const char* text)
    {
        CWnd* edit = Panel()->GetDlgItem(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        SimulateText(text);
        SimulateKey(VK_RETURN);
    }
    // Needs an exact match with one whole queue entry; the position in the queue doesn't matter.
    bool Queued(const std::string& text) const
    {
        const std::vector<std::string> queue = link->QueueTexts();
        return std::find(queue.begin(), queue.end(), text) != queue.end();
    }
};

// Brings the engine up with head type 0, where the panel hides the P-gain controls and the head's
// default gains, set point and loop mode are in the block from the start.
class FeedbackPanelHeadZeroTest : public FeedbackPanelTest
{
protected:
    long InitialHeadType() const override { return 0; }
};

TEST_F(FeedbackPanelTest, MadeWithTheBlockAndRegisteredUnderItsKind)
{
    ASSERT_NE(Panel(), nullptr);
    EXPECT_NE(Panel()->GetSafeHwnd(), nullptr);
    EXPECT_EQ(App().GetFxPanels()->FindPanel(CFxBlock::kFeedbackControl), Panel());
    EXPECT_EQ(Panel()->GetTitle(), CString("Feedback Panel"));
}

TEST_F(FeedbackPanelTest, FieldsAndLoopButtonsSetTheBlock)
{
    SetMode(3);
    // The notifying setters stand for an entry in the field: the value has to travel on to the
    // block.
    Panel()->IGainField().SetLongNotify(5);
    EXPECT_EQ(Get(FC::ParamIGain), 5.0);
    Panel()->PGainField().SetLongNotify(4);
    EXPECT_EQ(Get(FC::ParamPGain), 4.0);
    Panel()->SetPointField().SetValueNotify(60.0);
    // In mode 3 the set point is also kept as the amplitude set point, so one entry changes both
    // parameters.
    EXPECT_EQ(Get(FC::ParamSetPoint), 60.0);
    EXPECT_EQ(Get(FC::ParamSetPointAmp), 60.0);

    // The user's click: the auto radio button checks itself and clears the others.
    for (int id : {CFeedbackPanel::IDC_RUNNING, CFeedbackPanel::IDC_STOP})
        Panel()->CheckDlgButton(id, BST_UNCHECKED);
    Panel()->CheckDlgButton(CFeedbackPanel::IDC_STOP_CLEAR, BST_CHECKED);
    // BN_CLICKED is 0, so the bare control id as wParam is a complete click message. It doesn't
    // move the radio check marks, hence the manual checks before it.
    Panel()->SendMessage(WM_COMMAND, CFeedbackPanel::IDC_STOP_CLEAR, 0);
    EXPECT_EQ(Get(FC::ParamFeedbackMode), 2.0);
    EXPECT_TRUE(std::find(notices.begin(), notices.end(), FC::ParamFeedbackMode) != notices.end());
}

TEST_F(FeedbackPanelTest, FollowsValuesAndTheFrequencySearch)
{
    SetLong(FC::ParamIGain, 11);
    EXPECT_EQ(Panel()->IGainField().GetLong(), 11);
    SetLong(FC::ParamFeedbackMode, 1);
    EXPECT_EQ(Panel()->IsDlgButtonChecked(CFeedbackPanel::IDC_STOP), BST_CHECKED);
    SetLong(FC::ParamFeedbackMode, 0);
    EXPECT_EQ(Panel()->IsDlgButtonChecked(CFeedbackPanel::IDC_RUNNING), BST_CHECKED);
    EXPECT_EQ(Panel()->IsDlgButtonChecked(CFeedbackPanel::IDC_STOP), BST_UNCHECKED);

    SetMode(3);
    // Command 8 has the fine tuning text up once job 120 is sent, whereas CmdStartCalRefFrq shows
    // the coarse search text at that point.
    block->Trigger(8);
    CWndRef<CProcessDlg> progress(Panel()->GetProgressDlg());
    ASSERT_TRUE(progress);
    JobSent(120);
    EXPECT_EQ(progress->GetDlgItem(CProcessDlg::IDC_TEXT)->GetWindowText(), "Fine tuning of operating frequency...");
    ValueReply(120, "01D0369D");
    EXPECT_GT(progress->GetProgress(), 0.0f);
    JobDone(120);
    EXPECT_EQ(Panel()->GetProgressDlg(), nullptr);
    RunFor(10);
    EXPECT_FALSE(progress);
}

TEST_F(FeedbackPanelTest, BlockEndTakesThePanelAndItsListenersAway)
{
    // Takes the block away, so the look-up goes to the panel manager: Panel() would ask the block.
    DestroyEngine();
    EXPECT_EQ(App().GetFxPanels()->FindPanel(CFxBlock::kFeedbackControl), nullptr);
}

TEST_F(FeedbackPanelHeadZeroTest, TheHeadsDefaultsReachTheBlocksAndTheLayoutIsCompacted)
{
    EXPECT_EQ(Get(FC::ParamIGain), 12.0);
    EXPECT_EQ(Get(FC::ParamPGain), 12.0);
    // As the block realises 1.0 in this mode.
    EXPECT_NEAR(Get(FC::ParamSetPoint), 1.0, 0.1);
    EXPECT_EQ(Get(FC::ParamFeedbackMode), 0.0);
    CFxValue value(0L);
    EXPECT_EQ(system->GetValue(value, 1).GetDouble(), 0.0);
    EXPECT_EQ(Panel()->IsDlgButtonChecked(CFeedbackPanel::IDC_RUNNING), BST_CHECKED);
    for (int id : {CFeedbackPanel::IDC_TIP_LABEL, CFeedbackPanel::IDC_TIP, CFeedbackPanel::IDC_PGAIN,
                   CFeedbackPanel::IDC_PGAIN_LABEL, CFeedbackPanel::IDC_DEFAULT})
        EXPECT_FALSE(Panel()->GetDlgItem(id)->GetStyle() & WS_VISIBLE) << id;
    EXPECT_EQ(Panel()->GetDlgItem(CFeedbackPanel::IDC_IGAIN_LABEL)->GetWindowText(), "&Loop-Gain");
    // The loop gain in the P-gain's row, the expander level with it, the panel 5 px below the
    // group; collapsed, the group is cut off.
    EXPECT_EQ(ItemRect(CFeedbackPanel::IDC_IGAIN), ItemRect(CFeedbackPanel::IDC_PGAIN));
    EXPECT_EQ(ItemRect(CFeedbackPanel::IDC_MORE).bottom, ItemRect(CFeedbackPanel::IDC_IGAIN).bottom);
    CRect window;
    Panel()->GetWindowRect(&window);
    EXPECT_EQ(window.bottom, ItemRect(CFeedbackPanel::IDC_LOOP_GROUP).bottom + 5);
    Panel()->MoreButton().SetExpanded(FALSE);
    Panel()->GetWindowRect(&window);
    EXPECT_EQ(window.bottom, ItemRect(CFeedbackPanel::IDC_MORE).bottom + 5);
    // The set point with one decimal.
    Panel()->SetPointField().SetValue(12.34);
    EXPECT_EQ(Panel()->GetDlgItem(CFeedbackPanel::IDC_SETPOINT)->GetWindowText().Left(4), "12.3");
}

TEST_F(FeedbackPanelHeadZeroTest, OnThisHeadTheLoopGainWritesOnlyTheIGain)
{
    // The check that the P-gain sent no notice depends on the notices of the start-up being gone.
    Clear();
    TypeAndEnter(CFeedbackPanel::IDC_IGAIN, "20");
    EXPECT_TRUE(Queued("W63=16")) << ::testing::PrintToString(link->QueueTexts());
    EXPECT_NE(std::find(notices.begin(), notices.end(), FC::ParamIGain), notices.end());
    EXPECT_EQ(std::find(notices.begin(), notices.end(), FC::ParamPGain), notices.end());
    EXPECT_EQ(Panel()->IGainField().GetLong(), 16);
    EXPECT_EQ(Get(FC::ParamPGain), 12.0);
}

TEST_F(FeedbackPanelTest, TheCoarseSweepMovesTheBarAndOneWindowComesAndGoes)
{
    SetMode(3);
    block->Trigger(FC::CmdStartCalRefFrq);
    CWndRef<CProcessDlg> progress(Panel()->GetProgressDlg());
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->IsWindowVisible());
    EXPECT_EQ(progress->GetWindowText(), "Tessaro process window");
    EXPECT_EQ(progress->GetDlgItem(CProcessDlg::IDC_TEXT)->GetWindowText(), "Preparing automatic operating frequency search...");
    JobSent(120);
    EXPECT_EQ(progress->GetDlgItem(CProcessDlg::IDC_TEXT)->GetWindowText(), "Operating frequency search running...");
    // Both replies belong to job 120, which is still under way: they advance the bar, while the
    // window stays until the end event.
    ValueReply(120, "0199999A");
    EXPECT_EQ(CProcessDlg::BarPosition(progress->GetProgress()), 25);
    ValueReply(120, "01D0369D");
    EXPECT_EQ(CProcessDlg::BarPosition(progress->GetProgress()), 50);
    // Another start reuses the window; the end takes it away.
    block->FireEvent(FC::EventCalRefFrqStart);
    EXPECT_EQ(Panel()->GetProgressDlg(), progress.Get());
    block->FireEvent(FC::EventCalRefFrqEnd);
    EXPECT_EQ(Panel()->GetProgressDlg(), nullptr);
    RunFor(10);
    EXPECT_FALSE(progress);
    // Progress without a window does nothing.
    block->FireEvent(FC::EventCalRefFrqCurFrq);
    EXPECT_EQ(Panel()->GetProgressDlg(), nullptr);
}

TEST_F(FeedbackPanelTest, SweepProgressIsZeroForAnEmptySweepAndStaysWithinTheBar)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct SCase
    {
        double current, start, end, percent;
    };
    // On the way from 130e3 to 210e3, 150e3 is 20 of 80, so 25 percent. Swept downwards from
    // 210e3, it is 60 of 80, so 75. Outside the sweep the result sticks at 0 or 100. A current
    // value that is no number gives 0, and so does a sweep of no width, where the division would
    // be by zero.
    const SCase cases[] = {
        {150e3, 130e3, 210e3, 25.0}, {170e3, 130e3, 210e3, 50.0}, {130e3, 130e3, 130e3, 0.0},
        {100e3, 130e3, 210e3, 0.0},  {300e3, 130e3, 210e3, 100.0}, {nan, 130e3, 210e3, 0.0},
        {150e3, 210e3, 130e3, 75.0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CFeedbackPanel::SweepProgress(c.current, c.start, c.end), c.percent) << c.current << " " << c.start;
}

TEST_F(FeedbackPanelTest, ClosingHidesAndTheSectionKeepsTheExpander)
{
    Panel()->Show();
    EXPECT_TRUE(Panel()->IsWindowVisible());
    SimulateKey(VK_ESCAPE);
    EXPECT_FALSE(Panel()->IsWindowVisible());
    Panel()->Show();
    // The close box, like Escape, hides the panel and keeps its window, so Show can bring it back.
    ASSERT_TRUE(SimulateCloseBox(Panel()));
    EXPECT_FALSE(Panel()->IsWindowVisible());
    EXPECT_NE(Panel()->GetSafeHwnd(), nullptr);

    CProfileSection profile(Environment().GetWorkFolder() + "/panel.ini");
    Panel()->MoreButton().SetExpanded(FALSE);
    EXPECT_TRUE(Panel()->WriteIni(&profile, "Panel2-65796"));
    EXPECT_EQ(CString(profile.GetValue("MoreButtonState")), "0");
    // Put in the opposite state first, so that the collapse afterwards can come only from the
    // section.
    Panel()->MoreButton().SetExpanded(TRUE);
    EXPECT_TRUE(Panel()->ReadIni(&profile, "Panel2-65796"));
    EXPECT_FALSE(Panel()->MoreButton().IsExpanded());
    // No keys leave it; a newer version is refused with the message naming the section.
    EXPECT_TRUE(Panel()->ReadIni(&profile, "Empty"));
    EXPECT_FALSE(Panel()->MoreButton().IsExpanded());
    profile.SetSection("Newer");
    // The section asks for an expanded panel, so the expander staying collapsed shows that nothing
    // is taken over from a refused version.
    profile.SetValue("Version", "2");
    profile.SetValue("MoreButtonState", "1");
    EXPECT_FALSE(Panel()->ReadIni(&profile, "Newer"));
    EXPECT_FALSE(Panel()->MoreButton().IsExpanded());
    EXPECT_EQ(Panel()->TakeLastError(), FileVersionMessage(2, "FeedbackPanel"));
}

// The panel on a stand-in FeedbackControl block: every value it writes is logged.
class FeedbackPanelStandInTest : public TessaroTest
{
public:
    // After the panel: a write of the set point announces the loop gain too, as the block's
    // update cycle does.
    void OnValue(CEventInfo* info)
    {
        // The event's parameter points to the id of the changed value, as an int. The gain is
        // announced with its own unchanged value, which makes the panel refresh that field in the
        // middle of an Apply.
        if (info->GetId() == CFxBlock::NotifyValueChanged &&
            *reinterpret_cast<const int*>(info->GetParam()) == CFeedbackControl::ParamSetPoint)
            m_block.Store(CFeedbackControl::ParamIGain, *m_block.Find(CFeedbackControl::ParamIGain), true);
    }

protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        m_panel = new CFeedbackPanel(&m_block, MainWindow());
        ASSERT_TRUE(m_panel);
        // Anything the panel wrote while being built is dropped, so a test's log begins with its
        // own actions.
        m_log.clear();
    }
    void TearDown() override
    {
        if (CWnd* panel = m_panel.Get())
            panel->DestroyWindow();
        TessaroTest::TearDown();
    }
    CFeedbackPanel* Panel() const { return m_panel.Get(); }
    // No Enter follows: the edit stays pending until Apply.
    void Type(int id, const char* text)
    {
        CWnd* edit = Panel()->GetDlgItem(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        SimulateText(text);
    }

    // Declared before m_block, which is handed the log in its initialiser and writes to it;
    // members are built in this order.
    std::vector<std::string> m_log;
    CPanelTestBlock m_block{CFxBlock::kFeedbackControl, m_log};
    CWndRef<CFeedbackPanel> m_panel;
};

TEST_F(FeedbackPanelStandInTest, ApplyTakesEveryEditFirstAndWritesNothingUnedited)
{
    ASSERT_TRUE(SimulateClick(Panel()->GetDlgItem(CFeedbackPanel::IDC_APPLY)));
    EXPECT_TRUE(m_log.empty());
    Type(CFeedbackPanel::IDC_SETPOINT, "2.5");
    Type(CFeedbackPanel::IDC_IGAIN, "7");
    m_block.AddListener(CEventListener(this, &FeedbackPanelStandInTest::OnValue));
    ASSERT_TRUE(SimulateClick(Panel()->GetDlgItem(CFeedbackPanel::IDC_APPLY)));
    m_block.RemoveListener(CEventListener(this, &FeedbackPanelStandInTest::OnValue));
    // If Apply read the gain field only after writing the set point, the gain announced in OnValue
    // would have replaced the typed 7. The set point is written first, then the gain.
    EXPECT_EQ(m_log, (std::vector<std::string>{"Set 3 D[2.5]", "Set 1 L[7]"}));
    m_log.clear();
    ASSERT_TRUE(SimulateClick(Panel()->GetDlgItem(CFeedbackPanel::IDC_APPLY)));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(FeedbackPanelStandInTest, AnUnknownLoopModeIsReportedAndShowsRunning)
{
    CMessageBoxResponder responder;
    // A known mode first, to show that the message belongs to the unknown one.
    m_block.Store(CFeedbackControl::ParamFeedbackMode, CFxValue(1L), true);
    EXPECT_EQ(Panel()->IsDlgButtonChecked(CFeedbackPanel::IDC_STOP), BST_CHECKED);
    EXPECT_EQ(responder.GetCount(), 0);
    // 3 lies outside the modes 0, 1 and 2 that the three buttons stand for. The panel falls back
    // to Running in its display and leaves the block's value alone.
    m_block.Store(CFeedbackControl::ParamFeedbackMode, CFxValue(3L), true);
    ASSERT_EQ(responder.GetCount(), 1);
    EXPECT_EQ(responder.GetRecords()[0].text, "FeedbackPanel: Unknown Controlmode detected!");
    EXPECT_EQ(responder.GetRecords()[0].type, MB_ICONEXCLAMATION | MB_OK);
    EXPECT_EQ(Panel()->IsDlgButtonChecked(CFeedbackPanel::IDC_RUNNING), BST_CHECKED);
    EXPECT_EQ(Panel()->IsDlgButtonChecked(CFeedbackPanel::IDC_STOP), BST_UNCHECKED);
    EXPECT_TRUE(m_log.empty()) << "nothing is written back";
}
