// The view panels on a live scan of the simulator: the Scan panel's view edited through the
// View panel, its infos in the Data Info panel, a captured document followed and left again,
// and the pointer's position in the Tool Info panel.
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "control/FxBlock.h"
#include "control/TipScan.h"
#include "core/DataSet.h"
#include "core/EventSubscription.h"
#include "core/PanelManager.h"
#include "panels/ScanPanel.h"
#include "platform/InputSimulation.h"
#include "platform/Palette.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/RecordingTools.h"
#include "tests/support/app/SimulatorFixture.h"
#include "views/BufferView.h"
#include "views/DataInfoPanel.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewArea.h"
#include "views/ViewPanel.h"
#include "views/ViewTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr int kLongRunMs = 600000;

class ViewPanelsSimulatorTest : public CSimulatorFixture
{
public:
    void OnScanEvent(CEventInfo* info) { events.push_back(info->GetId()); }

protected:
    std::string DefaultParameterFile() const override
    {
        std::string text = CSimulatorFixture::DefaultParameterFile();
        const std::string square = "Datapoints=V[64,64,0]";
        text.replace(text.find(square), square.size(), "Datapoints=V[64,48,0]");
        return text;
    }

    bool Saw(int id) const { return std::find(events.begin(), events.end(), id) != events.end(); }

    std::vector<std::string> InfoLines()
    {
        std::vector<std::string> lines;
        CListBox& list = MainFrame()->GetDataInfoPanel()->GetList();
        for (int i = 0; i < list.GetCount(); ++i) {
            CString text;
            list.GetText(i, text);
            lines.emplace_back(text.GetString());
        }
        return lines;
    }
    static CMainFrame* MainFrame() { return GetTessaroApp()->GetMainFrame(); }

    std::vector<int> events;
};

TEST_F(ViewPanelsSimulatorTest, TheScanIsEditedFollowedAndReadThroughThePanels)
{
    StartReady();
    ASSERT_FALSE(HasFatalFailure());
    CEventSubscription scanEvents;
    scanEvents.Subscribe(scan, CFxBlock::EventChannel(),
                         {CTipScan::EventFrameFinished, CTipScan::EventCaptureFinished},
                         CEventListener(this, &ViewPanelsSimulatorTest::OnScanEvent));
    auto* panel = dynamic_cast<CScanPanel*>(App().GetFxPanels()->FindPanel(CFxBlock::kTipScan));
    ASSERT_NE(panel, nullptr);
    panel->Show();
    CDataSetView* live = panel->GetDataSetView();
    ASSERT_NE(live, nullptr);
    CBufferView* lineView = live->GetViewAt(0);
    ASSERT_NE(lineView, nullptr);
    CViewPanel* viewPanel = MainFrame()->GetViewPanel();
    CDataInfoPanel* infoPanel = MainFrame()->GetDataInfoPanel();
    viewPanel->Show();

    // A click makes the line view current; the panels follow it.
    SimulateClick(lineView, CPoint(3, 3));
    ASSERT_EQ(CDataSetView::GetActive(), live);
    EXPECT_EQ(viewPanel->GetBufferView(), lineView);
    EXPECT_EQ(infoPanel->GetDataSet(), live->GetDataSet());

    scan->Trigger(CTipScan::CmdStartFrameUp);
    ASSERT_TRUE(RunUntil([this] { return Saw(CTipScan::EventFrameFinished) && Idle(); }, kLongRunMs)) << TraceDump();
    ASSERT_NE(lineView->GetBuffer(), nullptr);
    EXPECT_EQ(lineView->GetBuffer()->GetLines(), 48);
    // The infos arrive a second after they were written.
    RunFor(1000);
    const std::vector<std::string> lines = InfoLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "-- Scan --"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ScanDir\t= Up"), lines.end());

    // "Display" and "Apply" turn it into a TopView, drawn in palette colours.
    auto* display = static_cast<CComboBox*>(viewPanel->GetDlgItem(CViewPanel::IDC_DISPLAY));
    display->SetFocus();
    SimulateKey(VK_DOWN);
    SimulateClick(viewPanel->GetDlgItem(CViewPanel::IDC_APPLY));
    ASSERT_EQ(lineView->GetViewKind(), CViewTypes::kTopView);
    RunFor(100);
    CViewArea* area = lineView->GetView()->GetArea();
    ASSERT_NE(area, nullptr);
    const CSize size = GetClientSize(area);
    const COLORREF pixel = GetWindowPixel(area, CPoint(size.cx / 2, size.cy / 2));
    const CPalette* colours = lineView->GetPalette()->GetPalette();
    std::vector<PALETTEENTRY> entries(colours->GetEntryCount());
    colours->GetPaletteEntries(0, static_cast<UINT>(entries.size()), entries.data());
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [pixel](const PALETTEENTRY& e) {
        return RGB(e.peRed, e.peGreen, e.peBlue) == pixel;
    })) << std::hex << pixel;

    // "Optimize" narrows the range to the data.
    SimulateClick(viewPanel->GetDlgItem(CViewPanel::IDC_OPTIMIZE));
    const CByteRange range = lineView->GetZRange();
    EXPECT_LT(range.GetMax() - range.GetMin(), 255);

    // A recording tool on the TopView: the pointer's position in the Tool Info panel.
    CToolInfoPanel* toolPanel = MainFrame()->GetToolInfoPanel();
    CToolLog log;
    area->SetTool(new CRecordingTool(&log));
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(size.cx / 4, size.cy / 4));
    CString x, z;
    toolPanel->GetDlgItemText(CToolInfoPanel::IDC_X, x);
    toolPanel->GetDlgItemText(CToolInfoPanel::IDC_Z, z);
    EXPECT_NE(x, "-");
    EXPECT_NE(z, "-");
    // The live buffer's X range is 0 here, so the height tells the two points apart.
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(size.cx * 3 / 4, size.cy * 3 / 4));
    CString z2;
    toolPanel->GetDlgItemText(CToolInfoPanel::IDC_Z, z2);
    EXPECT_NE(z2, z);
    area->EndTool();

    // A capture opens a document whose view becomes active; the panels follow it and return.
    const int documents = App().GetDocumentCount();
    events.clear();
    scan->Trigger(CTipScan::CmdCaptureDataSet);
    ASSERT_TRUE(RunUntil([&] { return App().GetDocumentCount() == documents + 1 && Idle(); }, kLongRunMs)) << TraceDump();
    TessaroDoc* document = App().GetDocument(documents);
    ASSERT_NE(document->GetView(), nullptr);
    CDataSetView* captured = document->GetView()->GetDataSetView();
    EXPECT_EQ(CDataSetView::GetActive(), captured);
    EXPECT_EQ(viewPanel->GetDataSetView(), captured);
    EXPECT_EQ(infoPanel->GetDataSet(), document->GetDataSet());
    {
        // A capture holds data found in no file: closing asks, and No drops it.
        CMessageBoxResponder box(IDNO);
        document->GetView()->GetParent()->SendMessage(WM_CLOSE);
        EXPECT_EQ(box.GetCount(), 1);
    }
    EXPECT_EQ(viewPanel->GetDataSetView(), CDataSetView::GetActive());
    EXPECT_EQ(infoPanel->GetShownView(), CDataSetView::GetActive());
}
} // namespace
