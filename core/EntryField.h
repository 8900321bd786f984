// CEntryField: the numeric input of every panel and dialog. It takes over a dialog's edit
// control and shows one double value with a fixed number of decimals, apostrophes between the
// thousands and a unit right behind the number, clamped to a range. The arrow keys and a spin
// control inside the edit's right edge step the value (linearly, or doubling and halving), and
// the owner hears of stepped changes through a callback that fires once, the repeat delay after
// the last step of a series.
//
// The text rules (format, parse, step) are free functions below, so they hold without windows.
#pragma once

#include "core/Callback.h"
#include "core/SpinControl.h"
#include "core/StringValue.h"
#include "platform/Edit.h"
#include "platform/String.h"
#include "platform/Types.h"

class CEntryField;
using CEntryFieldCallback = CMemberCallback<CEntryField>;

// Decimals beyond this are not shown (more would only show the binary noise of a double).
constexpr WORD ENTRY_MAX_PRECISION = 15;
// The longest text the field shows; a unit that does not fit is cut, the number never.
constexpr int ENTRY_MAX_TEXT = 51;
// The field's stepping timer and the control id of its spin control.
constexpr UINT_PTR ENTRY_STEP_TIMER = 601;
constexpr UINT ENTRY_SPIN_ID = 1000;
// The spin control's width, which is also the edit's right text margin while the spin shows.
constexpr int ENTRY_SPIN_WIDTH = 15;

// The shown text of a value: "%.*f" (precision capped at ENTRY_MAX_PRECISION), apostrophes
// between the thousands of the integer digits ("-1'234.50"), then the unit. At most
// ENTRY_MAX_TEXT characters, the unit cut to fit; a number longer than that alone is shown
// whole, without unit.
CString FormatEntryValue(double value, WORD precision, const char* unit);
// The same into out (at least ENTRY_FORMAT_BUFFER bytes), returning the length.
constexpr int ENTRY_FORMAT_BUFFER = 512;
int FormatEntryValue(char* out, double value, WORD precision, const char* unit);
// The value of a text as the user typed it: apostrophes are dropped, and the leading decimal
// number is read in the "C" locale, whatever follows ("12.5mV" is 12.5). No number, "nan",
// "inf" and hexadecimal give 0; a number beyond the double range gives +-infinity.
double ParseEntryText(const char* text);
// One step up or down. Mode 0 adds or subtracts step. Any other mode is geometric: the value
// doubles in the step's direction (up doubles a positive value and halves a negative one, down
// the reverse); a value that shows as zero at the precision becomes one unit of the last shown
// digit in the step's direction, and a result that shows as zero becomes exactly 0.
double StepEntryValue(double value, BOOL up, int mode, double step, WORD precision);

class CEntryField : public CEdit
{
public:
    CEntryField();
    ~CEntryField() override;

    // Takes over the dialog's edit control id, puts the spin control (id ENTRY_SPIN_ID) into its
    // right edge, shown only with showSpin, and shows the value in the format. FALSE when the
    // dialog has no such control or it is already taken over; else whether the spin control
    // was made.
    BOOL Attach(UINT id, CWnd* dialog, double value, const CStringValue& unit, WORD precision,
                double step, int mode, double min, double max, BOOL showSpin);

    void SetFormat(const CStringValue& unit, WORD precision, double step, int mode, double min,
                   double max);
    double SetStep(double step);                    // each returns the previous setting
    WORD SetPrecision(WORD precision);
    CStringValue SetUnit(const CStringValue& unit);
    void SetRepeatDelay(UINT ms) { m_repeatDelay = ms; }
    void SetChangeCallback(const CEntryFieldCallback& callback) { m_callback = callback; }

    // Store and show (clamped) without a report; the text counts as not edited.
    void SetValue(double value);
    void SetLong(LONG value) { SetValue(static_cast<double>(value)); }
    // The same, then the callback when the stored value changed; the changed mark is clear after.
    void SetValueNotify(double value);
    // The same, then always the callback; the changed mark stays set.
    void SetLongNotify(LONG value);

    // Takes over text the user edited (then still marked as edited) and returns the value.
    double GetValue();
    // The value last stored or taken, whatever has been typed since.
    double GetStoredValue() const { return m_value; }
    // GetValue rounded half away from zero, as the display rounds.
    LONG GetLong();

    // The user edited the text, or the program changed the value (a step report, a clamp).
    BOOL IsModified() const;
    void ClearSpinChanged() { m_changed = FALSE; }

    void Increment() { Step(TRUE); }
    void Decrement() { Step(FALSE); }

    CSpinControl& GetSpin() { return m_spin; }
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }

protected:
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnVScroll(UINT code, UINT pos, CWnd* scrollBar) override;
    void OnTimer(UINT_PTR id) override;
    void OnPaint() override;
    void OnEnable(BOOL enable) override;

private:
    void Step(BOOL up);
    // Clamps (setting the changed mark when it had to) and shows the value.
    void Redraw();

    UINT m_repeatDelay = 700;
    CEntryFieldCallback m_callback;
    BOOL m_changed = FALSE;
    int m_mode = 0;
    double m_step = 1.0;
    CStringValue m_unit;
    WORD m_precision = 0;
    double m_value = 0.0;
    CSpinControl m_spin;
    double m_min = -2147483648.0;
    double m_max = 2147483647.0;
};
