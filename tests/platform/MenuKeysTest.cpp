// The menu bar by the keyboard: what the windows leave of Alt and F10 opens and selects the
// frame's menus; the arrows, Enter, the items' letters and Escape go through them.
#include "platform/Accelerator.h"
#include "platform/Edit.h"
#include "platform/FrameWnd.h"
#include "platform/InputSimulation.h"
#include "platform/Menu.h"
#include "platform/ModalLoop.h"
#include "platform/WinApp.h"
#include "tests/platform/TestDialogs.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
constexpr UINT kCmdA = 40001;
constexpr UINT kCmdB = 40002;
constexpr UINT kCmdC = 40003;
constexpr UINT kMenuId = 901;

const SMenuTemplateItem kMenu[] = {
    {0, 0, "&File"},
    {1, kCmdA, "&Alpha\tCtrl+A"},
    {1, 0, nullptr},
    {1, 0, "&More"},
    {2, kCmdB, "&Beta"},
    {0, 0, "&Window"},
    {1, kCmdC, "&Cascade"},
};

const char* const kAlpha = "&Alpha\tCtrl+A";
// The rows of the frame's client area that its menu bar covers.
constexpr int kMenuBarRows = 18;

// A window in the frame that logs the keys it gets; keepAltChars keeps the characters typed
// with Alt from the default handling, as a window with letters of its own does.
class CKeyView : public CRecordingWnd
{
public:
    using CRecordingWnd::CRecordingWnd;

    bool keepAltChars = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        static const char* const names[] = {"keydown", "keyup", "char", "", "syskeydown", "syskeyup", "syschar"};
        if (message >= WM_KEYDOWN && message <= WM_SYSCHAR)
            Log(std::string(names[message - WM_KEYDOWN]) + " " + std::to_string(wParam));
        if (message == WM_SYSCHAR && keepAltChars)
            return 0;
        return CRecordingWnd::WindowProc(message, wParam, lParam);
    }
};

// An edit of a dialog that logs the system keys that reach it.
class CSysKeyEdit : public CEdit
{
public:
    explicit CSysKeyEdit(CLog* log) : m_log(log) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SYSKEYDOWN || message == WM_SYSCHAR)
            m_log->push_back((message == WM_SYSCHAR ? "edit syschar " : "edit syskeydown ") + std::to_string(wParam));
        return CEdit::WindowProc(message, wParam, lParam);
    }

private:
    CLog* m_log;
};

class MenuKeysTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        RegisterMenuTemplate(kMenuId, kMenu);
        ResetMenus();
        ASSERT_TRUE(frame.Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 480), nullptr, 0));
        frame.SetMenu(LoadMenu(kMenuId));
        for (const UINT id : {kCmdA, kCmdB, kCmdC})
            frame.SetCommandHandler(id, [this, id] { ran.push_back(id); });
        ASSERT_TRUE(view.Create(nullptr, "V", WS_CHILD | WS_VISIBLE, CRect(0, 40, 200, 200), &frame, 1));
        frame.ShowWindow(SW_SHOW);
        frame.SetActiveWindow();
        view.SetFocus();
        log.clear();
    }
    void TearDown() override
    {
        frame.DestroyWindow();
        PlatformTest::TearDown();
    }

    // Escape until neither a popup shows nor the bar is selected.
    void Leave()
    {
        for (int i = 0; i < 3 && (frame.GetShownMenuPopup() >= 0 || frame.GetSelectedMenuBarItem() >= 0); ++i)
            SimulateKey(VK_ESCAPE);
        ASSERT_EQ(frame.GetShownMenuPopup(), -1);
        ASSERT_EQ(frame.GetSelectedMenuBarItem(), -1);
    }
    std::vector<UINT> Ran()
    {
        GetApp()->PumpMessages();
        return ran;
    }

    CLog log;
    std::vector<UINT> ran;
    CFrameWnd frame;
    CKeyView view{&log, "V"};
};

