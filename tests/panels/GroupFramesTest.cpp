// The instrument dialogs, notices and panels as the operator sees them: no label, button or
// field crosses a group box's frame. Each control is pictured alone (group boxes hidden) and the
// box of what it draws must hold no pixel that the group boxes draw (their lines and titles).
#include "comm/ST9Device.h"
#include "control/FeedbackControl.h"
#include "control/FxBlock.h"
#include "control/MeassureSystem.h"
#include "control/TipApproach.h"
#include "control/TipScan.h"
#include "core/Panel.h"
#include "panels/ApproachPanel.h"
#include "panels/ComPortDlg.h"
#include "panels/CommErrorDlg.h"
#include "panels/DfmModesDlg.h"
#include "panels/ErrorDlg.h"
#include "panels/FreqErrorDlg.h"
#include "panels/HeadCalibPanel.h"
#include "panels/ProcessDlg.h"
#include "panels/ScanHeadCalibDlg.h"
#include "platform/Button.h"
#include "platform/WindowImage.h"
#include "tests/panels/DialogsTestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <vector>

namespace
{
using Check = std::function<void(CWnd*)>;

class GroupFramesTest;

// One row of the test: how to bring a window up and how many group boxes it must show. The number
// has to match exactly, so a group box that is missing or added fails the test.
struct SFramedWindow
{
    const char* name;
    int groupBoxes;      // shown in it
    // A plain function pointer, so the functions in kWindows can capture nothing and work with the
    // fixture passed in.
    void (*open)(GroupFramesTest& test, const Check& check);
};

void PrintTo(const SFramedWindow& window, std::ostream* out)
{
    *out << window.name;
}

bool IsGroupBox(CWnd* wnd)
{
    // The button kind is a number in the low style bits, not a flag, so it is masked out and
    // compared as a whole.
    return wnd->GetClassName().CompareNoCase("Button") == 0 && (wnd->GetStyle() & BS_TYPEMASK) == BS_GROUPBOX;
}

// Client coordinates of the window, the ones used to address pixels in its pictures.
CRect RectIn(CWnd* window, CWnd* control)
{
    CRect rect;
    control->GetWindowRect(&rect);
    window->ScreenToClient(&rect);
    return rect;
}

CString Describe(CWnd* control)
{
    CString text;
    text.Format("\"%s\" (id %d)", control->GetWindowText().GetString(), control->GetDlgCtrlID());
    return text;
}

// The window's picture with its pending paints done.
CWindowImage Picture(CWnd* window)
{
    // Paints the window and its children at once, and the short run afterwards lets posted work
    // finish. The pictures are compared pixel by pixel, so a paint left over would show up as
    // drawing.
    window->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    RunFor(20);
    return CWindowImage(window);
}

void ShowAll(const std::vector<CWnd*>& windows, bool show)
{
    for (CWnd* w : windows)
        w->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
}

::testing::AssertionResult ControlsClearOfGroupFrames(CWnd* window, int groupBoxes)
{
    // Three kinds of picture are compared: nothing shown, the group boxes alone, and one control
    // alone. What differs from the empty picture was drawn by whatever was shown.
    std::vector<CWnd*> groups;
    std::vector<CWnd*> controls;
    // Direct children only, and just the visible ones, so that restoring at the end doesn't bring
    // up controls the dialog had hidden.
    for (CWnd* c = window->GetTopWindow(); c; c = c->GetNextWindow())
        if (c->IsWindowVisible())
            (IsGroupBox(c) ? groups : controls).push_back(c);
    if (static_cast<int>(groups.size()) != groupBoxes)
        return ::testing::AssertionFailure() << groups.size() << " group boxes shown";
    if (groups.empty())
        return ::testing::AssertionSuccess();
    ShowAll(groups, false);
    ShowAll(controls, false);
    const CWindowImage bare = Picture(window);
    ShowAll(groups, true);
    const CWindowImage frames = Picture(window);
    ShowAll(groups, false);
    auto framePixel = [&](int x, int y) { return frames.GetPixel(x, y) != bare.GetPixel(x, y); };
    int framePixels = 0;
    // Guards against an empty comparison: if the frames were not painted, no control could cross
    // them and the window would pass. Overlapping group boxes count pixels twice, which doesn't
    // matter because the sum is tested only against zero.
    for (CWnd* g : groups) {
        const CRect r = RectIn(window, g);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                framePixels += framePixel(x, y) ? 1 : 0;
    }
    std::ostringstream crossings;
    for (CWnd* c : controls) {
        c->ShowWindow(SW_SHOWNA);
        const CWindowImage alone = Picture(window);
        c->ShowWindow(SW_HIDE);
        // The box of what the control draws.
        const CRect r = RectIn(window, c);
        // Grows from empty by one-pixel rectangles. Drawn pixels at (10,4) and (20,9) give the box
        // (10,4)-(21,10), so a frame pixel at (15,6) is a crossing although the control drew
        // nothing there.
        CRect ink;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (alone.GetPixel(x, y) != bare.GetPixel(x, y))
                    ink.UnionRect(ink, CRect(x, y, x + 1, y + 1));
        for (CWnd* g : groups) {
            CRect both;
            // Also skips a control that drew nothing, since its box is empty.
            if (!both.IntersectRect(ink, RectIn(window, g)))
                continue;
            bool crossed = false;
            for (int y = both.top; y < both.bottom && !crossed; ++y)
                for (int x = both.left; x < both.right && !crossed; ++x)
                    if (framePixel(x, y)) {
                        crossings << Describe(c).GetString() << " drawn in (" << ink.left << "," << ink.top << ")-("
                                  << ink.right << "," << ink.bottom << ") crosses the frame of "
                                  << Describe(g).GetString() << " at (" << x << "," << y << ")\n";
                        // Ends both loops, so a control is reported once per group box, at the
                        // first frame pixel found.
                        crossed = true;
                    }
        }
    }
    // Done before the verdicts, because the caller goes on to use the window, for instance to
    // click Cancel.
    ShowAll(groups, true);
    ShowAll(controls, true);
    if (framePixels == 0)
        return ::testing::AssertionFailure() << "the group boxes draw nothing";
    if (!crossings.str().empty())
        return ::testing::AssertionFailure() << crossings.str();
    return ::testing::AssertionSuccess();
}

// The functions in kWindows stand outside the class, so the using lines and the small forwarders
// below give them the fixture's members.
class GroupFramesTest : public CReadySimulatorFixture, public ::testing::WithParamInterface<SFramedWindow>
{
public:
    using CSimulatorFixture::feedback;
    using CSimulatorFixture::link;
    using CSimulatorFixture::scan;
    using CSimulatorFixture::system;
    using CSimulatorFixture::approach;

