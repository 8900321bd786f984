/*
 * Moves data between the dialog's controls and a private copy of a scan-head calibration. Fill
 * writes the copy into the controls; ApplyControls reads them back before OK ends the dialog or a
 * file is saved. Both signal lists share one set of name, unit, maximum and offset fields, so
 * StoreShownSignal has to run before another entry is shown. m_shown, m_shownOutput and
 * m_shownIndex say which entry those fields belong to. Loading replaces the whole copy, and with
 * it the subscription that keeps the option texts in step with the tip signal's name.
 */
#include "panels/ScanHeadCalibDlg.h"

#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/AppServices.h"
#include "core/NumericHelpers.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "platform/Button.h"
#include "platform/Edit.h"
#include "platform/FileDialog.h"
#include "platform/Folders.h"
#include "platform/ListBox.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"
#include "platform/Static.h"
#include "platform/WinApp.h"

#include <memory>
#include <new>
#include <sys/stat.h>

namespace
{
constexpr const char* kDegree = "\xB0";
constexpr const char* kLoadFilter = "Scan head calibration (*.tqh)|*.tqh|Old Signal Mapping (*.map)|*.map||";
constexpr const char* kSaveFilter = "Scan Head Calibration (*.tqh)|*.tqh||";
constexpr const char* kExtension = "tqh";

void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CScanHeadCalibDlg::IDD))
        return;
    using D = CScanHeadCalibDlg;
    constexpr DWORD label = SS_LEFT | WS_VISIBLE;
    constexpr DWORD edit = WS_BORDER | WS_TABSTOP | WS_VISIBLE;
    constexpr DWORD list = LBS_NOTIFY | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
    constexpr DWORD group = BS_GROUPBOX | WS_VISIBLE;
    constexpr DWORD radio = BS_AUTORADIOBUTTON | WS_VISIBLE;
    // WS_GROUP starts a new group, and an auto radio button unchecks the others of its group only.
    // Without it the two polarity pairs, the sign check and the correction would behave as one set
    // of choices.
    constexpr DWORD first = radio | WS_GROUP | WS_TABSTOP;
    static const SDialogItem items[] = {
        {"Button", "Outputs", D::IDC_OUTPUT_GROUP, 7, 5, 62, 82, group},
        {"ListBox", "", D::IDC_OUTPUTS, 11, 16, 54, 67, list | WS_GROUP},
        {"Button", "Inputs", D::IDC_INPUT_GROUP, 72, 5, 62, 82, group},
        {"ListBox", "", D::IDC_INPUTS, 76, 16, 54, 67, list},
        {"Button", "Signal", 1132, 138, 5, 110, 40, group},
        {"Static", "Name", 1133, 142, 16, 38, 8, label},
        {"Edit", "", D::IDC_NAME, 184, 14, 59, 12, edit},
        {"Static", "Unit", 1135, 142, 30, 38, 8, label},
        {"Edit", "", D::IDC_UNIT, 184, 28, 59, 12, edit},
        {"Button", "Calibration", 1137, 138, 47, 110, 40, group},
        {"Static", "Maximum", 1138, 142, 58, 38, 8, label},
        {"Edit", "", D::IDC_MAXIMUM, 184, 56, 59, 12, edit},
        {"Static", "Offset", 1140, 142, 72, 38, 8, label},
        {"Edit", "", D::IDC_OFFSET, 184, 70, 59, 12, edit},
        {"Button", "X/Y-Axis orthogonality error", 1142, 7, 90, 128, 50, group},
        {"Static", "X-Axis rotation", 1143, 11, 104, 62, 8, label},
        {"Edit", "", D::IDC_ROT_X, 76, 102, 54, 12, edit},
        {"Static", "Y-Axis rotation", 1145, 11, 121, 62, 8, label},
        {"Edit", "", D::IDC_ROT_Y, 76, 119, 54, 12, edit},
        {"Button", "Z-Axis Polarity", 1158, 138, 90, 110, 24, group},
        {"Button", "Positive", D::IDC_Z_POSITIVE, 142, 101, 50, 10, first},
        {"Button", "Negative", D::IDC_Z_NEGATIVE, 194, 101, 52, 10, radio},
        {"Button", "Ctrl Input Polarity", 1155, 138, 116, 110, 24, group},
        {"Button", "Positive", D::IDC_IN_POSITIVE, 142, 127, 50, 10, first},
        {"Button", "Negative", D::IDC_IN_NEGATIVE, 194, 127, 52, 10, radio},
        {"Button", "SetPoint Sign Check", 1151, 7, 143, 135, 46, group},
        {"Button", "None", D::IDC_CHECK_NONE, 11, 154, 131, 10, first},
        {"Button", "Equal to", D::IDC_CHECK_EQUAL, 11, 165, 131, 10, radio},
        {"Button", "Complement to ", D::IDC_CHECK_COMPLEMENT, 11, 176, 131, 10, radio},
        {"Button", "Ctrl Input Correction", 1147, 145, 143, 103, 46, group},
        {"Button", "None", D::IDC_CH0_NONE, 149, 154, 97, 10, first},
        {"Button", "Add", D::IDC_CH0_ADD, 149, 165, 97, 10, radio},
        {"Button", "Sub", D::IDC_CH0_SUB, 149, 176, 97, 10, radio},
        {"Button", "&Load...", D::IDC_LOAD, 7, 193, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "&Save as...", D::IDC_SAVE_AS, 61, 193, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&OK", D::IDC_OK, 144, 193, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&Cancel", IDCANCEL, 198, 193, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CScanHeadCalibDlg::IDD, "Calibration of Scanhead", 0, 0, 255, 211,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}

// The folder part of a path, with its last separator ("/" or "\"); the whole path when it has
// none.
CString FolderWithSeparator(const CString& path)
{
    // The later of the two separators counts: in "C:\cal/head.tqh" the slash at index 6 wins over
    // the backslash at index 2, which gives "C:\cal/".
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return slash < 0 ? path : path.Left(slash + 1);
}

bool FileExists(const CString& path)
{
    // A directory, or a path that stat cannot reach, counts as no file.
    struct stat info = {};
    return ::stat(path.GetString(), &info) == 0 && !S_ISDIR(info.st_mode);
}

CRegistrySettings Registry()
{
    return CRegistrySettings(CAppServices::kCompany, CAppServices::kProduct);
}
} // namespace

