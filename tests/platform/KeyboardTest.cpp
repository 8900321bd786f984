// Keys: the order in which a key is offered, the dialog manager's keys, accelerators, and typed
// text.
#include "platform/Accelerator.h"
#include "platform/Clock.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "platform/WinApp.h"
#include "tests/platform/TestDialogs.h"
#include "tests/support/PlatformTest.h"

#include <algorithm>
#include <memory>
#include <string>

namespace
{
// An edit taken over from a dialog, logging what reaches it.
class CLoggingEdit : public CEdit
{
public:
    // The log is borrowed, not owned, so it has to outlive the edit.
    explicit CLoggingEdit(CLog* log) : m_log(log) {}

    // Logs key downs only. The base result goes back unchanged, so logging never swallows a key.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN)
            m_log->push_back("edit pretranslate " + std::to_string(msg->wParam));
        return CEdit::PreTranslateMessage(msg);
    }

    UINT lastFlags = 0;

protected:
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override
    {
        m_log->push_back("edit keydown " + std::to_string(vk));
        lastFlags = flags;
        (void)repeat;
        // Hands the key on to the edit's own handling; without it the key would be logged but do
        // nothing.
        Default();
    }
    void OnChar(UINT ch, UINT, UINT) override
    {
        m_log->push_back("edit char " + std::to_string(ch));
        // The line is logged before this test, so a swallowed 'x' still shows in the log while the
        // text stays unchanged.
        if (ch != 'x')          // an 'x' never reaches the edit
            Default();
    }

private:
    CLog* m_log;
};

class CPretranslatingDialog : public CRecordingDialog
{
public:
    using CRecordingDialog::CRecordingDialog;

    // Passes keys to the main window's accelerators first, as panels do.
    bool forwardToMain = false;

    // Logs first, so a key that turns out to be an accelerator still leaves its "pretranslate"
    // line. TRUE ends the key's journey: neither the dialog manager nor the focused edit gets it
    // afterwards.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN)
            Log("pretranslate " + std::to_string(msg->wParam));
        CWnd* main = GetMainWnd();
        if (forwardToMain && main && main->GetAcceleratorTable() &&
            TranslateAccelerator(main->GetSafeHwnd(), main->GetAcceleratorTable(), msg))
            return TRUE;
        return CRecordingDialog::PreTranslateMessage(msg);
    }
};

class KeyboardTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        RegisterTestDialogs();
    }

    // A shown modeless dialog with its first edit taken over and focused.
    void Open(UINT templateId = IDD_TEST)
    {
        // Replaces any dialog from an earlier call. A test that calls Open again has to destroy
        // m_edit's window first, because the same edit object is attached anew below.
        m_dialog = std::make_unique<CPretranslatingDialog>(&m_log, "D", templateId);
        ASSERT_TRUE(m_dialog->Create());
        // Taken over before the dialog is shown, so that the focus check below finds m_edit itself
        // and the edit's first key is already logged.
        ASSERT_TRUE(m_edit.SubclassDlgItem(IDC_FIRST, m_dialog.get()));
        m_dialog->ShowWindow(SW_SHOW);
        ASSERT_EQ(CWnd::GetFocus(), &m_edit);
        // Drops whatever creation and focusing logged, so tests can compare the whole log with the
        // keys they send.
        m_log.clear();
    }

    CString Text(int id) const
    {
        CString text;
        m_dialog->GetDlgItemText(id, text);
        return text;
    }

    // Declared first because the edit and the dialog keep pointers to it: members are destroyed in
    // reverse order, so the log goes last.
    CLog m_log;
    CLoggingEdit m_edit{&m_log};
    std::unique_ptr<CPretranslatingDialog> m_dialog;
};

TEST_F(KeyboardTest, KeysGoToPreTranslationUpwardsThenTheDialogManagerThenTheWindow)
{
    Open();
    SimulateKey('A', FSHIFT);
    // 65 appears both as the key code of the A key and, because Shift is held, as the character
    // 'A'.
    EXPECT_EQ(m_log, (CLog{"edit pretranslate 65", "D pretranslate 65", "edit keydown 65", "edit char 65"}));
    EXPECT_EQ(Text(IDC_FIRST), "A");
    m_log.clear();
    // Enter is the dialog manager's: the window never sees it.
    SimulateKey(VK_RETURN);
    // The last number is the notification code: 0 for a button click, while an accelerator's
    // command carries 1.
    EXPECT_EQ(m_log, (CLog{"edit pretranslate 13", "D pretranslate 13", "D command 1003 0"}));
    m_log.clear();
    // The window procedure decides what reaches Qt: typed "axb" keeps no 'x'.
    SimulateText("xb");
    EXPECT_EQ(Text(IDC_FIRST), "Ab");
}

