// The progress window, the error notice and the frequency-error notice of the Approach panel,
// as their owners use them.
#include "panels/ApproachPanel.h"
#include "panels/ErrorDlg.h"
#include "panels/FreqErrorDlg.h"
#include "panels/ProcessDlg.h"
#include "platform/InputSimulation.h"
#include "platform/ProgressCtrl.h"
#include "platform/WndRef.h"
#include "tests/panels/WindowPicture.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
class NoticesTest : public TessaroTest
{
protected:
    static CString Text(CWnd* dialog, int id)
    {
        CWnd* item = dialog->GetDlgItem(id);
        return item ? item->GetWindowText() : CString("<missing>");
    }
};

TEST_F(NoticesTest, ProcessWindowRoundsItsProgressIntoTheBar)
{
    CWndRef<CProcessDlg> dialog(new CProcessDlg);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->GetWindowText(), "Tessaro process window");
    EXPECT_EQ(dialog->GetParent(), MainWindow());       // made without a parent
    EXPECT_FALSE(dialog->IsWindowVisible());            // the caller shows it
    EXPECT_EQ(Text(dialog.Get(), CProcessDlg::IDC_TEXT), "Processing ...");
    auto* bar = static_cast<CProgressCtrl*>(dialog->GetDlgItem(CProcessDlg::IDC_PROGRESS));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetPos(), 0);
    EXPECT_FLOAT_EQ(dialog->GetProgress(), 0.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, int> cases[] = {{49.5f, 50},   {100.4f, 100}, {-3.0f, 0},  {250.0f, 100},
                                           {nan, 0},      {12.49f, 12},  {1e30f, 100}, {-1e30f, 0},
                                           {std::numeric_limits<float>::infinity(), 100}};
    for (const auto& [value, position] : cases) {
        dialog->SetProgress(value);
        EXPECT_EQ(bar->GetPos(), position) << value;
        if (!std::isnan(value)) {
            EXPECT_EQ(dialog->GetProgress(), value);    // remembered as given
        }
    }
    EXPECT_TRUE(std::isnan((dialog->SetProgress(nan), dialog->GetProgress())));

    dialog->ShowWindow(SW_SHOW);
    dialog->SetText("Starting system. Please wait...");
    EXPECT_EQ(Text(dialog.Get(), CProcessDlg::IDC_TEXT), "Starting system. Please wait...");
    dialog->ShowProgress(FALSE);
    EXPECT_FALSE(bar->IsWindowVisible());
    dialog->ShowProgress(TRUE);
    EXPECT_TRUE(bar->IsWindowVisible());

    // The owner destroys it; the object goes with its window.
    dialog->DestroyWindow();
    EXPECT_FALSE(dialog);
}

TEST_F(NoticesTest, ErrorNoticeKeepsOneWindowUntilItIsClosed)
{
    // The owner's rule: a new notice when none is open, else the new message into it.
    CWndRef<CErrorDlg> held;
    auto report = [&held](const char* message) {
        if (!held)
            held.Set(new CErrorDlg);
        held->SetMessage(message);
    };
    const std::pair<const char*, std::function<void(CErrorDlg*)>> closings[] = {
        {"ok", [](CErrorDlg* d) { SimulateClick(d->GetDlgItem(IDOK)); }},
        {"close box", [](CErrorDlg* d) { SimulateCloseBox(d); }},
    };
    for (const auto& [closing, close] : closings) {
        report("Drive electronics do not respond!");
        CErrorDlg* first = held.Get();
        ASSERT_NE(first, nullptr) << closing;
        EXPECT_TRUE(first->IsWindowVisible()) << closing;
        EXPECT_EQ(first->GetWindowText(), "Tessaro Error");
        EXPECT_EQ(first->GetParent(), MainWindow());
        report("Head type not accepted!");
        EXPECT_EQ(held.Get(), first) << closing;
        EXPECT_EQ(Text(first, CErrorDlg::IDC_MESSAGE), "Head type not accepted!") << closing;
        EXPECT_TRUE(ShowsErrorSign(first, CErrorDlg::IDC_ICON));
        close(first);
        RunFor(10);
        EXPECT_FALSE(held) << closing;                  // gone, the object freed with it
    }
    report("Again");
    ASSERT_TRUE(held);
    EXPECT_EQ(Text(held.Get(), CErrorDlg::IDC_MESSAGE), "Again");
    held->DestroyWindow();
}

TEST_F(NoticesTest, FrequencyErrorNoticeIsReusedAndGoesWithTheApproachPanel)
{
    auto* panel = new CApproachPanel(nullptr, MainWindow());
    ASSERT_NE(panel->GetSafeHwnd(), nullptr);
    EXPECT_EQ(panel->GetFreqErrorDlg(), nullptr);
    panel->ShowFreqErrorDlg();
    CFreqErrorDlg* notice = panel->GetFreqErrorDlg();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->IsWindowVisible());
    EXPECT_EQ(notice->GetWindowText(), "Tessaro Calibration Error");
    EXPECT_EQ(Text(notice, CFreqErrorDlg::IDC_TEXT),
              "Operating frequency not found !\n\nPossible reasons:\n- soft static mode cantilever is mounted\n"
              "- cantilever is brocken or bad mounted\n- a too low operating amplitude is selected\n"
              "- a wrong frequency search range is defined .");
    EXPECT_TRUE(ShowsErrorSign(notice, CFreqErrorDlg::IDC_ICON));

    // OK hides it; the next showing brings the same window back.
    SimulateClick(notice->GetDlgItem(IDOK));
    EXPECT_FALSE(notice->IsWindowVisible());
    EXPECT_EQ(panel->GetFreqErrorDlg(), notice);
    panel->ShowFreqErrorDlg();
    EXPECT_EQ(panel->GetFreqErrorDlg(), notice);
    EXPECT_TRUE(notice->IsWindowVisible());

    // Destroyed on its own, it lets the panel know; the panel then makes a new one.
    CWndRef<CFreqErrorDlg> first(notice);
    notice->DestroyWindow();
    RunFor(10);
    EXPECT_FALSE(first);
    EXPECT_EQ(panel->GetFreqErrorDlg(), nullptr);
    panel->ShowFreqErrorDlg();
    CWndRef<CFreqErrorDlg> second(panel->GetFreqErrorDlg());
    ASSERT_TRUE(second);

    // The panel's end takes the notice with it (the sanitizer build sees what is left).
    CWndRef<CApproachPanel> held(panel);
    panel->DestroyWindow();
    RunFor(10);
    EXPECT_FALSE(held);
    EXPECT_FALSE(second);
}
} // namespace
