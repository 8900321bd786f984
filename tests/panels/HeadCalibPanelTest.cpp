// The Head Calibration panel on the live calibration of MeassureSystem, started on the
// simulator from its calibration file.
#include "control/FeedbackControl.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "panels/HeadCalibPanel.h"
#include "panels/ScanHeadCalibDlg.h"
#include "platform/Clock.h"
#include "platform/ComboBox.h"
#include "platform/Folders.h"
#include "platform/InputSimulation.h"
#include "platform/WndRef.h"
#include "tests/panels/DialogsTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using P = CHeadCalibPanel;

// The panel and the tests share the one calibration object that comes from the MeassureSystem
// block. Tests change it directly or through the panel and read the effect on the other side, with
// OnNotice counting the announcements in between.
class HeadCalibPanelTest : public CReadySimulatorFixture
{
protected:
    void WhenReady() override
    {
        calibration = system->GetCalibration();
        calibration->AddListener(CEventListener(this, &HeadCalibPanelTest::OnNotice));
    }

    void TearDown() override
    {
        // The panel goes first, while the engine it refers to may still stand; then the listener,
        // and the base fixture last. Both pointers may already be empty after a test that took
        // their objects away itself.
        if (panel)
            panel->DestroyWindow();
        if (calibration)
            calibration->RemoveListener(CEventListener(this, &HeadCalibPanelTest::OnNotice));
        CSimulatorFixture::TearDown();
    }

    void BeforeBlockDeleted(DWORD kind) override
    {
        // The calibration goes with this block. Clearing the pointer here keeps TearDown from
        // removing the listener from a dead object.
        if (kind == CFxBlock::kMeassureSystem && calibration) {
            calibration->RemoveListener(CEventListener(this, &HeadCalibPanelTest::OnNotice));
            calibration = nullptr;
        }
    }

    // Counts by notice id. Looking a count up with [] adds an entry of 0, so a test that asks for
    // empty() has to clear the map first.
    void OnNotice(CEventInfo* info) { ++notices[info->GetId()]; }

