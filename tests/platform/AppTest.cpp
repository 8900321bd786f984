// The application object: main window, numeric locale, wait cursor and message boxes.
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "platform/WinApp.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest-spi.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
class AppTest : public PlatformTest
{
protected:
    // A member, so it outlives the recording windows that the test bodies create with its address.
    CLog m_log;
};

TEST_F(AppTest, MainWindowIsNullBeforeItIsSetAndAfterItIsDestroyed)
{
    CWinApp* app = GetApp();
    app->SetMainWnd(nullptr);
    EXPECT_EQ(GetMainWnd(), nullptr);
    CRecordingWnd frame(&m_log, "F");
    ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    app->SetMainWnd(&frame);
    EXPECT_EQ(GetMainWnd(), &frame);
    // Destroying the window must clear the application's pointer without another SetMainWnd call.
    frame.DestroyWindow();
    EXPECT_EQ(GetMainWnd(), nullptr);
    // Its end asks the message loop to end.
    EXPECT_FALSE(app->PumpMessages());
    // The quit stays pending after PumpMessages has reported it, so Run returns at once with exit
    // code 0.
    EXPECT_EQ(app->Run(), 0);
}

TEST_F(AppTest, WaitCursorGuardsNest)
{
    CWinApp* app = GetApp();
    EXPECT_EQ(app->GetWaitCursorDepth(), 0);
    {
        CWaitCursor outer;
        EXPECT_EQ(app->GetWaitCursorDepth(), 1);
        {
            CWaitCursor inner;
            EXPECT_EQ(app->GetWaitCursorDepth(), 2);
        }
        EXPECT_EQ(app->GetWaitCursorDepth(), 1);
    }
    EXPECT_EQ(app->GetWaitCursorDepth(), 0);
    app->EndWaitCursor();                       // an unmatched end changes nothing
    EXPECT_EQ(app->GetWaitCursorDepth(), 0);
    app->BeginWaitCursor();
    // Shows that the unmatched end left no debt: had the depth dropped to -1, this would be 0.
    EXPECT_EQ(app->GetWaitCursorDepth(), 1);
    app->EndWaitCursor();
    EXPECT_EQ(app->GetWaitCursorDepth(), 0);
}

