/*
 * Edits a working copy of a palette, m_palette, while the caller's own stays as it was.
 * OnInitDialog fills the controls from that copy; after that OnCommand and the callbacks of the
 * hue field and the rainbow strip lead each change to a handler. A handler sets the radio buttons
 * and the palette together and ends in UpdatePreview, so buttons, palette and preview must be kept
 * in step by hand. A refused lookup table puts all of them back to black and white. Text edits are
 * applied when a field loses the focus, or by OnOK for the field that still has it.
 */
#include "views/ColorPaletteDlg.h"

#include "core/AppServices.h"
#include "core/RegistrySettings.h"
#include "core/ResourceIds.h"
#include "platform/Button.h"
#include "platform/Cursor.h"
#include "platform/Dc.h"
#include "platform/Edit.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Static.h"

#include <vector>

namespace
{
constexpr const char* kDegree = "\xB0";
constexpr double kHueStep = 1.0;
constexpr double kHueMax = 360.0;
constexpr double kRainbowHueStep = 1.40625;     // 360 / 256
constexpr double kRainbowSaturation = 0.99;
constexpr double kRainbowValue = 0.99;
constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_LONGNAMES | OFN_HIDEREADONLY | OFN_EXPLORER;
constexpr const char* kLutExtension = "lut";
constexpr const char* kLutFilter = "Color LookUp Table (*.lut)|*.lut||";

// Runs for each dialog object but registers only once; the template has to be there before the
// dialog is opened, and so the constructor calls it.
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CColorPaletteDlg::IDD))
        return;
    using D = CColorPaletteDlg;
    static const SDialogItem items[] = {
        {"Button", "Selected Palette", D::IDC_SELECTED_GROUP, 7, 5, 206, 30, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "SelectPalette", D::IDC_PREVIEW, 14, 16, 192, 12, SS_LEFT | WS_VISIBLE},
        {"Button", "Palette typ", 0xFFFF, 7, 40, 206, 80, BS_GROUPBOX | WS_VISIBLE},
        {"Button", "&Black && White", D::IDC_BW, 14, 52, 90, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE},
        {"Button", "C&olor", D::IDC_COLOR, 14, 68, 40, 10, BS_AUTORADIOBUTTON | WS_VISIBLE},
        {"Edit", "", D::IDC_HUE, 56, 66, 44, 13, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"Static", "Rainbow", D::IDC_RAINBOW, 108, 67, 96, 12, SS_LEFT | WS_VISIBLE},
        {"Button", "&Look Up Table", D::IDC_LUT, 14, 86, 90, 10, BS_AUTORADIOBUTTON | WS_VISIBLE},
        {"Edit", "", D::IDC_LUT_FILE, 14, 100, 136, 13, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&Browse ...", D::IDC_BROWSE, 156, 99, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&OK", IDOK, 52, 128, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "&Cancel", IDCANCEL, 118, 128, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CColorPaletteDlg::IDD, "Color Palette", 0, 0, 220, 150,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}

CString RememberedLut(const CString& fallback)
{
    return CRegistrySettings(CAppServices::kCompany, CAppServices::kProduct)
        .GetString(CColorPaletteDlg::kFolderSection, CColorPaletteDlg::kLutKey, fallback);
}

void RememberLut(const CString& path)
{
    CRegistrySettings(CAppServices::kCompany, CAppServices::kProduct)
        .SetString(CColorPaletteDlg::kFolderSection, CColorPaletteDlg::kLutKey, path);
}
} // namespace

// In "B&W" mode SetColor and SetLUTFile only store their values, so "default.lut" is not opened
// here. These values hold only until the caller's SetPalette overwrites them.
CColorPaletteDlg::CColorPaletteDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
    m_palette.SetLength(256);
    m_palette.SetMode(CColorPalette::kModeBW);
    m_palette.SetColor(CColorPalette::kDefaultHue);
    m_palette.SetLUTFile("default.lut");
}

CColorPaletteDlg::~CColorPaletteDlg() = default;

