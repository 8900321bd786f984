// The numeric entry field: its text rules as pure functions, then the field on a dialog's edit.
#include "core/EntryField.h"
#include "platform/Clock.h"
#include "platform/InputSimulation.h"
#include "tests/core/EntryFieldDialog.h"
#include "tests/support/GermanLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// A row gives the three inputs and the exact text they must yield; the text also labels a failing
// row.
struct FormatCase
{
    double value;
    WORD precision;
    const char* unit;
    const char* text;
};

// Groups of three are counted leftwards from the decimal point and the sign is not a digit, so
// -1234 becomes -1'234 while -123 gets no apostrophe after its minus.
TEST(EntryFieldTextTest, FormatGroupsTheIntegerDigitsAndAppendsTheUnit)
{
    const FormatCase cases[] = {
        {1234567.0, 2, "mV", "1'234'567.00mV"},
        {999.0, 2, "mV", "999.00mV"},
        {-1234.0, 0, "", "-1'234"},
        {-123.0, 0, "", "-123"},
        {-1234.5, 1, "", "-1'234.5"},
        {1234.0, 0, "a.u.", "1'234a.u."},      // a point in the unit is not the decimal point
        {1000.0, 0, "m2", "1'000m2"},          // nor are its digits part of the number
        {0.0, 2, "nA", "0.00nA"},
        {100.0, 0, "", "100"},
        {-2147483648.0, 0, "", "-2'147'483'648"},
        {1.0 / 3.0, 20, "", "0.333333333333333"},   // at most 15 decimals
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(std::string(FormatEntryValue(c.value, c.precision, c.unit)), c.text) << c.text;
}

// The number takes 13 characters here, sign, apostrophes and point included, so the unit gets
// whatever is left up to ENTRY_MAX_TEXT and loses the rest of its 60 letters.
TEST(EntryFieldTextTest, FormatCutsOnlyTheUnitAtTheLongestText)
{
    const std::string unit(60, 'u');
    const std::string text(FormatEntryValue(-1234567.25, 2, unit.c_str()));
    // Fatal on purpose: substr(13) below would throw on a text shorter than 13 characters.
    ASSERT_EQ(text.size(), static_cast<size_t>(ENTRY_MAX_TEXT));
    EXPECT_EQ(text.substr(0, 13), "-1'234'567.25");
    EXPECT_EQ(text.substr(13), std::string(ENTRY_MAX_TEXT - 13, 'u'));

    // A number that alone is longer stays whole, without unit.
    const std::string huge(FormatEntryValue(std::ldexp(1.0, 200), 0, "V"));
    // 2 to the power of 200 has 61 digits: a leading group of one and 20 groups of three, each
    // with an apostrophe before it.
    EXPECT_EQ(huge.size(), 61u + 20u);         // 61 digits, 20 apostrophes
    EXPECT_EQ(huge.substr(0, 10), "1'606'938'");
    // These are the true last digits of the power of two, so the number is written out in full and
    // not filled up with zeros.
    EXPECT_EQ(huge.substr(huge.size() - 4), "'376");
}

struct ParseCase
{
    const char* text;
    double value;
};

// Reading skips leading blanks and apostrophes and stops at the first character that cannot
// continue a decimal number. Words and hexadecimal forms that strtod would accept count as no
// number: "0x10" ends at the x and gives 0. An overflow keeps its signed infinity, which a field
// can then clamp to its limit.
TEST(EntryFieldTextTest, ParseTakesTheLeadingDecimalNumberInAnyLocale)
{
    const ParseCase cases[] = {
        {"1'500", 1500.0},
        {"-1'234.50nA", -1234.5},
        {"12.5mV", 12.5},
        {"  7", 7.0},
        {"abc", 0.0},
        {"nan", 0.0},
        {"inf", 0.0},
        {"0x10", 0.0},
        {"", 0.0},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"-1e999", -std::numeric_limits<double>::infinity()},
    };
    // With a decimal comma in force, a read that follows the locale would stop at the point and
    // make 12 of "12.5mV". The object has to live until the last parse.
    GermanLocale german;
    for (const ParseCase& c : cases)
        EXPECT_EQ(ParseEntryText(c.text), c.value) << c.text;
    // A long text is read like a short one.
    EXPECT_EQ(ParseEntryText((std::string(200, ' ') + "2'5").c_str()), 25.0);
    // A null pointer counts as an empty text.
    EXPECT_EQ(ParseEntryText(nullptr), 0.0);
}