TEST_F(KeyboardTest, AutoRepeatedKeysComeMarkedAsHeldBefore)
{
    Open();
    SimulateKeyDown(VK_UP);
    // Bit 14 of the flags is bit 30 of the message's lParam, the previous key state: clear on a
    // first press, set on a repeat.
    EXPECT_EQ(m_edit.lastFlags & 0x4000, 0u);
    SimulateKeyDown(VK_UP, 0, TRUE);
    SimulateKeyDown(VK_UP, 0, TRUE);
    EXPECT_EQ(m_edit.lastFlags & 0x4000, 0x4000u);
    SimulateKeyUp(VK_UP);
    int downs = 0;
    // Each match adds 1. 38 is VK_UP, so one press and two repeats make 3, and the key up adds
    // none.
    for (const std::string& line : m_log)
        downs += line == "edit keydown 38";
    EXPECT_EQ(downs, 3);
    EXPECT_EQ(CWnd::GetFocus(), &m_edit);       // edits claim the arrows
}

TEST_F(KeyboardTest, EnterGoesToTheFocusedButtonElseTheDefaultElseOk)
{
    struct SCase
    {
        const char* name;
        UINT templateId;
        int focus;               // 0: the first edit
        int disabled;            // a control to disable first, 0: none
        int defId;               // SetDefID first, 0: the template's
        const char* expected;    // the command, or "" for none
    };
    // Enter tries the focused push button, then the default button, then OK. A check box is no
    // push button, so its case still gives 1003. A disabled default gives no command at all; there
    // is no falling back to OK.
    const SCase cases[] = {
        {"edit, default button", IDD_TEST, 0, 0, 0, "D command 1003 0"},
        {"focused push button", IDD_TEST, IDCANCEL, 0, 0, "D command 2 0"},
        {"focused check box", IDD_TEST, IDC_CHECK, 0, 0, "D command 1003 0"},
        {"no default button", IDD_NO_DEFAULT, 0, 0, 0, "D command 1 0"},
        {"default changed", IDD_TEST, 0, 0, IDOK, "D command 1 0"},
        {"default disabled", IDD_TEST, 0, IDC_APPLY, 0, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.templateId);
        // Keeps the dialog open when OK or Cancel is commanded, so its window can still be
        // examined after the key.
        m_dialog->baseOk = false;
        if (c.disabled)
            m_dialog->GetDlgItem(c.disabled)->EnableWindow(FALSE);
        if (c.defId)
            m_dialog->SetDefID(static_cast<UINT>(c.defId));
        if (c.focus)
            m_dialog->GetDlgItem(c.focus)->SetFocus();
        // Cleared only after the set-up steps, since disabling and focusing controls may log lines
        // of their own.
        m_log.clear();
        SimulateKey(VK_RETURN);
        CLog commands;
        // Only commands are compared, because the pretranslation lines differ with the control
        // that has the focus.
        for (const std::string& line : m_log)
            if (line.find("command") != std::string::npos)
                commands.push_back(line);
        // An empty expectation has to become an empty log, not a log holding one empty line.
        EXPECT_EQ(commands, *c.expected ? CLog{c.expected} : CLog{});
        // Frees m_edit for the next case, which attaches it to a new dialog's control.
        m_edit.DestroyWindow();
        m_dialog.reset();
    }
}

TEST_F(KeyboardTest, EscapeAndTheCloseBoxGiveCancel)
{
    Open();
    m_dialog->baseOk = false;
    SimulateKey(VK_ESCAPE);
    SimulateCloseBox(m_dialog.get());
    // Escape passes through pretranslation as key 27. The close box is no key, so it adds only the
    // command and the cancel.
    EXPECT_EQ(m_log, (CLog{"edit pretranslate 27", "D pretranslate 27", "D command 2 0", "D cancel", "D command 2 0",
                           "D cancel"}));
    EXPECT_TRUE(IsWindow(m_dialog->GetSafeHwnd()));
}

