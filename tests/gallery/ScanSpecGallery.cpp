// The Scan and Spectroscopy panels as the operator sees them on the simulator, each written as
// a PNG into the folder named by TESSARO_SCREENSHOT_DIR (default: "screenshots" in the test's
// working folder): the Scan panel in the middle of a frame, and the Spectroscopy panel after a
// curve on the image handed over from the Scan panel. `make screenshots` runs it on a virtual
// display; the test run runs it offscreen, so it keeps working.
#include "tests/gallery/SimulatorGallery.h"
#include "control/Spectroscopy.h"
#include "control/TipScan.h"
#include "core/DataBuffer.h"
#include "panels/ScanPanel.h"
#include "panels/SpecPanel.h"
#include "platform/Folders.h"
#include "platform/InputSimulation.h"
#include "platform/WindowImage.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class ScanSpecGallery : public CSimulatorGallery
{
protected:
    void WhenReady() override
    {
        CSimulatorGallery::WhenReady();
        scan->SetValue(CTipScan::ParamDatapoints, CFxValue(CVector3(128, 128, 0)));
        scan->SetValue(CTipScan::ParamMeasureMask, CFxValue(3L));
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
    }

    void Save(CWnd* wnd, const char* name)
    {
        RunFor(50);
        const CWindowImage picture(wnd);
        ASSERT_FALSE(picture.IsEmpty());
        EXPECT_TRUE(picture.SavePng(CString((std::string(m_folder.GetString()) + "/" + name).c_str())));
    }

    static void Click(CToolBar& bar, UINT command) { EXPECT_TRUE(SimulateToolBarClick(&bar, command)); }

    CScanPanel* ScanPanel() const { return dynamic_cast<CScanPanel*>(scan->GetPanel()); }

};

TEST_F(ScanSpecGallery, TheScanPanelInTheMiddleOfAFrame)
{
    CScanPanel* panel = ScanPanel();
    ASSERT_NE(panel, nullptr);
    panel->Show();
    panel->MoveWindow(0, 0, 760, 560);
    Click(panel->GetToolBar(), CScanPanel::ID_START);
    CBufferView* image = panel->GetDataSetView()->GetViewAt(1);
    ASSERT_TRUE(RunUntil([&] { return image->GetBuffer() && image->GetBuffer()->GetCurLine() >= 64; }, 60000));
    Save(panel, "scan-midframe.png");
    scan->Trigger(CTipScan::CmdStopScanning);
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 60000));
}

TEST_F(ScanSpecGallery, TheSpectroscopyPanelAfterACurve)
{
    CScanPanel* scanPanel = ScanPanel();
    ASSERT_NE(scanPanel, nullptr);
    scanPanel->Show();
    // One frame up, then the image goes to the Spectroscopy panel.
    Click(scanPanel->GetToolBar(), CScanPanel::ID_UP);
    ASSERT_TRUE(RunUntil([&] { return !scanPanel->GetToolBar().IsButtonChecked(CScanPanel::ID_FINISH) && Idle(); },
                         600000));
    Click(scanPanel->GetToolBar(), CScanPanel::ID_SPEC);
    auto* panel = dynamic_cast<CSpecPanel*>(spectroscopy->GetPanel());
    ASSERT_NE(panel, nullptr);
    panel->MoveWindow(40, 40, 760, 600);
    spectroscopy->SetValue(CSpectroscopy::ParamSamples, CFxValue(64L));
    spectroscopy->SetValue(CSpectroscopy::ParamModFrom, CFxValue(-2.0));
    spectroscopy->SetValue(CSpectroscopy::ParamModTo, CFxValue(2.0));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
    CToolBar& bar = panel->GetToolBar();
    Click(bar, CSpecPanel::ID_START);
    ASSERT_TRUE(RunUntil([&] { return !bar.IsButtonChecked(CSpecPanel::ID_START) && Idle(); }, 600000));
    Save(panel, "spectroscopy-after-curve.png");
}
} // namespace