CScanHeadCalibDlg::CScanHeadCalibDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
    // The calibration file the system loaded last, else a name that no file has.
    const CAppServices* app = GetAppServices();
    const CMeassureSystem* system = app ? app->GetMeassureSystem() : nullptr;
    m_filePath = system ? system->GetCalibrationFile() : CString();
    // Since no file has this name, Fill treats such a calibration as editable.
    if (m_filePath.IsEmpty() || m_filePath == CMeassureSystem::kUnknownPath)
        m_filePath = (app ? app->GetAppDirectory() : CString()) + "/unknown";
    // The folders are joined directly with a file name later, so they are stored with their
    // closing separator; an empty folder leaves the bare name.
    m_loadDirectory = Registry().GetString(kDirectoriesSection, kLoadPathKey, "");
    m_saveDirectory = Registry().GetString(kDirectoriesSection, kSavePathKey, "");
}

CScanHeadCalibDlg::~CScanHeadCalibDlg()
{
    // The window goes here, while this class still handles its destruction.
    DestroyWindow();
    m_tip.Reset();
    delete m_copy;
}

// Takes ownership of the new copy, which may be null, and moves the tip-signal subscription to it.
// The object passed must not be m_copy itself, which is deleted here; the callers pass a new
// object or null.
void CScanHeadCalibDlg::ReplaceCopy(CScanHeadCalibration* copy)
{
    // The old subscription belongs to a signal of the old copy, so it ends before that copy is
    // deleted.
    m_tip.Reset();
    // The block may have taken the copy already and set the pointer to NULL.
    delete m_copy;
    m_copy = copy;
    if (m_copy)
        m_tip.Subscribe(m_copy, CScanHeadCalibration::OutputChannel(), {kTipSignalId},
                        CEventListener(this, &CScanHeadCalibDlg::OnTipSignal));
}

void CScanHeadCalibDlg::SetCalibration(CScanHeadCalibration* source)
{
    m_source = source;
    ReplaceCopy(source ? new CScanHeadCalibration(*source) : nullptr);
    // Before the window exists there is nothing to fill; OnInitDialog does it then.
    if (GetSafeHwnd() && m_copy)
        Fill();
}

