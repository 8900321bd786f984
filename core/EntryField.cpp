/*
 * Formats a double as grouped text with a unit, parses such text back, and keeps an edit control
 * showing one clamped value. The free functions hold the text and step rules; the field's setters
 * store a value and go through Redraw, which clamps it and writes the text. Typed text stays in
 * the control until GetValue parses it, so a step starts from there. A step only arms a timer, and
 * OnTimer makes the report. Two marks record changes: the control's own modify flag for typing,
 * and m_changed for clamps and reports.
 */
#include "core/EntryField.h"

#include "core/NumericHelpers.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace
{
// Indexed by the number of decimals, 0 to 15, so a precision must be capped before the lookup.
constexpr double kPowersOfTen[ENTRY_MAX_PRECISION + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
};

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}
} // namespace

int FormatEntryValue(char* out, double value, WORD precision, const char* unit)
{
    const int decimals = std::min<int>(precision, ENTRY_MAX_PRECISION);
    // The widest number, the largest double with 15 decimals, takes 326 characters.
    char number[ENTRY_FORMAT_BUFFER / 2 + 128];
    int length = FormatFixedC(number, sizeof number, decimals, value);
    // Keeps the copies below inside number, whatever length was reported.
    length = std::clamp(length, 0, static_cast<int>(sizeof number) - 1);

    // Group the integer digits only: the unit may hold digits and points of its own.
    int o = 0;
    int first = 0;
    if (number[0] == '-' || number[0] == '+')
        out[o++] = number[first++];
    int end = first;
    while (end < length && IsDigit(number[end]))
        ++end;
    const int digits = end - first;
    for (int i = 0; i < digits; ++i) {
        // For 1234567, digits is 7, so marks go before i = 1 and i = 4: 1'234'567. The test i > 0
        // keeps 123456 from starting with a mark.
        if (i > 0 && (digits - i) % 3 == 0)
            out[o++] = '\'';
        out[o++] = number[first + i];
    }
    std::memcpy(out + o, number + end, static_cast<size_t>(length - end));
    o += length - end;

    if (unit) {
        // After "-1'234.50", 9 characters, 42 remain for the unit. A number longer than the limit
        // gives room 0, which drops the unit.
        const int room = std::max(0, ENTRY_MAX_TEXT - o);
        const int unitLength = static_cast<int>(strnlen(unit, static_cast<size_t>(room)));
        std::memcpy(out + o, unit, static_cast<size_t>(unitLength));
        o += unitLength;
    }
    out[o] = '\0';
    return o;
}

CString FormatEntryValue(double value, WORD precision, const char* unit)
{
    char text[ENTRY_FORMAT_BUFFER];
    const int length = FormatEntryValue(text, value, precision, unit);
    return CString(text, length);
}

double ParseEntryText(const char* text)
{
    if (!text)
        return 0.0;
    char small[128];
    std::string large;
    char* out = small;
    const size_t length = std::strlen(text);
    // Dropping apostrophes only shortens the text, so length + 1 bytes always suffice. The string
    // is declared outside this block because out still points into it at the parse.
    if (length >= sizeof small) {
        large.resize(length + 1);
        out = large.data();
    }
    char* o = out;
    for (const char* p = text; *p; ++p) {
        if (*p != '\'')
            *o++ = *p;
    }
    *o = '\0';
    return ParseDoubleC(out);
}

double StepEntryValue(double value, BOOL up, int mode, double step, WORD precision)
{
    if (mode == 0)
        return up ? value + step : value - step;

    // Truncating in double: the product of a large value and its precision leaves any integer.
    const double p = kPowersOfTen[std::min<int>(precision, ENTRY_MAX_PRECISION)];
    if (std::trunc(p * value) == 0.0)
        return up ? 1.0 / p : -1.0 / p;      // one unit of the last shown digit
    const bool grow = up ? value > 0.0 : value < 0.0;
    value = grow ? value * 2.0 : value / 2.0;
    // At precision 2, stepping 0.01 down gives 0.005; 100 * 0.005 truncates to 0, so the value
    // becomes 0. The next step down takes the branch above and gives -0.01, which is how stepping
    // crosses zero.
    if (std::trunc(p * value) == 0.0)
        value = 0.0;
    return value;
}

CEntryField::CEntryField() = default;

CEntryField::~CEntryField()
{
    // While this object is whole, so that the spin control goes down as the edit's child.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CEntryField::Attach(UINT id, CWnd* dialog, double value, const CStringValue& unit,
                         WORD precision, double step, int mode, double min, double max,
                         BOOL showSpin)
{
    if (!dialog || GetSafeHwnd() || !SubclassDlgItem(id, dialog))
        return FALSE;

    // The spin fills the right of the client area, measured by the edit's outer size.
    CRect outer;
    GetWindowRect(&outer);
    const int w = outer.Width();
    const int h = outer.Height();
    // The spin takes over the edit's enabled state here, since OnEnable passes on only later
    // changes.
    const DWORD style = SPS_VERTICAL | (showSpin ? WS_VISIBLE : 0) | (IsWindowEnabled() ? 0 : WS_DISABLED);
    // The offsets make the spin 15 wide, equal to ENTRY_SPIN_WIDTH; change them together with that
    // constant.
    const BOOL made = m_spin.Create(style, CRect(w - 19, 0, w - 4, h - 4), this, ENTRY_SPIN_ID);
    if (made) {
        m_spin.SetAssociate(GetSafeHwnd());
        if (showSpin)
            SendMessage(EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, static_cast<WORD>(ENTRY_SPIN_WIDTH)));
    }
    // Stored directly, because SetValue would clamp against the limits from before SetFormat.
    m_value = value;
    SetFormat(unit, precision, step, mode, min, max);
    SetModify(FALSE);
    return made;
}

