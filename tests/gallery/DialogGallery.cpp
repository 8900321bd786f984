// The dialog gallery: every instrument dialog and notice filled from a start-up on the
// simulator, each written as a PNG of its window into the folder named by
// TESSARO_SCREENSHOT_DIR (default: "screenshots" in the test's working folder). `make
// screenshots` runs it on a virtual display; the test run runs it offscreen, so it keeps
// working.
#include "comm/ST9Device.h"
#include "control/FeedbackControl.h"
#include "control/MeassureSystem.h"
#include "control/TipScan.h"
#include "panels/ApproachPanel.h"
#include "panels/ComPortDlg.h"
#include "panels/CommErrorDlg.h"
#include "panels/DfmAdvancedDlg.h"
#include "panels/DfmModesDlg.h"
#include "panels/DiagnosisDlg.h"
#include "panels/ErrorDlg.h"
#include "panels/FreqErrorDlg.h"
#include "panels/HeadCalibPanel.h"
#include "panels/OperatingModeDlg.h"
#include "panels/ProcessDlg.h"
#include "panels/ScanConfigDlg.h"
#include "panels/ScanHeadCalibDlg.h"
#include "panels/SensorConfigDlg.h"
#include "platform/Folders.h"
#include "platform/ListBox.h"
#include "platform/WindowImage.h"
#include "tests/panels/DialogsTestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/gallery/SimulatorGallery.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace
{
// Modeless windows go straight to the inherited Shoot. A modal dialog holds its opening call until
// it closes, so ShootModal takes the picture and cancels from a script run while the dialog is up.
class DialogGallery : public CSimulatorGallery
{
protected:
    // A modal dialog of an operation, shot as the script leaves it, then cancelled.
    void ShootModal(const char* name, const std::function<int()>& operation,
                    const std::function<void(CDialog*)>& prepare = {})
    {
        RunWithScript(operation, [&](CDialog* d) {
            if (prepare)
                prepare(d);
            // A failed assertion inside Shoot returns from Shoot alone, so the cancelling below
            // still runs and the operation can return.
            Shoot(d, name);
            SimulateKey(VK_ESCAPE);
            // Cancel is clicked only when Escape has left the dialog visible; a dialog that stayed
            // open would keep the operation from returning.
            if (d->IsWindowVisible())
                ClickItem(d, IDCANCEL);
        });
    }
};

TEST_F(DialogGallery, ConfigurationDialogs)
{
    ShootModal("OperatingMode", [this] { return system->ShowOperatingModeDialog(); });
    ShootModal("SensorConfiguration", [this] { return system->ShowSensorDialog(); });
    ShootModal("ScanConfiguration", [this] { return scan->ShowConfigDialog(); });
    // The diagnosis gets a fixed 700 ms, then up to 500 ms more to become idle. The result of that
    // wait is not checked, so the picture is taken either way.
    ShootModal("Diagnosis", [this] { return system->ShowDiagnosisDialog(); },
               [this](CDialog*) { RunFor(700); RunUntil([this] { return Idle(); }, 500); });
    ShootModal("DfmModes", [this] { return feedback->ShowModesDialog(); });
    // One script per dialog: the first opens the advanced dialog from the modes dialog, the second
    // shoots and cancels it. The modes dialog then needs its own cancel to end the operation.
    RunWithScript([this] { return feedback->ShowModesDialog(); },
                  [](CDialog* d) { ClickItem(d, CDfmModesDlg::IDC_ADVANCED); ClickItem(d, IDCANCEL); },
                  [this](CDialog* d) {
                      Shoot(d, "DfmAdvanced");
                      ClickItem(d, IDCANCEL);
                  });
    ShootModal("ScanHeadCalibration", [this] { return system->EditCalibration(); }, [](CDialog* d) {
        auto* inputs = static_cast<CListBox*>(d->GetDlgItem(CScanHeadCalibDlg::IDC_INPUTS));
        CRect item;
        // The click lands 4 pixels inside the first entry at half its height: a top of 0 and a
        // bottom of 16 give y = 8. Without an item rectangle nothing is clicked, and the dialog is
        // shot as it opened.
        if (inputs->GetItemRect(0, &item) == 0)
            SimulateClick(inputs, CPoint(item.left + 4, (item.top + item.bottom) / 2));
    });
    CComPortDlg port(MainWindow());
    // Set before DoModal, which returns only once the dialog has closed.
    port.m_portIndex = 2;
    ShootModal("ComPort", [&port] { return static_cast<int>(port.DoModal()); });
}

TEST_F(DialogGallery, Notices)
{
    auto* process = new CProcessDlg;
    process->SetText("Starting system. Please wait...");
    process->SetProgress(40.0f);
    process->ShowWindow(SW_SHOW);
    Shoot(process, "Process");
    process->DestroyWindow();

    auto* error = new CErrorDlg;
    error->SetMessage("Drive electronics do not respond!");
    Shoot(error, "Error");
    error->DestroyWindow();

    auto* notice = new CCommErrorDlg(MainWindow(), link);
    notice->SetHelpText("Check power supply and serial cable connection.");
    Shoot(notice, "CommunicationError");
    notice->DestroyWindow();

    // The picture is of the dialog reached through the panel, so it is taken before the panel is
    // destroyed.
    auto* panel = new CApproachPanel(nullptr, MainWindow());
    panel->ShowFreqErrorDlg();
    Shoot(panel->GetFreqErrorDlg(), "FrequencyError");
    panel->DestroyWindow();

    auto* calibration = new CHeadCalibPanel(MainWindow());
    calibration->Show();
    Shoot(calibration, "HeadCalibration");
    calibration->DestroyWindow();
    // Lets messages still pending after the last DestroyWindow run before the test ends.
    RunFor(20);
}
} // namespace