    // A modal dialog of an operation, checked as it opens, then cancelled.
    static void Modal(const std::function<int()>& operation, const Check& check,
                      const std::function<void(CDialog*)>& prepare = {})
    {
        RunWithScript(operation, [&](CDialog* d) {
            if (prepare)
                prepare(d);
            check(d);
            // The modal loop has to end or the operation wouldn't return. Cancel is clicked when
            // Escape leaves the dialog up.
            SimulateKey(VK_ESCAPE);
            if (d->IsWindowVisible())
                ClickItem(d, IDCANCEL);
        });
    }

    // A block's panel, shown.
    static void BlockPanel(CFxBlock* block, const Check& check)
    {
        auto* panel = dynamic_cast<CPanel*>(block->GetPanel());
        // A failure leaves only this function without running the check; the test then also fails
        // on its checked flag.
        ASSERT_NE(panel, nullptr);
        panel->Show();
        check(panel);
    }

    CWnd* Main() const { return MainWindow(); }
    bool IsIdle() const { return Idle(); }
};

const SFramedWindow kWindows[] = {
    {"OperatingMode", 1, [](GroupFramesTest& t, const Check& c) { t.Modal([&] { return t.system->ShowOperatingModeDialog(); }, c); }},
    {"SensorConfiguration", 1, [](GroupFramesTest& t, const Check& c) { t.Modal([&] { return t.system->ShowSensorDialog(); }, c); }},
    {"ScanConfiguration", 1, [](GroupFramesTest& t, const Check& c) { t.Modal([&] { return t.scan->ShowConfigDialog(); }, c); }},
    {"Diagnosis", 2,
     [](GroupFramesTest& t, const Check& c) {
         // Given time to settle before the pictures, since text that changes between two of them
         // would count as drawn by a control. The result of the wait isn't used: the check goes
         // ahead even if the system isn't idle.
         t.Modal([&] { return t.system->ShowDiagnosisDialog(); }, c, [&](CDialog*) {
             RunFor(700);
             RunUntil([&] { return t.IsIdle(); }, 500);
         });
     }},
    {"DfmModes", 4, [](GroupFramesTest& t, const Check& c) { t.Modal([&] { return t.feedback->ShowModesDialog(); }, c); }},
    {"DfmAdvanced", 2,
     [](GroupFramesTest& t, const Check& c) {
         // Two scripts for two nested dialogs: the first opens the advanced dialog from the modes
         // dialog, the second checks and cancels it, and control then returns to the first, which
         // cancels the modes dialog.
         RunWithScript([&] { return t.feedback->ShowModesDialog(); },
                       [](CDialog* d) {
                           ClickItem(d, CDfmModesDlg::IDC_ADVANCED);
                           ClickItem(d, IDCANCEL);
                       },
                       [&](CDialog* d) {
                           c(d);
                           ClickItem(d, IDCANCEL);
                       });
     }},
    {"ScanHeadCalibration", 9, [](GroupFramesTest& t, const Check& c) { t.Modal([&] { return t.system->EditCalibration(); }, c); }},
    {"ComPort", 1,
     [](GroupFramesTest& t, const Check& c) {
         CComPortDlg port(t.Main());
         port.m_portIndex = 2;
         GroupFramesTest::Modal([&] { return static_cast<int>(port.DoModal()); }, c);
     }},
    {"Process", 0,
     [](GroupFramesTest&, const Check& c) {
         auto* process = new CProcessDlg;
         process->SetText("Starting system. Please wait...");
         process->SetProgress(40.0f);
         process->ShowWindow(SW_SHOW);
         c(process);
         process->DestroyWindow();
     }},
    {"Error", 0,
     [](GroupFramesTest&, const Check& c) {
         auto* error = new CErrorDlg;
         error->SetMessage("Drive electronics do not respond!");
         c(error);
         error->DestroyWindow();
     }},
    {"CommunicationError", 0,
     [](GroupFramesTest& t, const Check& c) {
         auto* notice = new CCommErrorDlg(t.Main(), t.link);
         notice->SetHelpText("Check power supply and serial cable connection.");
         c(notice);
         notice->DestroyWindow();
     }},
    {"FrequencyError", 0,
     [](GroupFramesTest& t, const Check& c) {
         // Made without a block, merely as the owner that opens the notice. The notice is checked
         // while the panel still stands.
         auto* panel = new CApproachPanel(nullptr, t.Main());
         panel->ShowFreqErrorDlg();
         c(panel->GetFreqErrorDlg());
         panel->DestroyWindow();
     }},
    {"HeadCalibration", 3,
     [](GroupFramesTest& t, const Check& c) {
         auto* calibration = new CHeadCalibPanel(t.Main());
         calibration->Show();
         c(calibration);
         calibration->DestroyWindow();
     }},
    // The block panels with group boxes: the Feedback Loop's radio buttons among them.
    {"FeedbackPanel", 1, [](GroupFramesTest& t, const Check& c) { GroupFramesTest::BlockPanel(t.feedback, c); }},
    {"ApproachPanel", 3, [](GroupFramesTest& t, const Check& c) { GroupFramesTest::BlockPanel(t.approach, c); }},
};

TEST_P(GroupFramesTest, NoControlCrossesAGroupBoxFrame)
{
    // Without this flag a window that failed to open would pass, as no check would have run.
    bool checked = false;
    GetParam().open(*this, [&](CWnd* window) {
        ASSERT_NE(window, nullptr);
        checked = true;
        EXPECT_TRUE(ControlsClearOfGroupFrames(window, GetParam().groupBoxes));
    });
    EXPECT_TRUE(checked);
}

// The row's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores, so the rows are named without spaces.
INSTANTIATE_TEST_SUITE_P(Windows, GroupFramesTest, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<SFramedWindow>& info) { return std::string(info.param.name); });
} // namespace