void CScanHeadCalibDlg::Enable(int id, BOOL enable)
{
    if (CWnd* control = GetDlgItem(id))
        control->EnableWindow(enable);
}

BOOL CScanHeadCalibDlg::OnInitDialog()
{
    // The fields limit what can be stored: a maximum from 0 to 1e9, an offset within 1e6 either
    // way and rotations within 180 degrees. Maximum and offset get their unit later, from the
    // signal shown.
    m_maximum.Attach(IDC_MAXIMUM, this, 0.0, "", 4, 5.0, 0, 0.0, 1e9, FALSE);
    m_offset.Attach(IDC_OFFSET, this, 0.0, "", 4, 1.0, 0, -1000000.0, 1000000.0, FALSE);
    m_rotX.Attach(IDC_ROT_X, this, 0.0, kDegree, 3, 0.1, 0, -180.0, 180.0, FALSE);
    m_rotY.Attach(IDC_ROT_Y, this, 0.0, kDegree, 3, 1.0, 0, -180.0, 180.0, FALSE);
    const BOOL result = CDialog::OnInitDialog();
    // The signal fields, both lists and OK start disabled. Fill enables OK, and the lists if the
    // file can be written, once there is a copy to work on.
    for (const int id : {IDC_NAME, IDC_UNIT, IDC_MAXIMUM, IDC_OFFSET, IDC_OUTPUTS, IDC_INPUTS, IDC_OK})
        Enable(id, FALSE);
    ShowSignal(nullptr);
    m_rotX.SetValue(0.0);
    m_rotY.SetValue(0.0);
    if (m_source) {
        // SetCalibration normally made the copy already. It is missing when the dialog is opened
        // again after the block has taken the copy, and then a new one is made from the source.
        if (!m_copy)
            ReplaceCopy(new CScanHeadCalibration(*m_source));
        Fill();
    }
    CenterWindow();
    return result;
}

// Refreshes the whole dialog from m_copy and m_filePath, so both must be up to date before the
// call. It runs at opening, after a load, after a save and when SetCalibration replaces the copy.
void CScanHeadCalibDlg::Fill()
{
    if (!m_copy)
        return;
    SetWindowText("Calibration: " + GetFileNameOfPath(m_filePath));
    // Only an existing file that cannot be written locks the controls; a name without a file
    // leaves them open for editing.
    m_editable = !FileExists(m_filePath) || CProfileStore::IsWritable(m_filePath);
    auto* outputs = static_cast<CListBox*>(GetDlgItem(IDC_OUTPUTS));
    auto* inputs = static_cast<CListBox*>(GetDlgItem(IDC_INPUTS));
    outputs->ResetContent();
    inputs->ResetContent();
    // The tip signal is fetched before UpdateOptionTexts below builds the button texts from it.
    m_copy->GetOutputSignal(m_tipSignal, kTipSignalId);
    // Each entry carries its signal's id as item data. Selecting and storing address the signal by
    // that id and not by its place in the list.
    for (const CSignal* signal = m_copy->GetFirstOutput(); signal; signal = m_copy->GetNextOutput())
        outputs->SetItemData(outputs->AddString(signal->GetName()), signal->GetId());
    for (const CSignal* signal = m_copy->GetFirstInput(); signal; signal = m_copy->GetNextInput())
        inputs->SetItemData(inputs->AddString(signal->GetName()), signal->GetId());
    // The refilled lists have no selection, so the fields are cleared and m_shown is reset.
    // Otherwise an old index would be stored under an entry of the new lists.
    ShowSignal(nullptr);
    // OK is enabled for a read-only file too, although the controls that follow are not.
    Enable(IDC_OK, TRUE);
    for (const int id : {IDC_OUTPUTS, IDC_INPUTS, IDC_ROT_X, IDC_ROT_Y, IDC_CH0_NONE, IDC_CH0_ADD, IDC_CH0_SUB,
                         IDC_CHECK_NONE, IDC_CHECK_EQUAL, IDC_CHECK_COMPLEMENT, IDC_IN_POSITIVE, IDC_IN_NEGATIVE,
                         IDC_Z_POSITIVE, IDC_Z_NEGATIVE})
        Enable(id, m_editable);
    UpdateOptionTexts();
    // The copy holds radians and the fields show degrees: 0.01 rad appears as 0.573.
    m_rotX.SetValue(m_copy->GetScanCorrRotX() * kDegreesPerRadian);
    m_rotY.SetValue(m_copy->GetScanCorrRotY() * kDegreesPerRadian);
    // A stored 1 selects Negative and any other value Positive.
    CheckRadioButton(IDC_Z_POSITIVE, IDC_Z_NEGATIVE, m_copy->GetZAxisPol() == 1 ? IDC_Z_NEGATIVE : IDC_Z_POSITIVE);
    CheckRadioButton(IDC_IN_POSITIVE, IDC_IN_NEGATIVE, m_copy->GetCtrlInPol() == 1 ? IDC_IN_NEGATIVE : IDC_IN_POSITIVE);
    const int ch0 = m_copy->GetCh0Corr();
    // 1 selects Add, 2 selects Sub and any other value None. The sign check below is coded in the
    // same way, with 1 for Equal and 2 for Complement.
    CheckRadioButton(IDC_CH0_NONE, IDC_CH0_SUB, ch0 == 1 ? IDC_CH0_ADD : ch0 == 2 ? IDC_CH0_SUB : IDC_CH0_NONE);
    const int check = m_copy->GetSetPointCheck();
    CheckRadioButton(IDC_CHECK_NONE, IDC_CHECK_COMPLEMENT,
                     check == 1 ? IDC_CHECK_EQUAL : check == 2 ? IDC_CHECK_COMPLEMENT : IDC_CHECK_NONE);
}