// The step matters in mode 0 only; the geometric rows carry 1.0 there and their results do not
// depend on it.
struct StepCase
{
    double from;
    BOOL up;
    int mode;
    double step;
    WORD precision;
    double to;
};

// Geometric steps double away from zero and halve towards it, so up from -8 is -4. Zero cannot be
// doubled, so the first step out of it is one unit of the last decimal, 0.01 at precision 2. A
// halved value that would display as zero becomes zero, but others are not rounded to the
// precision: 3 at precision 0 gives 1.5.
TEST(EntryFieldTextTest, StepIsLinearOrDoublesAndHalves)
{
    const StepCase cases[] = {
        {0.0, TRUE, 0, 0.5, 2, 0.5},
        {0.0, FALSE, 0, 0.5, 2, -0.5},
        // geometric, precision 2
        {0.0, TRUE, 1, 1.0, 2, 0.01},
        {0.01, TRUE, 1, 1.0, 2, 0.02},
        {0.02, TRUE, 1, 1.0, 2, 0.04},
        {0.01, FALSE, 1, 1.0, 2, 0.0},        // 0.005 shows as zero
        {0.0, FALSE, 1, 1.0, 2, -0.01},
        {-0.01, FALSE, 1, 1.0, 2, -0.02},
        {-0.01, TRUE, 1, 1.0, 2, 0.0},
        {-8.0, TRUE, 1, 1.0, 2, -4.0},
        {3.0, FALSE, 1, 1.0, 0, 1.5},
        {1.0, FALSE, 7, 1.0, 0, 0.0},         // any mode but 0 is geometric
        {1e12, TRUE, 1, 1.0, 2, 2e12},        // far beyond the int range
        {1e12, FALSE, 1, 1.0, 20, 5e11},
    };
    for (const StepCase& c : cases)
        EXPECT_EQ(StepEntryValue(c.from, c.up, c.mode, c.step, c.precision), c.to)
            << c.from << (c.up ? " up" : " down") << " mode " << c.mode;
}

using EntryFieldTest = EntryDialogTest;

// The spin takes the rightmost 15 of the 116 client pixels, from 101 to 116, over the full height.
// The edit's right margin is set to the same width so that the text does not run under it.
TEST_F(EntryFieldTest, AttachShowsTheValueAndPlacesTheSpinInTheRightOfTheClientArea)
{
    // Being local, the field goes before TearDown destroys the dialog that owns its edit.
    CEntryField field;
    AttachSetPoint(field, 1234.5);
    EXPECT_EQ(std::string(field.GetWindowText()), "1'234.50nA");
    EXPECT_FALSE(field.IsModified());

    CSpinControl& spin = field.GetSpin();
    EXPECT_EQ(spin.GetParent(), &field);
    EXPECT_EQ(spin.GetDlgCtrlID(), static_cast<int>(ENTRY_SPIN_ID));
    EXPECT_TRUE(spin.IsWindowVisible());
    CRect client, spinRect;
    field.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 116, 19));
    spin.GetWindowRect(&spinRect);
    // GetWindowRect answers in screen coordinates, so the rectangle is brought into the field's
    // client area before it is compared.
    field.ScreenToClient(&spinRect);
    EXPECT_EQ(spinRect, CRect(101, 0, 116, 19));
    EXPECT_EQ(HIWORD(field.GetMargins()), ENTRY_SPIN_WIDTH);
    EXPECT_EQ(reinterpret_cast<HWND>(spin.GetAssociate()), field.GetSafeHwnd());

    // The field passes its enabled state on.
    field.EnableWindow(FALSE);
    // Disabling a parent does not alter a child's own enabled flag, so this holds only if the
    // field switches the spin itself.
    EXPECT_FALSE(spin.IsWindowEnabled());
    field.EnableWindow(TRUE);
    EXPECT_TRUE(spin.IsWindowEnabled());
}

