// The system dialogs as the block runs them: what it takes over after OK, what it saves where.
#include "tests/control/MeassureSystemFixture.h"

#include "panels/DiagnosisDlg.h"
#include "panels/OperatingModeDlg.h"
#include "panels/ScanHeadCalibDlg.h"
#include "panels/SensorConfigDlg.h"
#include "platform/Dialog.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoop.h"
#include "tests/support/MessageBoxResponder.h"

#include <functional>
#include <sys/stat.h>

using namespace msys;

namespace
{
// The fixed middle of the warning: the path comes before it and the system's own reason after it.
const char kSaveError[] = "\n\nPossible reasons:\n-Drive or file is write protected.\n-No disk space.";

// Runs the block's real dialog functions without a user: a script takes the user's place once the
// dialog's modal loop runs.
class MeassureSystemDialogsTest : public CMeassureSystemFixture
{
protected:
    // Runs the block's dialog with a script that acts in it and ends it with result.
    template <class Dialog>
    int Run(int (CMeassureSystem::*run)(), int result, const std::function<void(Dialog&)>& act = {})
    {
        // Counts the script's runs. Without it, a function that returned the expected result
        // without opening its dialog would pass.
        int scripted = 0;
        CModalScriptScope scope([&](CWnd* window, CModalLoop&) {
            // The cast proves that the block opened the expected type of dialog and not another.
            auto* dialog = dynamic_cast<Dialog*>(window);
            ASSERT_NE(dialog, nullptr);
            ++scripted;
            // The action has to come before EndDialog, because the block takes over the dialog's
            // state once the modal loop has ended.
            if (act)
                act(*dialog);
            dialog->EndDialog(result);
        });
        const int returned = (m_system->*run)();
        EXPECT_EQ(scripted, 1);
        return returned;
    }

    // Head 6 on the simulated start-up, calibration from the registry's file when there is one.
    void StartDfm()
    {
        Start();
        Value(93, "6");
        JobDone(45);
        // Drops the start-up's entries, so the log shows only what a dialog causes.
        m_log.clear();
    }

    double OutputFullScale(int id)
    {
        CSignal signal;
        return m_system->GetCalibration()->GetOutputSignal(signal, id).GetFullScaleValue();
    }