// Puts the tip signal's display name into four radio button texts. Runs from Fill, and again when
// the signal changes, so m_tipSignal must be set first.
void CScanHeadCalibDlg::UpdateOptionTexts()
{
    const CString tip = m_tipSignal.GetDisplayName().GetCString();
    SetDlgItemText(IDC_CH0_ADD, "Add " + tip);
    SetDlgItemText(IDC_CH0_SUB, "Sub " + tip);
    SetDlgItemText(IDC_CHECK_EQUAL, "Equal to " + tip);
    SetDlgItemText(IDC_CHECK_COMPLEMENT, "Complement to " + tip);
}

void CScanHeadCalibDlg::ShowSignal(const CSignal* signal)
{
    if (!signal) {
        // With m_shown off, StoreShownSignal ignores the emptied fields; otherwise blanks and
        // zeros would overwrite the signal shown before.
        m_shown = FALSE;
        for (const int id : {IDC_NAME, IDC_UNIT, IDC_MAXIMUM, IDC_OFFSET})
            Enable(id, FALSE);
        SetDlgItemText(IDC_NAME, "");
        SetDlgItemText(IDC_UNIT, "");
        m_maximum.SetValue(0.0);
        m_offset.SetValue(0.0);
        return;
    }
    SetDlgItemText(IDC_NAME, signal->GetDisplayName());
    SetDlgItemText(IDC_UNIT, signal->GetUnit());
    // The unit is set before the value in both fields, so the new number is not shown with the
    // former signal's unit.
    m_maximum.SetUnit(signal->GetUnit());
    m_offset.SetUnit(signal->GetUnit());
    m_maximum.SetValue(signal->GetFullScaleValue());
    m_offset.SetValue(signal->GetZeroValue());
    // m_editable is not asked here: Fill disables both lists for a read-only file, and choosing an
    // entry is the only way to get a signal shown.
    for (const int id : {IDC_NAME, IDC_UNIT, IDC_MAXIMUM, IDC_OFFSET})
        Enable(id, TRUE);
}

// Writes the shared fields back into the signal they belong to. Without a shown signal it does
// nothing, so callers need not test for one.
void CScanHeadCalibDlg::StoreShownSignal()
{
    if (!m_copy || !m_shown)
        return;
    const auto* list = static_cast<CListBox*>(GetDlgItem(m_shownOutput ? IDC_OUTPUTS : IDC_INPUTS));
    CString name, displayName, unit;
    // The list text is the signal's own name, which this dialog does not change. The fields supply
    // only the display name, unit, maximum and offset, and the signal is rebuilt from both
    // sources.
    list->GetText(m_shownIndex, name);
    GetDlgItemText(IDC_NAME, displayName);
    GetDlgItemText(IDC_UNIT, unit);
    // Stored as the file will hold it, so the dialog shows what the file gets.
    const CSignal signal(static_cast<int>(list->GetItemData(m_shownIndex)), name,
                         CScanHeadCalibration::EntryText(displayName), CScanHeadCalibration::EntryText(unit),
                         m_maximum.GetValue(), m_offset.GetValue());
    if (m_shownOutput)
        m_copy->SetOutputSignal(signal.GetId(), signal);
    else
        m_copy->SetInputSignal(signal.GetId(), signal);
}

