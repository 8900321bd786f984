// The configuration dialogs run through their blocks' own operations on the simulator, as the
// operator uses them; the trace's device writes show what reached the electronics.
#include "control/FeedbackControl.h"
#include "control/MeassureSystem.h"
#include "control/TipScan.h"
#include "panels/DiagnosisDlg.h"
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
TEST_F(DialogsSimulatorTest, DiagnosisPollsTheElectronicsEvery300Ms)
{
    const std::vector<std::string> poll = {"Attr: ApprLimitStat()", "Attr: SensorStat()"};
    std::vector<std::string> early, first, later;
    CString waitingSensor, waitingStage, sensor, stage;
    EXPECT_EQ(RunWithScript([this] { return system->ShowDiagnosisDialog(); },
                            [&](CDialog* d) {
                                waitingSensor = ItemText(d, CDiagnosisDlg::IDC_SENSOR_TEXT);
                                waitingStage = ItemText(d, CDiagnosisDlg::IDC_STAGE_TEXT);
                                ClearTrace();
                                RunFor(290);
                                early = DeviceWrites();
                                RunFor(10);
                                RunUntil([this] { return Idle(); }, 200);
                                first = DeviceWrites();
                                sensor = ItemText(d, CDiagnosisDlg::IDC_SENSOR_TEXT);
                                stage = ItemText(d, CDiagnosisDlg::IDC_STAGE_TEXT);
                                ClearTrace();
                                RunFor(600);
                                RunUntil([this] { return Idle(); }, 200);
                                later = DeviceWrites();
                                ClickItem(d, IDOK);
                            }),
              IDOK);
    EXPECT_EQ(waitingSensor, "Reading information. Please wait ...");
    EXPECT_EQ(waitingStage, "Reading information. Please wait ..");
    EXPECT_TRUE(early.empty());
    EXPECT_EQ(first, poll);
    EXPECT_EQ(later, (std::vector<std::string>{poll[0], poll[1], poll[0], poll[1]}));
    // The texts follow the simulator's replies.
    EXPECT_EQ(sensor, CDiagnosisDlg::SensorText(GetLong(system, CMeassureSystem::ParamSensorStat), 7));
    EXPECT_EQ(stage, CDiagnosisDlg::StageText(GetLong(system, CMeassureSystem::ParamApprLimitStat), 7));
    EXPECT_EQ(stage, "Stage is ready.");
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 1000));
    ClearTrace();
    RunFor(1000);
    EXPECT_TRUE(DeviceWrites().empty());
}
} // namespace
