// The dialogs that depend on the mounted head, on a real MeassureSystem block whose replies the
// test plays on the recording link (heads 4, 6 and 7, chosen status codes); head 9, which the
// block refuses, on the panel test block.
#include "tests/control/MeassureSystemFixture.h"

#include "comm/DeviceCodeTable.h"
#include "control/FeedbackControl.h"
#include "control/MeassureSystem.h"
#include "panels/DfmModesDlg.h"
#include "panels/DiagnosisDlg.h"
#include "panels/OperatingModeDlg.h"
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/ComboBox.h"
#include "tests/panels/DialogsTestSupport.h"
#include "tests/support/app/PanelTestBlock.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace msys;

namespace
{
// The electronics' code of an attribute, by its name in the code table.
BYTE CodeOf(const char* name)
{
    // The scan takes the code table in ascending order, both ends included, and returns the first
    // code whose name matches.
    for (int code = DeviceCodeTable::FirstCode; code <= DeviceCodeTable::LastCode; ++code) {
        const DeviceCodeEntry* entry = DeviceCodeTable::Lookup(code);
        // Lookup may return null for a code, so the entry is tested before its name is read.
        // Wrapping the name in std::string compares the characters and not the two pointers.
        if (entry && std::string(entry->name) == name)
            return static_cast<BYTE>(code);
    }
    // ADD_FAILURE marks the test failed but does not stop it, so an unknown name still returns 0
    // to the caller.
    ADD_FAILURE() << "no code " << name;
    return 0;
}

// The two pod texts differ just in the pod's name. The tables below expect them for sensor
// statuses 100 and 106 and for stage statuses 6 and 7.
const std::string kAfmPod = "AFMPod failed!\nPlease check the connection cable between\nAFMPod and Tessaro electronics.";
const std::string kDfmPod = "DFMPod failed!\nPlease check the connection cable between\nDFMPod and Tessaro electronics.";
const std::string kUnknown = "Unknown status.\nPlease contact Veltrion.";

class DialogsOnHeadsTest : public CMeassureSystemFixture
{
protected:
    // The block started on the head, the link's jobs and the log emptied.
    void StartOnHead(const char* head)
    {
        // The block is started before the head is reported to it. The log and job list are emptied
        // last, so whatever the start-up leaves there is not mistaken for the work of the test.
        Start();
        Value(93, head);
        JobDone(45);
        m_log.clear();
        m_link->ClearJobs();
    }

