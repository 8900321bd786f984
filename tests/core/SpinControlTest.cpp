// The spin control of the entry field: auto-repeat on the platform clock, its messages, and
// its pixels.
#include "core/EntryField.h"
#include "core/SpinControl.h"
#include "platform/Clock.h"
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "tests/core/EntryFieldDialog.h"
#include "tests/platform/RecordingWnd.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class SpinControlTest : public EntryDialogTest
{
protected:
    void SetUp() override
    {
        EntryDialogTest::SetUp();
        AttachSetPoint(m_field);
    }
    void TearDown() override
    {
        m_field.DestroyWindow();
        EntryDialogTest::TearDown();
    }

    CSpinControl& Spin() { return m_field.GetSpin(); }
    void Mouse(UINT message, CPoint point) { SimulateMouse(&Spin(), message, point, message == WM_MOUSEMOVE ? MK_LBUTTON : 0); }
    // Moves the clock on by ms and gives the value then.
    double After(DWORD ms)
    {
        AdvanceClock(ms);
        return m_field.GetValue();
    }

    static constexpr CPoint kUpper{7, 4};
    static constexpr CPoint kLower{7, 15};
    static constexpr CPoint kOutside{7, 40};

    CEntryField m_field;
};

TEST_F(SpinControlTest, HeldHalfStepsAtOnceThenAfter400AndEvery50MsWhileThePointerIsInside)
{
    Mouse(WM_LBUTTONDOWN, kLower);
    EXPECT_EQ(m_field.GetValue(), -0.5);
    EXPECT_EQ(CWnd::GetFocus(), &m_field);
    EXPECT_EQ(After(399), -0.5);
    EXPECT_EQ(After(1), -1.0);       // 400 ms
    EXPECT_EQ(After(49), -1.0);
    EXPECT_EQ(After(1), -1.5);       // 450
    EXPECT_EQ(After(50), -2.0);      // 500

    Mouse(WM_MOUSEMOVE, kUpper);     // the other half counts as outside
    EXPECT_EQ(After(200), -2.0);
    Mouse(WM_MOUSEMOVE, kOutside);
    EXPECT_EQ(After(200), -2.0);
    Mouse(WM_MOUSEMOVE, kLower);
    EXPECT_EQ(After(50), -2.5);
    EXPECT_EQ(After(50), -3.0);

    Mouse(WM_LBUTTONUP, kLower);
    EXPECT_EQ(After(1000), -3.0);
    // One report, the field's delay after the last step (at 1000 ms).
    EXPECT_EQ(m_probe.times, (std::vector<DWORD>{1700}));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // The upper half steps up; a quick second press is a double click and steps again.
    m_field.SetValue(0.0);
    SimulateDoubleClick(&Spin(), kUpper);
    EXPECT_EQ(m_field.GetValue(), 1.0);
}

TEST_F(SpinControlTest, AModalDialogDuringThePressStopsTheStepsForGood)
{
    Mouse(WM_LBUTTONDOWN, kLower);
    EXPECT_EQ(After(420), -1.0);
    double inside = 0.0;
    RunModal([&] {
        AdvanceClock(200);
        inside = m_field.GetValue();
    });
    EXPECT_EQ(inside, -1.0);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(After(500), -1.0);
    Mouse(WM_LBUTTONUP, kLower);
    EXPECT_EQ(After(100), -1.0);
}

struct MessageCase
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
};

