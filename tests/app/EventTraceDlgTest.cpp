/*
 * Checks the event trace window on two levels: the stored lines with their category mask, and the
 * list box, switches and frame command that work on them. A line is taken or dropped when it is
 * added, by testing its class bits against the mask, so narrowing the mask later leaves stored
 * lines alone. The plain tests drive the dialog through its methods, while the fixture tests work
 * its controls and compare the list box with the stored lines. The last test uses the
 * application's own trace window instead of a local one.
 */
#include "app/EventTraceDlg.h"
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "core/RegistrySettings.h"
#include "platform/Button.h"
#include "platform/InputSimulation.h"
#include "platform/WinApp.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

namespace
{
TEST(EventTraceDlgTest, StartsEmptyWithEveryCategoryShown)
{
    CEventTraceDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetMask(), 255);
    EXPECT_EQ(dlg.GetLineCount(), 0);
    EXPECT_EQ(dlg.GetParent(), GetMainWnd());      // a window without parent belongs to the main window
}

// The masks the five category switches give: 1 is always part of them.
TEST(EventTraceDlgTest, LineIsListedWhenAnyOfItsCategoryBitsIsShown)
{
    constexpr BYTE kAll = 1 | 2 | 4 | 8 | 16 | 32;
    struct SCase
    {
        BYTE mask;
        UINT traceClass;
        bool listed;
    };
    // A class may carry several bits, and one shared with the mask is enough: kAll & ~2 is 61, and
    // 61 & 6 leaves 4, so class 6 is listed, while 61 & 2 is 0. Class 256 lies above the eight
    // bits of the mask, so even 255 does not match it.
    const SCase cases[] = {
        {255, 1, true}, {255, 2, true}, {255, 6, true}, {255, 0, false}, {255, 256, false},
        {kAll & ~2, 1, true}, {kAll & ~2, 2, false}, {kAll & ~2, 6, true},      // "Attributs" off
        {kAll & ~4, 6, true},                                                  // "Commands" off
        {kAll & ~(2 | 4), 6, false}, {kAll & ~(2 | 4), 1, true},                // both off
        {0, 1, true}, {0, 2, false},                                           // 1 stays in the mask
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << int(c.mask) << ", class " << c.traceClass);
        CEventTraceDlg dlg(nullptr);
        dlg.SetMask(c.mask);
        EXPECT_EQ(dlg.GetMask(), c.mask | 1);
        dlg.AddLine("Attr: x", c.traceClass);
        EXPECT_EQ(dlg.GetLineCount(), c.listed ? 1 : 0);
    }
}

TEST(EventTraceDlgTest, KeepsLinesWithTheirClassesInOrderUntilCleared)
{
    CEventTraceDlg dlg(nullptr);
    dlg.AddLine("Job: 1", 1);
    dlg.AddLine("Attr: 2", 2);
    dlg.SetMask(1);                      // later lines only
    dlg.AddLine("Cmd : 3", 4);
    // 33 is 32 + 1, so it passes mask 1 by its low bit and is stored as the full 33; class 4 above
    // shares no bit and is dropped.
    dlg.AddLine("Evnt: 4", 33);
    ASSERT_EQ(dlg.GetLineCount(), 3);
    EXPECT_EQ(dlg.GetLines()[0].text, "Job: 1");
    EXPECT_EQ(dlg.GetLines()[1].text, "Attr: 2");
    EXPECT_EQ(dlg.GetLines()[1].traceClass, 2u);
    EXPECT_EQ(dlg.GetLines()[2].text, "Evnt: 4");
    EXPECT_EQ(dlg.GetLines()[2].traceClass, 33u);
    dlg.Clear();
    EXPECT_EQ(dlg.GetLineCount(), 0);
    dlg.AddLine("Job: 5", 1);
    EXPECT_EQ(dlg.GetLineCount(), 1);
}

class EventTraceWindowTest : public TessaroTest
{
};