    P* Open()
    {
        panel.Set(new P(MainWindow()));
        panel->Show();
        return panel.Get();
    }
    CString Text(int id) const { return panel->GetDlgItem(id)->GetWindowText(); }
    // No Enter follows, so the text stays an unapplied edit until Apply is clicked.
    void Type(int id, const char* text)
    {
        CWnd* edit = panel->GetDlgItem(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        SimulateText(text);
    }
    void Apply() { SimulateClick(panel->GetDlgItem(P::IDC_APPLY)); }
    void SelectFit(int index)
    {
        auto* combo = static_cast<CComboBox*>(panel->GetDlgItem(P::IDC_FIT));
        combo->SetCurSel(index);
        // SetCurSel sends no CBN_SELCHANGE, so the message a user's choice would cause is sent by
        // hand.
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(P::IDC_FIT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }
    std::vector<std::string> Terms() const
    {
        std::vector<std::string> terms;
        for (const int id : P::kTermIds)
            terms.push_back(Text(id).GetString());
        return terms;
    }

    CScanHeadCalibration* calibration = nullptr;
    CWndRef<P> panel;
    std::map<int, int> notices;
};

TEST_F(HeadCalibPanelTest, ShowsTheLiveCalibrationAndRegistersAsFramePanel)
{
    calibration->SetApproachStartPos(0.25);
    calibration->SetDefaultDynRefAmp(0.07);
    calibration->SetScanScaleXY(4.0);
    calibration->SetScanScaleZ(2.0);
    calibration->SetScanCorr(0, 0.1234567891);
    calibration->SetScanCorr(2, -3e-7);
    calibration->SetScanFit(1);
    Open();
    EXPECT_EQ(panel->GetWindowText(), "Head Calibration Panel");
    EXPECT_EQ(panel->GetTitle(), "Head Calibration Panel");
    EXPECT_EQ(App().GetViewPanels()->FindPanel(CPanelManager::kHeadCalibrationPanel), panel.Get());
    EXPECT_EQ(Text(P::IDC_APPROACH_START), "0.25");
    EXPECT_EQ(Text(P::IDC_DYN_REF_AMP), "0.07");
    EXPECT_EQ(Text(P::IDC_SCALE_XY), "4.00");
    EXPECT_EQ(Text(P::IDC_SCALE_Z), "2.00");
    // Coefficients are shown with six significant digits and an exponent where needed:
    // 0.1234567891 as 0.123457, and -3e-7 as -3e-07.
    EXPECT_EQ(Text(P::kCoefficientIds[0]), "0.123457");
    EXPECT_EQ(Text(P::kCoefficientIds[1]), "0");
    EXPECT_EQ(Text(P::kCoefficientIds[2]), "-3e-07");
    EXPECT_EQ(static_cast<CComboBox*>(panel->GetDlgItem(P::IDC_FIT))->GetCurSel(), 1);
    EXPECT_EQ(Text(P::kLetterIds[14]), "&O: ");
    EXPECT_EQ(Terms(), (std::vector<std::string>{"X^2", "-", "-", "-", "Y^2", "X*Y", "X^3", "Y^3", "X^2*Y", "X*Y^2",
                                                 "X^4", "Y^4", "X^2*Y^2", "X^3*Y", "X*Y^3"}));

    // Gone, it leaves the manager.
    panel->DestroyWindow();
    EXPECT_EQ(App().GetViewPanels()->FindPanel(CPanelManager::kHeadCalibrationPanel), nullptr);
}

// Both setters announce their change, and the panel refreshes from such notices. Reading the
// second field only after the first setter had run would find the old value there in place of the
// typed one.
TEST_F(HeadCalibPanelTest, ApplyTakesBothLeverFieldsBeforeEitherSetterRuns)
{
    Open();
    notices.clear();
    Type(P::IDC_DYN_REF_AMP, "0.5");
    Type(P::IDC_APPROACH_START, "3");
    Apply();
    EXPECT_EQ(notices[CScanHeadCalibration::kDefaultDynRefAmpChanged], 1);
    EXPECT_EQ(notices[CScanHeadCalibration::kApproachStartPosChanged], 1);
    EXPECT_DOUBLE_EQ(calibration->GetDefaultDynRefAmp(), 0.5);
    EXPECT_DOUBLE_EQ(calibration->GetApproachStartPos(), 1.0);   // the field's limit
    EXPECT_EQ(Text(P::IDC_APPROACH_START), "1.00");
    EXPECT_EQ(Text(P::IDC_DYN_REF_AMP), "0.50");
    // FeedbackControl takes the new default drive amplitude for its next defaults.
    feedback->LoadDefaults();
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 5000));
    CFxValue drive(0L);
    EXPECT_DOUBLE_EQ(feedback->GetValue(drive, CFeedbackControl::ParamRefAmplitude).GetDouble(), 0.5);
}

TEST_F(HeadCalibPanelTest, FitRelabelsAtOnceAndKeepsTheCoefficients)
{
    calibration->SetScanCorr(4, 2.5);
    Open();
    SelectFit(2);
    EXPECT_EQ(calibration->GetScanFit(), 2);
    EXPECT_EQ(Terms(), (std::vector<std::string>{"X^3", "X^2", "Y^3", "Y^2", "(X+Y)^3", "(X+Y)^2", "-", "-", "-", "-",
                                                 "-", "-", "-", "-", "-"}));
    SelectFit(1);
    // Coefficient 4 keeps its value 2.5 but changes its meaning: (X+Y)^3 with fit 2, Y^2 with fit
    // 1 and no term with fit 0.
    EXPECT_EQ(Terms()[4], "Y^2");
    SelectFit(0);
    EXPECT_EQ(Terms(), std::vector<std::string>(15, "-"));
    EXPECT_EQ(Text(P::kCoefficientIds[4]), "2.5");
    EXPECT_DOUBLE_EQ(calibration->GetScanCorr(4), 2.5);
}

