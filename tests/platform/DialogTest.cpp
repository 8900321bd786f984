// Dialogs from templates: dialog units, creation and failure, modeless and modal dialogs, the
// modal loop with its script, data exchange and icons.
#include "platform/Clock.h"
#include "platform/Icon.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "platform/Screens.h"
#include "platform/SystemMetrics.h"
#include "platform/WinApp.h"
#include "tests/platform/TestDialogs.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/PlatformTest.h"

#include <memory>
#include <string>

namespace
{
// Runs dialogs made from the test templates, with a log that the recording windows write to under
// their short names. Modal tests put a CModalScriptScope in place before DoModal; its script runs
// inside the modal loop, acts as the user would and ends or destroys the dialog, after which
// DoModal returns and the test checks the values the script noted. Modeless tests call Create and
// work on the dialog directly.
class DialogTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        RegisterTestDialogs();
    }

    // The rectangle of a control in its dialog's client coordinates.
    static CRect PlaceOf(CWnd* dialog, int id)
    {
        // The control must exist, as its pointer is used unchecked. Its rectangle comes in screen
        // coordinates and is then moved into the dialog's client area.
        CRect rect;
        dialog->GetDlgItem(id)->GetWindowRect(&rect);
        dialog->ScreenToClient(&rect);
        return rect;
    }

    // Belongs to the fixture, so it outlives the dialogs in a test's body that hold a pointer to
    // it.
    CLog m_log;
};

TEST_F(DialogTest, DialogUnitsAreSixByThirteenForEachValue)
{
    CRect rect(7, 9, 57, 23);       // x 7, y 9, cx 50, cy 14
    MapDialogRect(&rect);
    // A unit is 6/4 pixel across and 13/8 down, with position and size rounded separately: x 10.5
    // to 11, y 14.625 to 15, cx 75, cy 22.75 to 23. The right edge is then 11 + 75 = 86 and the
    // bottom 15 + 23 = 38; mapping the bottom 23 directly would give 37.
    EXPECT_EQ(rect, CRect(11, 15, 86, 38));
    EXPECT_EQ(GetDialogBaseUnits(), MAKELPARAM(6, 13));

    CRecordingDialog dialog(&m_log, "D", IDD_TEST);
    ASSERT_TRUE(dialog.Create());
    CRect client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 213, 158));
    EXPECT_EQ(DialogTemplateClientSize(IDD_TEST), CSize(213, 158));
    // An unknown template has an empty size instead of an error.
    EXPECT_EQ(DialogTemplateClientSize(999), CSize());
    EXPECT_EQ(PlaceOf(&dialog, IDC_FIRST), CRect(11, 15, 86, 38));
    // Template edits have the client edge: the spin of an entry field fits their client area.
    dialog.GetDlgItem(IDC_FIRST)->GetClientRect(&client);
    // The control is 75 by 23 pixels, and the edge takes 2 on each side, which leaves 71 by 19.
    EXPECT_EQ(client, CRect(0, 0, 71, 19));
    EXPECT_TRUE(dialog.GetDlgItem(IDC_FIRST)->GetExStyle() & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(dialog.GetDlgItem(IDC_FIRST)->GetStyle() & WS_BORDER);
    // The outer frame is the layer's: fixed frame 3, caption 19.
    CRect window;
    dialog.GetWindowRect(&window);
    // 213 + 2 * 3 = 219 across, and 158 + 2 * 3 + 19 = 183 down.
    EXPECT_EQ(window.Size(), CSize(219, 183));
}

TEST_F(DialogTest, UnknownTemplateOrClassGivesFailureAndNoWindow)
{
    // Two ways to fail with the same outcome: a template that exists but cannot be made into a
    // dialog, and an id without a template. Both are tried modal and modeless.
    for (const UINT id : {IDD_BAD_CLASS, 999u}) {
        CRecordingDialog modal(&m_log, "M", id);
        modal.logLife = true;
        EXPECT_EQ(modal.DoModal(), -1) << id;
        EXPECT_EQ(modal.GetSafeHwnd(), nullptr);
        CRecordingDialog modeless(&m_log, "L", id);
        modeless.logLife = true;
        EXPECT_FALSE(modeless.Create()) << id;
        EXPECT_EQ(modeless.GetSafeHwnd(), nullptr);
    }
    // No window was ever made, so none was destroyed: a dialog that deletes itself after its
    // final destroy is not deleted from inside its failed creation.
    EXPECT_TRUE(m_log.empty());
    // The failed DoModal calls must not leave the owner disabled, or the main window would take no
    // more input.
    EXPECT_TRUE(MainWindow()->IsWindowEnabled());
}