// A refused Attach returns FALSE and leaves the field without a window. The first field stays
// attached while the second one tries for the same edit, which is what makes that control taken.
TEST_F(EntryFieldTest, AttachRefusesAMissingOrTakenControlAndHidesASpinNotAskedFor)
{
    CEntryField missing, taken, plain;
    EXPECT_FALSE(missing.Attach(4711, &m_dialog, 0, "", 0, 1, 0, 0, 1, TRUE));
    EXPECT_FALSE(missing.GetSafeHwnd());
    CEntryField first;
    AttachSetPoint(first);
    EXPECT_FALSE(taken.Attach(IDC_ENTRY_FIELD, &m_dialog, 0, "", 0, 1, 0, 0, 1, TRUE));

    // Without a spin the right margin stays 0 and the whole width serves the text. The unit is a
    // single byte beyond ASCII and must come through unchanged.
    EXPECT_TRUE(plain.Attach(IDC_ENTRY_OTHER, &m_dialog, 0, "\xB0", 1, 15, 0, -180, 180, FALSE));
    EXPECT_FALSE(plain.GetSpin().IsWindowVisible());
    EXPECT_EQ(HIWORD(plain.GetMargins()), 0);
    EXPECT_EQ(std::string(plain.GetWindowText()), "0.0\xB0");
}

struct TypedCase
{
    const char* typed;
    double value;
    const char* shown;
    bool clamped;           // sets the changed mark beside the edited one
};

// GetValue parses the typed text, clamps it and rewrites the window in the field's format.
// IsModified is true for either of two marks, the edit's own and the field's changed mark, so the
// row clears the first to see whether clamping set the second.
TEST_F(EntryFieldTest, GetValueTakesOverTypedTextClampedAndStillMarkedAsEdited)
{
    const TypedCase cases[] = {
        {"1'500", 1500.0, "1'500.00nA", false},
        {"12.5mV", 12.5, "12.50nA", false},
        {"abc", 0.0, "0.00nA", false},
        {"nan", 0.0, "0.00nA", false},
        {"-5000", -1000.0, "-1'000.00nA", true},
        {"1e999", 10000.0, "10'000.00nA", true},
    };
    CEntryField field;
    AttachSetPoint(field, 3.0);
    for (const TypedCase& c : cases) {
        field.SetValue(3.0);
        EXPECT_FALSE(field.IsModified());
        field.SetFocus();
        // Selecting everything makes the typed text replace the shown value instead of being
        // inserted into it.
        field.SetSel(0, -1);
        SimulateText(c.typed);
        EXPECT_TRUE(field.IsModified()) << c.typed;
        EXPECT_EQ(field.GetValue(), c.value) << c.typed;
        EXPECT_EQ(std::string(field.GetWindowText()), c.shown) << c.typed;
        EXPECT_TRUE(field.GetModify()) << c.typed;
        field.SetModify(FALSE);
        EXPECT_EQ(field.IsModified() != FALSE, c.clamped) << c.typed;
        // A clamped row leaves the changed mark set, and the next row expects to start unmodified.
        field.ClearSpinChanged();
    }
}

// Attach itself clamps, 12 to the upper limit 10, and the mark outlasts reading the value until
// ClearSpinChanged takes it away.
TEST_F(EntryFieldTest, ClampingMarksTheValueAsChanged)
{
    CEntryField field;
    ASSERT_TRUE(field.Attach(IDC_ENTRY_FIELD, &m_dialog, 12, "", 0, 1, 0, 0, 10, TRUE));
    EXPECT_EQ(std::string(field.GetWindowText()), "10");
    EXPECT_EQ(field.GetValue(), 10.0);
    EXPECT_TRUE(field.IsModified());
    field.ClearSpinChanged();
    EXPECT_FALSE(field.IsModified());
}

// Truncation would give 2 for 2.6 and -2 for -2.7; rounding to the nearest gives 3 and -3.
TEST_F(EntryFieldTest, GetLongRoundsAsTheDisplayDoes)
{
    CEntryField field;
    ASSERT_TRUE(field.Attach(IDC_ENTRY_FIELD, &m_dialog, 0, "", 1, 1, 0, -10, 10, TRUE));
    // Only the first pair names its type; the list takes its element type from it and the other
    // pairs convert.
    for (auto [value, rounded] : {std::pair{2.4, 2}, {2.6, 3}, {-2.7, -3}, {-2.4, -2}}) {
        field.SetValue(value);
        EXPECT_EQ(field.GetLong(), rounded) << value;
    }
}