TEST_F(HeadCalibPanelTest, OneEditedCoefficientChangesOnlyItself)
{
    // Several values don't survive being shown with six digits: 0.1234567891 becomes 0.123457 and
    // 3.0000001 becomes 3. If Apply wrote unedited fields back, these would change, which the
    // exact comparison below would show.
    const double start[15] = {0.1234567891, 1e-12, 0.0, -7.25, 3.0000001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 123456789.5};
    for (int i = 0; i < 15; ++i)
        calibration->SetScanCorr(i, start[i]);
    Open();
    notices.clear();
    Type(P::kCoefficientIds[2], "0.5");
    Apply();
    EXPECT_EQ(notices[CScanHeadCalibration::kScanCorrChanged], 1);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(calibration->GetScanCorr(i), i == 2 ? 0.5 : start[i]) << "coefficient " << i;
    // Nothing edited: Apply changes nothing.
    notices.clear();
    Apply();
    EXPECT_TRUE(notices.empty());

    // What is no finite number gives 0.
    for (const char* text : {"nan", "1e999", "-inf", "abc"}) {
        // A value other than 0 is put back each round, so the 0 found afterwards must come from
        // the text just applied.
        calibration->SetScanCorr(3, 9.0);
        Type(P::kCoefficientIds[3], text);
        Apply();
        EXPECT_EQ(calibration->GetScanCorr(3), 0.0) << text;
        EXPECT_EQ(Text(P::kCoefficientIds[3]), "0") << text;
    }
    // The apostrophe is passed over and the unit behind the number ignored, so the text reads as
    // 1250.5e-3, which is 1.2505.
    Type(P::kCoefficientIds[3], "1'250.5e-3mV");
    Apply();
    EXPECT_DOUBLE_EQ(calibration->GetScanCorr(3), 1.2505);
}

TEST_F(HeadCalibPanelTest, ScaleSpinsByDoublingAndApplies)
{
    calibration->SetScanScaleXY(1.0);
    Open();
    std::vector<double> seen;
    CWnd* field = panel->GetDlgItem(P::IDC_SCALE_XY);
    // One key press doubles the scale: 1 to 2, then 2 to 4. The calibration is read 700 ms after
    // the key, with no Apply in between.
    for (int i = 0; i < 2; ++i) {
        field->SetFocus();
        SimulateKey(VK_UP);
        AdvanceClock(700);
        seen.push_back(calibration->GetScanScaleXY());
    }
    EXPECT_EQ(seen, (std::vector<double>{2.0, 4.0}));
    EXPECT_EQ(Text(P::IDC_SCALE_XY), "4.00");
}

TEST_F(HeadCalibPanelTest, FollowsACalibrationReplacedElsewhere)
{
    Open();
    // A copy, so the settings made on it reach the live calibration, and with it the open panel,
    // in the single CopyFrom.
    CScanHeadCalibration other(*calibration);
    other.SetApproachStartPos(-0.5);
    other.SetScanScaleZ(8.0);
    other.SetScanFit(2);
    other.SetScanCorr(0, 6.5);
    calibration->CopyFrom(other);
    EXPECT_EQ(Text(P::IDC_APPROACH_START), "-0.50");
    EXPECT_EQ(Text(P::IDC_SCALE_Z), "8.00");
    EXPECT_EQ(Terms()[0], "X^3");
    EXPECT_EQ(Text(P::kCoefficientIds[0]), "6.5");
}

TEST_F(HeadCalibPanelTest, ACalibrationLoadedInTheCalibrationDialogShowsAtOnce)
{
    CScanHeadCalibration other(*calibration);
    other.SetScanScaleZ(8.0);
    other.SetApproachStartPos(-0.5);
    {
        // In a scope of its own, so the profile object is gone before the dialog reads the same
        // file.
        CProfileSection profile{CStringValue(GetAbsolutePath("other.tqh"))};
        ASSERT_TRUE(other.Save(profile));
        profile.SetSection("MicroscopeCalibration");
        profile.SetValue("HeadTyp", "DFM");
    }
    Open();
    // Both responders have to be in place before the script runs: Load asks for a file, and a
    // message box that comes up is answered with Yes.
    CFileDialogResponder files;
    files.Choose(GetAbsolutePath("other.tqh"));
    CMessageBoxResponder yes(IDYES);
    EXPECT_EQ(RunWithScript([this] { return system->EditCalibration(); },
                            [](CDialog* d) {
                                ClickItem(d, CScanHeadCalibDlg::IDC_LOAD);
                                ClickItem(d, CScanHeadCalibDlg::IDC_OK);
                            }),
              IDOK);
    EXPECT_EQ(Text(P::IDC_SCALE_Z), "8.00");
    EXPECT_EQ(Text(P::IDC_APPROACH_START), "-0.50");
}