TEST_F(DialogTest, ModelessDialogIsAnOwnedToolWindowInitialisedBeforeItShows)
{
    CRecordingWnd child(nullptr, "C");
    ASSERT_TRUE(child.CreateChild(MainWindow()));
    CRecordingDialog dialog(&m_log, "D", IDD_TEST, &child);
    // Starts as true, so the check below also fails when onInit is never called.
    bool visibleInInit = true;
    dialog.onInit = [&] { visibleInInit = dialog.IsWindowVisible(); };
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(m_log, (CLog{"D init"}));
    EXPECT_FALSE(visibleInInit);
    EXPECT_FALSE(dialog.IsWindowVisible());           // the template lacks WS_VISIBLE
    // The dialog was given a child window as its parent; ownership goes up to the top-level window
    // that holds it.
    EXPECT_EQ(dialog.GetParent(), MainWindow());      // the top-level window of its parent
    EXPECT_TRUE(dialog.GetExStyle() & WS_EX_TOOLWINDOW);
    dialog.ShowWindow(SW_SHOW);
    // Showing the dialog puts the focus on its first field without any call for it here.
    EXPECT_EQ(CWnd::GetFocus(), dialog.GetDlgItem(IDC_FIRST));
    dialog.EndDialog(IDOK);                           // a modeless dialog only hides
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_TRUE(IsWindow(dialog.GetSafeHwnd()));
}