BOOL CColorPaletteDlg::OnInitDialog()
{
    m_hue.Attach(IDC_HUE, this, 0.0, CStringValue(kDegree), 0, kHueStep, 0, 0.0, kHueMax, TRUE);
    const BOOL result = CDialog::OnInitDialog();

    std::vector<PALETTEENTRY> entries(kRainbowEntries);
    // 256 entries cover the circle once: entry 64 has hue 90, and entry 255 has 358.59, still
    // below the 360 that Hsv excludes.
    for (UINT i = 0; i < kRainbowEntries; ++i)
        entries[i] = CColorPalette::Hsv(i * kRainbowHueStep, kRainbowSaturation, kRainbowValue);
    LOGPALETTE record;
    record.palNumEntries = 1;
    record.palPalEntry[0] = entries[0];
    m_rainbow.DeleteObject();
    m_rainbow.CreatePalette(&record);
    // LOGPALETTE has room for one entry, so the palette is grown to 256 before the whole table is
    // written; SetPaletteEntries fills only entries that exist.
    m_rainbow.ResizePalette(kRainbowEntries);
    m_rainbow.SetPaletteEntries(0, kRainbowEntries, entries.data());

    // Must come before ShowPalette, because UpdatePreview does nothing as long as the strip has no
    // window.
    m_preview.SubclassDlgItem(IDC_PREVIEW, this);
    ShowPalette();
    // Set only after ShowPalette has filled the field: a callback during that filling would run
    // ApplyHue, which switches the palette to "Color".
    m_hue.SetChangeCallback(CEntryFieldCallback(this, &CColorPaletteDlg::OnHueTyped));
    if (m_rainbowBar.SubclassDlgItem(IDC_RAINBOW, this)) {
        m_rainbowBar.SetPalette(m_rainbow);
        m_rainbowBar.SetCallback(CPaletteBarCallback(this, &CColorPaletteDlg::OnRainbowPicked));
        m_rainbowBar.SetCursor(LoadCursor(kPipetteCursorId));
    }
    return result;
}

void CColorPaletteDlg::ShowPalette()
{
    const int mode = m_palette.GetMode();
    CheckMode(mode == CColorPalette::kModeColor ? IDC_COLOR : mode == CColorPalette::kModeLUT ? IDC_LUT : IDC_BW);
    SetDlgItemText(IDC_LUT_FILE, m_palette.GetLUTFile());
    // The modify flag is what OnCommand and ApplyFocusedField test, so clearing it keeps a name
    // set by the program from being taken for a typed one.
    if (CWnd* file = GetDlgItem(IDC_LUT_FILE))
        file->SendMessage(EM_SETMODIFY, FALSE);
    m_hue.SetValue(m_palette.GetColor());
    UpdatePreview();
}

// Sets the buttons only; the caller changes the palette's mode. All three are written because
// checking a button by program does not clear the others of its group.
void CColorPaletteDlg::CheckMode(int id)
{
    CheckDlgButton(IDC_BW, id == IDC_BW ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_COLOR, id == IDC_COLOR ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_LUT, id == IDC_LUT ? BST_CHECKED : BST_UNCHECKED);
}

void CColorPaletteDlg::UpdatePreview()
{
    if (m_preview.GetSafeHwnd())
        m_preview.SetPalette(m_palette);
}