    // A missing override and an empty one both give "", and the tests treat them alike.
    CString Override() { return Registry().GetString("Calibrations", "DFM_LeverSpringConst", ""); }
};

// The dialog edits a copy while the live calibration stays in use. On OK the block takes the copy
// over, enters the chosen path in the registry, saves the file and sends on what depends on the
// changed signals.
TEST_F(MeassureSystemDialogsTest, EditCalibrationTakesTheCopySavesAndRemapsOnOk)
{
    StartDfm();
    const CString path = Cwd("edited.tqh");
    const int result = Run<CScanHeadCalibDlg>(&CMeassureSystem::EditCalibration, IDOK, [&](CScanHeadCalibDlg& dialog) {
        ASSERT_NE(dialog.m_copy, nullptr);
        // The source is the live calibration itself, so an edit made there would survive Cancel.
        EXPECT_EQ(dialog.m_source, m_system->GetCalibration());
        // Two outputs are changed for different checks: output 4 for the messages the block must
        // send, output 2 for the scale read back here and from the file.
        dialog.m_copy->UpdateOutputSignal(4, CSignal(4, "AnalogOut0", "Tip Potential", "V", 5.0, 0.0));
        dialog.m_copy->UpdateOutputSignal(2, CSignal(2, "ScanAxis2", "Z-Axis", "um", 6.0, 0.0));
        dialog.m_filePath = path;
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_system->GetCalibrationFile(), path);
    EXPECT_EQ(Registry().GetString("Calibrations", "DFM", ""), path);
    // InOrder looks for these entries in this sequence, so the test does not fix the whole log.
    EXPECT_EQ(OutputFullScale(2), 6.0);
    // The block still hears its live signals: output 4 changed its scale.
    EXPECT_TRUE(InOrder(m_log, {"N1004(1)", "N1004(2)", "Write(111,7)"}));

    // The file holds the new calibration.
    const auto bytes = ReadFileBytes(path.GetString());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_NE(bytes->find("ScanAxis2,Z-Axis,um,6,"), std::string::npos) << *bytes;

    // The next time the dialog starts at that file.
    Run<CScanHeadCalibDlg>(&CMeassureSystem::EditCalibration, IDCANCEL,
                           [&](CScanHeadCalibDlg& dialog) { EXPECT_EQ(dialog.m_filePath, path); });
}

TEST_F(MeassureSystemDialogsTest, EditCalibrationCancelledOrFailedChangesNothing)
{
    StartDfm();
    // -1 is what a modal dialog returns when it fails; the block must treat it like Cancel and not
    // as some result other than IDCANCEL.
    for (int result : {IDCANCEL, -1}) {
        SCOPED_TRACE(result);
        m_log.clear();
        EXPECT_EQ(Run<CScanHeadCalibDlg>(&CMeassureSystem::EditCalibration, result,
                                         [&](CScanHeadCalibDlg& dialog) {
                                             // The change goes into the dialog's copy and is
                                             // dropped with it, so the live scale stays at 10.
                                             dialog.m_copy->UpdateOutputSignal(2, CSignal(2, "Z", "Z", "um", 6.0, 0.0));
                                             dialog.m_filePath = Cwd("cancel.tqh");
                                         }),
                  result);
        EXPECT_EQ(m_system->GetCalibrationFile(), "unknown");
        EXPECT_EQ(Registry().GetString("Calibrations", "DFM", "<none>"), "<none>");
        EXPECT_EQ(OutputFullScale(2), 10.0);
        EXPECT_FALSE(ReadFileBytes("cancel.tqh").has_value());
        EXPECT_TRUE(m_log.empty());
    }
}

// The new calibration is in use and its path is in the registry even though the file could not be
// written. The user gets one warning, and the file keeps its old bytes.
TEST_F(MeassureSystemDialogsTest, EditCalibrationThatCannotSaveWarnsAndKeepsTheEdit)
{
    StartDfm();
    WriteFileBytes("locked.tqh", CalibrationFile());
    ::chmod("locked.tqh", 0444);
    // Kept to prove later that the failed save neither emptied the file nor wrote part of it.
    const auto before = ReadFileBytes("locked.tqh");
    const CString path = Cwd("locked.tqh");

    CMessageBoxResponder boxes;
    Run<CScanHeadCalibDlg>(&CMeassureSystem::EditCalibration, IDOK, [&](CScanHeadCalibDlg& dialog) {
        dialog.m_copy->UpdateOutputSignal(2, CSignal(2, "ScanAxis2", "Z-Axis", "um", 6.0, 0.0));
        dialog.m_filePath = path;
    });
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text,
              "Error: Could not save calibration file:\n" + path + kSaveError + "\n\nAccess denied - " + path);
    // The mask leaves only the icon bits, so the box's buttons do not matter here.
    EXPECT_EQ(boxes.GetRecords()[0].type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(ReadFileBytes("locked.tqh"), before);
    EXPECT_EQ(OutputFullScale(2), 6.0);
    EXPECT_EQ(Registry().GetString("Calibrations", "DFM", ""), path);
}

// The override in the registry wins over the file's spring constant on loading. After a save the
// file holds the current value, so an override left behind would replace it at the next load.
TEST_F(MeassureSystemDialogsTest, SavedCalibrationClearsTheUsersSpringConstOverride)
{
    StartDfm();
    Registry().SetString("Calibrations", "DFM_LeverSpringConst", "2.0");
    // Nothing is edited here; the save alone must clear the override.
    Run<CScanHeadCalibDlg>(&CMeassureSystem::EditCalibration, IDOK,
                           [&](CScanHeadCalibDlg& dialog) { dialog.m_filePath = Cwd("saved.tqh"); });
    EXPECT_EQ(Override(), "");

    Registry().SetString("Calibrations", "DFM_LeverSpringConst", "3.0");
    // Unlike the calibration dialog, this one has no copy: the script changes the live
    // calibration. OK then saves to saved.tqh, the file chosen in the first dialog.
    Run<CSensorConfigDlg>(&CMeassureSystem::ShowSensorDialog, IDOK,
                          [&](CSensorConfigDlg&) { m_system->GetCalibration()->SetLeverSpringConst(2.5); });
    EXPECT_EQ(Override(), "");
    // The next load takes the file's value, not an old override.
    m_system->LoadCalibration();
    // 2.5 comes from the file; an override still in place would give 3.0.
    EXPECT_EQ(m_system->GetCalibration()->GetLeverSpringConst(), 2.5);
}

// After OK the new spring constant goes to one of two places: into the calibration file if it may
// be written, with the override left empty, or else into the registry as the override, and the
// file stays as it was.
TEST_F(MeassureSystemDialogsTest, SensorDialogSavesTheRegistrysFileOrTheOverride)
{
    struct SCase
    {
        const char* name;
        std::string existing;   // the registry's file before the start; empty: none
        bool readOnly;
        bool fileWritten;
        // The language reserves the word override only in certain places, so it can name a member.
        // The number is stored with six decimals, 2.5 as "2.500000".
        const char* override;   // "": none
    };
    const SCase cases[] = {
        {"loaded file", CalibrationFile(), false, true, ""},
        {"read-only file", CalibrationFile(), true, false, "2.500000"},
        {"missing file", "", false, true, ""},
        // A newer program's file did not load: it must not be overwritten by this one.
        {"unreadable file", Lines({"[MicroscopeCalibration]", "Version=3", "HeadTyp=DFM"}), false, false, "2.500000"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a new block, because the calibration is loaded during the start.
        Rebuild();
        // The row's index makes the file name, so the second row uses sensor-1.tqh and its
        // read-only mode cannot affect another row.
        const std::string file = std::string("sensor-") + std::to_string(&c - cases) + ".tqh";
        Registry().SetString("Calibrations", "DFM", Cwd(file));
        // Cleared so that an override found at the end can only come from this row.
        Registry().SetString("Calibrations", "DFM_LeverSpringConst", "");
        if (!c.existing.empty())
            WriteFileBytes(file, c.existing);
        if (c.readOnly)
            ::chmod(file.c_str(), 0444);
        // File, mode and registry entries must be in place before this, since the start-up reads
        // the calibration they lead to.
        StartDfm();
        const auto before = ReadFileBytes(file);

        EXPECT_EQ(Run<CSensorConfigDlg>(&CMeassureSystem::ShowSensorDialog, IDOK,
                                        [&](CSensorConfigDlg&) { m_system->GetCalibration()->SetLeverSpringConst(2.5); }),
                  IDOK);
        const auto after = ReadFileBytes(file);
        if (c.fileWritten) {
            ASSERT_TRUE(after.has_value());
            EXPECT_NE(after->find("LeverSpringConst=2.5"), std::string::npos);
        } else {
            // Comparing the whole content also catches a rewrite that would leave the same spring
            // constant.
            EXPECT_EQ(after, before);
        }
        EXPECT_EQ(Registry().GetString("Calibrations", "DFM_LeverSpringConst", ""), c.override);
    }
}

// Without a calibration in the registry the save uses the name uncal.tqh, which has no folder. It
// must go to the user's data folder and not to whatever the current directory happens to be.
TEST_F(MeassureSystemDialogsTest, BareCalibrationNameIsSavedIntoTheUserFolder)
{
    StartDfm();
    Run<CSensorConfigDlg>(&CMeassureSystem::ShowSensorDialog, IDOK,
                          [&](CSensorConfigDlg&) { m_system->GetCalibration()->SetLeverSpringConst(2.5); });
    const auto saved = ReadFileBytes((App().GetUserDataFolder() + "/uncal.tqh").GetString());
    ASSERT_TRUE(saved.has_value());
    EXPECT_NE(saved->find("LeverSpringConst=2.5"), std::string::npos);
    EXPECT_FALSE(ReadFileBytes("uncal.tqh").has_value());
}

TEST_F(MeassureSystemDialogsTest, OtherDialogsReturnTheirResult)
{
    StartDfm();
    // With no action given, the script only ends the dialog, so this checks that the result passes
    // through the block unchanged.
    EXPECT_EQ(Run<COperatingModeDlg>(&CMeassureSystem::ShowOperatingModeDialog, IDOK), IDOK);
    EXPECT_EQ(Run<COperatingModeDlg>(&CMeassureSystem::ShowOperatingModeDialog, IDCANCEL), IDCANCEL);
    EXPECT_EQ(Run<CDiagnosisDlg>(&CMeassureSystem::ShowDiagnosisDialog, IDOK), IDOK);
    EXPECT_EQ(Run<CSensorConfigDlg>(&CMeassureSystem::ShowSensorDialog, IDCANCEL), IDCANCEL);
    // The recording link has no port to configure.
    EXPECT_EQ(m_system->ConfigurePort(), -1);
}
} // namespace
