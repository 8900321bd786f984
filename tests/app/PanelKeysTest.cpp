// Keys typed into a block panel's field of the running program: the main window's keys reach
// it from there, the editing keys and Tab, Enter and Escape stay the panel's.
#include "app/MainFrame.h"
#include "app/resources/CommandIds.h"
#include "panels/FeedbackPanel.h"
#include "platform/Dialog.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "platform/WinApp.h"
#include "tests/control/FeedbackControlFixture.h"
#include "tests/support/VirtualTime.h"
#include "views/ViewPanel.h"

#include <gtest/gtest.h>

namespace
{
class PanelKeysTest : public FeedbackControlFixture
{
protected:
    void SetUp() override
    {
        FeedbackControlFixture::SetUp();
        if (HasFatalFailure())
            return;
        SetMode(3);
        MainFrame()->ShowWindow(SW_SHOW);
        ASSERT_NE(MainFrame()->GetViewPanel(), nullptr);
        MainFrame()->GetViewPanel()->ShowWindow(SW_HIDE);
        Panel()->Show();
        Panel()->SetActiveWindow();
        Field().SetFocus();
        ASSERT_EQ(CWnd::GetFocus(), &Field());
    }

    CFeedbackPanel* Panel() const { return static_cast<CFeedbackPanel*>(block->GetPanel()); }
    CEntryField& Field() const { return Panel()->SetPointField(); }
    CString Text() const { return Field().GetWindowText(); }
    // Types the text over the field's whole content.
    void TypeOver(const char* text)
    {
        Field().SetFocus();
        Field().SetSel(0, -1);
        SimulateText(text);
    }
};

TEST_F(PanelKeysTest, TheMainWindowsKeysWorkFromAFieldAndLeaveItsText)
{
    TypeOver("12.5");
    const CString typed = Text();
    SimulateKey(VK_F(5), FCONTROL);
    RunFor(20);
    EXPECT_TRUE(MainFrame()->GetViewPanel()->IsWindowVisible());
    EXPECT_EQ(Text(), typed);

    // Keys without a command here: F1, and Ctrl+F4 without a Spectroscopy panel.
    MainFrame()->GetViewPanel()->ShowWindow(SW_HIDE);
    Field().SetFocus();
    for (const auto& [key, modifiers] : {std::pair<UINT, BYTE>{VK_F(1), 0}, {VK_F(4), FCONTROL}}) {
        SimulateKey(key, modifiers);
        RunFor(20);
        EXPECT_EQ(Text(), typed) << key;
        EXPECT_TRUE(Panel()->IsWindowVisible()) << key;
    }
    EXPECT_FALSE(MainFrame()->GetViewPanel()->IsWindowVisible());

    // Under a modal dialog the frame's keys do nothing.
    CModalScriptScope script([&](CWnd*, CModalLoop& loop) {
        SimulateKey(VK_F(5), FCONTROL);
        RunFor(20);
        loop.End();
    });
    MainFrame()->SendMessage(WM_COMMAND, Cmd::AppAbout, 0);
    EXPECT_FALSE(MainFrame()->GetViewPanel()->IsWindowVisible());
}

TEST_F(PanelKeysTest, AltAndF10StayWithThePanelAndOpenNoMenuOfTheMainWindow)
{
    TypeOver("12.5");
    const CString typed = Text();
    const std::pair<UINT, BYTE> keys[] = {{'F', FALT}, {'O', FALT}, {VK_F(10), 0}, {VK_MENU, FALT}};
    for (const auto& [key, modifiers] : keys) {
        SimulateKey(key, modifiers);
        EXPECT_EQ(MainFrame()->GetShownMenuPopup(), -1) << key;
        EXPECT_EQ(MainFrame()->GetSelectedMenuBarItem(), -1) << key;
        EXPECT_EQ(CWnd::GetFocus(), &Field()) << key;
    }
    EXPECT_EQ(Text(), typed);
    SimulateText("5");
    EXPECT_EQ(Text(), typed + "5");
}

TEST_F(PanelKeysTest, EditingKeysEditTheField)
{
    TypeOver("12");
    Field().SetSel(0, -1);
    SimulateKey('C', FCONTROL);
    Field().SetSel(-1, -1);         // the caret at the end
    SimulateKey('V', FCONTROL);
    EXPECT_EQ(Text(), "1212");
    SimulateKey(VK_INSERT, FSHIFT);
    EXPECT_EQ(Text(), "121212");
    EXPECT_TRUE(Panel()->IsWindowVisible());
}

TEST_F(PanelKeysTest, EnterAppliesTabMovesOnAndEscapeHides)
{
    TypeOver("60");
    SimulateKey(VK_RETURN);
    EXPECT_EQ(Get(FC::ParamSetPoint), 60.0);
    EXPECT_TRUE(Panel()->IsWindowVisible());

    // Tab moves on to the next shown field; what was typed waits for Apply, which Enter gives
    // from there too.
    TypeOver("70");
    SimulateKey(VK_TAB);
    EXPECT_EQ(CWnd::GetFocus(), &Panel()->IGainField());
    RunFor(1000);
    EXPECT_EQ(Get(FC::ParamSetPoint), 60.0);
    SimulateKey(VK_RETURN);
    EXPECT_EQ(Get(FC::ParamSetPoint), 70.0);

    SimulateKey(VK_ESCAPE);
    EXPECT_FALSE(Panel()->IsWindowVisible());
    EXPECT_NE(Panel()->GetSafeHwnd(), nullptr);
}
} // namespace