    // What the source of the statuses does: the real block hears a reply, the stand-in stores.
    std::function<void(int param, long status)> m_report;
};

// Opens one dialog per head, feeds it the whole status list and collects the shown texts. They are
// compared after the dialog has closed, so one wrong text does not hide the others.
TEST_F(DialogsOnHeadsTest, DiagnosisExplainsEveryStatusByHead)
{
    // One sensor status with the text expected on either kind of head. Head 9 belongs with head 4
    // here, but with head 7 in the stage table.
    struct SSensor
    {
        long status;
        std::string afm;      // heads 4 and 9
        std::string dfm;      // other heads
    };
    const std::string notConnected = "Microscope head is not connected.\nPlease connect the microscope to the ";
    // The two columns differ in rows 100, 105 and 106, which name the pod. Status 250 stands for a
    // value that has no text of its own.
    const SSensor sensors[] = {
        {0, "No information available.", "No information available."},
        {1, "PLL could not lock.\nSensor frequency is not in lock range", "PLL could not lock.\nSensor frequency is not in lock range"},
        {2, "PLL detector is locked to the sensor and ready to measure.", "PLL detector is locked to the sensor and ready to measure."},
        {3, "No sensor oscillation detected.\nPlease check the mounting of the sensor.\nCheck if the sensor is not broken.",
         "No sensor oscillation detected.\nPlease check the mounting of the sensor.\nCheck if the sensor is not broken."},
        {100, kAfmPod, kDfmPod},
        {101, "Sensor is ready.", "Sensor is ready."},
        {102, "Sensor is ready!", "Sensor is ready!"},
        {103, "Not enough signal on the detector.\nCheck if the sensor is mounted correctly.\nCheck if the sensor is not broken.",
         "Not enough signal on the detector.\nCheck if the sensor is mounted correctly.\nCheck if the sensor is not broken."},
        {104, "Hardware error.\nLaser failed.\nPlease contact your local Veltrion distributr.",
         "Hardware error.\nLaser failed.\nPlease contact your local Veltrion distributr."},
        {105, notConnected + "AFMPod electronics.", notConnected + "DFMPod electronics."},
        {106, kAfmPod, kDfmPod},
        {107, "Sensor is ready but too much light is detected.\nRemove strong light source.",
         "Sensor is ready but too much light is detected.\nRemove strong light source."},
        {250, kUnknown, kUnknown},
    };
    // The split differs from the sensor table: here head 4 stands alone. So head 9 is expected to
    // name the AFMPod for a sensor failure and the DFMPod for a stage failure.
    struct SStage
    {
        long status;
        std::string head4;
        std::string other;    // heads 7 and 9
    };
    // Rows 6 and 7 alone depend on the head. Status 9 checks the fallback to the unknown text.
    const SStage stages[] = {
        {0, "No information available.", "No information available."},
        {1, "Stage is ready.", "Stage is ready."},
        {2, "Stage is at it's upper limit position.", "Stage is at it's upper limit position."},
        {3, "Stage moved to it's lower limit position.\nPlease move the stage backwards\nto enable approaching.",
         "Stage moved to it's lower limit position.\nPlease move the stage backwards\nto enable approaching."},
        {4, "Microscope head is not connected.", "Microscope head is not connected."},
        {5, "Hardware error.\nLimit switches are broken.\nPlease contact your local Veltrion distributr.",
         "Hardware error.\nLimit switches are broken.\nPlease contact your local Veltrion distributr."},
        {6, kAfmPod, kDfmPod},
        {7, kAfmPod, kDfmPod},
        {9, kUnknown, kUnknown},
    };

    const BYTE sensorCode = CodeOf("SensorStat");
    const BYTE stageCode = CodeOf("ApprLimitStat");
    for (const long head : {4L, 7L, 9L}) {
        SCOPED_TRACE("head " + std::to_string(head));
        std::vector<std::string> standInLog;
        std::unique_ptr<CPanelTestBlock> standIn;
        if (head == 9) {
            // The block refuses head 9: the stand-in takes its place in the network.
            Net()->RemoveBlock(m_system);
            standIn = std::make_unique<CPanelTestBlock>(CFxBlock::kMeassureSystem, standInLog);
            standIn->Store(CMeassureSystem::ParamHeadType, CFxValue(head));
            Net()->AddBlock(standIn.get());
            Net()->StartAll();
            m_report = [&](int param, long status) { standIn->Store(param, CFxValue(status), true); };
        } else {
            Rebuild();
            StartOnHead(std::to_string(head).c_str());
            // A parameter other than ParamSensorStat goes out under the stage's code, which is
            // enough for the two used here. Status 105 for the sensor becomes Value(sensorCode,
            // "105").
            m_report = [&](int param, long status) {
                Value(param == CMeassureSystem::ParamSensorStat ? sensorCode : stageCode, std::to_string(status));
            };
        }
        ASSERT_NE(Net()->FindBlock(CFxBlock::kMeassureSystem), nullptr);
        std::vector<std::string> sensorTexts;
        std::vector<std::string> stageTexts;
        // The dialog lives inside the operation and is gone when it returns. The script therefore
        // copies the texts into strings that outlive it.
        EXPECT_EQ(RunWithScript([] { CDiagnosisDlg dialog; return static_cast<int>(dialog.DoModal()); },
                                [&](CDialog* d) {
                                    for (const SSensor& s : sensors) {
                                        m_report(CMeassureSystem::ParamSensorStat, s.status);
                                        // The text is read straight after the report with no
                                        // messages pumped between, so the dialog has to update
                                        // within the report itself.
                                        sensorTexts.push_back(ItemText(d, CDiagnosisDlg::IDC_SENSOR_TEXT).GetString());
                                    }
                                    // The stage rows follow the last sensor row, 250, after which
                                    // the stage texts are expected in full. A row such as 105 must
                                    // not come last, because it blanks the stage's next report, as
                                    // the next test shows.
                                    for (const SStage& s : stages) {
                                        m_report(CMeassureSystem::ParamApprLimitStat, s.status);
                                        stageTexts.push_back(ItemText(d, CDiagnosisDlg::IDC_STAGE_TEXT).GetString());
                                    }
                                    ClickItem(d, IDOK);
                                }),
                  IDOK);
        // Guards the indexing below: if the script stopped early or never ran, the vector would be
        // shorter than the table.
        ASSERT_EQ(sensorTexts.size(), std::size(sensors));
        // Head 7 takes the second column, heads 4 and 9 the first.
        for (size_t i = 0; i < std::size(sensors); ++i)
            EXPECT_EQ(sensorTexts[i], head == 7 ? sensors[i].dfm : sensors[i].afm) << "sensor " << sensors[i].status;
        ASSERT_EQ(stageTexts.size(), std::size(stages));
        // Here head 4 takes the first column and heads 7 and 9 the second.
        for (size_t i = 0; i < std::size(stages); ++i)
            EXPECT_EQ(stageTexts[i], head == 4 ? stages[i].head4 : stages[i].other) << "stage " << stages[i].status;
        // The function captures locals of this pass by reference, while the member outlives them.
        // It is dropped before they go out of scope.
        m_report = nullptr;
        if (standIn) {
            Net()->RemoveBlock(standIn.get());
            Net()->AddBlock(m_system);
        }
    }
}

// Takes five readings of both texts while failures come and go on either side. It shows that a
// failure on one side blanks the other, and that the blank lasts until the failed side reports
// well again.
TEST_F(DialogsOnHeadsTest, DiagnosisFailuresBlankTheOtherSideUntilItRecovers)
{
    StartOnHead("7");
    const BYTE sensorCode = CodeOf("SensorStat");
    const BYTE stageCode = CodeOf("ApprLimitStat");
    std::vector<std::string> seen;
    // Joins both texts with a bar, so a blanked side shows as nothing beside it: a failed sensor
    // gives its message followed by " | ".
    auto texts = [&seen](CDialog* d) {
        seen.push_back(std::string(ItemText(d, CDiagnosisDlg::IDC_SENSOR_TEXT).GetString()) + " | " +
                       ItemText(d, CDiagnosisDlg::IDC_STAGE_TEXT).GetString());
    };
    RunWithScript([] { CDiagnosisDlg dialog; return static_cast<int>(dialog.DoModal()); }, [&](CDialog* d) {
        Value(sensorCode, "105");     // the head is missing: the stage's next report is blanked
        Value(stageCode, "1");
        texts(d);
        // The same stage report that was blanked a moment ago is repeated after the sensor has
        // recovered, and now it must show.
        Value(sensorCode, "2");
        Value(stageCode, "1");
        texts(d);
        Value(stageCode, "6");        // the drive module failed: the sensor's reports are blanked
        Value(sensorCode, "2");
        texts(d);
        // A good sensor report does not lift the blank while the stage still stands at 6, so this
        // reading equals the one before it.
        Value(sensorCode, "101");
        texts(d);
        // The stage recovers first. With the order reversed, the sensor's report would still meet
        // the failed stage and be blanked.
        Value(stageCode, "1");        // recovered
        Value(sensorCode, "101");
        texts(d);
        ClickItem(d, IDOK);
    });
    const std::string notConnected =
        "Microscope head is not connected.\nPlease connect the microscope to the DFMPod electronics.";
    EXPECT_EQ(seen, (std::vector<std::string>{notConnected + " | ",
                                              "PLL detector is locked to the sensor and ready to measure. | Stage is ready.",
                                              " | " + kDfmPod, " | " + kDfmPod, "Sensor is ready. | Stage is ready."}));
}

// Head 4 offers static force alone and head 6 dynamic force as well. The script takes dynamic
// force where it can, and the mode left after OK shows whether the choice reached the block.
TEST_F(DialogsOnHeadsTest, OperatingModeOnTheStaticHeads)
{
    struct SCase
    {
        const char* head;
        std::vector<int> enabled;
    };
    const SCase cases[] = {
        {"4", {COperatingModeDlg::IDC_STATIC_FORCE}},
        {"6", {COperatingModeDlg::IDC_STATIC_FORCE, COperatingModeDlg::IDC_DYNAMIC_FORCE}},
    };
    for (const SCase& c : cases) {
        Rebuild();
        StartOnHead(c.head);
        std::vector<int> enabled;
        EXPECT_EQ(RunWithScript([this] { return m_system->ShowOperatingModeDialog(); },
                                [&](CDialog* d) {
                                    // Walks the ids from the first mode to the last as one run of
                                    // numbers. ItemEnabled returns false for a missing control, so
                                    // a gap in the run counts as not enabled.
                                    for (int id = COperatingModeDlg::IDC_STATIC_FORCE;
                                         id <= COperatingModeDlg::IDC_FORCE_MODULATION; ++id)
                                        if (ItemEnabled(d, id))
                                            enabled.push_back(id);
                                    // On head 4 this click is skipped and OK confirms the mode the
                                    // dialog opened with, which is why 2 is expected there and 3
                                    // on head 6.
                                    if (ItemEnabled(d, COperatingModeDlg::IDC_DYNAMIC_FORCE))
                                        ClickBox(d, COperatingModeDlg::IDC_DYNAMIC_FORCE);
                                    ClickItem(d, IDOK);
                                }),
                  IDOK)
            << c.head;
        EXPECT_EQ(enabled, c.enabled) << c.head;
        EXPECT_EQ(GetLong(CMeassureSystem::ParamSPMMode), std::string(c.head) == "6" ? 3 : 2) << c.head;
    }
}
// Lists which controls are disabled and which modulation inputs are offered on heads 6 and 0, then
// checks what OK stores for the input.
TEST_F(DialogsOnHeadsTest, DfmModesOffersOnlyTheRowsOfTheHead)
{
    struct SCase
    {
        const char* head;
        std::vector<int> disabled;
        std::vector<std::string> inputs;
    };
    const std::vector<int> phaseRow = {CDfmModesDlg::IDC_PHASE_LABEL, CDfmModesDlg::IDC_PHASE, CDfmModesDlg::IDC_AUTO_PHASE};
    const std::vector<int> modulation = {CDfmModesDlg::IDC_MOD_GROUP,         CDfmModesDlg::IDC_MOD_FREQUENCY_LABEL,
                                         CDfmModesDlg::IDC_MOD_FREQUENCY,     CDfmModesDlg::IDC_MOD_AMPLITUDE_LABEL,
                                         CDfmModesDlg::IDC_MOD_AMPLITUDE,     CDfmModesDlg::IDC_MOD_INPUT_LABEL,
                                         CDfmModesDlg::IDC_MOD_INPUT};
    const std::vector<int> frequencyRow = {CDfmModesDlg::IDC_FREQUENCY_LABEL, CDfmModesDlg::IDC_FREQUENCY,
                                           CDfmModesDlg::IDC_AUTO_FREQUENCY};
    // Head 6 loses the phase row and the modulation group, 3 + 7 = 10 controls, and keeps the
    // frequency row.
    std::vector<int> head6 = phaseRow;
    head6.insert(head6.end(), modulation.begin(), modulation.end());
    // Head 0 loses the frequency and phase rows and the modulation input, 3 + 3 + 1 = 7 controls.
    std::vector<int> head0 = frequencyRow;
    head0.insert(head0.end(), phaseRow.begin(), phaseRow.end());
    head0.push_back(CDfmModesDlg::IDC_MOD_INPUT);   // created disabled, the rest as created
    const SCase cases[] = {{"6", head6, {"LeverAmp"}}, {"0", head0, {}}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string("head ") + c.head);
        Rebuild();
        auto* feedback = dynamic_cast<CFeedbackControl*>(Block(CFxBlock::kFeedbackControl));
        ASSERT_NE(feedback, nullptr);
        // The feedback block joins the network before StartOnHead, so it is present when the head
        // is reported.
        Net()->AddBlock(feedback);
        StartOnHead(c.head);
        // With the automatic peak search on, the frequency edit would be disabled for that reason
        // too, and head 6 is expected to keep it enabled.
        feedback->SetValue(CFeedbackControl::ParamAutoCalFrqPeak, CFxValue(false));
        feedback->SetValue(CFeedbackControl::ParamForceModCh2Signal, CFxValue(0L));
        std::vector<int> disabled;
        std::vector<std::string> inputs;
        EXPECT_EQ(RunWithScript([feedback] { return feedback->ShowModesDialog(); },
                                [&](CDialog* d) {
                                    // Gathers the 3 frequency controls and the 10 of head 6, so
                                    // the same 13 controls are asked on both heads.
                                    std::vector<int> all = frequencyRow;
                                    all.insert(all.end(), head6.begin(), head6.end());
                                    for (const int id : all)
                                        if (!ItemEnabled(d, id))
                                            disabled.push_back(id);
                                    auto* input = static_cast<CComboBox*>(d->GetDlgItem(CDfmModesDlg::IDC_MOD_INPUT));
                                    for (int i = 0; i < input->GetCount(); ++i) {
                                        CString text;
                                        input->GetLBText(i, text);
                                        inputs.push_back(text.GetString());
                                    }
                                    ClickItem(d, IDOK);
                                }),
                  IDOK);
        // Only membership matters. The controls are asked in another order than the expected lists
        // are built in, so both sides are sorted before comparing.
        std::sort(disabled.begin(), disabled.end());
        std::vector<int> expected = c.disabled;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(disabled, expected);
        EXPECT_EQ(inputs, c.inputs);
        CFxValue value(0L);
        // On head 0 the input list is empty, and a combo box without a selection reports index -1,
        // which OK stores over the 0 set above. On head 6 the first entry stays selected and 0
        // remains.
        EXPECT_EQ(feedback->GetValue(value, CFeedbackControl::ParamForceModCh2Signal).GetLong(),
                  std::string(c.head) == "0" ? -1 : 0);
        // Taken out at the end of each pass, because the next pass adds a feedback block to the
        // network again.
        Net()->RemoveBlock(feedback);
    }
}
} // namespace
