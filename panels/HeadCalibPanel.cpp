/*
 * Shows the scan-head calibration in a dialog and carries the operator's changes back to it. Data
 * runs in a circle: an edit reaches Apply or SelectFit, these call the calibration's setters, the
 * setters' notices arrive in OnCalibrationNotify, and the Show methods fill the controls again
 * from the calibration. The block and calibration pointers turn null when their source ends, so
 * they are tested before use. Save works on the same calibration but also needs the block, which
 * names the file.
 */
#include "panels/HeadCalibPanel.h"

#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/AppServices.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "platform/Edit.h"
#include "platform/MessageBox.h"
#include "platform/Static.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace
{
// The range of a 32-bit signed long, used as the limits of both scale fields.
constexpr double kLongMin = -2147483648.0;
constexpr double kLongMax = 2147483647.0;

constexpr const char* kLetters[CHeadCalibPanel::kCoefficientCount] = {
    "&A: ", "&B: ", "&C: ", "&D: ", "&E: ", "&F: ", "&G: ", "&H: ", "&I: ", "&J: ", "&K: ", "&L: ", "&M: ", "&N: ", "&O: "};
// The terms of each fit. "Manta" evaluates B X^2 - A X^3 + D Y^2 - C Y^3 + (E (X+Y) + F) (X+Y)^2 / 4:
// E multiplies (X+Y)^3, G is not used.
constexpr const char* kPomfitTerms[CHeadCalibPanel::kCoefficientCount] = {
    "X^2", "-", "-", "-", "Y^2", "X*Y", "X^3", "Y^3", "X^2*Y", "X*Y^2", "X^4", "Y^4", "X^2*Y^2", "X^3*Y", "X*Y^3"};
constexpr const char* kMantaTerms[CHeadCalibPanel::kCoefficientCount] = {
    "X^3", "X^2", "Y^3", "Y^2", "(X+Y)^3", "(X+Y)^2", "-", "-", "-", "-", "-", "-", "-", "-", "-"};

void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CHeadCalibPanel::IDD))
        return;
    using P = CHeadCalibPanel;
    constexpr DWORD label = SS_LEFT | WS_VISIBLE;
    constexpr DWORD edit = WS_BORDER | WS_TABSTOP | WS_VISIBLE;
    // Static, so the list outlives this call and is filled only once, even if the template has to
    // be registered again.
    static std::vector<SDialogItem> items;
    if (items.empty()) {
        items = {
            {"Button", "Head depending values ", P::IDC_LEVER_GROUP, 7, 7, 136, 46, BS_GROUPBOX | WS_VISIBLE},
            {"Static", "ApproachStartPos:", P::IDC_APPROACH_START_LABEL, 11, 20, 78, 8, SS_LEFTNOWORDWRAP | WS_VISIBLE},
            {"Edit", "", P::IDC_APPROACH_START, 90, 18, 49, 12, edit | WS_GROUP},
            {"Static", "DefaultDynRefAmp:", P::IDC_DYN_REF_AMP_LABEL, 11, 35, 78, 8, SS_LEFTNOWORDWRAP | WS_VISIBLE},
            {"Edit", "", P::IDC_DYN_REF_AMP, 90, 33, 49, 12, edit},
            {"Button", "Scan correction coefficients ", P::IDC_COEFFICIENT_GROUP, 7, 57, 136, 262, BS_GROUPBOX | WS_VISIBLE},
            {"Static", "Fit:", P::IDC_FIT_LABEL, 14, 71, 24, 8, label},
            {"ComboBox", "", P::IDC_FIT, 40, 69, 96, 50, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE | WS_GROUP},
        };
        // One row for each coefficient, 15 units apart: A sits at y = 88 and O at 88 + 15 * 14 =
        // 298. Its edit ends at 310, inside the group box that ends at 57 + 262 = 319. Another row
        // would need a taller box and a lower tail. The term text "X^2" is a placeholder that
        // ShowFit replaces.
        for (int i = 0; i < P::kCoefficientCount; ++i) {
            const int y = 88 + 15 * i;
            items.push_back({"Static", kLetters[i], P::kLetterIds[i], 14, y + 2, 14, 8, label});
            items.push_back({"Edit", "", P::kCoefficientIds[i], 30, y, 62, 12, edit});
            items.push_back({"Static", "X^2", P::kTermIds[i], 96, y + 2, 42, 8, label});
        }
        const SDialogItem tail[] = {
            {"Button", "Scan correction scale factors ", P::IDC_SCALE_GROUP, 7, 323, 136, 40, BS_GROUPBOX | WS_VISIBLE},
            {"Static", "Scale &XY:", P::IDC_SCALE_XY_LABEL, 12, 336, 42, 8, label},
            {"Edit", "", P::IDC_SCALE_XY, 53, 334, 34, 12, edit},
            {"Static", "2^16/Samples", 0xFFFF, 89, 336, 54, 8, SS_LEFTNOWORDWRAP | WS_VISIBLE},
            {"Static", "Scale &Z:", P::IDC_SCALE_Z_LABEL, 12, 350, 42, 8, label},
            {"Edit", "", P::IDC_SCALE_Z, 53, 348, 34, 12, edit},
            {"Static", "2^16/ZRange", 0xFFFF, 89, 350, 54, 8, SS_LEFTNOWORDWRAP | WS_VISIBLE},
            {"Button", "Save to current tqh-File", P::IDC_SAVE, 7, 367, 100, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
            {"Button", "Apply", P::IDC_APPLY, 110, 367, 33, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        };
        items.insert(items.end(), std::begin(tail), std::end(tail));
    }
    RegisterDialogTemplate({CHeadCalibPanel::IDD, "Head Calibration Panel", 0, 0, 150, 385,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, items});
}

// A coefficient as the operator typed it: read as the entry field reads numbers; what is no
// finite number gives 0.
double ParseCoefficient(const CString& text)
{
    const double value = ParseEntryText(text);
    return std::isfinite(value) ? value : 0.0;
}
} // namespace

