// The panel gallery: the instrument panels worked on the simulator, each window written as a
// PNG into the folder named by TESSARO_SCREENSHOT_DIR (default: "screenshots" in the test's
// working folder): the Approach panel after an approach with its "Approach Done !" notice, and
// the Feedback panel during an operating-frequency search with its progress window. `make
// screenshots` runs it on a virtual display; the test run runs it offscreen, so it keeps
// working.
#include "control/FeedbackControl.h"
#include "control/MeassureSystem.h"
#include "control/TipApproach.h"
#include "panels/ApproachDoneDlg.h"
#include "panels/ApproachPanel.h"
#include "panels/FeedbackPanel.h"
#include "panels/ProcessDlg.h"
#include "tests/gallery/SimulatorGallery.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kLongRunMs = 600000;

using PanelGallery = CSimulatorGallery;

TEST_F(PanelGallery, ApproachWithItsNotice)
{
    auto* panel = dynamic_cast<CApproachPanel*>(approach->GetPanel());
    ASSERT_NE(panel, nullptr);
    approach->SetValue(CTipApproach::ParamAutoStartStop, CFxValue(0L));
    panel->Show();
    panel->SendMessage(WM_COMMAND, CApproachPanel::IDC_APPROACH, 0);
    ASSERT_TRUE(RunUntil([panel] { return panel->GetApproachDoneDlg() != nullptr; }, kLongRunMs)) << TraceDump();
    RunUntil([this] { return Idle(); }, 5000);
    Shoot(panel, "ApproachPanel");
    Shoot(panel->GetApproachDoneDlg(), "ApproachDone");
    panel->MoreButton().SetExpanded(FALSE);
    Shoot(panel, "ApproachPanelCollapsed");
}

TEST_F(PanelGallery, FeedbackWithItsProgressWindow)
{
    auto* panel = dynamic_cast<CFeedbackPanel*>(feedback->GetPanel());
    ASSERT_NE(panel, nullptr);
    system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(3L));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
    panel->Show();
    Shoot(panel, "FeedbackPanel");
    feedback->Trigger(CFeedbackControl::CmdStartCalRefFrq);
    // During the coarse sweep.
    ASSERT_TRUE(RunUntil(
        [panel] {
            CProcessDlg* progress = panel->GetProgressDlg();
            return progress &&
                   progress->GetDlgItem(CProcessDlg::IDC_TEXT)->GetWindowText() == "Operating frequency search running...";
        },
        kLongRunMs))
        << TraceDump();
    Shoot(panel->GetProgressDlg(), "FeedbackProgress");
    ASSERT_TRUE(RunUntil([panel, this] { return !panel->GetProgressDlg() && Idle(); }, kLongRunMs));
}
} // namespace
