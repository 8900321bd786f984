// Panels: their life from construction to the final destroy, the keys that only hide them or
// take their data, and the main window's accelerators in them.
#include "core/Panel.h"

#include "core/PanelManager.h"
#include "platform/Accelerator.h"
#include "platform/Icon.h"
#include "platform/InputSimulation.h"
#include "tests/core/TestPanel.h"
#include "tests/support/app/TessaroTest.h"

#include <memory>

namespace
{
constexpr DWORD kId = 2;

class PanelTest : public PanelFrameTest
{
protected:
    CTestPanel* NewPanel(CWnd* parent = nullptr)
    {
        return new CTestPanel(&m_manager, kId, parent, &m_deletions);
    }

    // Shown, with the focus in its empty field.
    static void ShowEmpty(CPanel* panel)
    {
        panel->Show();
        panel->SetDlgItemText(IDC_TEST_VALUE, "");
    }

    CString Text(CPanel* panel) const
    {
        CString text;
        panel->GetDlgItemText(IDC_TEST_VALUE, text);
        return text;
    }

    CPanelManager m_manager;
    int m_deletions = 0;
};

TEST_F(PanelTest, IsRegisteredHiddenWithTheApplicationIconWhenItsConstructorReturns)
{
    const DWORD pixel = 0xFF336699;
    const HICON icon = LoadIcon(CPanel::kIconId) ? LoadIcon(CPanel::kIconId) : RegisterIcon(CPanel::kIconId, 1, 1, &pixel);
    CTestPanel* panel = NewPanel();
    EXPECT_EQ(m_manager.FindPanel(kId), panel);
    EXPECT_EQ(panel->GetManager(), &m_manager);
    EXPECT_FALSE(panel->IsWindowVisible());
    EXPECT_EQ(panel->GetIcon(TRUE), icon);
    // A tool window owned by the main window.
    EXPECT_EQ(panel->GetParent(), m_frame.get());
    EXPECT_TRUE(panel->GetExStyle() & WS_EX_TOOLWINDOW);
}

TEST_F(PanelTest, EscapeAndTheCloseBoxOnlyHideItAndShowBringsItBack)
{
    CTestPanel* panel = NewPanel();
    ShowEmpty(panel);
    ASSERT_TRUE(panel->IsWindowVisible());
    SimulateText("12");
    ASSERT_EQ(Text(panel), "12");

    SimulateKey(VK_ESCAPE);
    EXPECT_FALSE(panel->IsWindowVisible());
    panel->Show();
    EXPECT_TRUE(panel->IsWindowVisible());
    EXPECT_EQ(Text(panel), "12");

    SimulateCloseBox(panel);
    EXPECT_FALSE(panel->IsWindowVisible());
    panel->Show();
    EXPECT_TRUE(panel->IsWindowVisible());
    EXPECT_EQ(Text(panel), "12");
    EXPECT_EQ(m_deletions, 0);
    EXPECT_EQ(m_manager.FindPanel(kId), panel);
}

TEST_F(PanelTest, EnterWithoutADefaultButtonTakesTheDataAndKeepsTheWindow)
{
    CTestPanel* panel = NewPanel();
    ShowEmpty(panel);
    SimulateText("42");
    SimulateKey(VK_RETURN);
    EXPECT_EQ(panel->value, 42);
    EXPECT_TRUE(panel->IsWindowVisible());
    EXPECT_EQ(m_deletions, 0);
    // Still the same live panel: it goes on taking data.
    SimulateKey(VK_BACK);
    SimulateKey(VK_RETURN);
    EXPECT_EQ(panel->value, 4);
    EXPECT_EQ(m_manager.FindPanel(kId), panel);
}

TEST_F(PanelTest, DestroyingItsWindowOrItsOwnerDeletesAndUnregistersItOnce)
{
    // The panel's own window.
    NewPanel()->DestroyWindow();
    EXPECT_EQ(m_deletions, 1);
    EXPECT_EQ(m_manager.FindPanel(kId), nullptr);
    EXPECT_EQ(m_frame->panelChanges, 2);

    // Its owner's window.
    CWnd owner;
    ASSERT_TRUE(owner.Create(nullptr, "Owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, 0));
    CTestPanel* panel = NewPanel(&owner);
    ASSERT_EQ(panel->GetParent(), &owner);
    owner.DestroyWindow();
    EXPECT_EQ(m_deletions, 2);
    EXPECT_EQ(m_manager.FindPanel(kId), nullptr);
    EXPECT_EQ(m_frame->panelChanges, 4);
}

TEST_F(PanelTest, OutlivingItsManagerLeavesNothingBehind)
{
    auto manager = std::make_unique<CPanelManager>();
    CTestPanel* panel = new CTestPanel(manager.get(), kId, nullptr, &m_deletions);
    manager.reset();
    EXPECT_EQ(panel->GetManager(), nullptr);
    panel->DestroyWindow();
    EXPECT_EQ(m_deletions, 1);
}

TEST_F(PanelTest, MainWindowAcceleratorsWorkInItsFieldsAndOtherKeysType)
{
    // A command of no handler: a real one (32845 shows the View panel) would take the focus.
    constexpr UINT kCommand = 33999;
    const ACCEL entries[] = {{FVIRTKEY | FCONTROL, static_cast<WORD>(VK_F(5)), kCommand}};
    const HACCEL table = CreateAcceleratorTable(entries, 1);
    m_frame->SetAcceleratorTable(table);
    CTestPanel* panel = NewPanel();
    ShowEmpty(panel);

    SimulateKey(VK_F(5), FCONTROL);
    EXPECT_EQ(m_frame->commands, std::vector<UINT>{kCommand});
    EXPECT_EQ(Text(panel), "");
    SimulateKey('5');
    EXPECT_EQ(Text(panel), "5");
    // Escape is none of the main window's keys: it still hides the panel.
    SimulateKey(VK_ESCAPE);
    EXPECT_FALSE(panel->IsWindowVisible());
    EXPECT_EQ(m_frame->commands.size(), 1u);

    m_frame->SetAcceleratorTable(nullptr);
    DestroyAcceleratorTable(table);
}

TEST_F(PanelTest, TakeLastErrorClearsTheText)
{
    CTestPanel* panel = NewPanel();
    panel->readError = "broken";
    CProfileSection profile(CStringValue("p.tqw"));
    EXPECT_FALSE(panel->ReadIni(&profile, "S"));
    EXPECT_EQ(panel->TakeLastError(), "broken");
    EXPECT_EQ(panel->TakeLastError(), "");
}
} // namespace