TEST_F(EventTraceWindowTest, BoxesSetTheMaskAndTheListKeepsTheNewestLinesSelected)
{
    CEventTraceDlg dlg(nullptr);
    CListBox& list = dlg.GetList();
    ASSERT_NE(list.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(dlg.IsWindowVisible());                     // hidden until shown
    EXPECT_EQ(dlg.IsDlgButtonChecked(CEventTraceDlg::IDC_ATTRIBUTES), BST_CHECKED);
    dlg.ShowWindow(SW_SHOW);
    SimulateClick(dlg.GetDlgItem(CEventTraceDlg::IDC_ATTRIBUTES));
    // The click rebuilds the mask from the boxes: 255 becomes 61 and not 253, as bits 64 and 128
    // drop out along with 2.
    EXPECT_EQ(dlg.GetMask(), 1 | 4 | 8 | 16 | 32);
    dlg.AddLine("Attr: dropped", 2);
    dlg.AddLine("Job: kept", 1);
    dlg.AddLine("Cmd : kept", 6);
    dlg.AddLine("nothing", 0);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetCurSel(), 1);
    SimulateClick(dlg.GetDlgItem(CEventTraceDlg::IDC_CLEAR));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(dlg.GetLineCount(), 0);

    // At the limit the oldest line goes and the newest is selected.
    for (int i = 0; i < CEventTraceDlg::kMaxLines + 2; ++i) {
        CString text;
        text.Format("Job: %d", i);
        dlg.AddLine(text, 1);
    }
    // Two lines more than the limit push out "Job: 0" and "Job: 1", so "Job: 2" comes first.
    ASSERT_EQ(list.GetCount(), CEventTraceDlg::kMaxLines);
    CString first;
    list.GetText(0, first);
    EXPECT_EQ(first, "Job: 2");
    EXPECT_EQ(list.GetCurSel(), CEventTraceDlg::kMaxLines - 1);
    EXPECT_EQ(dlg.GetLineCount(), CEventTraceDlg::kMaxLines);
}

TEST_F(EventTraceWindowTest, SizeKeepsItsMinimumAndTheListItsMargins)
{
    CEventTraceDlg dlg(nullptr);
    CRect client;
    dlg.GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(417, 210));
    CRect outer;
    dlg.GetWindowRect(&outer);
    // The window opens at its minimum, so any shrinking must be undone.
    dlg.MoveWindow(outer.left, outer.top, outer.Width() - 100, outer.Height() - 50);
    dlg.GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(417, 210));               // snapped back
    dlg.MoveWindow(outer.left, outer.top, outer.Width() + 100, outer.Height() + 50);
    dlg.GetClientRect(&client);
    CRect list;
    dlg.GetList().GetWindowRect(&list);
    // A client area grown from 417 by 210 to 517 by 260 gives a list of 501 by 215.
    EXPECT_EQ(list.Width(), client.Width() - 16);
    EXPECT_EQ(list.Height(), client.Height() - 45);
}

TEST_F(EventTraceWindowTest, CloseBoxHidesAndTheFrameCommandShows)
{
    CEventTraceDlg* trace = App().GetTraceWindow();
    ASSERT_NE(trace, nullptr);
    MainFrame()->ShowWindow(SW_SHOW);
    MainFrame()->SendMessage(WM_COMMAND, Cmd::ShowTraceWindow, 0);
    EXPECT_TRUE(trace->IsWindowVisible());
    CCmdUI ui(Cmd::ShowTraceWindow);
    MainFrame()->UpdateCommand(ui);
    EXPECT_EQ(ui.GetCheck(), 1);
    SimulateCloseBox(trace);
    // Closing must hide the window and not destroy it, as the application's pointer to it is used
    // again below.
    EXPECT_TRUE(IsWindow(trace->GetSafeHwnd()));
    EXPECT_FALSE(trace->IsWindowVisible());
    // Without tracing the application hands it nothing.
    App().Trace("Job: x", 1);
    EXPECT_EQ(trace->GetLineCount(), 0);
}
} // namespace