// Takes over everything the operator entered: first the signal on display, then the options. For a
// read-only file it stops before the options, so the copy keeps them as they were loaded.
void CScanHeadCalibDlg::ApplyControls()
{
    StoreShownSignal();
    if (!m_copy || !m_editable)
        return;
    // A rotation the operator left alone keeps its exact value: the shown degrees are rounded.
    if (m_rotX.IsModified() || m_rotY.IsModified()) {
        // SetScanCorrRot takes both angles, so an angle that was not edited is passed back from
        // the copy in radians. If only X was set to 90, x becomes about 1.5708 and y is the stored
        // number, unrounded.
        const double x = m_rotX.IsModified() ? m_rotX.GetValue() * kRadiansPerDegree : m_copy->GetScanCorrRotX();
        const double y = m_rotY.IsModified() ? m_rotY.GetValue() * kRadiansPerDegree : m_copy->GetScanCorrRotY();
        m_copy->SetScanCorrRot(x, y);
    }
    // Reverses the coding that Fill uses for the polarities: Positive is 0 and Negative is 1.
    m_copy->SetCtrlInPol(IsDlgButtonChecked(IDC_IN_POSITIVE) == BST_CHECKED ? 0 : 1);
    m_copy->SetZAxisPol(IsDlgButtonChecked(IDC_Z_POSITIVE) == BST_CHECKED ? 0 : 1);
    // A code that Fill does not know ends up as 0 here: a stored 3 is shown as None and is then
    // written back as 0.
    m_copy->SetSetPointCheck(IsDlgButtonChecked(IDC_CHECK_EQUAL) == BST_CHECKED        ? 1
                             : IsDlgButtonChecked(IDC_CHECK_COMPLEMENT) == BST_CHECKED ? 2
                                                                                        : 0);
    m_copy->SetCh0Corr(IsDlgButtonChecked(IDC_CH0_ADD) == BST_CHECKED   ? 1
                       : IsDlgButtonChecked(IDC_CH0_SUB) == BST_CHECKED ? 2
                                                                        : 0);
}

// Handles a selection in either list by storing the old signal, noting the new entry and showing
// it.
void CScanHeadCalibDlg::OnListSelected(BOOL output)
{
    auto* list = static_cast<CListBox*>(GetDlgItem(output ? IDC_OUTPUTS : IDC_INPUTS));
    auto* other = static_cast<CListBox*>(GetDlgItem(output ? IDC_INPUTS : IDC_OUTPUTS));
    const int index = list->GetCurSel();
    if (!m_copy || index < 0)
        return;
    // Must come before the three members below change. They still name the old entry, and the
    // fields still hold its values; later the edits would go to the newly chosen signal.
    StoreShownSignal();
    m_shown = TRUE;
    m_shownOutput = output;
    m_shownIndex = static_cast<WORD>(index);
    CSignal signal;
    // The signal is read after the store above, so choosing the entry already on display shows its
    // values as they were stored.
    const int id = static_cast<int>(list->GetItemData(index));
    if (output)
        m_copy->GetOutputSignal(signal, id);
    else
        m_copy->GetInputSignal(signal, id);
    // The fields belong to one entry at a time, so the other list loses its selection.
    other->SetCurSel(-1);
    ShowSignal(&signal);
}