TEST_F(HeadCalibPanelTest, SaveWritesTheBlocksFileOrSaysWhyNot)
{
    const CString path = system->GetCalibrationFile();
    ASSERT_EQ(path, GetAbsolutePath(CalibrationFileName()));
    calibration->SetScanCorr(5, 0.75);
    Open();
    SimulateClick(panel->GetDlgItem(P::IDC_SAVE));
    {
        // Read back into a fresh object, so the values checked come from the file and not from
        // memory.
        CScanHeadCalibration reloaded;
        CProfileSection profile{CStringValue(path)};
        ASSERT_TRUE(reloaded.Load(profile)) << reloaded.TakeLastError().GetString();
        EXPECT_EQ(reloaded.GetScanCorr(5), 0.75);
        EXPECT_EQ(reloaded.GetApproachStartPos(), calibration->GetApproachStartPos());
    }

    // A read-only file: the warning, the file as it was.
    const std::string before = ReadFileBytes(path.GetString()).value_or("");
    ASSERT_EQ(::chmod(path.GetString(), 0444), 0);
    // Differs from the 0.75 in the file, so a write that got through would change the bytes
    // compared at the end.
    calibration->SetScanCorr(5, 0.5);
    {
        CMessageBoxResponder boxes;
        SimulateClick(panel->GetDlgItem(P::IDC_SAVE));
        ASSERT_EQ(boxes.GetCount(), 1);
        // Found at position 0, so the message begins with this text; what follows isn't checked.
        EXPECT_EQ(boxes.GetRecords()[0].text.Find("Error: Could not save calibration file:\n" + path), 0);
    }
    EXPECT_EQ(ReadFileBytes(path.GetString()).value_or(""), before);
}

TEST_F(HeadCalibPanelTest, WithoutADestinationSaveSaysSoAndWritesNothing)
{
    // After a failed start-up load the block names no file.
    WriteFileBytes(CalibrationFileName(), "[MicroscopeCalibration]\r\nVersion=3\r\n");
    {
        CMessageBoxResponder boxes;
        system->LoadCalibration();
    }
    // The precondition of the test: the block's path is now the placeholder, which Save must not
    // take for a file name.
    ASSERT_EQ(system->GetCalibrationFile(), CMeassureSystem::kUnknownPath);
    Open();
    {
        CMessageBoxResponder boxes;
        SimulateClick(panel->GetDlgItem(P::IDC_SAVE));
        ASSERT_EQ(boxes.GetCount(), 1);
        EXPECT_EQ(boxes.GetRecords()[0].text, P::kNoDestination);
    }
    // No file named after the placeholder was made, neither at that path nor in the application's
    // directory.
    EXPECT_FALSE(ReadFileBytes(CMeassureSystem::kUnknownPath).has_value());
    EXPECT_FALSE(ReadFileBytes((App().GetAppDirectory() + "/unknown").GetString()).has_value());
}

TEST_F(HeadCalibPanelTest, AfterItsSourcesHaveGoneTheActionsDoNothing)
{
    Open();
    // Two edits are left pending, so that Apply would have something to write if it still reached
    // for the calibration.
    Type(P::IDC_DYN_REF_AMP, "0.3");
    Type(P::kCoefficientIds[0], "2");
    TearDownEngine();            // the block and its calibration report their end
    Apply();
    SelectFit(1);
    CWnd* field = panel->GetDlgItem(P::IDC_SCALE_XY);
    field->SetFocus();
    // The spin doesn't need Apply; the clock is run on so that a change arriving late would come
    // up too.
    SimulateKey(VK_UP);
    AdvanceClock(1000);
    CMessageBoxResponder boxes;
    // With the block gone, Save ends in the same message as with a block that names no file.
    SimulateClick(panel->GetDlgItem(P::IDC_SAVE));
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, P::kNoDestination);
}
} // namespace