TEST_F(KeyboardTest, TabFollowsTemplateOrderOverEnabledTabStops)
{
    Open();
    m_dialog->GetDlgItem(IDOK)->EnableWindow(FALSE);
    // OK is missing because it was disabled above. The sixth Tab wraps round to the first edit,
    // from where Shift+Tab wraps back to the combo box.
    const int forward[] = {IDC_SECOND, IDC_APPLY, IDCANCEL, IDC_CHECK, IDC_COMBO, IDC_FIRST};
    for (const int id : forward) {
        SimulateKey(VK_TAB);
        EXPECT_EQ(CWnd::GetFocus(), m_dialog->GetDlgItem(id)) << id;
    }
    SimulateKey(VK_TAB, FSHIFT);
    EXPECT_EQ(CWnd::GetFocus(), m_dialog->GetDlgItem(IDC_COMBO));
    // Arrows move within a group where the control does not claim them.
    m_dialog->GetDlgItem(IDOK)->EnableWindow(TRUE);
    m_dialog->GetDlgItem(IDC_APPLY)->SetFocus();
    SimulateKey(VK_DOWN);
    EXPECT_EQ(CWnd::GetFocus(), m_dialog->GetDlgItem(IDOK));
    // Two more steps complete a round of three: the first Down went from Apply to OK, and the
    // third is back at Apply.
    SimulateKey(VK_DOWN);
    SimulateKey(VK_DOWN);
    EXPECT_EQ(CWnd::GetFocus(), m_dialog->GetDlgItem(IDC_APPLY));   // round within the group
}

TEST_F(KeyboardTest, SpaceClicksTheFocusedButtonAndTogglesACheckBox)
{
    Open();
    m_dialog->baseOk = false;
    m_dialog->GetDlgItem(IDOK)->SetFocus();
    m_log.clear();
    SimulateKeyDown(VK_SPACE);
    EXPECT_EQ(m_log, (CLog{"D pretranslate 32"}));    // a click when the key comes up
    SimulateKeyUp(VK_SPACE);
    EXPECT_EQ(m_log, (CLog{"D pretranslate 32", "D command 1 0", "D ok"}));
    m_dialog->GetDlgItem(IDC_CHECK)->SetFocus();
    SimulateKey(VK_SPACE);
    EXPECT_EQ(m_dialog->IsDlgButtonChecked(IDC_CHECK), BST_CHECKED);
    SimulateKey(VK_SPACE);
    EXPECT_EQ(m_dialog->IsDlgButtonChecked(IDC_CHECK), BST_UNCHECKED);
}

TEST_F(KeyboardTest, AButtonThatHandlesItsOwnClickKeepsItFromTheDialog)
{
    class CSelfClicking : public CButton
    {
    public:
        int clicks = 0;

    protected:
        // Gets the button's notification before the dialog does. TRUE marks it as handled, so the
        // dialog logs no command; other notifications return FALSE and go on as usual.
        BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT* result) override
        {
            if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
                return FALSE;
            ++clicks;
            *result = 0;
            return TRUE;
        }
    };
    Open();
    CSelfClicking apply;
    ASSERT_TRUE(apply.SubclassDlgItem(IDC_APPLY, m_dialog.get()));
    SimulateKey(VK_RETURN);                  // the default button
    SimulateClick(&apply);
    EXPECT_EQ(apply.clicks, 2);
    EXPECT_EQ(m_log, (CLog{"edit pretranslate 13", "D pretranslate 13"}));
}

TEST_F(KeyboardTest, TypedTextKeepsWindows1252WhereItFitsElseUtf8)
{
    Open();
    struct SCase
    {
        const char* typed;      // UTF-8
        const char* bytes;
    };
    // Typed C2 B0 is one character that fits Windows-1252 and is read back as B0. The last case
    // does not fit, so its six UTF-8 bytes stay. The literals are split before "C" because a hex
    // escape would otherwise take the C as another digit.
    const SCase cases[] = {
        {"25 \xC2\xB0" "C", "25 \xB0" "C"},
        {"\xE2\x82\xAC", "\x80"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const SCase& c : cases) {
        m_edit.SetWindowText("");
        SimulateText(c.typed);
        EXPECT_EQ(Text(IDC_FIRST), c.bytes) << c.typed;
        EXPECT_TRUE(m_edit.GetModify());
    }
    // Texts the program sets come back as the very bytes, whatever they show as.
    for (const char* bytes : {"\xB0", "\xE2\x82\xAC", "\x80", "a\xFF"}) {
        // Unlike typing, this converts nothing: E2 82 AC stays three bytes here, though typed it
        // became 80. It also leaves the modified flag clear.
        m_edit.SetWindowText(bytes);
        EXPECT_EQ(Text(IDC_FIRST), bytes);
        EXPECT_FALSE(m_edit.GetModify());
    }
    // A character without a key of its own comes as VK_PACKET, then as its byte.
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "edit pretranslate 231"), m_log.end());
    // 176 is B0 from the first typed case. The log has not been cleared since Open, so the line is
    // still there.
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "edit char 176"), m_log.end());
}

