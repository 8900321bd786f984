// The Approach and Feedback panels in the whole rig: their sections of the block-panel
// manager's workspace part, the keys every panel answers, and the program's shut-down while
// their notices and the search's progress window are open (the sanitizer build sees any call
// into a freed panel).
#include "control/FeedbackControl.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/TipApproach.h"
#include "core/AppServices.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "panels/ApproachDoneDlg.h"
#include "panels/ApproachPanel.h"
#include "panels/FeedbackPanel.h"
#include "panels/FreqErrorDlg.h"
#include "panels/ProcessDlg.h"
#include "platform/InputSimulation.h"
#include "platform/WndRef.h"
#include "tests/support/NoSleepGuard.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using AP = CApproachPanel;
using FP = CFeedbackPanel;

// Each test reaches a panel through its block, so Approach() and Feedback() look the window up
// anew at every call and give null if the block's panel has another type. One test collapses the
// expanders, writes the manager's section, rebuilds the engine and reads the section back. The
// others feed the panels profile sections and simulated keys, or tear the engine down under open
// windows. Pointers got before TearDownEngine must not be used after it, which is why the
// shut-down test holds CWndRef objects.
class InstrumentPanelsRigTest : public CReadySimulatorFixture
{
protected:
    AP* Approach() const { return dynamic_cast<AP*>(approach->GetPanel()); }
    FP* Feedback() const { return dynamic_cast<FP*>(feedback->GetPanel()); }
    CString Path() { return Environment().GetWorkFolder() + "/panels.tqw"; }
};

TEST_F(InstrumentPanelsRigTest, TheManagersSectionBringsTheExpandersBackIntoAFreshRig)
{
    // The saved state has to differ from the one a fresh rig starts with, or reading it back would
    // prove nothing.
    Approach()->MoreButton().SetExpanded(FALSE);
    Feedback()->MoreButton().SetExpanded(FALSE);
    {
        // The inner scope ends this profile object before the engine goes; the read further down
        // opens its own on the same path.
        CProfileSection profile(Path());
        ASSERT_TRUE(App().GetFxPanels()->WriteIni(&profile, "FxPanels"));
    }
    TearDownEngine();
    BuildEngine();
    Bind();
    // An ASSERT inside a helper leaves only that helper, so the test has to stop here itself
    // before it uses the panels.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Approach()->MoreButton().IsExpanded());
    EXPECT_TRUE(Feedback()->MoreButton().IsExpanded());
    // Holds the height of the still expanded panel, so it must be taken before ReadIni collapses
    // it.
    CRect collapsedFrom;
    Approach()->GetWindowRect(&collapsedFrom);
    CProfileSection profile(Path());
    EXPECT_TRUE(App().GetFxPanels()->ReadIni(&profile, "FxPanels", FALSE));
    EXPECT_FALSE(Approach()->MoreButton().IsExpanded());
    EXPECT_FALSE(Feedback()->MoreButton().IsExpanded());
    // Collapsed, the Approach panel ends 5 pixels below its "Move" group.
    CRect window, group;
    Approach()->GetWindowRect(&window);
    Approach()->GetDlgItem(AP::IDC_MOVE_GROUP)->GetWindowRect(&group);
    EXPECT_EQ(window.bottom, group.bottom + 5);
    EXPECT_LT(window.Height(), collapsedFrom.Height());
}