TEST_F(DialogTest, DoModalDisablesOnlyItsOwnerAndReturnsTheEndDialogValue)
{
    CRecordingWnd other(nullptr, "O");
    // A second top-level window outside the chain of owners, to show that the modal dialog leaves
    // it enabled.
    ASSERT_TRUE(other.Create(nullptr, "other", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    CRecordingDialog dialog(&m_log, "D", IDD_TEST);
    // These start at the opposite of what is expected, so a script that never ran would fail the
    // checks after DoModal.
    bool ownerEnabled = true;
    bool otherEnabled = false;
    bool shown = false;
    bool focusOnFirst = false;
    INT_PTR resultBefore = 0;
    INT_PTR resultAfter = 0;
    CModalScriptScope script([&](CWnd* window, CModalLoop&) {
        EXPECT_EQ(window, &dialog);
        ownerEnabled = MainWindow()->IsWindowEnabled();
        otherEnabled = other.IsWindowEnabled();
        shown = dialog.IsWindowVisible();
        focusOnFirst = CWnd::GetFocus() == dialog.GetDlgItem(IDC_FIRST);
        // Inside the loop the result stands at IDCANCEL until EndDialog sets another; outside a
        // modal run it is -1.
        resultBefore = dialog.GetModalResult();
        // EndDialog does not cut the script short: the line after it still runs and reads the new
        // result.
        dialog.EndDialog(42);
        resultAfter = dialog.GetModalResult();
    });
    EXPECT_EQ(dialog.GetModalResult(), -1);
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_EQ(resultBefore, IDCANCEL);
    EXPECT_EQ(resultAfter, 42);
    EXPECT_EQ(dialog.GetModalResult(), -1);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(otherEnabled);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(focusOnFirst);
    EXPECT_TRUE(MainWindow()->IsWindowEnabled());
    // DoModal destroys the window before it returns, while the dialog object lives on.
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    EXPECT_EQ(m_log, (CLog{"D init"}));
}

TEST_F(DialogTest, TimersFireAndDialogsNestInsideTheModalLoop)
{
    CRecordingWnd ticker(&m_log, "T");
    ASSERT_TRUE(ticker.CreateChild(MainWindow()));
    // Drops whatever making the ticker logged, so the final comparison holds the dialogs and the
    // timer alone.
    m_log.clear();
    CRecordingDialog outer(&m_log, "A", IDD_TEST);
    // The outer dialog is the owner, so the inner run disables it; the main window is already
    // disabled by the outer run.
    CRecordingDialog inner(&m_log, "B", IDD_NO_DEFAULT, &outer);
    bool outerEnabledInInner = true;
    bool mainEnabledInInner = true;
    ticker.onTimer = [&](UINT_PTR) {
        // Killed at its first tick, so the log has one timer entry and the inner dialog is ended
        // once.
        ticker.KillTimer(1);
        inner.EndDialog(7);
    };
    // One script serves both loops and tells them apart by the window. For the outer dialog it
    // runs the inner one to its end; for the inner one it starts the timer and moves the clock to
    // the tick that ends it with 7. The outer dialog's part then goes on and ends that too.
    CModalScriptScope script([&](CWnd* window, CModalLoop&) {
        if (window == &outer) {
            EXPECT_EQ(inner.DoModal(), 7);
            outer.EndDialog(IDOK);
            return;
        }
        outerEnabledInInner = outer.IsWindowEnabled();
        mainEnabledInInner = MainWindow()->IsWindowEnabled();
        ticker.SetTimer(1, 100);
        AdvanceClock(100);
    });
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_FALSE(outerEnabledInInner);
    EXPECT_FALSE(mainEnabledInInner);
    EXPECT_TRUE(MainWindow()->IsWindowEnabled());
    EXPECT_EQ(m_log, (CLog{"A init", "B init", "T timer 1 @100"}));
}

TEST_F(DialogTest, DialogDestroyedOrDeletedInsideItsModalScriptEndsTheLoopSafely)
{
    {
        CRecordingDialog dialog(&m_log, "D", IDD_TEST);
        // Destroying the window without EndDialog ends the loop as well, and the result stays at
        // its initial IDCANCEL.
        CModalScriptScope script([&](CWnd*, CModalLoop&) { dialog.DestroyWindow(); });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(MainWindow()->IsWindowEnabled());
    }
    // A dialog that owns its object and is destroyed from its own OK handler.
    class CSelfDeleting : public CRecordingDialog
    {
    public:
        // The flag lives in the test, since the object itself cannot be asked once it is gone.
        CSelfDeleting(CLog* log, bool* deleted) : CRecordingDialog(log, "S", IDD_TEST), m_deleted(deleted) {}
        ~CSelfDeleting() override { *m_deleted = true; }

    protected:
        void OnOK() override { DestroyWindow(); }
        // PostNcDestroy runs while the dialog's own handler and modal loop are still on the call
        // stack, so an immediate delete would free the object under them. DeleteWhenSafe puts it
        // off.
        void PostNcDestroy() override { DeleteWhenSafe(); }

    private:
        bool* m_deleted;
    };
    bool deleted = false;
    bool deletedInLoop = true;
    // Never deleted here: the object frees itself, and self must not be used once DoModal has
    // returned.
    auto* self = new CSelfDeleting(&m_log, &deleted);
    CModalScriptScope script([&](CWnd* window, CModalLoop&) {
        // Reaches OnOK as the button would. When it returns the window is destroyed but the object
        // must still exist, which deletedInLoop records.
        window->SendMessage(WM_COMMAND, IDOK, 0);
        deletedInLoop = deleted;
    });
    // The return value still has to come out of the dialog's run, although the object is deleted
    // by the time the test sees it.
    EXPECT_EQ(self->DoModal(), IDCANCEL);
    EXPECT_FALSE(deletedInLoop);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(MainWindow()->IsWindowEnabled());
}

// A modeless notice that its own button ends, by a click (inside Qt's handling of the button)
// and by a key (inside Qt's delivery of the key); checked by AddressSanitizer.
TEST_F(DialogTest, ModelessDialogDestroyedByItsOwnButtonIsFreedSafely)
{
    class CNotice : public CRecordingDialog
    {
    public:
        CNotice(CLog* log, bool* deleted) : CRecordingDialog(log, "N", IDD_TEST), m_deleted(deleted) {}
        ~CNotice() override { *m_deleted = true; }

    protected:
        void OnOK() override { DestroyWindow(); }
        void PostNcDestroy() override { DeleteWhenSafe(); }

    private:
        bool* m_deleted;
    };
    // Both inputs are tried because the button is destroyed in the middle of a different event
    // each time.
    for (const bool byKey : {false, true}) {
        bool deleted = false;
        auto* notice = new CNotice(&m_log, &deleted);
        ASSERT_TRUE(notice->Create());
        notice->ShowWindow(SW_SHOW);
        CWnd* ok = notice->GetDlgItem(IDOK);
        if (byKey) {
            // The key goes to the window with the focus, so the button must have it first.
            ok->SetFocus();
            SimulateKey(VK_RETURN);
        } else {
            SimulateClick(ok);
        }
        // There is no modal loop to wait for here: the object must be gone by the time the
        // simulated input returns.
        EXPECT_TRUE(deleted) << byKey;
        // Lets time pass after the dialog is freed, so that work still due on the clock would run
        // now and be caught if it touched the dialog.
        AdvanceClock(1000);
    }
}

TEST_F(DialogTest, OkTakesTheDataFirstAndStaysOpenWhenThatFails)
{
    CRecordingDialog dialog(&m_log, "D", IDD_TEST);
    int number = 5;
    // The literal is split because C is a hex digit: written as one, it would be read as part of
    // the escape.
    CString text = "\xB0" "C";
    int check = BST_CHECKED;
    int index = 1;
    // The entries must be in the list before UpdateData(FALSE), as index 1 can be selected only
    // once there are two of them.
    dialog.onInit = [&] {
        CComboBox* combo = static_cast<CComboBox*>(dialog.GetDlgItem(IDC_COMBO));
        combo->AddString("COM1");
        combo->AddString("COM2");
        dialog.UpdateData(FALSE);
    };
    // The same function serves both directions: UpdateData(FALSE) in onInit carries the variables
    // to the controls, and the OK button carries the controls back.
    dialog.onExchange = [&](CDataExchange* dx) {
        DDX_Text(dx, IDC_FIRST, number);
        DDX_Text(dx, IDC_SECOND, text);
        DDX_Check(dx, IDC_CHECK, check);
        DDX_CBIndex(dx, IDC_COMBO, index);
    };
    // Answers the message box that the failed exchange opens and keeps its text for the checks at
    // the end.
    CMessageBoxResponder responder(IDOK);
    INT_PTR firstTry = 0;
    CModalScriptScope script([&](CWnd*, CModalLoop&) {
        EXPECT_EQ(dialog.GetDlgItemInt(IDC_FIRST), 5u);
        CString shown;
        dialog.GetDlgItemText(IDC_SECOND, shown);
        EXPECT_EQ(shown, "\xB0" "C");
        EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_CHECK), BST_CHECKED);
        // A text that is no integer: the data stay, a message box tells, the dialog stays open.
        dialog.SetDlgItemText(IDC_FIRST, "12abc");
        SimulateClick(dialog.GetDlgItem(IDOK));
        // The window must still be there after the first OK, for the script goes on to correct the
        // field in the same run.
        firstTry = IsWindow(dialog.GetSafeHwnd());
        // Blanks around the number are accepted, unlike the letters behind it in the first try.
        dialog.SetDlgItemText(IDC_FIRST, " -17 ");
        dialog.CheckDlgButton(IDC_CHECK, BST_UNCHECKED);
        static_cast<CComboBox*>(dialog.GetDlgItem(IDC_COMBO))->SetCurSel(0);
        AdvanceClock(1000);                 // no double click with the first one
        SimulateClick(dialog.GetDlgItem(IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(firstTry);
    ASSERT_EQ(responder.GetCount(), 1);
    EXPECT_EQ(responder.GetRecords()[0].text, "Please enter an integer.");
    EXPECT_EQ(number, -17);
    // This field was never edited, so the text has gone to the control and back with its byte
    // above 127 unchanged.
    EXPECT_EQ(text, "\xB0" "C");
    EXPECT_EQ(check, BST_UNCHECKED);
    EXPECT_EQ(index, 0);
}

TEST_F(DialogTest, NumbersOfDataExchangeAreWholeDecimalTexts)
{
    CRecordingDialog dialog(&m_log, "D", IDD_TEST);
    ASSERT_TRUE(dialog.Create());
    struct SCase
    {
        const char* text;
        bool ok;
        double value;
    };
    // The whole text must be one finite decimal number, blanks around it aside. The words nan and
    // inf and the hex form are refused although strtod would take them, and 1e999 because it is
    // too large for a double.
    const SCase cases[] = {
        {"1.5", true, 1.5},   {" -2e3 ", true, -2000.0}, {"", false, 0}, {"1.5mV", false, 0},
        {"nan", false, 0},    {"inf", false, 0},         {"0x10", false, 0}, {"1e999", false, 0},
    };
    CMessageBoxResponder responder(IDOK);
    for (const SCase& c : cases) {
        // No valid case gives -1, so finding it afterwards shows that a failed exchange left the
        // variable alone.
        double value = -1.0;
        // The function refers to this pass's value, which ends with the pass; it must be replaced
        // before the next UpdateData, as the next pass and the code after the loop do.
        dialog.onExchange = [&](CDataExchange* dx) { DDX_Text(dx, IDC_FIRST, value); };
        dialog.SetDlgItemText(IDC_FIRST, c.text);
        EXPECT_EQ(dialog.UpdateData(TRUE), c.ok ? TRUE : FALSE) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -1.0) << c.text;
    }
    // One message for each of the six refused texts, and none for the two valid ones.
    EXPECT_EQ(responder.GetCount(), 6);
    EXPECT_EQ(responder.GetRecords()[0].text, "Please enter a number.");
    // The failing control gets the focus, its text selected for retyping.
    EXPECT_EQ(CWnd::GetFocus(), dialog.GetDlgItem(IDC_FIRST));
    // A control that is missing fails the exchange too.
    dialog.onExchange = [&](CDataExchange* dx) {
        int n = 0;
        // No control of the dialog has this id.
        DDX_Text(dx, 4711, n);
    };
    EXPECT_FALSE(dialog.UpdateData(TRUE));
}

TEST_F(DialogTest, IconsComeFromTheIconTable)
{
    EXPECT_EQ(LoadIcon(128), nullptr);
    const DWORD pixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000};
    const HICON icon = RegisterIcon(128, 2, 2, pixels);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIcon(128), icon);
    // Registering an id again keeps its handle, so windows that already hold the icon need not be
    // told.
    EXPECT_EQ(RegisterIcon(128, 2, 2, pixels), icon);    // replaced under the same handle
    CSize size;
    EXPECT_TRUE(GetIconSize(icon, &size));
    EXPECT_EQ(size, CSize(2, 2));
    const HICON warning = LoadStandardIcon(IDI_WARNING);
    EXPECT_NE(warning, nullptr);
    EXPECT_EQ(LoadStandardIcon(IDI_WARNING), warning);

    CRecordingDialog dialog(&m_log, "D", IDD_TEST);
    ASSERT_TRUE(dialog.Create());
    // SetIcon returns the icon it replaces, here none. The large and the small icon are kept
    // apart: setting the large one leaves the small one empty.
    EXPECT_EQ(dialog.SetIcon(icon, TRUE), nullptr);
    EXPECT_EQ(dialog.GetIcon(TRUE), icon);
    EXPECT_EQ(dialog.GetIcon(FALSE), nullptr);
    CStatic* label = static_cast<CStatic*>(dialog.GetDlgItem(IDC_LABEL));
    EXPECT_EQ(label->SetIcon(warning), nullptr);
    EXPECT_EQ(label->GetIcon(), warning);
}

TEST_F(DialogTest, CenterWindowCentresOverTheOwnerOrTheScreenAndStaysOnIt)
{
    SetScreenSizeOverride(1024, 768);
    CRecordingDialog dialog(&m_log, "D", IDD_TEST);
    ASSERT_TRUE(dialog.Create());
    CRect window;
    dialog.CenterWindow();                  // the owner is hidden: the screen
    dialog.GetWindowRect(&window);
    // The window is 219 by 183, so half of it is 109 by 91 after integer division, taken from the
    // screen's centre (512, 384).
    EXPECT_EQ(window.TopLeft(), CPoint(512 - 109, 384 - 91));
    MainWindow()->ShowWindow(SW_SHOWNA);    // client (100, 200) to (740, 680)
    dialog.CenterWindow();
    dialog.GetWindowRect(&window);
    // The whole window counts, not its client area: the client's centre would be (420, 440), while
    // the expected one lies 10 higher.
    EXPECT_EQ(window.TopLeft(), CPoint(420 - 109, 430 - 91));
    MainWindow()->MoveWindow(900, 700, 400, 300);
    dialog.CenterWindow();
    dialog.GetWindowRect(&window);
    // The owner's centre (1100, 850) is off the screen, so the dialog is pushed back until its
    // bottom right corner meets the screen's.
    EXPECT_EQ(window.BottomRight(), CPoint(1024, 768));
}

// Two screens side by side, the second with a panel along its bottom: a dialog goes onto the
// screen that holds most of its owner, and stays within that screen's available area.
TEST_F(DialogTest, CenterWindowCentresOnTheOwnersScreen)
{
    SetScreenAreasOverride({CRect(0, 0, 1024, 768), CRect(1024, 0, 2304, 984)});
    CRecordingDialog dialog(&m_log, "D", IDD_TEST);
    ASSERT_TRUE(dialog.Create());
    CRect window;
    dialog.GetWindowRect(&window);
    // Read once before the cases: the expected corners are worked out from it, and centring must
    // move the dialog without resizing it.
    const CSize size = window.Size();
    struct SCase
    {
        const char* what;
        CRect owner;
        bool shown;
        CPoint topLeft;     // of the centred dialog
    };
    // A shown owner gives its own centre, a hidden one the centre of its screen's area, (1664,
    // 492). In the third case 600 of the owner's 800 columns are on the second screen; centred at
    // y 950 the dialog would pass the area's bottom at 984, so it moves up to end there. The last
    // owner touches neither screen: the dialog goes to the second, its right edge at 2304.
    const SCase cases[] = {
        {"shown on the second", CRect(1200, 100, 1800, 500), true, CPoint(1500 - size.cx / 2, 300 - size.cy / 2)},
        {"hidden on the second", CRect(1200, 100, 1800, 500), false,
         CPoint(1664 - size.cx / 2, 492 - size.cy / 2)},
        {"mostly on the second", CRect(824, 700, 1624, 1200), true,
         CPoint(1224 - size.cx / 2, 984 - size.cy)},
        {"mostly on the first", CRect(200, 100, 1124, 400), true, CPoint(662 - size.cx / 2, 250 - size.cy / 2)},
        {"beyond the second's right", CRect(2500, 100, 2800, 300), true, CPoint(2304 - size.cx, 200 - size.cy / 2)},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.what);
        // Hidden first in each case, so that the case before it does not decide whether the owner
        // is shown.
        MainWindow()->ShowWindow(SW_HIDE);
        MainWindow()->MoveWindow(test.owner);
        if (test.shown)
            MainWindow()->ShowWindow(SW_SHOWNA);
        dialog.CenterWindow();
        dialog.GetWindowRect(&window);
        EXPECT_EQ(window.TopLeft(), test.topLeft);
        EXPECT_EQ(window.Size(), size);
    }

    // Over another window than the owner: that window's screen.
    CWnd other;
    ASSERT_TRUE(other.Create(nullptr, "other", WS_OVERLAPPEDWINDOW, CRect(1400, 200, 1600, 400), nullptr, 0));
    other.ShowWindow(SW_SHOWNA);
    // The owner moves to the first screen, so a dialog on the second can only have followed the
    // window passed to CenterWindow.
    MainWindow()->MoveWindow(100, 100, 400, 300);
    dialog.CenterWindow(&other);
    CRect over;
    // The expected corner comes from the window's actual rectangle, read back after it was made
    // and shown.
    other.GetWindowRect(&over);
    dialog.GetWindowRect(&window);
    EXPECT_EQ(window.TopLeft(), CPoint(over.CenterPoint().x - size.cx / 2, over.CenterPoint().y - size.cy / 2));
    other.DestroyWindow();
}
} // namespace
