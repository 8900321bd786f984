#include "panels/FeedbackPanel.h"

#include "core/PanelManager.h"
#include "platform/Button.h"
#include "platform/Messages.h"
#include "platform/WndRef.h"
#include "tests/support/VirtualTime.h"
#include "tests/control/FeedbackControlFixture.h"

#include <algorithm>

class FeedbackPanelTest : public FeedbackControlFixture
{
protected:
    CFeedbackPanel* Panel() const { return static_cast<CFeedbackPanel*>(block->GetPanel()); }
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
    Panel()->IGainField().SetLongNotify(5);
    EXPECT_EQ(Get(FC::ParamIGain), 5.0);
    Panel()->PGainField().SetLongNotify(4);
    EXPECT_EQ(Get(FC::ParamPGain), 4.0);
    Panel()->SetPointField().SetValueNotify(60.0);
    EXPECT_EQ(Get(FC::ParamSetPoint), 60.0);
    EXPECT_EQ(Get(FC::ParamSetPointAmp), 60.0);

    // The user's click: the auto radio button checks itself and clears the others.
    for (int id : {CFeedbackPanel::IDC_RUNNING, CFeedbackPanel::IDC_STOP})
        Panel()->CheckDlgButton(id, BST_UNCHECKED);
    Panel()->CheckDlgButton(CFeedbackPanel::IDC_STOP_CLEAR, BST_CHECKED);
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
    DestroyEngine();
    EXPECT_EQ(App().GetFxPanels()->FindPanel(CFxBlock::kFeedbackControl), nullptr);
}