TEST_F(SpinControlTest, OwnMessagesAndUnknownUserMessages)
{
    CLog log;
    CRecordingWnd first(&log, "A");
    CRecordingWnd second(&log, "B");
    ASSERT_TRUE(first.CreateChild(&m_dialog));
    ASSERT_TRUE(second.CreateChild(&m_dialog));
    CWnd gone;
    ASSERT_TRUE(gone.Create(nullptr, "", WS_CHILD, CRect(0, 0, 5, 5), &m_dialog, 0));
    const HWND dead = gone.GetSafeHwnd();
    gone.DestroyWindow();
    log.clear();

    const auto wp = [](const CWnd& w) { return reinterpret_cast<WPARAM>(w.GetSafeHwnd()); };
    const auto lr = [](const CWnd& w) { return reinterpret_cast<LRESULT>(w.GetSafeHwnd()); };
    const MessageCase cases[] = {
        {SPM_SETASSOCIATE, wp(first), 0, lr(m_field)},
        {SPM_SETASSOCIATE, wp(second), 0, lr(first)},
        {SPM_SETASSOCIATE, reinterpret_cast<WPARAM>(dead), 0, -1},
        {SPM_GETASSOCIATE, 0, 0, lr(second)},
        {SPM_GETFLAG, 0, 0, 0},
        {SPM_SETFLAG, 1, 0, 0},
        {SPM_GETFLAG, 0, 0, SPS_FLAG},
        {SPM_SETFLAG, 7, 0, 1},
        {SPM_SETFLAG, 0, 0, 1},
        {SPM_GETFLAG, 0, 0, 0},
        {SPM_GETCOLOR, SPC_SHADOW, 0, static_cast<LRESULT>(SPC_DEFAULT)},
        {SPM_SETCOLOR, SPC_SHADOW, RGB(1, 2, 3), static_cast<LRESULT>(SPC_DEFAULT)},
        {SPM_SETCOLOR, SPC_SHADOW, RGB(4, 5, 6), RGB(1, 2, 3)},
        {SPM_GETCOLOR, SPC_SHADOW, 0, RGB(4, 5, 6)},
        {SPM_SETCOLOR, SPC_COUNT, RGB(9, 9, 9), 0},
        {SPM_GETCOLOR, SPC_COUNT, 0, 0},
        {WM_USER, 1, 2, 0},
        {WM_USER + 3, 1, 2, 0},
        {WM_USER + 200, 1, 2, 0},
    };
    for (const MessageCase& c : cases)
        EXPECT_EQ(Spin().SendMessage(c.message, c.wParam, c.lParam), c.result) << c.message - WM_USER;
    const std::string id = std::to_string(ENTRY_SPIN_ID);
    EXPECT_EQ(log, (CLog{"A command " + id + " 1", "A command " + id + " 2", "B command " + id + " 1"}));

    // The new associate gets the steps.
    Mouse(WM_LBUTTONDOWN, kUpper);
    Mouse(WM_LBUTTONUP, kUpper);
    EXPECT_EQ(m_field.GetValue(), 0.0);
    first.DestroyWindow();
    second.DestroyWindow();
}

class SpinPixelTest : public SpinControlTest
{
protected:
    void SetUp() override
    {
        SpinControlTest::SetUp();
        for (int i = 0; i < SPC_COUNT; ++i)
            Spin().SetColor(i, kColours[i]);
    }
    COLORREF Pixel(int x, int y) { return GetWindowPixel(&Spin(), CPoint(x, y)); }

    static constexpr COLORREF kFace = RGB(200, 200, 200);
    static constexpr COLORREF kArrow = RGB(0, 0, 200);
    static constexpr COLORREF kShadow = RGB(90, 90, 90);
    static constexpr COLORREF kHighlight = RGB(250, 250, 0);
    static constexpr COLORREF kFrame = RGB(200, 0, 0);
    static constexpr COLORREF kColours[SPC_COUNT] = {kFace, kArrow, kShadow, kHighlight, kFrame};
};

