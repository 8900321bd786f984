// The device link's real communication-error notice and serial-port dialog, on a scripted serial
// line whose receiver reset finds no waiting input.
#include "tests/comm/DeviceLinkFixture.h"

#include "panels/ComPortDlg.h"
#include "panels/CommErrorDlg.h"
#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "platform/Dialog.h"
#include "platform/Icon.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "platform/Static.h"
#include "platform/WinApp.h"
#include "tests/panels/WindowPicture.h"
#include "tests/platform/RecordingWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace devicelinktest
{
namespace
{
using CNoticeFunction = CCommErrorNotice* (*)(CWnd*, CST9Device*);
using CRunnerFunction = int (*)(CWnd*, int&);

// Drives the link into a real time-out and then acts on the notice that the link itself creates.
// The serial and simulator logs show what each button makes the link do.
class CommErrorDlgTest : public DeviceLinkFixture
{
protected:
    void SetUp() override
    {
        DeviceLinkFixture::SetUp();
        MakeLink();
        // Needs the link, so it follows MakeLink. From here a time-out creates the real dialog.
        Link().SetNoticeCreator(&CCommErrorDlg::CreateNotice);
        Serial()->SetResetResult(FALSE);
    }

    // A read of 93 left unanswered until the notice comes, the logs emptied.
    CCommErrorDlg* TimeOut()
    {
        Link().ReadAttribute(93, 0, -1);
        // Long enough for the link to use up its retries and put up the notice.
        AdvanceClock(900);
        Serial()->ClearLog();
        m_events.clear();
        // The cast gives null when there is no notice or it is of another class, so callers assert
        // the result before using it.
        return dynamic_cast<CCommErrorDlg*>(Link().GetCommErrorNotice());
    }

    // Gives "<missing>" for an absent control, so the comparison fails with a readable text.
    static CString Text(CWnd* dialog, int id)
    {
        CWnd* item = dialog->GetDlgItem(id);
        return item ? item->GetWindowText() : CString("<missing>");
    }
};

TEST_F(CommErrorDlgTest, StartUpInstallsTheRealNoticeAndPortDialog)
{
    // The defaults stay as they are: each one read is put back at once.
    const CST9Device::CNoticeCreator creator = CST9Device::SetDefaultNoticeCreator(nullptr);
    // Restored before the first assertion, so a failing ASSERT cannot leave the program without
    // its default.
    CST9Device::SetDefaultNoticeCreator(creator);
    const CST9Device::CPortDialogRunner runner = CST9Device::SetDefaultPortDialogRunner(nullptr);
    CST9Device::SetDefaultPortDialogRunner(runner);
    // target returns null unless the stored callable has exactly the named type, so the two
    // function aliases must match the signatures of CreateNotice and RunPortDialog.
    ASSERT_NE(creator.target<CNoticeFunction>(), nullptr);
    EXPECT_EQ(*creator.target<CNoticeFunction>(), &CCommErrorDlg::CreateNotice);
    ASSERT_NE(runner.target<CRunnerFunction>(), nullptr);
    EXPECT_EQ(*runner.target<CRunnerFunction>(), &CComPortDlg::RunPortDialog);
}

TEST_F(CommErrorDlgTest, NoticeComesAboveTheRaisedMainWindowWithItsTexts)
{
    // Another window of the program above the main window.
    CRecordingWnd other(nullptr, "other");
    ASSERT_TRUE(other.Create(nullptr, "other", WS_OVERLAPPED | WS_CAPTION, CRect(0, 0, 80, 60), nullptr, 0));
    // Puts the other window on top before the time-out, so the main window can only be above it
    // later if the notice's coming has raised it.
    other.BringWindowToTop();

    CCommErrorDlg* notice = TimeOut();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(Serial()->GetLog().empty());
    EXPECT_TRUE(notice->IsWindowVisible());
    EXPECT_EQ(notice->GetParent(), GetMainWnd());

    std::vector<CWnd*> stacking;
    // Walks the stacking order from the top down, so a smaller index means higher on the screen.
    for (CWnd* w = notice->GetWindow(GW_HWNDFIRST); w; w = w->GetNextWindow())
        stacking.push_back(w);
    const auto place = [&](CWnd* w) { return std::find(stacking.begin(), stacking.end(), w) - stacking.begin(); };
    EXPECT_EQ(place(notice), 0);
    EXPECT_LT(place(GetMainWnd()), place(&other));
    // A window that is not found gets the size of the list as its place. This check therefore
    // proves that the other window is in the list, and with the line above that the main window is
    // too.
    EXPECT_LT(place(&other), static_cast<long>(stacking.size()));

    EXPECT_EQ(notice->GetWindowText(), "Tessaro communication error");
    EXPECT_EQ(Text(notice, CCommErrorDlg::IDC_HELP_TEXT), "Check power supply and serial cable connection.");
    EXPECT_EQ(Text(notice, CCommErrorDlg::IDC_START_SIMULATION), "Start &Simulation");
    EXPECT_EQ(Text(notice, CCommErrorDlg::IDC_CONFIG_PORT), "&Config COM Port...");
    EXPECT_EQ(Text(notice, CCommErrorDlg::IDC_TRY_AGAIN), "Try &again");
    // The low word of GetDefID holds the id of the default button; the high word only says that
    // there is one.
    EXPECT_EQ(LOWORD(notice->GetDefID()), CCommErrorDlg::IDC_TRY_AGAIN);
    bool message = false;
    // The message is looked for by its text among the child windows, not by an id.
    for (CWnd* w = notice->GetTopWindow(); w; w = w->GetNextWindow())
        message = message || w->GetWindowText() == "No connection to microscope!";
    EXPECT_TRUE(message);
    auto* icon = static_cast<CStatic*>(notice->GetDlgItem(CCommErrorDlg::IDC_ICON));
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->GetIcon(), nullptr);
    EXPECT_EQ(icon->GetIcon(), LoadIcon(kErrorIconId));
    EXPECT_TRUE(ShowsErrorSign(notice, CCommErrorDlg::IDC_ICON));
}

TEST_F(CommErrorDlgTest, TryAgainCloseBoxAndKeysResendAndCloseTheNotice)
{
    // For the two keys the focus is put on a control other than Try again. Escape must not start
    // the simulation although that button has the focus, and Enter must reach the default button
    // from the help text.
    const std::pair<const char*, std::function<void(CCommErrorDlg*)>> ways[] = {
        {"button", [](CCommErrorDlg* n) { SimulateClick(n->GetDlgItem(CCommErrorDlg::IDC_TRY_AGAIN)); }},
        {"close box", [](CCommErrorDlg* n) { SimulateCloseBox(n); }},
        {"escape", [](CCommErrorDlg* n) { n->GetDlgItem(CCommErrorDlg::IDC_START_SIMULATION)->SetFocus(); SimulateKey(VK_ESCAPE); }},
        {"enter", [](CCommErrorDlg* n) { n->GetDlgItem(CCommErrorDlg::IDC_HELP_TEXT)->SetFocus(); SimulateKey(VK_RETURN); }},
    };
    for (const auto& [way, act] : ways) {
        CCommErrorDlg* notice = TimeOut();
        ASSERT_NE(notice, nullptr) << way;
        // Taken before the act, since the notice must not be touched once it has closed.
        const HWND hwnd = notice->GetSafeHwnd();
        act(notice);
        EXPECT_EQ(Serial()->GetLog(), Log({"Reset", "Send 93()"})) << way;
        EXPECT_TRUE(m_events.empty()) << way;    // a resend is no new 1004
        EXPECT_EQ(Link().GetCommErrorNotice(), nullptr) << way;
        EXPECT_FALSE(IsWindow(hwnd)) << way;

        // The retry count stays until a job-done reply: the notice is back at the next time-out.
        Serial()->ClearLog();
        // One time-out of 300 ms is enough this time, where the first notice took 900 ms, and no
        // further send comes before it.
        AdvanceClock(300);
        EXPECT_TRUE(Serial()->GetLog().empty()) << way;
        EXPECT_NE(Link().GetCommErrorNotice(), nullptr) << way;
        // The reply closes the notice and resets the count, so the next way starts again from a
        // fresh time-out.
        Serial()->DeliverJobDone();
        EXPECT_EQ(Link().GetCommErrorNotice(), nullptr) << way;
    }
}

TEST_F(CommErrorDlgTest, TryAgainWithoutAJobOnlyCloses)
{
    CCommErrorDlg* notice = TimeOut();
    ASSERT_NE(notice, nullptr);
    // Ends the job behind the notice while the notice stays open, so the click finds nothing to
    // send again.
    Link().EndCurrentJob(TRUE);
    Serial()->ClearLog();
    SimulateClick(notice->GetDlgItem(CCommErrorDlg::IDC_TRY_AGAIN));
    // Looks at the sends alone; other entries in the serial log would not matter here.
    EXPECT_TRUE(Serial()->GetSends().empty());
    EXPECT_EQ(Link().GetCommErrorNotice(), nullptr);
}

TEST_F(CommErrorDlgTest, StartSimulationMovesTheRunningJobToTheSimulator)
{
    CCommErrorDlg* notice = TimeOut();
    ASSERT_NE(notice, nullptr);
    const HWND hwnd = notice->GetSafeHwnd();
    SimulateClick(notice->GetDlgItem(CCommErrorDlg::IDC_START_SIMULATION));
    EXPECT_EQ(Link().GetTransportKind(), CDeviceLink::TransportSimulator);
    // The simulator is opened first and then gets the read of 93 that the serial line left
    // unanswered, so the job is carried over and not dropped.
    EXPECT_EQ(Simulator()->GetLog(), Log({"Open", "Send 93()"}));
    EXPECT_EQ(Link().GetCommErrorNotice(), nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(CommErrorDlgTest, ConfigComPortPostsTheMainMenuCommand)
{
    CCommErrorDlg* notice = TimeOut();
    ASSERT_NE(notice, nullptr);
    CWnd* mainFrame = GetMainWnd();
    CLog log;
    CRecordingWnd frame(&log, "M");
    ASSERT_TRUE(frame.Create(nullptr, "main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    // Put in after the notice has come, so the command goes to a window that records it.
    GetApp()->SetMainWnd(&frame);
    SimulateClick(notice->GetDlgItem(CCommErrorDlg::IDC_CONFIG_PORT));
    // Emptied between the click and the message processing. A command sent directly would be wiped
    // out here, so the entry below proves that it was posted.
    log.clear();
    AdvanceClock(0);
    // Put back before the checks, as the recording frame is a local that goes with the test.
    GetApp()->SetMainWnd(mainFrame);
    EXPECT_EQ(log, (CLog{"M command 32863 0"}));
    EXPECT_TRUE(Serial()->GetLog().empty());
    EXPECT_EQ(Link().GetCommErrorNotice(), notice);   // the notice stays until a job moves on
}

TEST_F(CommErrorDlgTest, ConfigurePortRunsThePortDialog)
{
    EXPECT_EQ(CComPortDlg().m_portIndex, -1);

    struct SCase
    {
        const char* port;
        // Places in the list count from 0: "COM3" is preset 2, and choice 4 is "COM5". An empty
        // port name falls back to the first entry.
        int preset;
        int choice;
        int button;
        Log serial;
    };
    // OK closes the port before renaming and reopening it, then sends 109 and saves the
    // configuration. Cancel leaves the port untouched although the selection had been moved to 6.
    const SCase cases[] = {
        {"COM3", 2, 4, IDOK, {"Close", "SetPortName COM5", "Open", "Send 109()", "SaveConfig"}},
        {"", 0, 6, IDCANCEL, {}},
    };
    for (const SCase& c : cases) {
        Serial()->SetPortName(c.port);
        Serial()->ClearLog();
        // Neither a place in the list nor the -1 of an empty selection, so a script that never ran
        // is noticed.
        int shown = -2;
        std::vector<CString> items;
        CString caption;
        // Installed before ConfigurePort, which does not return until the script has clicked one
        // of the buttons.
        CModalScriptScope script([&](CWnd* dialog, CModalLoop&) {
            caption = dialog->GetWindowText();
            auto* list = static_cast<CComboBox*>(dialog->GetDlgItem(CComPortDlg::IDC_PORT_LIST));
            ASSERT_NE(list, nullptr);
            shown = list->GetCurSel();
            for (int i = 0; i < list->GetCount(); ++i) {
                CString item;
                list->GetLBText(i, item);
                items.push_back(item);
            }
            list->SetCurSel(c.choice);
            SimulateClick(dialog->GetDlgItem(c.button));
        });
        // The link passes the dialog's result through to its caller.
        EXPECT_EQ(Link().ConfigurePort(CDeviceLink::TransportSerial), c.button) << c.port;
        EXPECT_EQ(caption, "COM Port Configuration");
        EXPECT_EQ(shown, c.preset) << c.port;
        EXPECT_EQ(items, std::vector<CString>({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}));
        EXPECT_EQ(Serial()->GetLog(), c.serial) << c.port;
    }
}
} // namespace
} // namespace devicelinktest
