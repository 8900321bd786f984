/*
 * Moves values between a dialog's controls and variables, one call for each control, in the
 * direction m_bSaveAndValidate gives. Each DDX function first prepares its control, which also
 * records it for a possible failure. A failure throws out of the whole exchange, so a number is
 * stored only after its text has passed the checks, while values stored by earlier calls stay.
 */
#include "platform/DataExchange.h"

#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "platform/Edit.h"
#include "platform/MessageBox.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
bool OnlyBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0';
}

void Complain(CDataExchange* dx, const char* text)
{
    // The box comes first, so that the focus Fail sets is not taken away by it.
    dx->m_pDlgWnd->MessageBox(text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}
} // namespace

HWND CDataExchange::PrepareCtrl(int id)
{
    CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
    // Both fields are reset before Fail can run, so a missing control does not send the focus to
    // the one prepared before it.
    m_lastControl = control ? control->GetSafeHwnd() : nullptr;
    m_lastIsEdit = false;
    if (!m_lastControl)
        Fail();
    return m_lastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
    const HWND control = PrepareCtrl(id);
    // Set after PrepareCtrl, which resets it.
    m_lastIsEdit = true;
    return control;
}

void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_lastControl && IsWindow(m_lastControl)) {
        if (CWnd* control = CWnd::FromHandle(m_lastControl)) {
            control->SetFocus();
            if (m_lastIsEdit)
                control->SendMessage(EM_SETSEL, 0, -1);
        }
    }
    throw CUserException();
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(SendMessage(control, BM_GETCHECK, 0, 0));
    else
        SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    const HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
        CWnd::FromHandle(control)->GetWindowText(value);
    else
        CWnd::FromHandle(control)->SetWindowText(value);
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    const HWND control = dx->PrepareEditCtrl(id);
    CWnd* wnd = CWnd::FromHandle(control);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        text.Format("%d", value);
        wnd->SetWindowText(text);
        return;
    }
    const CString text = wnd->GetWindowText();
    // strtoll tells overflow through errno and does not clear it. "12 " passes, "12x" stops at the
    // x, and 3000000000 is parsed but lies outside the int range.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.GetString(), &end, 10);
    if (end == text.GetString() || !OnlyBlanks(end) || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        Complain(dx, "Please enter an integer.");
    // Reached only with a checked value, as Complain ends in a throw.
    value = static_cast<int>(parsed);
}

void DDX_Text(CDataExchange* dx, int id, double& value)
{
    const HWND control = dx->PrepareEditCtrl(id);
    CWnd* wnd = CWnd::FromHandle(control);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        text.Format("%.15g", value);
        wnd->SetWindowText(text);
        return;
    }
    const CString text = wnd->GetWindowText();
    const char* start = text.GetString();
    while (*start == ' ' || *start == '\t')
        ++start;
    // Decimal numbers only: no hexadecimal, infinity or NaN.
    const char* p = start;
    if (*p == '+' || *p == '-')
        ++p;
    // ".5" and "-3" pass; "." and "inf" do not, though strtod itself would accept "inf".
    const bool decimal = (*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9');
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    char* end = nullptr;
    const double parsed = decimal && !hex ? std::strtod(start, &end) : 0.0;
    // end is still null when the text is not decimal or is hexadecimal, so those two tests must
    // come before OnlyBlanks. A text such as 1e999 overflows to infinity and is refused by
    // isfinite.
    if (!decimal || hex || end == start || !OnlyBlanks(end) || !std::isfinite(parsed))
        Complain(dx, "Please enter a number.");
    value = parsed;
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index)
{
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(SendMessage(control, CB_GETCURSEL, 0, 0));
    else
        SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
