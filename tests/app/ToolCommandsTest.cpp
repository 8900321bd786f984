// The main frame's tool commands on the active data-set view's current image area.
#include "app/MainFrame.h"
#include "app/resources/CommandIds.h"
#include "platform/CmdTarget.h"
#include "platform/MessageBox.h"
#include "platform/ToolBar.h"
#include "tests/tools/DocumentToolFixture.h"
#include "tools/Tool.h"

#include <gtest/gtest.h>

namespace
{
// Drives the main frame's tool commands against the current image area and checks which tool runs,
// how the matching menu and toolbar items are enabled and checked, and whether a beep was logged.
// The table pairs each command with the tool type it should start, and the tests loop over it.
// Commands go either through WM_COMMAND, where a disabled item does nothing, or through
// RunCommand, which skips the update rule.
struct SToolCommand
{
    UINT command;
    int type;
};

const SToolCommand kToolCommands[] = {
    {Cmd::MeasureLength, CTool::kMeasureLength}, {Cmd::MeasureDistance, CTool::kDistance},
    {Cmd::MeasureAngle, CTool::kAngle},          {Cmd::CrossSection, CTool::kCrossSection},
    {Cmd::CutOutArea, CTool::kCutOutArea},       {Cmd::LineRoughness, CTool::kLineRoughness},
    {Cmd::AreaRoughness, CTool::kAreaRoughness}, {Cmd::LineLevel, CTool::kLineLevel},
};

class ToolCommandsTest : public DocumentToolFixture
{
protected:
    void SetUp() override
    {
        DocumentToolFixture::SetUp();
        // An assertion that fails in the base SetUp returns only from that function, so the
        // failure has to be checked here before m_set is used.
        if (HasFatalFailure())
            return;
        m_set->Activate();
        ASSERT_EQ(CDataSetView::GetActive(), m_set);
    }

    static void Command(UINT id) { MainFrame()->SendMessage(WM_COMMAND, id, 0); }
    static CCmdUI Rule(UINT id)
    {
        CCmdUI ui(id);
        MainFrame()->UpdateCommand(ui);
        return ui;
    }
    int RunningType() const { return Area() && Area()->GetTool() ? Area()->GetTool()->GetType() : -1; }
    void Show(int kind)
    {
        m_source->SetViewKind(kind);
        // Messages are pumped before the check below, so the tests go on only if m_set is still
        // the active view after the change of kind.
        Pump();
        ASSERT_EQ(CDataSetView::GetActive(), m_set);
    }
};

TEST_F(ToolCommandsTest, EachCommandStartsItsToolOnATopViewAndASecondChoiceEndsIt)
{
    for (const SToolCommand& tool : kToolCommands) {
        SCOPED_TRACE(tool.command);
        EXPECT_TRUE(Rule(tool.command).IsEnabled());
        Command(tool.command);
        EXPECT_EQ(RunningType(), tool.type);
        // Every item is asked in each round, so exactly one of the eight may carry the check; the
        // address comparison picks it out.
        for (const SToolCommand& other : kToolCommands)
            EXPECT_EQ(Rule(other.command).GetCheck(), &other == &tool ? 1 : 0) << other.command;
        Command(tool.command);
        EXPECT_EQ(RunningType(), -1);
        EXPECT_EQ(Rule(tool.command).GetCheck(), 0);
    }
    // A tool replaces the one running; the toolbar shows which runs after the idle update.
    Command(Cmd::MeasureLength);
    Command(Cmd::AreaRoughness);
    EXPECT_EQ(RunningType(), CTool::kAreaRoughness);
    MainFrame()->OnIdleUpdateCmdUI();
    CToolBar& bar = MainFrame()->GetToolBar();
    ASSERT_GE(bar.CommandToIndex(Cmd::AreaRoughness), 0);
    for (const SToolCommand& tool : kToolCommands) {
        const int index = bar.CommandToIndex(tool.command);
        // A command without a toolbar button has a negative index and is skipped. The assertion
        // above keeps the AreaRoughness button from being skipped the same way.
        if (index < 0)
            continue;
        const UINT style = bar.GetButtonStyle(index);
        EXPECT_EQ((style & TBBS_CHECKED) != 0, tool.type == CTool::kAreaRoughness) << tool.command;
        EXPECT_EQ(style & TBBS_DISABLED, 0u) << tool.command;
    }
    EXPECT_TRUE(GetBeepLog().empty());
}

TEST_F(ToolCommandsTest, WithoutAnAreaThatTakesToolsTheItemsAreDisabled)
{
    Show(CViewTypes::k3DView);
    for (const SToolCommand& tool : kToolCommands) {
        EXPECT_FALSE(Rule(tool.command).IsEnabled()) << tool.command;
        Command(tool.command);   // disabled: nothing happens
    }
    EXPECT_EQ(RunningType(), -1);
    EXPECT_TRUE(GetBeepLog().empty());

    // The top view comes back first, so the items below are disabled by the missing active view
    // and not by the 3D view.
    Show(CViewTypes::kTopView);
    CloseDocuments();
    ASSERT_EQ(CDataSetView::GetActive(), nullptr);
    for (const SToolCommand& tool : kToolCommands) {
        const CCmdUI ui = Rule(tool.command);
        EXPECT_FALSE(ui.IsEnabled()) << tool.command;
        EXPECT_EQ(ui.GetCheck(), 0) << tool.command;
        MainFrame()->RunCommand(tool.command);   // even past the rule: no area, nothing
    }
    EXPECT_TRUE(GetBeepLog().empty());
}

TEST_F(ToolCommandsTest, ALineViewTakesTheMeasuringToolsAndRefusesTheOthersWithOneBeep)
{
    Show(CViewTypes::kLineView);
    // This leans on the numeric order of the tool types: any type up to kAngle is expected to be
    // enabled on a line view.
    for (const SToolCommand& tool : kToolCommands)
        EXPECT_EQ(Rule(tool.command).IsEnabled(), tool.type <= CTool::kAngle) << tool.command;
    Command(Cmd::MeasureLength);
    ASSERT_EQ(RunningType(), CTool::kMeasureLength);
    ClearBeepLog();
    // A command that reaches the area all the same (its rule was not asked) ends the length tool.
    MainFrame()->RunCommand(Cmd::CrossSection);
    EXPECT_EQ(RunningType(), -1);
    // Comparing the whole log proves both the sound and that it came once; the log was cleared
    // after the length tool started.
    EXPECT_EQ(GetBeepLog(), std::vector<UINT>{CMainFrame::kRefusedToolBeep});
}
} // namespace
