// Window classes, layer-owned wrappers and taking windows over.
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/ComboBox.h"
#include "platform/Edit.h"
#include "platform/GdiObject.h"
#include "platform/InputSimulation.h"
#include "platform/Static.h"
#include "platform/SystemMetrics.h"
#include "platform/WndClass.h"
#include "platform/WndRef.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/platform/TestDialogs.h"
#include "tests/support/PlatformTest.h"

#include <string>
#include <vector>

namespace
{
// Checks window classes, the wrapper objects found for windows created by handle, and objects that
// take over or refer to windows. CountingProc is a free function and reaches the running test's
// log through g_procLog, which the fixture points at its own log and clears before that log is
// destroyed. The log then shows whether the C++ object or the class procedure handled a message.
CLog* g_procLog = nullptr;

// A class procedure keeping a counter in the window's extra bytes.
LRESULT CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && g_procLog)
        g_procLog->push_back("class proc timer " + std::to_string(wParam));
    if (message == WM_USER + 1) {
        // The counter sits at offset 8, in the second half of the 16 extra bytes the test
        // registers; they start at zero, so the first message returns 1.
        const LONG_PTR count = GetWindowLongPtr(hwnd, 8) + 1;
        SetWindowLongPtr(hwnd, 8, count);
        if (g_procLog)
            g_procLog->push_back("class proc " + std::to_string(count));
        return count;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class WndClassTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        RegisterTestDialogs();
        g_procLog = &m_log;
    }
    void TearDown() override
    {
        g_procLog = nullptr;
        PlatformTest::TearDown();
    }

    CLog m_log;
};

TEST_F(WndClassTest, EqualValuesShareOneClassNamedAfterThem)
{
    const HCURSOR cross = LoadStandardCursor(IDC_CROSS);
    const HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    const char* a = RegisterWndClass(CS_DBLCLKS, cross, face);
    const char* b = RegisterWndClass(CS_DBLCLKS, cross, face);
    // This compares the pointers, so the second call has to return the very same name; the STRNE
    // checks compare the text.
    EXPECT_EQ(a, b);
    EXPECT_STRNE(a, RegisterWndClass(CS_DBLCLKS, cross, nullptr));
    EXPECT_STRNE(a, RegisterWndClass(CS_DBLCLKS | CS_OWNDC, cross, face));
    WNDCLASS info;
    ASSERT_TRUE(GetClassInfo(a, &info));
    EXPECT_EQ(info.style, CS_DBLCLKS);
    EXPECT_EQ(info.hCursor, cross);
    EXPECT_EQ(info.hbrBackground, face);
    EXPECT_EQ(info.lpfnWndProc, &DefWindowProc);
    EXPECT_FALSE(GetClassInfo("NoSuchClass", &info));
    ASSERT_TRUE(GetClassInfo("button", &info));        // names compare without case
    EXPECT_STREQ(info.lpszClassName, "Button");
}

TEST_F(WndClassTest, RegisteredClassHasItsProcedureAndZeroedExtraBytes)
{
    WNDCLASS wc;
    wc.lpfnWndProc = &CountingProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "Test_Counting";
    ASSERT_TRUE(RegisterClass(&wc));
    EXPECT_FALSE(RegisterClass(&wc));                  // taken
    // An empty name is refused even though the procedure and the extra bytes are unchanged.
    wc.lpszClassName = "";
    EXPECT_FALSE(RegisterClass(&wc));

    // The object sees each message first; Default passes it on to the class procedure.
    CRecordingWnd wnd(&m_log, "W");
    // Answering 100 without calling Default keeps the message from CountingProc, so this window
    // adds no count to the log.
    wnd.onUser = [&](UINT message, WPARAM, LPARAM) -> LRESULT { return message == WM_USER + 1 ? 100 : 0; };
    // The class is found whatever the case of the name; GetClassName gives the spelling used at
    // registration.
    ASSERT_TRUE(wnd.Create("test_counting", "", WS_CHILD, CRect(0, 0, 5, 5), MainWindow(), 0));
    EXPECT_EQ(wnd.GetClassName(), "Test_Counting");
    EXPECT_EQ(wnd.GetWindowLongPtr(0), 0);
    EXPECT_EQ(wnd.GetWindowLongPtr(8), 0);
    EXPECT_EQ(wnd.GetWindowLongPtr(9), 0);             // past the extra bytes
    EXPECT_EQ(wnd.SendMessage(WM_USER + 1), 100);      // the object kept it
    class CPassing : public CWnd
    {
    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            // The tenfold result tells the two sources apart: the class procedure counts 1 and 2,
            // and the object returns 10 and 20.
            if (message == WM_USER + 1)
                return Default() * 10;
            return CWnd::WindowProc(message, wParam, lParam);
        }
    };
    CPassing passing;
    ASSERT_TRUE(passing.Create("Test_Counting", "", WS_CHILD, CRect(0, 0, 5, 5), MainWindow(), 0));
    EXPECT_EQ(passing.SendMessage(WM_USER + 1), 10);
    EXPECT_EQ(passing.SendMessage(WM_USER + 1), 20);
    // What the object's handlers leave to Default reaches the class: its own timers too.
    passing.SetTimer(500, 400);
    // The timer's period ends once here; CPassing has no OnTimer of its own, so the message goes
    // on to CountingProc.
    AdvanceClock(400);
    passing.KillTimer(500);
    EXPECT_EQ(m_log, (CLog{"W create ", "W user 1 0", "class proc 1", "class proc 2", "class proc timer 500"}));
    EXPECT_FALSE(CWnd().Create("NoSuchClass", "", WS_CHILD, CRect(0, 0, 5, 5), MainWindow(), 0));
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_CHILD, 0, 0, 5, 5, MainWindow()->GetSafeHwnd(), 0), nullptr);
}