void CEntryField::SetFormat(const CStringValue& unit, WORD precision, double step, int mode,
                            double min, double max)
{
    m_unit = unit;
    m_precision = precision;
    m_step = step;
    m_mode = mode;
    m_min = min;
    m_max = max;
    // Runs after all fields are set, so the value is clamped and shown with the new settings only.
    Redraw();
}

double CEntryField::SetStep(double step)
{
    return std::exchange(m_step, step);
}

WORD CEntryField::SetPrecision(WORD precision)
{
    const WORD previous = std::exchange(m_precision, precision);
    // Writes the stored value over the text; typing not yet taken by GetValue is lost.
    Redraw();
    return previous;
}

CStringValue CEntryField::SetUnit(const CStringValue& unit)
{
    CStringValue previous = std::exchange(m_unit, unit);
    Redraw();
    return previous;
}

void CEntryField::SetValue(double value)
{
    m_value = value;
    Redraw();
    if (GetSafeHwnd())
        SetModify(FALSE);
}

void CEntryField::SetValueNotify(double value)
{
    m_changed = TRUE;
    // The comparison below uses the clamped result: with a maximum of 10 and 10 stored, setting 12
    // calls nothing.
    const double before = m_value;
    SetValue(value);
    if (m_value != before)
        m_callback.Call(this);
    m_changed = FALSE;
}

void CEntryField::SetLongNotify(LONG value)
{
    m_changed = TRUE;
    SetLong(value);
    m_callback.Call(this);
}

double CEntryField::GetValue()
{
    if (GetSafeHwnd() && GetModify()) {
        m_value = ParseEntryText(GetWindowText());
        Redraw();
        // Setting the window text clears the control's modify flag, so it is set again to keep the
        // user's edit visible to IsModified.
        SetModify(TRUE);
    }
    return m_value;
}

LONG CEntryField::GetLong()
{
    return RoundToInt(GetValue());
}

BOOL CEntryField::IsModified() const
{
    return m_changed || (GetSafeHwnd() && GetModify());
}

void CEntryField::Step(BOOL up)
{
    m_value = StepEntryValue(GetValue(), up, m_mode, m_step, m_precision);
    Redraw();
    // Setting a timer with the same id restarts its countdown, so each further step within the
    // delay postpones the report.
    SetTimer(ENTRY_STEP_TIMER, m_repeatDelay);
}

void CEntryField::Redraw()
{
    // A NaN passes both tests; only parsing could make one, and it never does.
    if (m_value < m_min) {
        m_value = m_min;
        m_changed = TRUE;
    }
    // Tested after the minimum, so the maximum wins if the limits are ever reversed.
    if (m_value > m_max) {
        m_value = m_max;
        m_changed = TRUE;
    }
    if (!GetSafeHwnd())
        return;
    char text[ENTRY_FORMAT_BUFFER];
    FormatEntryValue(text, m_value, m_precision, m_unit);
    SetWindowText(text);
}

void CEntryField::OnKeyDown(UINT vk, UINT repeat, UINT flags)
{
    // The arrow keys are not passed on, so the edit does not also move its caret.
    if (vk == VK_UP)
        Increment();
    else if (vk == VK_DOWN)
        Decrement();
    else
        CEdit::OnKeyDown(vk, repeat, flags);
}

void CEntryField::OnVScroll(UINT code, UINT, CWnd*)
{
    SetFocus();
    if (code == SB_LINEUP)
        Increment();
    else if (code == SB_LINEDOWN)
        Decrement();
}

void CEntryField::OnTimer(UINT_PTR id)
{
    if (id != ENTRY_STEP_TIMER) {
        CEdit::OnTimer(id);
        return;
    }
    // A window timer repeats until killed. Killing it before the callback lets a step made inside
    // the callback arm a new one that survives.
    KillTimer(ENTRY_STEP_TIMER);
    m_changed = TRUE;
    m_callback.Call(this);
}

void CEntryField::OnPaint()
{
    CEdit::OnPaint();
    // The edit paints over its child; the spin draws itself on top again.
    if (m_spin.GetSafeHwnd())
        m_spin.Invalidate(FALSE);
}

void CEntryField::OnEnable(BOOL enable)
{
    CEdit::OnEnable(enable);
    // Disabling a parent window leaves a child's own enabled state unchanged, so the spin has to
    // be told separately.
    if (m_spin.GetSafeHwnd())
        m_spin.EnableWindow(enable);
}
