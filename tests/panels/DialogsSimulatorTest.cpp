// The configuration dialogs run through their blocks' own operations on the simulator, as the
// operator uses them; the trace's device writes show what reached the electronics.
#include "control/FeedbackControl.h"
#include "control/MeassureSystem.h"
#include "control/TipScan.h"
#include "panels/OperatingModeDlg.h"
#include "panels/ScanConfigDlg.h"
#include "platform/Button.h"
#include "tests/panels/DialogsTestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class DialogsSimulatorTest : public CSimulatorFixture
{
protected:
    void SetUp() override
    {
        CSimulatorFixture::SetUp();
        if (HasFatalFailure())
            return;
        StartReady();
        ASSERT_FALSE(HasFatalFailure());
        ClearTrace();
    }

    LONG GetLong(CFxBlock* block, int id) const
    {
        CFxValue value(0L);
        return block->GetValue(value, id).GetLong();
    }
    bool Wrote(const std::string& line) const
    {
        const std::vector<std::string> writes = DeviceWrites();
        return std::find(writes.begin(), writes.end(), line) != writes.end();
    }
};

TEST_F(DialogsSimulatorTest, OperatingModeSwitchesTheHeadToDynamicForce)
{
    ASSERT_EQ(GetLong(system, CMeassureSystem::ParamHeadType), 7);
    system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(2L));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 5000));
    ClearTrace();

    // Cancel writes nothing.
    EXPECT_EQ(RunWithScript([this] { return system->ShowOperatingModeDialog(); },
                            [](CDialog* d) {
                                ClickBox(d, COperatingModeDlg::IDC_DYNAMIC_FORCE);
                                ClickItem(d, IDCANCEL);
                            }),
              IDCANCEL);
    RunFor(500);
    EXPECT_TRUE(DeviceWrites().empty()) << TraceDump();
    EXPECT_EQ(GetLong(system, CMeassureSystem::ParamSPMMode), 2);

    bool staticChecked = false;
    EXPECT_EQ(RunWithScript([this] { return system->ShowOperatingModeDialog(); },
                            [&](CDialog* d) {
                                staticChecked = d->IsDlgButtonChecked(COperatingModeDlg::IDC_STATIC_FORCE) == BST_CHECKED;
                                ClickBox(d, COperatingModeDlg::IDC_DYNAMIC_FORCE);
                                ClickItem(d, IDOK);
                            }),
              IDOK);
    EXPECT_TRUE(staticChecked);
    ASSERT_TRUE(RunUntil([this] { return Idle() && Wrote("Cmd : CalibrateSensor()"); }, 5000)) << TraceDump();
    EXPECT_EQ(GetLong(system, CMeassureSystem::ParamSPMMode), 3);
}

TEST_F(DialogsSimulatorTest, ScanConfigurationFollowsTheBlockWhileOpenAndLeavesNoListener)
{
    scan->SetValue(CTipScan::ParamOverScanEnable, CFxValue(false));
    CScanConfigDlg* open = nullptr;
    UINT before = 99;
    UINT after = 99;
    EXPECT_EQ(RunWithScript([this] { return scan->ShowConfigDialog(); },
                            [&](CDialog* d) {
                                open = static_cast<CScanConfigDlg*>(d);
                                before = d->IsDlgButtonChecked(CScanConfigDlg::IDC_ENABLE);
                                scan->SetValue(CTipScan::ParamOverScanEnable, CFxValue(true));
                                after = d->IsDlgButtonChecked(CScanConfigDlg::IDC_ENABLE);
                                ClickItem(d, IDCANCEL);
                            }),
              IDCANCEL);
    EXPECT_EQ(before, BST_UNCHECKED);
    EXPECT_EQ(after, BST_CHECKED);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(scan->CountListenersWithin(open, sizeof(CScanConfigDlg)), 0);
}
} // namespace