// The block is looked up before Create because OnInitDialog subscribes to it and takes the
// calibration from it. Without a block the panel still opens, with empty coefficients and no
// calibration to change.
CHeadCalibPanel::CHeadCalibPanel(CWnd* parent) : CPanel(IDD, parent)
{
    RegisterTemplate();
    const CAppServices* app = GetAppServices();
    m_block = app ? app->GetMeassureSystem() : nullptr;
    Create();
}

CHeadCalibPanel::~CHeadCalibPanel() = default;

// Nothing is kept in the profile, so reading succeeds whatever the section holds.
BOOL CHeadCalibPanel::ReadIni(CProfileSection*, CStringValue)
{
    return TRUE;
}

BOOL CHeadCalibPanel::WriteIni(CProfileSection*, CStringValue)
{
    return TRUE;
}

// The range test comes first because both tables are indexed directly. For coefficient 1 (B), fit
// 2 gives "X^2", while fit 1 gives "-" as it has no such term; fit 0 and unknown fits give "-"
// throughout.
const char* CHeadCalibPanel::TermLabel(int fit, int coefficient)
{
    if (coefficient < 0 || coefficient >= kCoefficientCount)
        return "-";
    switch (fit) {
    case 1:
        return kPomfitTerms[coefficient];
    case 2:
        return kMantaTerms[coefficient];
    default:
        return "-";
    }
}

// The order matters: the fields are attached before they are filled, and the calibration is
// fetched before the Show methods read it. The change callbacks come last, so the first filling
// cannot run into Apply and write back to the calibration.
BOOL CHeadCalibPanel::OnInitDialog()
{
    m_approachStart.Attach(IDC_APPROACH_START, this, 0.0, "", 2, 0.1, 0, -1.0, 1.0, TRUE);
    m_dynRefAmp.Attach(IDC_DYN_REF_AMP, this, 0.0, "", 2, 0.01, 0, 0.0, 1.0, TRUE);
    m_scaleXY.Attach(IDC_SCALE_XY, this, 0.0, "", 2, 1.0, 1, kLongMin, kLongMax, TRUE);
    m_scaleZ.Attach(IDC_SCALE_Z, this, 0.0, "", 2, 1.0, 1, kLongMin, kLongMax, TRUE);
    CPanel::OnInitDialog();
    if (auto* fit = static_cast<CComboBox*>(GetDlgItem(IDC_FIT))) {
        // The order of the names makes the list index equal to the fit number, which ShowFit and
        // SelectFit rely on.
        for (const char* name : {"None", "Pomfit", "Manta"})
            fit->AddString(name);
    }
    if (m_block) {
        m_blockNotices.Subscribe(m_block, CEventListener(this, &CHeadCalibPanel::OnBlockNotify));
        m_calibration = m_block->GetCalibration();
    }
    if (m_calibration)
        m_calibrationNotices.Subscribe(m_calibration, CEventListener(this, &CHeadCalibPanel::OnCalibrationNotify));
    ShowLeverValues();
    ShowScales();
    ShowFit();
    for (CEntryField* field : {&m_approachStart, &m_dynRefAmp, &m_scaleXY, &m_scaleZ})
        field->SetChangeCallback(CEntryFieldCallback(this, &CHeadCalibPanel::OnFieldChanged));
    if (const CAppServices* app = GetAppServices(); app && app->GetViewPanels())
        app->GetViewPanels()->AddPanel(this, CPanelManager::kHeadCalibrationPanel);
    CenterWindow();
    return TRUE;
}