class AcceleratorTest : public KeyboardTest
{
protected:
    void SetUp() override
    {
        KeyboardTest::SetUp();
        ASSERT_TRUE(m_frame.Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
        // One entry: F5 as a virtual key with Ctrl gives command 32845.
        const ACCEL entries[] = {{FVIRTKEY | FCONTROL, static_cast<WORD>(VK_F(5)), 32845}};
        m_table = CreateAcceleratorTable(entries, 1);
        m_frame.SetAcceleratorTable(m_table);
        GetApp()->SetMainWnd(&m_frame);
    }
    // Takes things down from the inside out: the panel goes while the main window still exists,
    // the application forgets the frame before it is destroyed, and the table goes after the frame
    // that refers to it.
    void TearDown() override
    {
        m_edit.DestroyWindow();
        m_dialog.reset();
        GetApp()->SetMainWnd(nullptr);
        m_frame.DestroyWindow();
        DestroyAcceleratorTable(m_table);
        KeyboardTest::TearDown();
    }

    void OpenPanel()
    {
        Open(IDD_PANEL);
        m_dialog->forwardToMain = true;
    }

    CRecordingWnd m_frame{&m_log, "F"};
    HACCEL m_table = nullptr;
};

TEST_F(AcceleratorTest, PanelPassesTheMainWindowsKeysAndTypesTheRest)
{
    OpenPanel();
    SimulateKey(VK_F(5), FCONTROL);
    // No "edit keydown 116" follows: the accelerator took the key during the dialog's
    // pretranslation.
    EXPECT_EQ(m_log, (CLog{"edit pretranslate 116", "D pretranslate 116", "F command 32845 1"}));
    EXPECT_EQ(Text(IDC_FIRST), "");
    SimulateKey('5');
    EXPECT_EQ(Text(IDC_FIRST), "5");
    // F5 alone and Shift+Ctrl+F5 are other keys.
    m_log.clear();
    SimulateKey(VK_F(5));
    // Modifiers must match exactly, so an extra Shift misses the Ctrl+F5 entry just as a missing
    // Ctrl does.
    SimulateKey(VK_F(5), FCONTROL | FSHIFT);
    for (const std::string& line : m_log)
        EXPECT_EQ(line.find("command"), std::string::npos) << line;
    // The main window's own focus translates through its own table.
    m_frame.SetFocus();
    m_log.clear();
    SimulateKey(VK_F(5), FCONTROL);
    // With the focus on the frame, the panel and its edit are not on the key's path and log
    // nothing.
    EXPECT_EQ(m_log, (CLog{"F command 32845 1"}));
}

TEST_F(AcceleratorTest, NothingWhileTheMainWindowIsDisabledOrInAModalDialog)
{
    OpenPanel();
    m_frame.EnableWindow(FALSE);
    SimulateKey(VK_F(5), FCONTROL);
    // Enabled again so that the second attempt is held back by the modal dialog alone.
    m_frame.EnableWindow(TRUE);
    CRecordingDialog modal(&m_log, "M", IDD_TEST);
    // Set up before DoModal, which does not return until the dialog ends. The script runs inside
    // the modal loop, sends the key there and then ends the dialog, which makes DoModal return
    // IDOK.
    CModalScriptScope script([&](CWnd*, CModalLoop&) {
        SimulateKey(VK_F(5), FCONTROL);
        modal.EndDialog(IDOK);
    });
    EXPECT_EQ(modal.DoModal(), IDOK);
    for (const std::string& line : m_log)
        EXPECT_EQ(line.find("command 32845"), std::string::npos) << line;
    EXPECT_EQ(Text(IDC_FIRST), "");
}

TEST(AcceleratorTableTest, TranslatesOnlyKeyDownsOfItsKeys)
{
    EXPECT_EQ(CreateAcceleratorTable(nullptr, 0), nullptr);
    // The second entry lacks FVIRTKEY, so 'q' is matched as a character, not as a key code.
    const ACCEL entries[] = {{FVIRTKEY, static_cast<WORD>(VK_F(1)), 1}, {0, 'q', 2}};
    const HACCEL table = CreateAcceleratorTable(entries, 2);
    MSG up{nullptr, WM_KEYUP, VK_F(1), 0};
    EXPECT_FALSE(TranslateAccelerator(nullptr, table, &up));    // no window
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    // The first call already released the table, so the handle is no longer valid and the second
    // call reports failure.
    EXPECT_FALSE(DestroyAcceleratorTable(table));
}
} // namespace