// The steps fall at 0, 100, 200, 300 and 400 ms and each one restarts the 700 ms delay, so the
// single report comes at 400 + 700 = 1100.
TEST_F(EntryFieldTest, ArrowKeysStepAndReportOnceTheDelayAfterTheLastStep)
{
    CEntryField field;
    AttachSetPoint(field);
    field.SetFocus();
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            AdvanceClock(100);
        SimulateKey(VK_UP);
    }
    EXPECT_EQ(std::string(field.GetWindowText()), "2.50nA");
    // A step alone does not mark the field; the mark appears together with the report.
    EXPECT_FALSE(field.IsModified());
    AdvanceClock(699);
    EXPECT_TRUE(m_probe.times.empty());
    AdvanceClock(1);
    ASSERT_EQ(m_probe.times, (std::vector<DWORD>{1100}));
    EXPECT_EQ(m_probe.values.front(), 2.5);
    EXPECT_TRUE(field.IsModified());
    AdvanceClock(2000);
    EXPECT_EQ(m_probe.times.size(), 1u);

    // A held key steps once per repeat; Down mirrors Up.
    SimulateKeyDown(VK_DOWN);
    // The first press and three repeats make four steps of 0.5, from 2.5 down to 0.5, and again a
    // single report follows.
    for (int i = 0; i < 3; ++i) {
        AdvanceClock(30);
        SimulateKeyDown(VK_DOWN, 0, TRUE);
    }
    SimulateKeyUp(VK_DOWN);
    EXPECT_EQ(field.GetValue(), 0.5);
    AdvanceClock(700);
    EXPECT_EQ(m_probe.times.size(), 2u);
}

// SetValueNotify compares the clamped value with the current one and reports only a difference, at
// once and without the delay of the arrow keys. SetLongNotify reports even an equal value.
TEST_F(EntryFieldTest, NotifyingSettersReportAsRuled)
{
    CEntryField field;
    AttachSetPoint(field, 2.0);

    field.SetValueNotify(2.0);                 // the value already shown
    EXPECT_TRUE(m_probe.times.empty());
    field.SetValueNotify(20000.0);             // clamped, so changed
    EXPECT_EQ(m_probe.values, (std::vector<double>{10000.0}));
    // Unlike the clamping in Attach, this one leaves no mark behind.
    EXPECT_FALSE(field.IsModified());
    // Equal to the value that the clamping left, so there is no second report.
    field.SetValueNotify(10000.0);
    EXPECT_EQ(m_probe.values.size(), 1u);

    field.SetLongNotify(10000);                // always reports, and stays marked
    field.SetLongNotify(7);
    EXPECT_EQ(m_probe.values, (std::vector<double>{10000.0, 10000.0, 7.0}));
    EXPECT_TRUE(field.IsModified());

    field.SetValue(8.0);                       // never reports
    EXPECT_EQ(m_probe.values.size(), 3u);
}

TEST_F(EntryFieldTest, FormatSettersRedrawAndReturnThePreviousSetting)
{
    CEntryField field;
    AttachSetPoint(field, 1500.0);
    EXPECT_EQ(field.SetPrecision(0), 2);
    EXPECT_EQ(std::string(field.GetWindowText()), "1'500nA");
    EXPECT_EQ(std::string(field.SetUnit("mV")), "nA");
    EXPECT_EQ(std::string(field.GetWindowText()), "1'500mV");
    // The new step takes effect with the next Increment, 1500 to 1600, and does not touch the
    // value itself.
    EXPECT_EQ(field.SetStep(100.0), 0.5);
    field.Increment();
    EXPECT_EQ(field.GetValue(), 1600.0);
    // The value 1600 is beyond the new limit of 1000. The Decrement that follows then halves to
    // 500, where a linear step of 1.0 would give 999.
    field.SetFormat("", 1, 1.0, 1, 0.0, 1000.0);   // geometric, and the value clamped
    EXPECT_EQ(std::string(field.GetWindowText()), "1'000.0");
    field.Decrement();
    EXPECT_EQ(field.GetValue(), 500.0);
}
} // namespace