TEST_F(MenuKeysTest, AltWithAPopupsLetterOpensItWithItsFirstItemActive)
{
    struct SCase
    {
        UINT key;
        BYTE modifiers;
        int popup;
        const char* active;
    };
    const SCase cases[] = {
        {'F', FALT, 0, kAlpha},
        {'W', FALT, 1, "&Cascade"},
        {'F', FALT | FSHIFT, 0, kAlpha},     // the letter in either case
        {'Q', FALT, -1, ""},                 // no popup has it
        {'F', 0, -1, ""},                    // not without Alt
        {'F', FCONTROL | FALT, -1, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.key)) + " " + std::to_string(c.modifiers));
        log.clear();
        SimulateKey(c.key, c.modifiers);
        EXPECT_EQ(frame.GetShownMenuPopup(), c.popup);
        EXPECT_EQ(frame.GetActiveMenuItemText(), c.active);
        EXPECT_EQ(frame.GetSelectedMenuBarItem(), -1);
        Leave();
    }
    // The focus window had the key first and left it to the default handling.
    log.clear();
    SimulateKey('W', FALT);
    EXPECT_EQ(log, (CLog{"V syskeydown 87", "V syschar 119"}));
    Leave();
    EXPECT_EQ(CWnd::GetFocus(), &view);
    EXPECT_TRUE(Ran().empty());
}

TEST_F(MenuKeysTest, TheArrowsWalkPopupsAndSubmenusAndEscapeStepsBackToTheBar)
{
    SimulateKey('F', FALT);
    ASSERT_EQ(frame.GetShownMenuPopup(), 0);
    struct SStep
    {
        UINT key;
        int popup;
        int selected;
        const char* active;
    };
    const SStep steps[] = {
        {VK_DOWN, 0, -1, "&More"},      // over the separator
        {'Q', 0, -1, "&More"},          // a letter of no item: nothing, nowhere
        {VK_RIGHT, 0, -1, "&Beta"},     // into the submenu
        {VK_LEFT, 0, -1, "&More"},      // out of it
        {VK_RIGHT, 0, -1, "&Beta"},
        {VK_RIGHT, 1, -1, "&Cascade"},  // from a plain item on to the next popup
        {VK_RIGHT, 0, -1, kAlpha},      // round the end of the bar
        {VK_LEFT, 1, -1, "&Cascade"},
        {VK_ESCAPE, -1, 1, ""},         // back to the bar's title
        {VK_LEFT, -1, 0, ""},
        {VK_LEFT, -1, 1, ""},           // round the start
        {VK_RIGHT, -1, 0, ""},
        {VK_DOWN, 0, -1, kAlpha},
        {VK_ESCAPE, -1, 0, ""},
        {VK_RETURN, 0, -1, kAlpha},
        {VK_ESCAPE, -1, 0, ""},
        {VK_ESCAPE, -1, -1, ""},        // out
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(&step - steps);
        SimulateKey(step.key);
        EXPECT_EQ(frame.GetShownMenuPopup(), step.popup);
        EXPECT_EQ(frame.GetSelectedMenuBarItem(), step.selected);
        EXPECT_EQ(frame.GetActiveMenuItemText(), step.active);
    }
    // None of it reached the focus window but the release of the Escape that left, nor ran a
    // command.
    EXPECT_EQ(log, (CLog{"V syskeydown 70", "V syschar 102", "V keyup 27"}));
    EXPECT_TRUE(Ran().empty());
}

TEST_F(MenuKeysTest, EnterOrAnItemsLetterChoosesItAsAClickWould)
{
    SimulateKey('F', FALT);
    SimulateKey(VK_RETURN);
    EXPECT_EQ(frame.GetShownMenuPopup(), -1);
    EXPECT_EQ(Ran(), std::vector<UINT>{kCmdA});
    // A submenu's letter opens it, an item's chooses it; from the selected bar too.
    SimulateKey(VK_F(10));
    SimulateKey('F');
    SimulateKey('M');
    EXPECT_EQ(frame.GetActiveMenuItemText(), "&Beta");
    SimulateKey('B');
    EXPECT_EQ(frame.GetShownMenuPopup(), -1);
    EXPECT_EQ(Ran(), (std::vector<UINT>{kCmdA, kCmdB}));
    // A disabled item is not chosen.
    frame.SetUpdateRule(kCmdC, [](CCmdUI* ui) { ui->Enable(FALSE); });
    SimulateKey('W', FALT);
    SimulateKey('C');
    Leave();
    EXPECT_EQ(Ran(), (std::vector<UINT>{kCmdA, kCmdB}));
    EXPECT_EQ(CWnd::GetFocus(), &view);
}