TEST_F(AppTest, ResponderRecordsTextCaptionAndTypeAndAnswers)
{
    CMessageBoxResponder responder(IDNO);
    // The byte 0xB0 lies outside ASCII and must reach the record unchanged.
    EXPECT_EQ(MainWindow()->MessageBox("Overwrite \xB0?", "Save", MB_YESNO | MB_ICONQUESTION), IDNO);
    responder.SetAnswer(IDOK);
    // Given neither caption nor type, the box is recorded with the application's name and MB_OK.
    EXPECT_EQ(AppMessageBox("Done."), IDOK);
    // Fatal, because the lines below index the records.
    ASSERT_EQ(responder.GetCount(), 2);
    EXPECT_EQ(responder.GetRecords()[0].text, "Overwrite \xB0?");
    EXPECT_EQ(responder.GetRecords()[0].caption, "Save");
    EXPECT_EQ(responder.GetRecords()[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(responder.GetRecords()[1].text, "Done.");
    EXPECT_EQ(responder.GetRecords()[1].caption, GetApp()->GetAppName());
    EXPECT_EQ(responder.GetRecords()[1].type, MB_OK);
}

TEST_F(AppTest, UnansweredMessageBoxFailsTheTest)
{
    // The macro catches the failure raised inside it and passes only if there is exactly one, with
    // this text in its message.
    EXPECT_NONFATAL_FAILURE(AppMessageBox("Error!", MB_ICONEXCLAMATION), "unexpected message box");
}

// A real box: its nested loop keeps posted messages and timers running, and a quit request
// ends it without a choice and stays pending.
TEST_F(AppTest, MessageBoxKeepsMessagesAndTimersRunningUntilAQuitEndsIt)
{
    CRecordingWnd w(&m_log, "W");
    ASSERT_TRUE(w.CreateChild(MainWindow()));
    m_log.clear();
    // Messages 1 and 2 each post the next one; message 3 moves the clock by 100, which makes the
    // timer due. The log can only come out in this order if the box's loop handles them all.
    w.onUser = [&](UINT, WPARAM n, LPARAM) {
        if (n < 3)
            w.PostMessage(WM_USER, n + 1);
        else
            AdvanceClock(100);
        return 0;
    };
    // The timer stops itself, then asks to quit, which is what ends the box.
    w.onTimer = [&](UINT_PTR id) {
        w.KillTimer(id);
        PostQuitMessage(0);
    };
    w.SetTimer(1, 100);
    w.PostMessage(WM_USER, 1);
    // An empty responder lets the real box run; the saved one is put back before the checks.
    const MessageBoxResponder saved = SetMessageBoxResponder({});
    const int answer = ShowMessageBox(&w, "Really?", "Question", MB_YESNOCANCEL);
    // Asked for while the quit is pending: no box at all.
    const int second = ShowMessageBox(&w, "And now?", "Question", MB_YESNO);
    SetMessageBoxResponder(saved);
    // A quit gives the answer of the least doing button: Cancel where there is one, No for a plain
    // yes/no box.
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(second, IDNO);
    EXPECT_EQ(m_log, (CLog{"W user 0 1", "W user 0 2", "W user 0 3", "W timer 1 @100"}));
    EXPECT_FALSE(GetApp()->PumpMessages());
    EXPECT_EQ(GetApp()->Run(), 0);
}

TEST(MessageBoxCancelAnswerTest, IsTheLeastDoingButton)
{
    const std::pair<UINT, int> cases[] = {{MB_OK, IDOK},           {MB_OKCANCEL, IDCANCEL},
                                          {MB_YESNO, IDNO},        {MB_YESNOCANCEL, IDCANCEL},
                                          {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT}};
    for (const auto& [type, answer] : cases)
        EXPECT_EQ(MessageBoxCancelAnswer(type | MB_ICONHAND | MB_DEFBUTTON2), answer) << type;
}

// Run in this program's own process and, under a German environment, in a child process.
TEST(AppLocaleTest, NumbersUseTheCLocaleOnceTheApplicationExists)
{
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%g", 0.5);
    EXPECT_STREQ(text, "0.5");
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
    // Tells the parent test which locale the child really took on; a normal run prints nothing.
    if (std::getenv("TESSARO_LOCALE_CHILD"))
        std::printf("LC_CTYPE=%s\n", std::setlocale(LC_CTYPE, nullptr));
}

TEST(AppLocaleTest, UnderAGermanEnvironmentNumbersStillUseTheCLocale)
{
    char self[4096];
    // readlink writes no terminating zero, so one byte is kept free for it.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    // The variables are set for the child alone, since a locale is taken on once per process. The
    // filter picks just the other test, so the child does not start itself again.
    const std::string command = std::string("LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 TESSARO_LOCALE_CHILD=1 '") +
                                self + "' --gtest_filter=AppLocaleTest.NumbersUseTheCLocaleOnceTheApplicationExists 2>&1";
    FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    // Reads to the end of the output before pclose, so the child can finish writing.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, child))
        output.append(buffer, n);
    const int status = ::pclose(child);
    ASSERT_NE(output.find("LC_CTYPE="), std::string::npos) << output;
    // Without this locale the child would fall back to "C", and its number checks would pass
    // without proving anything.
    ASSERT_NE(output.find("LC_CTYPE=de_DE.UTF-8"), std::string::npos)
        << "locale de_DE.UTF-8 is not installed (scripts/install-deps installs it)\n" << output;
    EXPECT_EQ(status, 0) << output;
    // Exit status 0 alone is not enough: a filter that matches no test can end with 0 too.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
} // namespace
