// The configuration dialogs run through their blocks' own operations on the simulator, as the
// operator uses them; the trace's device writes show what reached the electronics.
#include "control/FeedbackControl.h"
#include "control/MeassureSystem.h"
#include "control/TipScan.h"
#include "panels/DfmAdvancedDlg.h"
#include "panels/DfmModesDlg.h"
#include "panels/DiagnosisDlg.h"
#include "panels/OperatingModeDlg.h"
#include "panels/ScanConfigDlg.h"
#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "tests/panels/DialogsTestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Adds nothing to the base fixture and just gives these tests a suite name of their own.
class DialogsSimulatorTest : public CReadySimulatorFixture
{
};

// Runs the dialog twice with the same choice, first cancelled and then confirmed. What the second
// run does can so be put down to OK.
TEST_F(DialogsSimulatorTest, OperatingModeSwitchesTheHeadToDynamicForce)
{
    // The head texts and the enabled controls expected in this suite hold for head 7, so the test
    // stops at once on another head.
    ASSERT_EQ(Long(system, CMeassureSystem::ParamHeadType), 7);
    system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(2L));
    // Lets the writes caused by setting the mode go out before the trace is cleared. Otherwise
    // they would be counted against Cancel below.
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 5000));
    ClearTrace();

    // Cancel writes nothing.
    EXPECT_EQ(RunWithScript([this] { return system->ShowOperatingModeDialog(); },
                            [](CDialog* d) {
                                // Changes the choice first, so that Cancel has something to
                                // discard.
                                ClickBox(d, COperatingModeDlg::IDC_DYNAMIC_FORCE);
                                ClickItem(d, IDCANCEL);
                            }),
              IDCANCEL);
    // Lets time pass before looking, so that a write sent with some delay would be seen too.
    RunFor(500);
    EXPECT_TRUE(DeviceWrites().empty()) << TraceDump();
    EXPECT_EQ(Long(system, CMeassureSystem::ParamSPMMode), 2);

    bool staticChecked = false;
    EXPECT_EQ(RunWithScript([this] { return system->ShowOperatingModeDialog(); },
                            [&](CDialog* d) {
                                // Static force must be the checked mode again, which shows that
                                // the cancelled click was not kept for the next opening.
                                staticChecked = d->IsDlgButtonChecked(COperatingModeDlg::IDC_STATIC_FORCE) == BST_CHECKED;
                                ClickBox(d, COperatingModeDlg::IDC_DYNAMIC_FORCE);
                                ClickItem(d, IDOK);
                            }),
              IDOK);
    EXPECT_TRUE(staticChecked);
    // Waits for the command as well as for the idle state, since being idle alone does not prove
    // that the calibration was sent.
    ASSERT_TRUE(RunUntil([this] { return Idle() && Wrote("Cmd : CalibrateSensor()"); }, 5000)) << TraceDump();
    EXPECT_EQ(Long(system, CMeassureSystem::ParamSPMMode), 3);
}

