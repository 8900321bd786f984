// The scan-head calibration dialog through MeassureSystem's own EditCalibration, on the
// simulator with the fixture's calibration file.
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/TipScan.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "panels/ScanHeadCalibDlg.h"
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/ListBox.h"
#include "tests/panels/DialogsTestSupport.h"
#include "tests/support/EventTally.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
using D = CScanHeadCalibDlg;

// The tests share one pattern: a script acts in the open dialog and copies what it sees into
// locals, and the checks run after the dialog has returned. Controls can be read only inside the
// script, because the modal dialog's windows are gone afterwards.
class ScanHeadCalibDlgTest : public CReadySimulatorFixture
{
protected:
    // Fails the set-up if the system works on another file than the fixture's. Later tests read
    // and chmod this path directly, so a wrong path would make their file checks meaningless.
    void WhenReady() override
    {
        path = system->GetCalibrationFile();
        ASSERT_EQ(path, GetAbsolutePath(CalibrationFileName()));
    }

    // EditCalibration with the script acting in the dialog.
    int Edit(const std::function<void(CDialog*)>& act)
    {
        // The result is EditCalibration's own return value, which the tests compare with IDOK or
        // IDCANCEL. Each script passed in here ends with a step that is meant to close the dialog.
        return RunWithScript([this] { return system->EditCalibration(); }, act);
    }

    // The cast is unchecked, so the id must belong to a list box of the dialog. Callers use the
    // result without a null test.
    static CListBox* List(CDialog* d, int id) { return static_cast<CListBox*>(d->GetDlgItem(id)); }
    // The list entry of that text; -1 when there is none.
    static int IndexOf(CDialog* d, int list, const char* text)
    {
        // A linear search that compares the whole text and returns the first match. A result of -1
        // may be handed on to Pick, where the item rectangle lookup is asserted.
        CListBox* box = List(d, list);
        for (int i = 0; i < box->GetCount(); ++i) {
            CString entry;
            box->GetText(i, entry);
            if (entry == text)
                return i;
        }
        return -1;
    }
    // Searches by item data, which holds the signal's id. The lookup therefore depends neither on
    // the order of the list nor on the texts of its entries. The result is -1 when no entry
    // carries the id.
    static int IndexOfId(CDialog* d, int list, int id)
    {
        CListBox* box = List(d, list);
        for (int i = 0; i < box->GetCount(); ++i)
            if (box->GetItemData(i) == id)
                return i;
        return -1;
    }
    // The operator picks an entry of a list.
    static void Pick(CDialog* d, int list, int index)
    {
        // An ASSERT that fails in here leaves only this helper. The script that called it goes on,
        // although the test is marked as failed.
        CListBox* box = List(d, list);
        CRect item;
        ASSERT_EQ(box->GetItemRect(index, &item), 0);
        // Puts at least 500 ms of virtual time between two picks, so that clicks in quick
        // succession do not fall on the same instant, where they could count as a double click.
        AdvanceClock(500);
        // A simulated click rather than SetCurSel, because SetCurSel sends no selection
        // notification and the dialog would not learn of the change. The point lies 4 pixels
        // inside the left edge, halfway down the entry.
        SimulateClick(box, CPoint(item.left + 4, (item.top + item.bottom) / 2));
        // Confirms that the click really hit the entry. An entry scrolled out of view would be
        // caught here.
        ASSERT_EQ(box->GetCurSel(), index);
    }
    // Opens the settings under the application's own company and product keys, so a test can
    // preset the folders the dialog starts in and read back what it stored.
    static CRegistrySettings Registry() { return CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct); }

    CString path;
};

