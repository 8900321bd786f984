// The Scan panel (registration, its data-set view, the Start button, the events it follows) and
// the Scan Configuration dialog's over-scan settings, on the TipScan block with the recording
// device link.
#include "panels/ScanConfigDlg.h"
#include "panels/ScanPanel.h"

#include "core/PanelManager.h"
#include "platform/Button.h"
#include "platform/InputSimulation.h"
#include "platform/Messages.h"
#include "platform/ModalLoop.h"
#include "tests/control/TipScanFixture.h"
#include "tests/support/app/PanelTestBlock.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/DataSetView.h"
#include "views/DataView.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace
{
using ::testing::ElementsAre;

// Drives the Scan panel with command messages and reads the outcome from its toolbar, its data-set
// view and the block. A click makes the block queue jobs on the recording link; the test then
// sends and finishes the head job by hand, and the block events this raises change the button's
// text and check state. The block, the link and the logs come from the fixture and are shared by
// the helpers. The dialog cases answer from a script inside the modal loop, first against a test
// block that records writes, then against the real block.
class ScanPanelTest : public TipScanFixture
{
protected:
    // Null when the block has no panel or one of another class. It reads the block on each call,
    // so it must not be used after DeleteBlock().
    CScanPanel* Panel() const { return dynamic_cast<CScanPanel*>(block->GetPanel()); }
    void ClickStart() { Panel()->SendMessage(WM_COMMAND, CScanPanel::ID_START, 0); }
    std::string StartText() const
    {
        CToolBar& bar = Panel()->GetToolBar();
        // The toolbar looks texts up by position, so the command is turned into an index first.
        return bar.GetButtonText(bar.CommandToIndex(CScanPanel::ID_START)).GetString();
    }
    bool Scanning() const { return Panel()->GetToolBar().IsButtonChecked(CScanPanel::ID_START); }
    bool Capturing() const { return Panel()->GetToolBar().IsButtonChecked(CScanPanel::ID_PHOTO); }
    // Matches a whole log line. The log keeps growing, so clear it before the step whose events
    // matter.
    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    // The block ends (the fixture's tear-down then finds none).
    void DeleteBlock()
    {
        // The order matters: the net is stopped and lets go of the block, then the listener and
        // the subscriptions to events 1 to 8 are taken off while the block still exists, and the
        // delete comes last.
        net->StopAll();
        net->RemoveBlock(block);
        block->RemoveListener(CEventListener(this, &ScanPanelTest::OnNotice));
        for (int event = 1; event <= 8; ++event)
            block->Unsubscribe(event, CEventListener(this, &ScanPanelTest::OnEvent));
        delete block;
        block = nullptr;
    }
};

TEST_F(ScanPanelTest, RegisteredUnderTheBlockKindWithTheDataSetViewAndItsFirstBufferView)
{
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(App().GetFxPanels()->FindPanel(CFxBlock::kTipScan), Panel());
    EXPECT_EQ(Panel()->GetTitle(), CString("Scan Panel"));
    CDataSetView* view = Panel()->GetDataSetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDataSet(), Data());
    // Fatal, because both views are dereferenced below.
    ASSERT_EQ(view->GetViewCount(), 2);
    const CBufferView* first = view->GetViewAt(0);
    EXPECT_EQ(first->GetFrame(), 0);
    EXPECT_EQ(first->GetChannel(), 1);
    EXPECT_EQ(first->GetLineOperation(), 0);
    EXPECT_EQ(first->GetViewKind(), 0);
    EXPECT_EQ(first->GetGraphMode(), 1);
    // The second view shows the same frame and channel as the first; it differs in its view kind,
    // 1 instead of 0, and its Z range is checked as well.
    CBufferView* image = view->GetViewAt(1);
    EXPECT_EQ(image->GetFrame(), 0);
    EXPECT_EQ(image->GetChannel(), 1);
    EXPECT_EQ(image->GetZRange().GetMin(), -20);
    EXPECT_EQ(image->GetZRange().GetMax(), 20);
    EXPECT_EQ(image->GetLineOperation(), 0);
    EXPECT_EQ(image->GetViewKind(), 1);
    EXPECT_EQ(image->GetGraphMode(), 1);
    ASSERT_NE(image->GetView(), nullptr);
    EXPECT_EQ(image->GetView()->GetName(), CString("TopView"));
}

TEST_F(ScanPanelTest, ItsViewsShowACopyOfTheApplicationPaletteRenewedWhenItIsReplaced)
{
    ASSERT_NE(App().GetColorPalette(), nullptr);
    const UINT length = App().GetColorPalette()->GetLength();
    // The view is fetched once and kept, so the replacement below has to reach this existing view
    // and not a newly made one.
    CBufferView* image = Panel()->GetDataSetView()->GetViewAt(1);
    EXPECT_EQ(image->GetPalette()->GetLength(), length);
    EXPECT_EQ(image->GetPalette()->GetMode(), App().GetColorPalette()->GetMode());
    CColorPalette replaced;
    replaced.SetLength(17);
    replaced.SetMode(CColorPalette::kModeBW);
    App().SetColorPalette(replaced);
    EXPECT_EQ(Panel()->GetPalette().GetLength(), 17u);
    EXPECT_EQ(image->GetPalette()->GetLength(), 17u);
    EXPECT_EQ(image->GetPalette()->GetMode(), CColorPalette::kModeBW);
}