TEST_F(MenuKeysTest, F10OrAltAloneSelectTheBarWhichTakesEveryKeyUntilLeft)
{
    for (const UINT key : {VK_F(10), VK_MENU}) {
        SCOPED_TRACE(key);
        const BYTE modifiers = key == VK_MENU ? FALT : 0;
        SimulateKey(key, modifiers);
        EXPECT_EQ(frame.GetSelectedMenuBarItem(), 0);
        EXPECT_EQ(frame.GetShownMenuPopup(), -1);
        log.clear();
        SimulateKey(VK_RIGHT);
        SimulateKey('X');
        SimulateKey('A', FCONTROL);
        EXPECT_EQ(frame.GetSelectedMenuBarItem(), 1);
        EXPECT_TRUE(log.empty());
        // The same key again leaves.
        SimulateKey(key, modifiers);
        EXPECT_EQ(frame.GetSelectedMenuBarItem(), -1);
        SimulateKey('X');
        EXPECT_EQ(log, (CLog{"V keydown 88", "V char 120", "V keyup 88"}));
    }
    EXPECT_TRUE(Ran().empty());

    // Alt with another key meanwhile, or another modifier, or F10 with one: no selection.
    SimulateKeyDown(VK_MENU, FALT);
    SimulateKey('Q', FALT);
    SimulateKeyUp(VK_MENU, FALT);
    SimulateKeyDown(VK_CONTROL, FCONTROL);
    SimulateKey(VK_MENU, FCONTROL | FALT);
    SimulateKeyUp(VK_CONTROL);
    SimulateKey(VK_F(10), FSHIFT);
    EXPECT_EQ(frame.GetSelectedMenuBarItem(), -1);
    EXPECT_EQ(frame.GetShownMenuPopup(), -1);

    // The selected title shows highlighted, and only while it is selected.
    const auto barPixels = [&] {
        SRgbImage image = GetWindowImage(&frame);
        image.pixels.resize(static_cast<size_t>(image.width) * kMenuBarRows);
        return image.pixels;
    };
    const auto plain = barPixels();
    SimulateKey(VK_F(10));
    const auto first = barPixels();
    SimulateKey(VK_RIGHT);
    const auto second = barPixels();
    SimulateKey(VK_ESCAPE);
    EXPECT_NE(first, plain);
    EXPECT_NE(second, plain);
    EXPECT_NE(second, first);
    EXPECT_EQ(barPixels(), plain);
}

TEST_F(MenuKeysTest, AClickAnotherActiveWindowOrAModalLoopEndTheSelection)
{
    CRecordingWnd other(&log, "O");
    ASSERT_TRUE(other.Create(nullptr, "O", WS_OVERLAPPEDWINDOW, CRect(700, 0, 800, 100), nullptr, 0));
    other.ShowWindow(SW_SHOW);
    const std::function<void()> enders[] = {
        [&] { SimulateClick(&view); },
        [&] { SimulateActivation(&other); },
        [&] {
            CModalLoop modal;
            modal.Begin();
            modal.End();
        },
    };
    for (const auto& end : enders) {
        SCOPED_TRACE(&end - enders);
        frame.SetActiveWindow();
        view.SetFocus();
        SimulateKey(VK_F(10));
        ASSERT_EQ(frame.GetSelectedMenuBarItem(), 0);
        end();
        EXPECT_EQ(frame.GetSelectedMenuBarItem(), -1);
    }
    // Keys reach the windows again.
    frame.SetActiveWindow();
    view.SetFocus();
    log.clear();
    SimulateKey('X');
    EXPECT_EQ(log, (CLog{"V keydown 88", "V char 120", "V keyup 88"}));
    other.DestroyWindow();
}

