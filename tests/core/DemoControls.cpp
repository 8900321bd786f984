/*
 * Builds the shared demo template and ties its controls to whichever window hosts them, a modal
 * dialog or a panel. Attach comes first: it binds the fields and buttons and sets the callbacks,
 * and the other methods then work through those fields. Take and Show move the four values out of
 * and into the fields as one SDemoValues. What the user does is kept in three records: an Apply
 * click adds to applied, the saving data exchange fills taken, and field and Hold reports add to
 * events.
 */
#include "tests/core/DemoControls.h"

#include "platform/Button.h"
#include "platform/DataExchange.h"
#include "platform/Dialog.h"
#include "platform/Edit.h"
#include "platform/Static.h"

void RegisterDemoTemplate()
{
    constexpr DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | WS_VISIBLE;
    constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
    constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
    // Everything below the expander ("<<") is cut off while it is collapsed.
    static const SDialogItem items[] = {
        {"Static", "Set point", -1, 7, 10, 40, 8, kLabel},
        {"Edit", "", IDC_DEMO_SETPOINT, 50, 7, 80, 14, kEdit},
        {"Static", "Gain", -1, 7, 28, 40, 8, kLabel},
        {"Edit", "", IDC_DEMO_GAIN, 50, 25, 80, 14, kEdit},
        {"Static", "Angle", -1, 7, 46, 40, 8, kLabel},
        {"Edit", "", IDC_DEMO_ANGLE, 50, 43, 80, 14, kEdit},
        {"Button", "&Apply", IDC_DEMO_APPLY, 140, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "OK", IDOK, 140, 25, 50, 14, kButton},
        {"Button", "Cancel", IDCANCEL, 140, 43, 50, 14, kButton},
        {"Button", "<<", IDC_DEMO_MORE, 140, 61, 50, 14, kButton},
        {"Static", "Offset", -1, 7, 86, 40, 8, kLabel},
        {"Edit", "", IDC_DEMO_OFFSET, 50, 83, 80, 14, kEdit},
        {"Button", "Hold", IDC_DEMO_HOLD, 140, 83, 50, 14, kButton},
    };
    // The height of 104 has to cover the fourth row, which ends at 83 + 14 = 97, while the
    // expander ends at 61 + 14 = 75 and so stays above the part that is cut off.
    RegisterDialogTemplate({IDD_DEMO, "Entry Field Demo", 20, 20, 197, 104, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, items});
}

BOOL CDemoControls::Attach(CWnd* dialog)
{
    const SDemoValues start;
    // Attach reports whether the spin came about; the field itself is there once it has a window.
    m_setPoint.Attach(IDC_DEMO_SETPOINT, dialog, start.setPoint, "nA", 2, 0.5, 0, -1000.0, 10000.0, TRUE);
    // The 1 after the step makes the gain step differently from the other fields: two steps up
    // from 1.00 give 4.00, not 3.00. The lower limit of 0.01 keeps the gain above zero.
    m_gain.Attach(IDC_DEMO_GAIN, dialog, start.gain, "", 2, 1.0, 1, 0.01, 1000.0, TRUE);
    m_angle.Attach(IDC_DEMO_ANGLE, dialog, start.angle, "\xB0", 1, 15.0, 0, -180.0, 180.0, FALSE);
    m_offset.Attach(IDC_DEMO_OFFSET, dialog, start.offset, "V", 3, 0.001, 0, -10.0, 10.0, TRUE);
    for (const CWnd* field : {&m_setPoint, &m_gain, &m_angle, &m_offset})
        if (!field->GetSafeHwnd())
            return FALSE;
    if (!m_more.SubclassDlgItem(IDC_DEMO_MORE, dialog) || !m_hold.SubclassDlgItem(IDC_DEMO_HOLD, dialog))
        return FALSE;
    // The callbacks are set only once all controls are bound, so a failed Attach leaves none
    // behind. They point to this object, which therefore has to stay at its address.
    for (CEntryField* field : {&m_setPoint, &m_gain, &m_angle, &m_offset})
        field->SetChangeCallback(CEntryFieldCallback(this, &CDemoControls::OnFieldChanged));
    m_hold.SetLeftDownCallback(CButtonCallback(this, &CDemoControls::OnHoldDown));
    m_hold.SetLeftUpCallback(CButtonCallback(this, &CDemoControls::OnHoldUp));
    return TRUE;
}

SDemoValues CDemoControls::Take()
{
    // The order follows the members of SDemoValues. All are doubles, so reordering the struct
    // alone would swap values without a compile error.
    return {m_setPoint.GetValue(), m_gain.GetValue(), m_angle.GetValue(), m_offset.GetValue()};
}

void CDemoControls::Show(const SDemoValues& values)
{
    m_setPoint.SetValue(values.setPoint);
    m_gain.SetValue(values.gain);
    m_angle.SetValue(values.angle);
    m_offset.SetValue(values.offset);
}

BOOL CDemoControls::OnCommand(WPARAM wParam)
{
    // The low word is the control's id and the high word its notification code. FALSE lets the
    // host pass the command on to its base class, which OK and Cancel need.
    if (LOWORD(wParam) != IDC_DEMO_APPLY || HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    applied.push_back(Take());
    return TRUE;
}

void CDemoControls::Exchange(CDataExchange* dx)
{
    // An exchange in the other direction, towards the controls, leaves taken and the fields
    // untouched.
    if (dx->m_bSaveAndValidate)
        taken = Take();
}

void CDemoControls::OnFieldChanged(CEntryField* field)
{
    // A report from the gain field is recorded as "changed 9202".
    events.push_back("changed " + std::to_string(field->GetDlgCtrlID()));
    field->ClearSpinChanged();
}
