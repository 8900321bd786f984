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
#include "platform/Folders.h"
#include "platform/WindowImage.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace
{
constexpr int kLongRunMs = 600000;

class PanelGallery : public CSimulatorFixture
{
protected:
    bool StartsReady() const override { return true; }

    void SetUp() override
    {
        CSimulatorFixture::SetUp();
        if (HasFatalFailure())
            return;
        const char* folder = std::getenv("TESSARO_SCREENSHOT_DIR");
        m_folder = folder && *folder ? CString(folder) : GetAbsolutePath("screenshots");
        ASSERT_TRUE(CreateFolderPath(m_folder)) << m_folder.GetString();
    }

    // The window's picture as name.png.
    void Shoot(CWnd* window, const char* name)
    {
        ASSERT_NE(window, nullptr) << name;
        RunFor(20);   // pending paints first
        window->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        const CWindowImage image(window);
        ASSERT_FALSE(image.IsEmpty()) << name;
        const CString path = m_folder + "/" + name + ".png";
        ASSERT_TRUE(image.SavePng(path)) << path.GetString();
        struct stat info = {};
        ASSERT_EQ(::stat(path.GetString(), &info), 0);
        EXPECT_GT(info.st_size, 1000) << name;
    }

    CString m_folder;
};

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