TEST_F(SpinPixelTest, ReleasedPressedAndDisabled)
{
    // Released: filled arrow tip, raised edges, the middle line.
    EXPECT_EQ(Pixel(7, 2), kArrow);
    EXPECT_EQ(Pixel(7, 4), kArrow);
    EXPECT_EQ(Pixel(13, 5), kShadow);
    EXPECT_EQ(Pixel(1, 4), kHighlight);
    EXPECT_EQ(Pixel(7, 9), kFrame);
    EXPECT_EQ(Pixel(0, 0), kFrame);
    EXPECT_EQ(Pixel(7, 14), kArrow);

    // The upper half pressed: sunken, the arrow one pixel right and down.
    Mouse(WM_LBUTTONDOWN, kUpper);
    EXPECT_EQ(Pixel(8, 3), kArrow);
    EXPECT_EQ(Pixel(7, 2), kFace);
    EXPECT_EQ(Pixel(13, 5), kFace);
    EXPECT_EQ(Pixel(1, 4), kShadow);
    // Drawn released while the pointer is outside it.
    Mouse(WM_MOUSEMOVE, kOutside);
    EXPECT_EQ(Pixel(7, 2), kArrow);
    Mouse(WM_MOUSEMOVE, kUpper);
    EXPECT_EQ(Pixel(8, 3), kArrow);
    Mouse(WM_LBUTTONUP, kUpper);
    EXPECT_EQ(Pixel(7, 2), kArrow);

    // Disabled, through the field: outlines only.
    m_field.EnableWindow(FALSE);
    EXPECT_EQ(Pixel(7, 2), kArrow);        // the upper arrow's left side
    EXPECT_EQ(Pixel(7, 4), kFace);         // not filled
    EXPECT_EQ(Pixel(7, 5), kHighlight);    // its base
    EXPECT_EQ(Pixel(7, 11), kArrow);       // the lower arrow's base
    EXPECT_EQ(Pixel(8, 13), kHighlight);   // its right side
    EXPECT_EQ(Pixel(7, 14), kHighlight);   // and its tip
}

TEST_F(SpinPixelTest, DefaultColoursComeFromTheSystemTable)
{
    for (int i = 0; i < SPC_COUNT; ++i)
        Spin().SetColor(i, SPC_DEFAULT);
    EXPECT_EQ(Pixel(7, 2), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(Pixel(3, 12), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(Pixel(13, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(Pixel(1, 4), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(7, 9), GetSysColor(COLOR_WINDOWFRAME));
}

// Collects the horizontal scroll codes it is sent.
class CScrollLog : public CWnd
{
public:
    std::vector<UINT> codes;

protected:
    void OnHScroll(UINT code, UINT, CWnd*) override { codes.push_back(code); }
};

TEST_F(SpinPixelTest, AHorizontalControlSplitsLeftAndRight)
{
    CScrollLog associate;
    ASSERT_TRUE(associate.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 60, 40, 80), &m_dialog, 0));
    CSpinControl spin;
    // Bit 1 alone is horizontal; the parent is the first associate.
    ASSERT_TRUE(spin.Create(WS_VISIBLE | 0x2, CRect(0, 0, 21, 11), &associate, 5));
    spin.UpdateWindow();
    // w 21, h 11: the left arrow's tip at (3, 5), the right one's at (16, 5), the line at x 10.
    EXPECT_EQ(GetWindowPixel(&spin, CPoint(3, 5)), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(GetWindowPixel(&spin, CPoint(16, 5)), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(GetWindowPixel(&spin, CPoint(10, 5)), GetSysColor(COLOR_WINDOWFRAME));

    for (CPoint p : {CPoint(10, 5), CPoint(11, 5)}) {
        SimulateMouse(&spin, WM_LBUTTONDOWN, p);
        SimulateMouse(&spin, WM_LBUTTONUP, p);
        AdvanceClock(1000);
    }
    EXPECT_EQ(associate.codes, (std::vector<UINT>{SB_LINELEFT, SB_LINERIGHT}));

    spin.EnableWindow(FALSE);
    const auto pixel = [&](int x, int y) { return GetWindowPixel(&spin, CPoint(x, y)); };
    EXPECT_EQ(pixel(3, 5), GetSysColor(COLOR_BTNTEXT));     // the left arrow's upper side
    EXPECT_EQ(pixel(4, 5), GetSysColor(COLOR_BTNFACE));     // not filled
    EXPECT_EQ(pixel(6, 5), RGB(255, 255, 255));             // its base
    EXPECT_EQ(pixel(13, 5), GetSysColor(COLOR_BTNTEXT));    // the right arrow's base
    EXPECT_EQ(pixel(15, 6), RGB(255, 255, 255));            // its lower side
    spin.DestroyWindow();
    associate.DestroyWindow();
}
} // namespace