TEST_F(ScanPanelTest, StartButtonDrivesTheScanAndThePanelFollowsTheEvents)
{
    // The click alone leaves two jobs queued and the button on "Wait". The first job has to be
    // sent and finished and the second sent before the scan counts as running.
    ClickStart();
    EXPECT_THAT(link->QueueTexts(), ElementsAre("C78:1", "C49:1"));   // command 3 in "ScanMode" 0
    EXPECT_EQ(StartText(), "Wait");                   // event 4
    link->SendHead();
    link->FinishHead();
    link->SendHead();                                  // "DoFrame" sent: event 1
    EXPECT_TRUE(Scanning());
    EXPECT_EQ(StartText(), "Stop");

    block->Trigger(TS::CmdCaptureDataSet);             // pending until the frame's end
    EXPECT_TRUE(Capturing());

    // Emptied here so that an "event 8" found below can only come from the stop.
    log.clear();
    // The same command as the first click; the running scan makes it a stop.
    ClickStart();                                      // now "Stop scanning"
    EXPECT_THAT(linkLog, testing::Contains("Abort with saved job"));
    EXPECT_TRUE(Logged("event 8"));                    // the pending capture is aborted
    EXPECT_FALSE(Capturing());
    EXPECT_EQ(StartText(), "Wait");
    // This is the second job, at the head since it was sent above. Until it finishes the scan is
    // still checked as running, and the text stays on "Wait".
    link->FinishHead();                                // the frame ends: event 5
    EXPECT_FALSE(Scanning());
    EXPECT_EQ(StartText(), "Start");

    // Drops what is left in the queue, so that the next head belongs to the new command.
    link->ClearJobs();
    // Started at the block, without a click: the panel must follow the block's events, not its own
    // button.
    block->Trigger(TS::CmdStartFrameDown);
    link->SendHead();
    link->FinishHead();
    link->SendHead();
    EXPECT_TRUE(Scanning());
    EXPECT_EQ(StartText(), "Stop");
}

// The user's doing in the open dialog: a size typed into the field, the box clicked, a button.
void ActOnConfigDialog(CWnd* wnd, const char* typed, int clicks, int button)
{
    auto* dialog = dynamic_cast<CScanConfigDlg*>(wnd);
    // A failure here returns from this helper before any button is sent to the dialog.
    ASSERT_NE(dialog, nullptr);
    if (typed) {
        dialog->SizeField().SetFocus();
        // Selects the whole content, so that the typed text replaces the old size instead of being
        // inserted into it.
        dialog->SizeField().SetSel(0, -1);
        SimulateText(typed);
    }
    for (int i = 0; i < clicks; ++i) {
        // Each pass inverts the state just read, so two clicks end where they began.
        const bool checked = dialog->IsDlgButtonChecked(CScanConfigDlg::IDC_ENABLE) == BST_CHECKED;
        dialog->CheckDlgButton(CScanConfigDlg::IDC_ENABLE, checked ? BST_UNCHECKED : BST_CHECKED);
    }
    dialog->SendMessage(WM_COMMAND, static_cast<WPARAM>(button), 0);
}

TEST_F(ScanPanelTest, ConfigDialogSetsOnlyWhatTheUserChanged)
{
    struct SCase
    {
        const char* name;
        const char* typed;        // into the size field; NULL leaves it
        int clicks;               // on the box
        int button;
        // The writes expected, in order.
        std::vector<std::string> sets;
    };
    // Each case starts from 14 = FALSE and 15 = 15.0. With "25" and one click both differ, and the
    // size must be written before the box. Two clicks bring the box back to FALSE, so nothing is
    // written; Cancel drops both changes.
    const SCase cases[] = {
        {"OK untouched", nullptr, 0, IDOK, {}},
        {"OK with a new size", "20", 0, IDOK, {"Set 15 D[20]"}},
        {"OK with the box clicked", nullptr, 1, IDOK, {"Set 14 B[1]"}},
        {"OK with the box clicked back", nullptr, 2, IDOK, {}},
        {"OK with both", "25", 1, IDOK, {"Set 15 D[25]", "Set 14 B[1]"}},
        {"Cancel with both", "30", 1, IDCANCEL, {}},
    };
    std::vector<std::string> sets;
    CPanelTestBlock stand(CFxBlock::kTipScan, sets);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the starting values back, since the test block outlives a case. The list is cleared
        // after the stores, leaving just the dialog's own writes to compare.
        stand.Store(14, CFxValue::FromBOOL(FALSE));
        stand.Store(15, CFxValue(15.0));
        sets.clear();
        CScanConfigDlg dialog(&stand, App().GetMainWnd());
        // Must be in place before DoModal(), which does not return until the script has pressed a
        // button.
        const CModalScriptScope script([&](CWnd* wnd, CModalLoop&) {
            // The size shown on opening must come from the block's stored 15.0.
            EXPECT_EQ(static_cast<CScanConfigDlg*>(wnd)->SizeField().GetValue(), 15.0);
            ActOnConfigDialog(wnd, c.typed, c.clicks, c.button);
        });
        EXPECT_EQ(dialog.DoModal(), c.button);
        EXPECT_EQ(sets, c.sets);
    }

    // On the block itself, through its own entry point.
    const CModalScriptScope script([](CWnd* wnd, CModalLoop&) { ActOnConfigDialog(wnd, "20", 1, IDOK); });
    EXPECT_EQ(block->ShowConfigDialog(), IDOK);
    EXPECT_EQ(Get(TS::ParamOverScanSize).GetDouble(), 20.0);
    // One click ends at 1, so the box must have opened unchecked.
    EXPECT_EQ(Get(TS::ParamOverScanEnable).GetLong(), 1);
}

TEST_F(ScanPanelTest, TheBlockTakesItsPanelAwayWhenItGoes)
{
    // The block pointer is null after this, so the panel is looked for in the application's
    // registry and not through Panel().
    DeleteBlock();
    EXPECT_EQ(App().GetFxPanels()->FindPanel(CFxBlock::kTipScan), nullptr);
}
} // namespace