TEST_F(InstrumentPanelsRigTest, ANewerSectionIsRefusedWithTheVersionMessageAndNoKeysAreFine)
{
    CProfileSection profile(Path());
    struct SCase
    {
        CPanel* panel;
        const char* name;
    };
    const SCase cases[] = {{Approach(), "ApproachPanel"}, {Feedback(), "FeedbackPanel"}};
    for (const SCase& c : cases) {
        // A section without keys counts as success and leaves no error text behind.
        EXPECT_TRUE(c.panel->ReadIni(&profile, "Nothing")) << c.name;
        EXPECT_EQ(c.panel->TakeLastError(), "") << c.name;
        profile.SetSection("Newer");
        profile.SetValue("Version", "2");
        EXPECT_FALSE(c.panel->ReadIni(&profile, "Newer")) << c.name;
        // The brackets name the panel, not the section "Newer" that was read. The text is compared
        // letter for letter, so a change to the panel's message has to be made here too.
        EXPECT_EQ(c.panel->TakeLastError(), CString("Sorry. The file version 2 for [") + c.name +
                                                "]\nis not supproted by this version.\nTry www.veltrion.example "
                                                "to load an update.")
            << c.name;
    }
}

TEST_F(InstrumentPanelsRigTest, EscapeAndTheCloseBoxHideEnterApplies)
{
    for (CPanel* panel : {static_cast<CPanel*>(Approach()), static_cast<CPanel*>(Feedback())}) {
        panel->Show();
        // SimulateKey names no window, so the panel is activated first to receive the key.
        SimulateActivation(panel);
        ASSERT_TRUE(panel->IsWindowVisible());
        SimulateKey(VK_ESCAPE);
        EXPECT_FALSE(panel->IsWindowVisible()) << panel->GetTitle().GetString();
        panel->Show();
        ASSERT_TRUE(SimulateCloseBox(panel));
        EXPECT_FALSE(panel->IsWindowVisible()) << panel->GetTitle().GetString();
        // Closing only hides: the window handle survives, and the panel can be shown again.
        EXPECT_NE(panel->GetSafeHwnd(), nullptr);
    }
    // Enter in a field applies it.
    Approach()->Show();
    CWnd* edit = Approach()->GetDlgItem(AP::IDC_RETRIES);
    edit->SetFocus();
    // Selects the whole text so that typing replaces it; otherwise an old 50 could become 501234.
    edit->SendMessage(EM_SETSEL, 0, -1);
    SimulateText("1234");
    SimulateKey(VK_RETURN);
    CFxValue value(0L);
    EXPECT_EQ(approach->GetValue(value, CTipApproach::ParamApproachSteps).GetLong(), 1234);
    EXPECT_TRUE(Approach()->IsWindowVisible());
}

TEST_F(InstrumentPanelsRigTest, ShutDownMidSearchWithTheNoticesOpenLeavesNothingBehind)
{
    // Baseline for the last check: the whole run, shut-down included, must add no sleep to the
    // count.
    const long sleeps = GetUiSleepCount();
    Approach()->ShowApproachDoneDlg();
    Approach()->ShowFreqErrorDlg();
    CWndRef<CApproachDoneDlg> done(Approach()->GetApproachDoneDlg());
    CWndRef<CFreqErrorDlg> error(Approach()->GetFreqErrorDlg());
    ASSERT_TRUE(done && error);
    system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(3L));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
    feedback->Trigger(CFeedbackControl::CmdStartCalRefFrq);
    // The progress window shows that the search is under way when the engine is torn down.
    ASSERT_TRUE(RunUntil([this] { return Feedback()->GetProgressDlg() != nullptr; }, 20000));
    CWndRef<CProcessDlg> progress(Feedback()->GetProgressDlg());
    CWndRef<AP> approachPanel(Approach());
    CWndRef<FP> feedbackPanel(Feedback());
    // The references must be set now, or finding them empty at the end would mean nothing.
    ASSERT_TRUE(progress && approachPanel && feedbackPanel);

    TearDownEngine();
    // Lets time run on after the teardown, so that work still queued runs before the references
    // are checked.
    RunFor(100);
    EXPECT_FALSE(done);
    EXPECT_FALSE(error);
    EXPECT_FALSE(progress);
    EXPECT_FALSE(approachPanel);
    EXPECT_FALSE(feedbackPanel);
    EXPECT_EQ(App().GetFxPanels()->GetCount(), 0);
    EXPECT_EQ(GetUiSleepCount(), sleeps);
}
} // namespace