void CHeadCalibPanel::ShowLeverValues()
{
    if (!m_calibration)
        return;
    m_dynRefAmp.SetValue(m_calibration->GetDefaultDynRefAmp());
    m_approachStart.SetValue(m_calibration->GetApproachStartPos());
}

void CHeadCalibPanel::ShowScales()
{
    if (!m_calibration)
        return;
    m_scaleXY.SetValue(m_calibration->GetScanScaleXY());
    m_scaleZ.SetValue(m_calibration->GetScanScaleZ());
}

void CHeadCalibPanel::ShowFit()
{
    if (!m_calibration)
        return;
    // A fit number other than 1 or 2 is shown as 0, "None"; the calibration itself is left as it
    // is.
    const int fit = m_calibration->GetScanFit() == 1 || m_calibration->GetScanFit() == 2 ? m_calibration->GetScanFit() : 0;
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_FIT)))
        combo->SetCurSel(fit);
    for (int i = 0; i < kCoefficientCount; ++i) {
        SetDlgItemText(kTermIds[i], TermLabel(fit, i));
        char text[64];
        // "%g" keeps six significant digits, so 0.000123456789 appears as 0.000123457. The edit is
        // therefore a display, not a store of the exact value.
        std::snprintf(text, sizeof(text), "%g", m_calibration->GetScanCorr(i));
        if (auto* edit = static_cast<CEdit*>(GetDlgItem(kCoefficientIds[i]))) {
            edit->SetWindowText(text);
            // Marks the text as not typed by the operator; otherwise Apply would read the rounded
            // number back as an edit.
            edit->SetModify(FALSE);
        }
    }
}

void CHeadCalibPanel::OnFieldChanged(CEntryField*)
{
    Apply();
}

// Takes over all pending edits, whether started by the Apply button or by a change in one of the
// four entry fields. It works in two passes, first collecting and then setting, and calls setters
// only for what was modified.
void CHeadCalibPanel::Apply()
{
    CScanHeadCalibration* calibration = m_calibration;
    if (!calibration)
        return;
    // Everything is read before the first setter: each setter's notice redisplays its group
    // from the calibration, which would drop a typed edit not yet taken.
    struct SField
    {
        CEntryField* field;
        bool modified;
        double value;
    };
    // The setters below address these entries by index, so their order must match: 0 amplitude, 1
    // start position, 2 XY scale, 3 Z scale.
    SField fields[] = {{&m_dynRefAmp, false, 0.0}, {&m_approachStart, false, 0.0}, {&m_scaleXY, false, 0.0},
                       {&m_scaleZ, false, 0.0}};
    for (SField& f : fields) {
        f.modified = f.field->IsModified() != FALSE;
        f.field->ClearSpinChanged();
        if (f.modified)
            f.value = f.field->GetValue();
    }
    bool anyCoefficient = false;
    double coefficients[kCoefficientCount];
    for (int i = 0; i < kCoefficientCount; ++i) {
        auto* edit = static_cast<CEdit*>(GetDlgItem(kCoefficientIds[i]));
        // A missing edit control counts as untouched, which also keeps the parse below from using
        // a null pointer.
        const bool modified = edit && edit->GetModify();
        anyCoefficient = anyCoefficient || modified;
        // An untouched coefficient passes on as the calibration holds it, not as its short text.
        coefficients[i] = modified ? ParseCoefficient(edit->GetWindowText()) : calibration->GetScanCorr(i);
    }

    if (fields[0].modified)
        calibration->SetDefaultDynRefAmp(fields[0].value);
    if (fields[1].modified)
        calibration->SetApproachStartPos(fields[1].value);
    if (fields[2].modified)
        calibration->SetScanScaleXY(fields[2].value);
    if (fields[3].modified)
        calibration->SetScanScaleZ(fields[3].value);
    // With no coefficient typed, none is set, which spares fifteen setter calls and the redisplays
    // they may cause.
    if (!anyCoefficient)
        return;
    // One typed coefficient sends all fifteen. If only B was changed to 0.5, the others are set to
    // the values they already had. A redisplay during the loop may overwrite edits not yet
    // reached, but their new values are already in the array.
    for (int i = 0; i < kCoefficientCount; ++i) {
        if (auto* edit = static_cast<CEdit*>(GetDlgItem(kCoefficientIds[i])))
            edit->SetModify(FALSE);
        calibration->SetScanCorr(i, coefficients[i]);
    }
}