TEST_F(MenuKeysTest, AFrameThatCannotTakeInputLeavesItsBarAndItsPopups)
{
    CRecordingWnd other(&log, "O");
    ASSERT_TRUE(other.Create(nullptr, "O", WS_OVERLAPPEDWINDOW, CRect(700, 0, 800, 100), nullptr, 0));
    other.ShowWindow(SW_SHOW);
    struct SCase
    {
        const char* name;
        std::function<void()> take;      // the frame can take no input from here on
        std::function<void()> restore;
    };
    const SCase cases[] = {
        {"disabled", [&] { frame.EnableWindow(FALSE); }, [&] { frame.EnableWindow(TRUE); }},
        {"hidden", [&] { frame.ShowWindow(SW_HIDE); }, [&] { frame.ShowWindow(SW_SHOW); }},
        {"minimised", [&] { frame.ShowWindow(SW_MINIMIZE); }, [&] { frame.ShowWindow(SW_RESTORE); }},
        {"another window active", [&] { SimulateActivation(&other); }, [&] { frame.SetActiveWindow(); }},
    };
    for (const SCase& c : cases) {
        // From the selected bar, and from a popup the keyboard opened.
        for (const bool popupOpen : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (popupOpen ? ", popup open" : ", bar selected"));
            frame.SetActiveWindow();
            view.SetFocus();
            SimulateKey(VK_F(10));
            if (popupOpen)
                SimulateKey(VK_DOWN);
            ASSERT_EQ(frame.GetSelectedMenuBarItem(), popupOpen ? -1 : 0);
            ASSERT_EQ(frame.GetShownMenuPopup(), popupOpen ? 0 : -1);
            c.take();
            EXPECT_EQ(frame.GetSelectedMenuBarItem(), -1);
            SimulateKey(VK_DOWN);
            SimulateKey(VK_RETURN);
            SimulateKey('F', FALT);
            EXPECT_EQ(frame.GetShownMenuPopup(), -1);
            EXPECT_EQ(frame.GetSelectedMenuBarItem(), -1);
            EXPECT_TRUE(Ran().empty());
            // Able again, the frame's keys work as before.
            c.restore();
            frame.SetActiveWindow();
            view.SetFocus();
            SimulateKey(VK_F(10));
            EXPECT_EQ(frame.GetSelectedMenuBarItem(), 0);
            Leave();
        }
    }
    other.DestroyWindow();
}

TEST_F(MenuKeysTest, KeysAWindowOrADialogTakesStayTheirsAndAcceleratorsStayTheFrames)
{
    // A window that takes the character itself.
    view.keepAltChars = true;
    SimulateKey('F', FALT);
    EXPECT_EQ(frame.GetShownMenuPopup(), -1);
    EXPECT_EQ(log, (CLog{"V syskeydown 70", "V syschar 102", "V syskeyup 70"}));
    view.keepAltChars = false;

    // A dialog of the frame is a window of its own without a menu: Alt+letter and F10 reach its
    // control and open nothing.
    RegisterTestDialogs();
    CRecordingDialog dialog(&log, "D", IDD_NO_DEFAULT, &frame);
    ASSERT_TRUE(dialog.Create());
    CSysKeyEdit edit(&log);
    ASSERT_TRUE(edit.SubclassDlgItem(IDC_FIRST, &dialog));
    dialog.ShowWindow(SW_SHOW);
    dialog.SetActiveWindow();
    edit.SetFocus();
    log.clear();
    SimulateKey('F', FALT);
    SimulateKey(VK_F(10));
    EXPECT_EQ(log, (CLog{"edit syskeydown 70", "edit syschar 102", "edit syskeydown 121"}));
    EXPECT_EQ(frame.GetShownMenuPopup(), -1);
    EXPECT_EQ(frame.GetSelectedMenuBarItem(), -1);
    edit.DestroyWindow();
    dialog.DestroyWindow();

    // The frame's keys, before and after its menus were used.
    const ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'A', static_cast<WORD>(kCmdA)}};
    const HACCEL table = CreateAcceleratorTable(keys, 1);
    frame.SetAcceleratorTable(table);
    frame.SetActiveWindow();
    view.SetFocus();
    SimulateKey('A', FCONTROL);
    SimulateKey('W', FALT);
    SimulateKey(VK_ESCAPE);
    SimulateKey(VK_ESCAPE);
    SimulateKey('A', FCONTROL);
    EXPECT_EQ(Ran(), (std::vector<UINT>{kCmdA, kCmdA}));
    frame.SetAcceleratorTable(nullptr);
    DestroyAcceleratorTable(table);
}
} // namespace