TEST_F(WndClassTest, WindowsTheLayerMakesHaveWrappersOfTheirKind)
{
    const HWND parent = MainWindow()->GetSafeHwnd();
    const HWND button = CreateWindowEx(0, "Button", "Go", WS_CHILD, 0, 0, 40, 20, parent, 1);
    const HWND edit = CreateWindowEx(0, "Edit", "", WS_CHILD, 0, 0, 40, 20, parent, 2);
    const HWND label = CreateWindowEx(0, "Static", "", WS_CHILD, 0, 0, 40, 20, parent, 3);
    const HWND combo = CreateWindowEx(0, "ComboBox", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 40, 80, parent, 4);
    // Without a class name the window is still created, and FromHandle finds a wrapper for it.
    const HWND plain = CreateWindowEx(0, nullptr, "", WS_CHILD, 0, 0, 40, 20, parent, 5);
    EXPECT_NE(dynamic_cast<CButton*>(CWnd::FromHandle(button)), nullptr);
    EXPECT_NE(dynamic_cast<CEdit*>(CWnd::FromHandle(edit)), nullptr);
    EXPECT_NE(dynamic_cast<CStatic*>(CWnd::FromHandle(label)), nullptr);
    EXPECT_NE(dynamic_cast<CComboBox*>(CWnd::FromHandle(combo)), nullptr);
    EXPECT_NE(CWnd::FromHandle(plain), nullptr);
    EXPECT_EQ(MainWindow()->GetDlgItem(1), CWnd::FromHandle(button));
    CRect rect;
    CWnd::FromHandle(combo)->GetWindowRect(&rect);
    EXPECT_EQ(rect.Height(), 21);                       // the selection field; the rest is the list's
    // The layer frees its wrappers with their windows (checked by AddressSanitizer).
    EXPECT_TRUE(DestroyWindow(button));
    EXPECT_FALSE(IsWindow(button));
    // The lookup gives null and not a stale pointer, and destroying the handle again returns
    // FALSE.
    EXPECT_EQ(CWnd::FromHandle(button), nullptr);
    EXPECT_FALSE(DestroyWindow(button));
}

TEST_F(WndClassTest, SubclassingTakesALayerWindowOverOnce)
{
    // The template's first item is an edit control, which Create makes along with the others, so
    // the window already exists when the edit object below takes it over.
    CRecordingDialog dialog(&m_log, "D", IDD_TEST);
    ASSERT_TRUE(dialog.Create());
    const HWND hwnd = dialog.GetDlgItem(IDC_FIRST)->GetSafeHwnd();
    class CUpperEdit : public CEdit
    {
    protected:
        void OnChar(UINT ch, UINT, UINT) override
        {
            if (ch == '!')
                return;                 // kept from Qt
            Default();
        }
    };
    CUpperEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(IDC_FIRST, &dialog));
    // The handle stays the same and only the object behind it changes, so lookups by id and by
    // handle now give edit.
    EXPECT_EQ(edit.GetSafeHwnd(), hwnd);
    EXPECT_EQ(dialog.GetDlgItem(IDC_FIRST), &edit);
    EXPECT_EQ(CWnd::FromHandle(hwnd), &edit);
    CEdit second;
    EXPECT_FALSE(second.SubclassDlgItem(IDC_FIRST, &dialog));   // already taken over
    EXPECT_FALSE(edit.SubclassDlgItem(IDC_SECOND, &dialog));    // this object has a window
    // The dialog has no control with this id, so there is nothing to take over.
    EXPECT_FALSE(second.SubclassDlgItem(4711, &dialog));
    dialog.ShowWindow(SW_SHOW);
    edit.SetFocus();
    SimulateText("hi!");
    EXPECT_EQ(edit.GetWindowText(), "hi");
    // The dialog's end destroys the taken-over window; the object stays without it.
    dialog.DestroyWindow();
    EXPECT_EQ(edit.GetSafeHwnd(), nullptr);
}

TEST_F(WndClassTest, GuardedReferenceReadsNullOnceTheWindowIsGone)
{
    auto* wnd = new CRecordingWnd(nullptr, "W");
    ASSERT_TRUE(wnd->CreateChild(MainWindow()));
    CWndRef<CRecordingWnd> ref(wnd);
    EXPECT_EQ(ref.Get(), wnd);
    EXPECT_TRUE(ref);
    // Deleting the object ends its window, and the reference turns null instead of pointing at
    // freed memory.
    delete wnd;
    EXPECT_EQ(ref.Get(), nullptr);

    CRecordingWnd kept(nullptr, "K");
    ASSERT_TRUE(kept.CreateChild(MainWindow()));
    CWndRef<CWnd> other(&kept);
    kept.DestroyWindow();
    EXPECT_FALSE(other);
    ASSERT_TRUE(kept.CreateChild(MainWindow()));         // a new window of the same object
    // The reference belongs to the window and not to the object: kept has a live window again, yet
    // the old reference stays null.
    EXPECT_EQ(other.Get(), nullptr);
    EXPECT_EQ(CWndRef<CWnd>().Get(), nullptr);
}
} // namespace