// Changes the block's value behind the open dialog and expects the check box to follow. After
// closing, it makes sure that no subscription still points into the dialog's memory.
TEST_F(DialogsSimulatorTest, ScanConfigurationFollowsTheBlockWhileOpenAndLeavesNoListener)
{
    scan->SetValue(CTipScan::ParamOverScanEnable, CFxValue(false));
    CScanConfigDlg* open = nullptr;
    // 99 is neither BST_UNCHECKED nor BST_CHECKED, so both checks fail if the script never ran.
    UINT before = 99;
    UINT after = 99;
    EXPECT_EQ(RunWithScript([this] { return scan->ShowConfigDialog(); },
                            [&](CDialog* d) {
                                open = static_cast<CScanConfigDlg*>(d);
                                before = d->IsDlgButtonChecked(CScanConfigDlg::IDC_ENABLE);
                                // The value is set on the block and not in the dialog. The box is
                                // read in the next statement, so the dialog must have been told by
                                // then.
                                scan->SetValue(CTipScan::ParamOverScanEnable, CFxValue(true));
                                after = d->IsDlgButtonChecked(CScanConfigDlg::IDC_ENABLE);
                                ClickItem(d, IDCANCEL);
                            }),
              IDCANCEL);
    EXPECT_EQ(before, BST_UNCHECKED);
    EXPECT_EQ(after, BST_CHECKED);
    ASSERT_NE(open, nullptr);
    // The dialog is closed by now, so the pointer serves as an address and is not followed.
    // Passing the size of the class makes the count cover listeners inside its members too.
    EXPECT_EQ(scan->CountListenersWithin(open, sizeof(CScanConfigDlg)), 0);
}
// Measures the polling by virtual time: silence up to 290 ms, one round at 300 ms, two more in the
// next 600 ms and none after closing. A round asks for the stage first and then the sensor.
TEST_F(DialogsSimulatorTest, DiagnosisPollsTheElectronicsEvery300Ms)
{
    const std::vector<std::string> poll = {"Attr: ApprLimitStat()", "Attr: SensorStat()"};
    std::vector<std::string> early, first, later;
    CString waitingSensor, waitingStage, sensor, stage;
    EXPECT_EQ(RunWithScript([this] { return system->ShowDiagnosisDialog(); },
                            [&](CDialog* d) {
                                // Read before any virtual time has passed, while the dialog still
                                // shows its waiting texts.
                                waitingSensor = ItemText(d, CDiagnosisDlg::IDC_SENSOR_TEXT);
                                waitingStage = ItemText(d, CDiagnosisDlg::IDC_STAGE_TEXT);
                                ClearTrace();
                                RunFor(290);
                                early = DeviceWrites();
                                // These 10 ms complete the 300 ms. The wait for the replies is
                                // capped at 200 ms, so it ends by 500 ms, before the second poll
                                // is due at 600 ms.
                                RunFor(10);
                                RunUntil([this] { return Idle(); }, 200);
                                first = DeviceWrites();
                                sensor = ItemText(d, CDiagnosisDlg::IDC_SENSOR_TEXT);
                                stage = ItemText(d, CDiagnosisDlg::IDC_STAGE_TEXT);
                                ClearTrace();
                                // Starting somewhere between 300 and 500 ms, a further 600 ms
                                // takes in the polls due at 600 and 900 ms, hence two full rounds.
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
    EXPECT_EQ(sensor, CDiagnosisDlg::SensorText(Long(system, CMeassureSystem::ParamSensorStat), 7));
    EXPECT_EQ(stage, CDiagnosisDlg::StageText(Long(system, CMeassureSystem::ParamApprLimitStat), 7));
    // The comparison above gets its expected text from the dialog's own function, so the literal
    // here pins the actual wording.
    EXPECT_EQ(stage, "Stage is ready.");
    // A poll still under way at closing may finish first. The 1000 ms after that would hold at
    // least three polls if the timer were still running.
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 1000));
    ClearTrace();
    RunFor(1000);
    EXPECT_TRUE(DeviceWrites().empty());
}
// On head 7 all rows are enabled and both modulation inputs are offered. The first run inspects
// the dialog and cancels; the second confirms an edit together with the automatic setting.
TEST_F(DialogsSimulatorTest, DfmModesOnThePhaseHeadOffersEveryRow)
{
    // Index 1 is the second entry of the input list, so LeverPhase should come up selected.
    feedback->SetValue(CFeedbackControl::ParamForceModCh2Signal, CFxValue(1L));
    // Both automatic settings are turned off, because a ticked one takes its row's edit away from
    // the operator and would add to the disabled list.
    feedback->SetValue(CFeedbackControl::ParamAutoCalFrqPeak, CFxValue(false));
    feedback->SetValue(CFeedbackControl::ParamAutoCalPhase, CFxValue(false));
    std::vector<int> disabled;
    std::vector<std::string> inputs;
    // A combo box without a selection reports -1, so -2 tells a script that never ran from an
    // empty selection.
    int selected = -2;
    CString tipLabel, amplitudeText, modAmplitudeText;
    double limits[4] = {};
    CRect client;
    EXPECT_EQ(RunWithScript([this] { return feedback->ShowModesDialog(); },
                            [&](CDialog* d) {
                                // ItemEnabled is false for a control that does not exist, so a
                                // missing id lands in the disabled list just like a greyed one.
                                for (const int id : {1165, 1166, 1167, 1168, 1230, 1231, 1306, 1244, 1245, 1246, 1247, 1248, 1305})
                                    if (!ItemEnabled(d, id))
                                        disabled.push_back(id);
                                auto* input = static_cast<CComboBox*>(d->GetDlgItem(CDfmModesDlg::IDC_MOD_INPUT));
                                for (int i = 0; i < input->GetCount(); ++i) {
                                    CString text;
                                    input->GetLBText(i, text);
                                    inputs.push_back(text.GetString());
                                }
                                selected = input->GetCurSel();
                                tipLabel = ItemText(d, CDfmModesDlg::IDC_OUTPUT_LABEL);
                                d->GetClientRect(&client);
                                auto* amplitude = static_cast<CEntryField*>(d->GetDlgItem(CDfmModesDlg::IDC_AMPLITUDE));
                                auto* modAmplitude = static_cast<CEntryField*>(d->GetDlgItem(CDfmModesDlg::IDC_MOD_AMPLITUDE));
                                limits[0] = amplitude->GetMin();
                                limits[1] = amplitude->GetMax();
                                limits[2] = modAmplitude->GetMin();
                                limits[3] = modAmplitude->GetMax();
                                // Setting the same 0.25 in both fields shows their format, three
                                // decimals and the unit. Cancel then throws both values away.
                                amplitude->SetValue(0.25);
                                modAmplitude->SetValue(0.25);
                                amplitudeText = ItemText(d, CDfmModesDlg::IDC_AMPLITUDE);
                                modAmplitudeText = ItemText(d, CDfmModesDlg::IDC_MOD_AMPLITUDE);
                                ClickItem(d, IDCANCEL);
                            }),
              IDCANCEL);
    EXPECT_EQ(disabled, std::vector<int>{});
    EXPECT_EQ(inputs, (std::vector<std::string>{"LeverAmp", "LeverPhase"}));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(tipLabel, "&Tip Potential");
    // The pixels follow from a base unit of 6 by 13: 205 * 6 / 4 = 307.5, rounded to 308, and 215
    // * 13 / 8 = 349.4, rounded to 349.
    EXPECT_EQ(client.Width(), 308);      // 205 x 215 dialog units
    EXPECT_EQ(client.Height(), 349);
    EXPECT_EQ(amplitudeText, "0.250V");
    EXPECT_EQ(modAmplitudeText, "0.250V");
    EXPECT_EQ(limits[0], 0.0);
    EXPECT_EQ(limits[1], 10.0);
    EXPECT_EQ(limits[2], 0.0);
    EXPECT_EQ(limits[3], 1.0);

    // Ticking "A&uto.set" takes the frequency out of the operator's hands at once; an edit
    // made before is still written.
    bool frequencyEnabled = true;
    EXPECT_EQ(RunWithScript([this] { return feedback->ShowModesDialog(); },
                            [&](CDialog* d) {
                                // The frequency has to be typed before the box is ticked, since
                                // the tick disables the edit.
                                TypeInto(d, CDfmModesDlg::IDC_FREQUENCY, "168000");
                                ClickBox(d, CDfmModesDlg::IDC_AUTO_FREQUENCY);
                                frequencyEnabled = ItemEnabled(d, CDfmModesDlg::IDC_FREQUENCY);
                                ClickItem(d, IDOK);
                            }),
              IDOK);
    EXPECT_FALSE(frequencyEnabled);
    EXPECT_EQ(Long(feedback, CFeedbackControl::ParamAutoCalFrqPeak), 1);
    CFxValue frequency(0L);
    // A frequency does not come back exactly as typed: the readjust test below sets 170000 and
    // reads 169999.9999254942. The tolerance allows for that.
    EXPECT_NEAR(feedback->GetValue(frequency, CFeedbackControl::ParamRefFrq).GetDouble(), 168000.0, 0.01);
}

// Checks the two ways of setting the phase: a typed value is written as an attribute, and the
// automatic box starts a calibration command instead.
TEST_F(DialogsSimulatorTest, DfmModesWritesThePhaseAndStartsThePhaseCalibration)
{
    feedback->SetValue(CFeedbackControl::ParamAutoCalPhase, CFxValue(false));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 5000));
    ClearTrace();
    EXPECT_EQ(RunWithScript([this] { return feedback->ShowModesDialog(); },
                            [](CDialog* d) {
                                TypeInto(d, CDfmModesDlg::IDC_PHASE, "45");
                                ClickItem(d, IDOK);
                            }),
              IDOK);
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 5000));
    // The list is compared as a whole, so OK must write the changed phase and nothing for the
    // fields left alone.
    EXPECT_EQ(DeviceWrites(), (std::vector<std::string>{"Attr: SFM_RefPhase(512)"}));

    // The mode change causes traffic of its own, so it is waited out and cleared before the dialog
    // opens.
    system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(4L));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 5000));
    ClearTrace();
    EXPECT_EQ(RunWithScript([this] { return feedback->ShowModesDialog(); },
                            [](CDialog* d) {
                                ClickBox(d, CDfmModesDlg::IDC_AUTO_PHASE);
                                ClickItem(d, IDOK);
                            }),
              IDOK);
    // The limit is 20000 here against 5000 above, to leave the calibration time to finish.
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
    EXPECT_EQ(DeviceWrites(), (std::vector<std::string>{"Cmd : DoNCOPhaseCal()"}));
}