BOOL CScanHeadCalibDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if ((id == IDC_OUTPUTS || id == IDC_INPUTS) && code == LBN_SELCHANGE) {
        OnListSelected(id == IDC_OUTPUTS);
        return TRUE;
    }
    if (id == IDC_UNIT && code == EN_CHANGE) {
        CString unit;
        GetDlgItemText(IDC_UNIT, unit);
        // A value typed before the unit is taken first: the new unit shows the stored value.
        for (CEntryField* field : {&m_maximum, &m_offset}) {
            // Called for its effect on the field; the result is not needed.
            if (field->IsModified())
                field->GetValue();
            field->SetUnit(unit);
        }
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        // This button has its own id instead of IDOK, so its click has to be routed to Confirm
        // here.
        case IDC_OK:
            Confirm();
            return TRUE;
        case IDC_LOAD:
            Load();
            return TRUE;
        case IDC_SAVE_AS:
            SaveAs();
            return TRUE;
        // Cancel is not handled here and goes on to the base class.
        default:
            break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CScanHeadCalibDlg::OnOK()
{
    // Enter without a button of its own: the OK button's question.
    Confirm();
}

void CScanHeadCalibDlg::Confirm()
{
    if (!m_source || !m_copy)
        return;
    // The question comes before the controls are read, so answering No leaves both the copy and
    // the open dialog as they were.
    if (ShowMessageBox(this, kConfirm, nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Only the private copy receives the edits; m_source is not written here.
    ApplyControls();
    EndDialog(IDOK);
}

void CScanHeadCalibDlg::Load()
{
    CFileDialog dialog(TRUE, kExtension, m_loadDirectory + GetFileNameOfPath(m_filePath),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST | OFN_LONGNAMES, kLoadFilter,
                       GetMainWnd());
    dialog.SetInitialDir(m_loadDirectory);
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    // Read into a copy first: a file the reader refuses leaves the dialog's calibration whole.
    std::unique_ptr<CScanHeadCalibration> loaded;
    try {
        // The allocation is the step guarded against lack of memory. When it fails, the operator
        // gets a message and the present copy stays in use.
        loaded.reset(m_copy ? new CScanHeadCalibration(*m_copy) : new CScanHeadCalibration);
    }
    catch (const std::bad_alloc&) {
        ShowMessageBox(this, CProfileSection::NoMemoryText(path).GetCString(), nullptr, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // On failure the message is taken from the new object, which is then deleted on return;
    // m_copy, the path and the remembered folder stay unchanged.
    if (!loaded->LoadFile(path)) {
        const CString error = loaded->TakeLastError().GetCString();
        ShowMessageBox(this, error, nullptr, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // From here ReplaceCopy owns the object, so the unique_ptr has to let go of it.
    ReplaceCopy(loaded.release());
    m_filePath = path;
    // The fields still show a signal of the replaced copy and must not be stored into the new one.
    // The path is set before Fill, which uses it for the title and the write test.
    m_shown = FALSE;
    Fill();
    // Only a load that succeeded changes the remembered folder.
    m_loadDirectory = FolderWithSeparator(path);
    Registry().SetString(kDirectoriesSection, kLoadPathKey, m_loadDirectory);
}

void CScanHeadCalibDlg::SaveAs()
{
    CFileDialog dialog(FALSE, kExtension, m_saveDirectory + GetFileNameOfPath(m_filePath),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_LONGNAMES,
                       kSaveFilter, GetMainWnd());
    dialog.SetInitialDir(m_saveDirectory);
    if (dialog.DoModal() != IDOK || !m_copy)
        return;
    const CString path = dialog.GetPathName();
    // The edits go into the copy before it is written, so the file contains what the dialog shows.
    // They stay in the copy even if the save fails.
    ApplyControls();
    CString cause;
    const BOOL saved = CMeassureSystem::SaveCalibration(*m_copy, path, &cause);
    // A file that could not be written is no new home of the calibration.
    if (!saved) {
        CMeassureSystem::ShowSaveError(path, cause);
        return;
    }
    m_filePath = path;
    // Repeats the write test for the new path: a calibration loaded from a read-only file can be
    // edited once it is saved under a writable name. It also clears the signal shown.
    Fill();
    m_saveDirectory = FolderWithSeparator(path);
    Registry().SetString(kDirectoriesSection, kSavePathKey, m_saveDirectory);
}

void CScanHeadCalibDlg::OnTipSignal(CEventInfo* info)
{
    const auto* signal = static_cast<const CSignal*>(info->GetSender());
    if (!signal)
        return;
    // The private tip signal follows each event, but the texts are renewed only for a change and
    // while there is a window to show them.
    m_tipSignal.Assign(*signal);
    if (info->GetId() == CSignal::kChanged && GetSafeHwnd())
        UpdateOptionTexts();
}