TEST_F(ScanHeadCalibDlgTest, OpensOnTheBlocksCalibration)
{
    CString title;
    // Keyed by entry text, so two entries with the same text would merge into one. The size checks
    // below would then fail.
    std::map<std::string, LONG_PTR> outputs, inputs;
    std::vector<std::string> options;
    // Both flags start as the opposite of what is expected, so a script that never ran cannot pass
    // the checks at the end.
    bool okEnabled = false, nameEnabled = true;
    EXPECT_EQ(Edit([&](CDialog* d) {
                  title = d->GetWindowText();
                  for (const auto& [id, into] : {std::pair{D::IDC_OUTPUTS, &outputs}, std::pair{D::IDC_INPUTS, &inputs}}) {
                      CListBox* box = List(d, id);
                      for (int i = 0; i < box->GetCount(); ++i) {
                          CString text;
                          box->GetText(i, text);
                          (*into)[text.GetString()] = box->GetItemData(i);
                      }
                  }
                  for (const int id : {D::IDC_CH0_ADD, D::IDC_CH0_SUB, D::IDC_CHECK_EQUAL, D::IDC_CHECK_COMPLEMENT})
                      options.push_back(ItemText(d, id).GetString());
                  okEnabled = ItemEnabled(d, D::IDC_OK);
                  nameEnabled = ItemEnabled(d, D::IDC_NAME);
                  ClickItem(d, IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_EQ(title, "Calibration: " + CString(CalibrationFileName()));
    CScanHeadCalibration* calibration = system->GetCalibration();
    // The sizes are checked first because operator[] in the loops below inserts 0 for a missing
    // name. That would look right for the signal whose id is 0.
    ASSERT_EQ(outputs.size(), static_cast<size_t>(calibration->GetOutputCount()));
    ASSERT_EQ(inputs.size(), static_cast<size_t>(calibration->GetInputCount()));
    // GetNextOutput takes no argument: the position of the walk is kept in the calibration. A
    // second walk over the outputs inside this loop would disturb it.
    for (CSignal* s = calibration->GetFirstOutput(); s; s = calibration->GetNextOutput())
        EXPECT_EQ(outputs[s->GetName().GetString()], s->GetId()) << s->GetName().GetString();
    for (CSignal* s = calibration->GetFirstInput(); s; s = calibration->GetNextInput())
        EXPECT_EQ(inputs[s->GetName().GetString()], s->GetId()) << s->GetName().GetString();
    // The words "Tip Potential" come from the tip signal's display name and are not fixed text.
    // The next test renames that signal and expects "Add Bias".
    EXPECT_EQ(options, (std::vector<std::string>{"Add Tip Potential", "Sub Tip Potential", "Equal to Tip Potential",
                                                 "Complement to Tip Potential"}));
    EXPECT_TRUE(okEnabled);
    // No entry has been picked at this point, so there is no signal a typed name could belong to.
    EXPECT_FALSE(nameEnabled);
}

TEST_F(ScanHeadCalibDlgTest, EditsLandInTheSignalTheirEntryNames)
{
    // A signal has two names. The lists show GetName, while the name field edits GetDisplayName.
    // Both are taken here so the test can show later that only the display name changed.
    CSignal zOutput;
    system->GetCalibration()->GetInputSignal(zOutput, 1);
    ASSERT_EQ(zOutput.GetDisplayName(), "ZOutput");
    const std::string zName = zOutput.GetName().GetString();
    CString maximumUnit, offsetUnit, addOption, shownX;
    // Answers the question that OK asks before it takes the edits. Without a Yes the dialog would
    // stay open.
    CMessageBoxResponder yes(IDYES);
    EXPECT_EQ(Edit([&](CDialog* d) {
                  // Found by GetName, the text the list shows, and not by "ZOutput", which is the
                  // display name.
                  Pick(d, D::IDC_INPUTS, IndexOf(d, D::IDC_INPUTS, zName.c_str()));
                  TypeInto(d, D::IDC_NAME, "Height");
                  TypeInto(d, D::IDC_MAXIMUM, "12.5");
                  TypeInto(d, D::IDC_UNIT, "nm");
                  // Read after the unit was typed: the new unit has to appear in the other fields
                  // as well. The typed 12.5 is shown with four decimals and the unit, as
                  // "12.5000nm", and the untouched offset becomes "0.0000nm".
                  maximumUnit = ItemText(d, D::IDC_MAXIMUM);
                  offsetUnit = ItemText(d, D::IDC_OFFSET);
                  // Another list's entry: the edit goes into input 1 first.
                  Pick(d, D::IDC_OUTPUTS, IndexOfId(d, D::IDC_OUTPUTS, 0));
                  shownX = ItemText(d, D::IDC_NAME);
                  // The two lists share one selection. Picking an output has to clear the input
                  // list, or it would be unclear which signal the fields belong to.
                  EXPECT_EQ(List(d, D::IDC_INPUTS)->GetCurSel(), LB_ERR);
                  // The tip signal renamed: the option texts follow at once.
                  Pick(d, D::IDC_OUTPUTS, IndexOfId(d, D::IDC_OUTPUTS, D::kTipSignalId));
                  TypeInto(d, D::IDC_NAME, "Bias");
                  Pick(d, D::IDC_OUTPUTS, IndexOfId(d, D::IDC_OUTPUTS, 0));
                  addOption = ItemText(d, D::IDC_CH0_ADD);
                  // A comma would end the field in the file.
                  TypeInto(d, D::IDC_NAME, "a,b");
                  // Return acts as OK while the name field still holds an edit that no other pick
                  // has taken over. That last edit must be stored too.
                  SimulateKey(VK_RETURN);
              }),
              IDOK);
    EXPECT_EQ(maximumUnit, "12.5000nm");
    EXPECT_EQ(offsetUnit, "0.0000nm");
    EXPECT_EQ(shownX, "X-Axis");
    EXPECT_EQ(addOption, "Add Bias");
    CSignal input, x, tip;
    system->GetCalibration()->GetInputSignal(input, 1);
    system->GetCalibration()->GetOutputSignal(x, 0);
    system->GetCalibration()->GetOutputSignal(tip, D::kTipSignalId);
    // The list name stays as it was although the display name is now "Height".
    EXPECT_EQ(input.GetName(), zName.c_str());
    EXPECT_EQ(input.GetDisplayName(), "Height");
    EXPECT_EQ(input.GetUnit(), "nm");
    // An exact comparison is fine here because 12.5 has an exact binary representation.
    EXPECT_EQ(input.GetFullScaleValue(), 12.5);
    EXPECT_EQ(tip.GetDisplayName(), "Bias");
    // The comma was replaced by a semicolon, so the name stays a single field.
    EXPECT_EQ(x.GetDisplayName(), "a;b");
}

TEST_F(ScanHeadCalibDlgTest, RotationsShowInDegreesAndStoreInRadians)
{
    // 0.5 rad times 180/pi is 28.6479 degrees, which the field shows with three decimals as
    // 28.648.
    system->GetCalibration()->SetScanCorrRot(0.5, 0.0);
    CString shown;
    CMessageBoxResponder yes(IDYES);
    EXPECT_EQ(Edit([&](CDialog* d) {
                  shown = ItemText(d, D::IDC_ROT_X);
                  TypeInto(d, D::IDC_ROT_Y, "1.0");
                  ClickItem(d, D::IDC_OK);
              }),
              IDOK);
    // \xB0 is the degree sign as a single byte.
    EXPECT_EQ(shown, "28.648\xB0");
    // An exact comparison with a ten-digit constant. One degree is 0.01745329251994... rad, so a
    // conversion that used the full precision of pi would fail here.
    EXPECT_EQ(system->GetCalibration()->GetScanCorrRotY(), 0.0174532925);
    // Had the shown text been converted back, 28.648 degrees would have given about 0.5000019. The
    // exact 0.5 shows that a field nobody edited is not read back.
    EXPECT_EQ(system->GetCalibration()->GetScanCorrRotX(), 0.5);     // untouched, not rounded
}

TEST_F(ScanHeadCalibDlgTest, OkAsksFirstAndOnlyYesChangesTheBlock)
{
    const std::string before = ReadFileBytes(path.GetString()).value_or("");
    // Collects the parameter of each unit-changed event of the scan block. It is a local object,
    // so its listener has to be removed again before the test ends.
    SEventParams units{CFxBlock::NotifyUnitChanged};
    scan->AddListener(units.Listener());

    // Escape: nothing changes.
    EXPECT_EQ(Edit([&](CDialog* d) {
                  Pick(d, D::IDC_OUTPUTS, IndexOfId(d, D::IDC_OUTPUTS, 0));
                  TypeInto(d, D::IDC_UNIT, "nm");
                  SimulateKey(VK_ESCAPE);
              }),
              IDCANCEL);
    CSignal x;
    // The edit was typed but left with Escape, so output 0 still has its old unit.
    EXPECT_EQ(system->GetCalibration()->GetOutputSignal(x, 0).GetUnit(), "um");

    // No keeps the dialog open; Yes takes the edit.
    CMessageBoxResponder boxes(IDNO);
    int asked = 0;
    EXPECT_EQ(Edit([&](CDialog* d) {
                  Pick(d, D::IDC_OUTPUTS, IndexOfId(d, D::IDC_OUTPUTS, 8));
                  TypeInto(d, D::IDC_UNIT, "mV");
                  SimulateKey(VK_RETURN);
                  // Taken between the two Return keys, so it counts the questions of the first
                  // attempt alone.
                  asked = boxes.GetCount();
                  EXPECT_TRUE(d->IsWindowVisible());
                  // The same responder now answers Yes, so the second Return goes through with the
                  // edit that the No left in place.
                  boxes.SetAnswer(IDYES);
                  SimulateKey(VK_RETURN);
              }),
              IDOK);
    EXPECT_EQ(asked, 1);
    // Asserted, since the record access below would otherwise index past the end.
    ASSERT_EQ(boxes.GetCount(), 2);
    EXPECT_EQ(boxes.GetRecords()[0].text, D::kConfirm);
    // The type also carries icon and default-button bits, so it is masked down to the kind of
    // buttons before the comparison.
    EXPECT_EQ(boxes.GetRecords()[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    CSignal drive;
    EXPECT_EQ(system->GetCalibration()->GetOutputSignal(drive, 8).GetUnit(), "mV");
    // The new unit of output 8 has to be announced for the output gain parameter, so that
    // listeners showing values in that unit can follow.
    EXPECT_NE(std::find(units.params.begin(), units.params.end(), CTipScan::ParamChRegOutGain), units.params.end());
    scan->RemoveListener(units.Listener());
    const std::string after = ReadFileBytes(path.GetString()).value_or("");
    EXPECT_NE(after, before);
    // The commas on both sides make sure that "mV" is a whole field of the file and not part of a
    // longer text.
    EXPECT_NE(after.find(",mV,"), std::string::npos);
}

TEST_F(ScanHeadCalibDlgTest, LoadTakesAnOldMappingAndRefusesWhatTheReaderRejects)
{
    // The path is relative to the working directory. The assertion fails if a folder of that name
    // is already there.
    ASSERT_EQ(::mkdir("cal", 0755), 0);
    // An old mapping in ini form. Two of its values are followed to the end of the test:
    // Ch0Corr=Sub arrives as 2 and LeverSpringConst=3 as 3.0.
    WriteFileBytes("cal/SN1234.map", "[Mapping-DynAFM]\r\nZAxisPol=Negativ\r\nCh0Corr=Sub\r\nInCount=1\r\n"
                                     "In0=3,LeverDC,LeverSig,um,6,0\r\nLeverSpringConst=3\r\n");
    WriteFileBytes("cal/new.tqh", "[MicroscopeCalibration]\r\nVersion=3\r\n");
    // Presets the folder with its trailing slash, since the request's initial directory is
    // expected in exactly this form.
    Registry().SetString(D::kDirectoriesSection, D::kLoadPathKey, GetAbsolutePath("cal") + "/");
    CFileDialogResponder files;
    // The answers are used in order: the first Load gets the old mapping and the second gets the
    // version 3 file.
    files.Choose(GetAbsolutePath("cal/SN1234.map"));
    files.Choose(GetAbsolutePath("cal/new.tqh"));
    CMessageBoxResponder boxes(IDYES);
    CString titleAfterLoad, titleAfterRefusal, ch0AfterRefusal;
    EXPECT_EQ(Edit([&](CDialog* d) {
                  ClickItem(d, D::IDC_LOAD);
                  titleAfterLoad = d->GetWindowText();
                  ClickItem(d, D::IDC_LOAD);
                  titleAfterRefusal = d->GetWindowText();
                  // The Sub button can only come from the mapping loaded before, so it shows that
                  // the refused file did not reset the controls.
                  ch0AfterRefusal = d->IsDlgButtonChecked(D::IDC_CH0_SUB) == BST_CHECKED ? "sub" : "other";
                  ClickItem(d, D::IDC_OK);
              }),
              IDOK);
    ASSERT_EQ(files.GetCount(), 2);
    const SFileDialogRequest& request = files.GetRequests()[0];
    EXPECT_TRUE(request.open);
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].name, "Scan head calibration (*.tqh)");
    EXPECT_EQ(request.filters[1].name, "Old Signal Mapping (*.map)");
    EXPECT_EQ(request.defaultExt, "tqh");
    EXPECT_EQ(request.initialDir, GetAbsolutePath("cal") + "/");
    // The dialog proposes the name of the current calibration, placed in the remembered load
    // folder and not in the folder it came from.
    EXPECT_EQ(request.fileName, GetAbsolutePath("cal") + "/" + CalibrationFileName());
    EXPECT_EQ(titleAfterLoad, "Calibration: SN1234.map");
    EXPECT_EQ(titleAfterRefusal, "Calibration: SN1234.map");
    EXPECT_EQ(ch0AfterRefusal, "sub");
    ASSERT_EQ(boxes.GetCount(), 2);     // the refusal, then OK's question
    EXPECT_EQ(boxes.GetRecords()[0].text, "Unknown calibration file version!\nCheck for a software update.");
    EXPECT_EQ(Registry().GetString(D::kDirectoriesSection, D::kLoadPathKey, ""), GetAbsolutePath("cal") + "/");
    // After OK the system works with the loaded file's path, even though that file has the old
    // format.
    EXPECT_EQ(system->GetCalibrationFile(), GetAbsolutePath("cal/SN1234.map"));
    EXPECT_EQ(system->GetCalibration()->GetCh0Corr(), 2);
    EXPECT_EQ(system->GetCalibration()->GetLeverSpringConst(), 3.0);
}

TEST_F(ScanHeadCalibDlgTest, ARefusedLoadChangesNothingAlsoWithoutAFile)
{
    // A newer version, and a file past the settings files' size limit whose head would load.
    WriteFileBytes("v3.tqh", "[MicroscopeCalibration]\r\nVersion=3\r\n");
    // The head is complete and sets Ch0Corr to Sub, which would read as 2. If any of it were
    // taken, the check for 1 below would fail.
    WriteFileBytes("large.tqh", "[MicroscopeCalibration]\r\nVersion=2\r\nHeadTyp=DFM\r\nScanFit=None\r\nCh0Corr=Sub\r\n");
    // Extends the file to one byte past the limit without writing 64 MiB of data.
    ASSERT_EQ(::truncate("large.tqh", static_cast<off_t>(CProfileStore::kMaxFileBytes + 1)), 0);
    const std::pair<const char*, CString> cases[] = {
        {"v3.tqh", "Unknown calibration file version!\nCheck for a software update."},
        {"large.tqh", "File larger than 64 MiB - " + GetAbsolutePath("large.tqh")},
    };
    // The dialog and both responders are built anew for each case, so the counts start from zero
    // and the first case leaves nothing behind.
    for (const auto& [file, refusal] : cases) {
        SCOPED_TRACE(file);
        // The dialog on a calibration that came from no file: ".../unknown".
        CScanHeadCalibration source(*system->GetCalibration());
        // A value that differs from the Sub in large.tqh, so an unchanged copy can be told from a
        // loaded one.
        source.SetCh0Corr(1);
        CScanHeadCalibDlg dialog;
        dialog.m_filePath = App().GetAppDirectory() + "/unknown";
        // The dialog gets a pointer to source. Because source is declared before the dialog, it is
        // destroyed after it.
        dialog.SetCalibration(&source);
        CFileDialogResponder files;
        files.Choose(GetAbsolutePath(file));
        CMessageBoxResponder boxes(IDYES);
        EXPECT_EQ(RunWithScript([&] { return static_cast<int>(dialog.DoModal()); },
                                [&](CDialog* d) {
                                    ClickItem(d, D::IDC_LOAD);
                                    // OK has to work after the refusal, with the calibration the
                                    // dialog already had.
                                    ClickItem(d, D::IDC_OK);
                                }),
                  IDOK);
        // The refusal and then OK's question.
        ASSERT_EQ(boxes.GetCount(), 2);
        EXPECT_EQ(boxes.GetRecords()[0].text, refusal);
        // The dialog's working copy is still there after it has closed, which is where the result
        // is read. The null check guards the lines below.
        ASSERT_NE(dialog.m_copy, nullptr);
        EXPECT_EQ(dialog.m_copy->GetCh0Corr(), 1);
        EXPECT_EQ(dialog.m_copy->GetOutputCount(), source.GetOutputCount());
        EXPECT_EQ(dialog.m_filePath, App().GetAppDirectory() + "/unknown");
    }
}

TEST_F(ScanHeadCalibDlgTest, SaveAsWritesWhatSaveWritesOrWarnsAndKeepsThePath)
{
    ASSERT_EQ(::mkdir("out", 0755), 0);
    Registry().SetString(D::kDirectoriesSection, D::kSavePathKey, GetAbsolutePath("out") + "/");
    WriteFileBytes("out/locked.tqh", "locked");
    ASSERT_EQ(::chmod("out/locked.tqh", 0444), 0);
    ASSERT_EQ(::mkdir("gone", 0755), 0);
    WriteFileBytes("gone/old.tqh", "old");
    CFileDialogResponder files;
    // The first click on Save As uses two answers, this one and the next, because the refused file
    // makes the dialog ask for a name again. The second click gets the third answer.
    files.Choose(GetAbsolutePath("out/locked.tqh"));   // read-only: refused, the dialog stays
    // Given without an extension; the title and the file are expected as copy.tqh.
    files.Choose(GetAbsolutePath("out/copy"));
    files.Choose(GetAbsolutePath("gone/old.tqh"));     // the folder goes while the question is up
    CMessageBoxResponder boxes(IDOK);
    // Runs while each box is up and picks the answer from the newest record: Yes for a question,
    // OK for a plain message. The answer given to the constructor is thereby replaced each time.
    boxes.SetWhileShown([&] {
        const CMessageBoxResponder::SRecord& last = boxes.GetRecords().back();
        // Acts only on the question about old.tqh. The operator has then agreed to overwrite, and
        // the write fails afterwards because its folder no longer exists.
        if ((last.type & MB_TYPEMASK) == MB_YESNO && last.text.Find("old.tqh") >= 0) {
            ::unlink("gone/old.tqh");
            ::rmdir("gone");
        }
        boxes.SetAnswer((last.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK);
    });
    CString titleAfterSave, titleAfterFailure;
    // Gives the script access to GetSaveDirectory, which needs the derived type. The pointer is
    // used inside the script only.
    CScanHeadCalibDlg* open = nullptr;
    EXPECT_EQ(Edit([&](CDialog* d) {
                  open = static_cast<CScanHeadCalibDlg*>(d);
                  ClickItem(d, D::IDC_SAVE_AS);
                  titleAfterSave = d->GetWindowText();
                  ClickItem(d, D::IDC_SAVE_AS);
                  titleAfterFailure = d->GetWindowText();
                  // The failed save must not become the remembered folder: it is still out/ and
                  // not gone/.
                  EXPECT_EQ(open->GetSaveDirectory(), GetAbsolutePath("out") + "/");
                  ClickItem(d, IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_EQ(titleAfterSave, "Calibration: copy.tqh");
    EXPECT_EQ(titleAfterFailure, "Calibration: copy.tqh");
    EXPECT_EQ(files.GetRequests()[0].title, "Save As");
    ASSERT_EQ(files.GetRequests()[0].filters.size(), 1u);
    EXPECT_EQ(files.GetRequests()[0].filters[0].name, "Scan Head Calibration (*.tqh)");
    EXPECT_EQ(ReadFileBytes("out/locked.tqh").value_or(""), "locked");
    EXPECT_EQ(Registry().GetString(D::kDirectoriesSection, D::kSavePathKey, ""), GetAbsolutePath("out") + "/");
    bool warned = false;
    // Find returning 0 means that the text starts with the warning. All records are searched, so
    // the test does not depend on how many boxes came before it.
    for (const auto& record : boxes.GetRecords())
        warned = warned || record.text.Find("Error: Could not save calibration file:\n" + GetAbsolutePath("gone/old.tqh")) == 0;
    EXPECT_TRUE(warned);

    // The same bytes as the calibration's own Save.
    CScanHeadCalibration copy(*system->GetCalibration());
    {
        CProfileSection profile{CStringValue(GetAbsolutePath("direct.tqh"))};
        ASSERT_TRUE(copy.Save(profile));
    }
    EXPECT_EQ(ReadFileBytes("out/copy.tqh"), ReadFileBytes("direct.tqh"));
}

TEST_F(ScanHeadCalibDlgTest, AReadOnlyFileIsShownButNotEdited)
{
    ASSERT_EQ(::chmod(path.GetString(), 0444), 0);
    // A copy, so the comparison at the end does not look at the same object twice.
    CScanHeadCalibration before(*system->GetCalibration());
    // Collects the ids of enabled controls instead of checking each on its own, so a failure can
    // print which ones they are.
    std::vector<int> enabled;
    CMessageBoxResponder boxes(IDYES);
    EXPECT_EQ(Edit([&](CDialog* d) {
                  for (const int id : {D::IDC_OUTPUTS, D::IDC_INPUTS, D::IDC_ROT_X, D::IDC_ROT_Y, D::IDC_CH0_NONE,
                                       D::IDC_CH0_SUB, D::IDC_CHECK_EQUAL, D::IDC_IN_NEGATIVE, D::IDC_Z_POSITIVE})
                      if (ItemEnabled(d, id))
                          enabled.push_back(id);
                  // OK stays usable on a read-only file and has to close the dialog without
                  // altering the values.
                  EXPECT_TRUE(ItemEnabled(d, D::IDC_OK));
                  ClickItem(d, D::IDC_OK);
              }),
              IDOK);
    EXPECT_TRUE(enabled.empty());
    const CScanHeadCalibration* after = system->GetCalibration();
    EXPECT_EQ(after->GetScanCorrRotX(), before.GetScanCorrRotX());
    EXPECT_EQ(after->GetCh0Corr(), before.GetCh0Corr());
    EXPECT_EQ(after->GetZAxisPol(), before.GetZAxisPol());
}

TEST_F(ScanHeadCalibDlgTest, WithoutASourceOnlyCancelCloses)
{
    // SetCalibration is deliberately not called, so the dialog has nothing to edit.
    CScanHeadCalibDlg dialog;
    bool stillOpen = false;
    EXPECT_EQ(RunWithScript([&] { return static_cast<int>(dialog.DoModal()); },
                            [&](CDialog* d) {
                                ClickItem(d, D::IDC_OK);
                                SimulateKey(VK_RETURN);
                                // Read after both ways of confirming, the button and the Return
                                // key, and before Cancel closes the dialog.
                                stillOpen = d->IsWindowVisible() != FALSE;
                                ClickItem(d, IDCANCEL);
                            }),
              IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dialog.m_copy, nullptr);
}
} // namespace