BOOL CColorPaletteDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_BW:
            OnBlackWhite();
            return TRUE;
        case IDC_COLOR:
            OnColor();
            return TRUE;
        case IDC_LUT:
            OnLookUpTable();
            return TRUE;
        case IDC_BROWSE:
            OnBrowse();
            return TRUE;
        // OK, Cancel and other ids go on to the base class below.
        default:
            break;
        }
    } else if (code == EN_KILLFOCUS && !m_closing) {
        // Only an edit of the operator's counts: tabbing through a field changes nothing.
        if (id == IDC_HUE && m_hue.IsModified()) {
            OnHueTyped(&m_hue);
            return TRUE;
        }
        // The field's focus loss counts as handled even when nothing was typed.
        if (id == IDC_LUT_FILE) {
            CWnd* file = GetDlgItem(IDC_LUT_FILE);
            if (file && file->SendMessage(EM_GETMODIFY))
                OnFileTyped();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CColorPaletteDlg::OnBlackWhite()
{
    CheckMode(IDC_BW);
    m_palette.SetMode(CColorPalette::kModeBW);
    UpdatePreview();
}

void CColorPaletteDlg::OnColor()
{
    CheckMode(IDC_COLOR);
    m_palette.SetMode(CColorPalette::kModeColor);
    UpdatePreview();
}

// When the mode is "LUT" already, SetMode returns TRUE at once and the file is not read again;
// UseLookUpTable is the way to force a reading.
void CColorPaletteDlg::OnLookUpTable()
{
    CheckMode(IDC_LUT);
    if (!m_palette.SetMode(CColorPalette::kModeLUT))
        RefuseLookUpTable();
    UpdatePreview();
}

void CColorPaletteDlg::RefuseLookUpTable()
{
    // The message has to be fetched before the palette is changed again; taking it also clears it,
    // so a later refusal cannot show it twice.
    const CString text = "Error: " + m_palette.TakeLastError();
    ShowMessageBox(this, text, nullptr, MB_OK | MB_ICONERROR);
    SetDlgItemText(IDC_LUT_FILE, "");
    if (CWnd* file = GetDlgItem(IDC_LUT_FILE))
        file->SendMessage(EM_SETMODIFY, FALSE);
    CheckMode(IDC_BW);
    m_palette.SetMode(CColorPalette::kModeBW);
}

// The hue goes in before the mode: outside "Color" SetColor only stores it, and SetMode then
// builds the ramp once with the new hue. In "Color" mode SetColor rebuilds by itself and the mode
// is left alone.
void CColorPaletteDlg::ApplyHue(double hue)
{
    m_palette.SetColor(hue);
    // The field shows the number as given, while the palette keeps it within [0, 360); a typed 360
    // is therefore shown as 360 but stored as a value inside that range.
    m_hue.SetValue(hue);
    if (IsDlgButtonChecked(IDC_COLOR) != BST_CHECKED) {
        m_palette.SetMode(CColorPalette::kModeColor);
        CheckMode(IDC_COLOR);
    }
    UpdatePreview();
}

void CColorPaletteDlg::OnRainbowPicked(CPaletteBar* bar)
{
    // The inverse of the strip's table in OnInitDialog: selection 64 gives 64 / 256 * 360 = 90
    // degrees. The cast keeps the division from being done in integers, which would give 0.
    ApplyHue(bar->GetSelection() / static_cast<double>(kRainbowEntries) * 360.0);
}

void CColorPaletteDlg::OnHueTyped(CEntryField* field)
{
    field->ClearSpinChanged();
    ApplyHue(field->GetValue());
}

void CColorPaletteDlg::OnBrowse()
{
    CString current;
    GetDlgItemText(IDC_LUT_FILE, current);
    // The remembered file comes first; the field's text is only the fallback.
    const CString initial = RememberedLut(current);
    CFileDialog dialog(TRUE, kLutExtension, initial, kOpenFlags, kLutFilter, this);
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    // Remembered before the file is tried, so even a refused one is where the next browsing
    // starts.
    RememberLut(path);
    SetDlgItemText(IDC_LUT_FILE, path);
    if (CWnd* file = GetDlgItem(IDC_LUT_FILE))
        file->SendMessage(EM_SETMODIFY, FALSE);
    UseLookUpTable(path);
}

void CColorPaletteDlg::OnFileTyped()
{
    CString path;
    GetDlgItemText(IDC_LUT_FILE, path);
    // Cleared before the table is read: a refusal opens a message box, and if the field still has
    // the focus, losing it to the box would bring the same path here a second time.
    if (CWnd* file = GetDlgItem(IDC_LUT_FILE))
        file->SendMessage(EM_SETMODIFY, FALSE);
    RememberLut(path);
    UseLookUpTable(path);
}

void CColorPaletteDlg::UseLookUpTable(const CString& path)
{
    CheckMode(IDC_LUT);
    // Through "B&W" so that the table is read again even when the mode was "LUT" already.
    m_palette.SetMode(CColorPalette::kModeBW);
    // Only stores the name, as the mode is "B&W" now. The file is read once, by the SetMode below,
    // whose result tells whether it was refused.
    m_palette.SetLUTFile(path);
    if (!m_palette.SetMode(CColorPalette::kModeLUT))
        RefuseLookUpTable();
    UpdatePreview();
}

void CColorPaletteDlg::ApplyFocusedField()
{
    CWnd* focus = CWnd::GetFocus();
    if (!focus)
        return;
    // An edit field's id is unique only within its dialog, so the file field is also checked for
    // its parent; the hue field is recognised by its object.
    if (focus == &m_hue && m_hue.IsModified()) {
        OnHueTyped(&m_hue);
    } else if (focus->GetDlgCtrlID() == IDC_LUT_FILE && focus->GetParent() == this &&
               focus->SendMessage(EM_GETMODIFY)) {
        OnFileTyped();
    }
}

void CColorPaletteDlg::OnOK()
{
    // Enter presses OK without moving the focus, so the last edit may not have been applied yet. A
    // table refused here does not keep the dialog open: it closes with black and white.
    ApplyFocusedField();
    m_closing = true;
    CDialog::OnOK();
}

void CColorPaletteDlg::OnCancel()
{
    // Set before the window goes, or the focus loss on closing could still read a half-typed file
    // name and show an error for a cancelled dialog.
    m_closing = true;
    CDialog::OnCancel();
}