void CHeadCalibPanel::SelectFit()
{
    if (!m_calibration)
        return;
    const auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_FIT));
    // No selection gives -1, which the next line turns into fit 0, just like a missing combo box.
    const int selected = combo ? combo->GetCurSel() : -1;
    m_calibration->SetScanFit(selected == 1 || selected == 2 ? selected : 0);
}

// Writes what the calibration holds at this moment; a coefficient typed but not yet applied is not
// part of it. Without a calibration, a block or a usable path the operator gets the message and no
// file is touched.
void CHeadCalibPanel::Save()
{
    const CString path = m_block ? m_block->GetCalibrationFile() : CString();
    // After a failed start-up load the block names no file: writing "unknown" would leave a
    // stray file in the working folder.
    if (!m_calibration || !m_block || path.IsEmpty() || path == CMeassureSystem::kUnknownPath) {
        ShowMessageBox(this, kNoDestination, nullptr, MB_OK);
        return;
    }
    CString cause;
    // The cause is filled in by the save and only passed on when it fails.
    const BOOL saved = CMeassureSystem::SaveCalibration(*m_calibration, path, &cause);
    if (!saved)
        CMeassureSystem::ShowSaveError(path, cause);
}

// The notification code is tested along with the id, so other notices from the same controls, such
// as focus changes, go on to the base class.
BOOL CHeadCalibPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == IDC_APPLY && code == BN_CLICKED) {
        Apply();
        return TRUE;
    }
    if (id == IDC_SAVE && code == BN_CLICKED) {
        Save();
        return TRUE;
    }
    if (id == IDC_FIT && code == CBN_SELCHANGE) {
        SelectFit();
        return TRUE;
    }
    return CPanel::OnCommand(wParam, lParam);
}

// Only the block pointer is dropped here. The calibration reports its own end through
// OnCalibrationNotify, so after this the values can still be edited, but Save finds no
// destination.
void CHeadCalibPanel::OnBlockNotify(CEventInfo* info)
{
    if (info->GetId() == CFxBlock::NotifyDestroyed)
        m_block = nullptr;
}

void CHeadCalibPanel::OnCalibrationNotify(CEventInfo* info)
{
    switch (info->GetId()) {
    case CEventSource::kDestroyed:
        m_calibration = nullptr;
        break;
    case CScanHeadCalibration::kApproachStartPosChanged:
    case CScanHeadCalibration::kDefaultDynRefAmpChanged:
        ShowLeverValues();
        break;
    case CScanHeadCalibration::kScanScaleChanged:
        ShowScales();
        break;
    // A new fit changes the term labels and a new coefficient changes its edit; ShowFit redraws
    // both, so the two notices share it.
    case CScanHeadCalibration::kScanFitSelected:
    case CScanHeadCalibration::kScanCorrChanged:
        ShowFit();
        break;
    default:
        break;
    }
}

// The subscriptions end first, so no notice can reach a Show method while the window is being
// taken down. Clearing the pointers then makes a late Apply or Save harmless, and the panel leaves
// the manager it joined in OnInitDialog.
void CHeadCalibPanel::OnDestroy()
{
    m_calibrationNotices.Reset();
    m_blockNotices.Reset();
    m_calibration = nullptr;
    m_block = nullptr;
    if (const CAppServices* app = GetAppServices(); app && app->GetViewPanels())
        app->GetViewPanels()->RemovePanel(this);
    CPanel::OnDestroy();
}