// Starts the readjustment from the dialog, lets it find a new frequency and then cancels. Cancel
// must restore the frequency set beforehand, although the block already holds the new one.
TEST_F(DialogsSimulatorTest, DfmModesReadjustThenCancelPutsTheFrequencyBack)
{
    feedback->SetValue(CFeedbackControl::ParamRefFrq, CFxValue(170000.0));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 5000));
    ClearTrace();
    std::vector<std::string> states;
    CDfmModesDlg* dialog = nullptr;
    // Notes at each event its number, the state of the start button and the frequency shown, for
    // example "10:off:170'000Hz". It keeps pointers to the test's locals, so it sees the dialog as
    // soon as the script sets it.
    struct SWatch
    {
        std::vector<std::string>* states;
        CDfmModesDlg** dialog;
        void OnEvent(CEventInfo* info)
        {
            // Events that arrive while no dialog is known are ignored, since there are no controls
            // to read.
            if (!*dialog)
                return;
            states->push_back(std::to_string(info->GetId()) + ":" +
                              ((*dialog)->GetDlgItem(CDfmModesDlg::IDC_START_CALREFFRQ)->IsWindowEnabled() ? "on" : "off") +
                              ":" + (*dialog)->GetDlgItem(CDfmModesDlg::IDC_FREQUENCY)->GetWindowText().GetString());
        }
    } watch{&states, &dialog};
    EXPECT_EQ(RunWithScript([this] { return feedback->ShowModesDialog(); },
                            [&](CDialog* d) {
                                dialog = static_cast<CDfmModesDlg*>(d);
                                // After the dialog's own subscriptions: it has acted when the watch looks.
                                for (const int event : {10, 15, 17})
                                    feedback->Subscribe(event, CEventListener(&watch, &SWatch::OnEvent));
                                ClickItem(d, CDfmModesDlg::IDC_START_CALREFFRQ);
                                // Ends when all three events are noted and the electronics are
                                // idle. The limit of 600000 ms is ten minutes of virtual time.
                                RunUntil([&] { return states.size() >= 3 && Idle(); }, 600000);
                                // Drops the writes of the readjustment, so that the list checked
                                // at the end holds just what Cancel sends.
                                ClearTrace();
                                ClickItem(d, IDCANCEL);
                                // Cleared while the script still runs, before the dialog is
                                // destroyed, so a later event finds null and is ignored.
                                dialog = nullptr;
                            }),
              IDCANCEL);
    // The watch is a local of this test while the block lives on, so its three subscriptions must
    // be removed. An equal listener, built from the same object and method, names the one to
    // remove.
    for (const int event : {10, 15, 17})
        feedback->Unsubscribe(event, CEventListener(&watch, &SWatch::OnEvent));
    // The flank frequency shows once found; the button is back at the end.
    EXPECT_EQ(states, (std::vector<std::string>{"10:off:170'000Hz", "15:off:169'151Hz", "17:on:169'151Hz"}));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 5000));
    EXPECT_EQ(DeviceWrites(), (std::vector<std::string>{"Cmd : SFM_RefFrq(1,208,54,157)"}));
    CFxValue frequency(0L);
    // The comparison is exact. The restored value lies about 0.00007 Hz under the 170000 set at
    // the start, so a change in how it is converted would show here.
    EXPECT_EQ(feedback->GetValue(frequency, CFeedbackControl::ParamRefFrq).GetDouble(), 169999.9999254942);
}

// Opens the advanced dialog from within the modes dialog and confirms both, then checks what
// reached the electronics.
TEST_F(DialogsSimulatorTest, DfmAdvancedNestedWritesTheSweep)
{
    ClearTrace();
    EXPECT_EQ(RunWithScript([this] { return feedback->ShowModesDialog(); },
                            [](CDialog* d) {
                                // The click returns once the nested dialog has closed, so the next
                                // line confirms the outer one. The first script serves the outer
                                // dialog and the second the nested one, told apart by depth.
                                ClickItem(d, CDfmModesDlg::IDC_ADVANCED);
                                ClickItem(d, IDOK);
                            },
                            [](CDialog* d) {
                                TypeInto(d, CDfmAdvancedDlg::IDC_START_FREQUENCY, "150000");
                                ClickItem(d, IDOK);
                            }),
              IDOK);
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 5000));
    // Editing the start frequency alone gives two writes in this order, the start command and then
    // the repeat attribute.
    EXPECT_EQ(DeviceWrites(), (std::vector<std::string>{"Cmd : SFMNCOStartFrq(1,153,153,154)", "Attr: SFMNCORepeat(601)"}));
}
} // namespace
