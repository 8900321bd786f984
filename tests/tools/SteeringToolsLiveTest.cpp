// The steering tools on the real blocks, on the simulator: a zoom on the Scan panel's image
// shrinks the range TipScan realises and the next frame's infos show it; a spectroscopy path on
// the same image writes both positions into the Spectroscopy block; a tool still installed at
// shut-down goes with the Scan panel.
#include "control/Spectroscopy.h"
#include "control/TipScan.h"
#include "core/BaseWnd.h"
#include "core/DataSet.h"
#include "panels/ScanPanel.h"
#include "platform/InputSimulation.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"
#include "tools/SpecPathTool.h"
#include "tools/ZoomAreaTool.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ViewArea.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double kRange = 10.0;

class SteeringToolsLiveTest : public CReadySimulatorFixture
{
public:
    void OnFinished(CEventInfo*) { finished = true; }

protected:
    void WhenReady() override
    {
        scan->SetValue(CTipScan::ParamDatapoints, CFxValue(CVector3(32, 32, 0)));
        scan->SetValue(CTipScan::ParamScanMode, CFxValue(0L));
        scan->SetValue(CTipScan::ParamScanRange, CFxValue(CVector3(kRange, kRange, 0)));
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
        // The geometry keeps this range.
        ASSERT_NEAR(Vector(scan, CTipScan::ParamScanRange).x, kRange, 1e-3);
        auto* panel = dynamic_cast<CScanPanel*>(scan->GetPanel());
        ASSERT_NE(panel, nullptr);
        panel->Show();
        CBufferView* image = panel->GetDataSetView()->GetViewAt(1);
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->GetView(), nullptr);
        area = image->GetView()->GetArea();
        ASSERT_NE(area, nullptr);
        size = GetClientSize(area);
        ASSERT_GT(size.cx, 8);
        scan->AddListener(CEventListener(this, &SteeringToolsLiveTest::OnNotice));
        spectroscopy->AddListener(CEventListener(this, &SteeringToolsLiveTest::OnNotice));
    }
    void TearDown() override
    {
        if (scan)
            scan->RemoveListener(CEventListener(this, &SteeringToolsLiveTest::OnNotice));
        if (spectroscopy)
            spectroscopy->RemoveListener(CEventListener(this, &SteeringToolsLiveTest::OnNotice));
        CSimulatorFixture::TearDown();
    }

    void OnNotice(CEventInfo* info)
    {
        if (info->GetId() == CFxBlock::NotifyValueChanged)
            changed.emplace_back(info->GetSender() == spectroscopy ? 'S' : 'T', *reinterpret_cast<int*>(info->GetParam()));
    }
    bool Changed(char block, int id) const
    {
        for (const auto& [b, i] : changed)
            if (b == block && i == id)
                return true;
        return false;
    }
    // Press, one move with the button held, release; then a pause, so the next press starts
    // afresh rather than as a double click.
    void Drag(CPoint from, CPoint to)
    {
        SimulateMouse(area, WM_LBUTTONDOWN, from);
        SimulateMouse(area, WM_MOUSEMOVE, to, MK_LBUTTON);
        SimulateMouse(area, WM_LBUTTONUP, to);
        RunFor(600);
    }

    CViewArea* area = nullptr;
    CSize size;
    bool finished = false;
    std::vector<std::pair<char, int>> changed;
};

TEST_F(SteeringToolsLiveTest, AHalfZoomHalvesTheRealisedRangeAndTheNextFrameShowsIt)
{
    ASSERT_EQ(size.cx, size.cy);
    ASSERT_EQ(size.cx % 16, 0);
    area->SetTool(new CZoomAreaTool(scan));
    // Half the side, an eighth of it right of the centre, so the offset moves too.
    const CPoint from(size.cx / 4 + size.cx / 8, size.cy / 4);
    Drag(from, CPoint(from.x + size.cx / 2, from.y + size.cy / 2));
    changed.clear();
    const CZoomAreaTool::SScanFrame before = CZoomAreaTool::ReadScanFrame(scan);
    const CVector3 expected = before.offset + CZoomAreaTool::ScanShift(size.cx / 8, 0, size, before);
    // Away from the grips.
    SimulateDoubleClick(area, CPoint(2, size.cy - 3));
    EXPECT_EQ(area->GetTool(), nullptr);
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
    const CVector3 range = Vector(scan, CTipScan::ParamScanRange);
    EXPECT_NEAR(range.x, kRange / 2, 1e-3);
    EXPECT_NEAR(range.y, kRange / 2, 1e-3);
    const CVector3 offset = Vector(scan, CTipScan::ParamScanOffset);
    EXPECT_NEAR(offset.x, expected.x, 1e-3);
    EXPECT_NEAR(offset.y, expected.y, 1e-3);
    EXPECT_TRUE(Changed('T', CTipScan::ParamScanRange));
    EXPECT_TRUE(Changed('T', CTipScan::ParamScanOffset));

    CDataSet* data = scan->GetDataSet();
    ASSERT_NE(data, nullptr);
    scan->Subscribe(CTipScan::EventFrameFinished, CEventListener(this, &SteeringToolsLiveTest::OnFinished));
    scan->Trigger(CTipScan::CmdStartScanning);
    ASSERT_TRUE(RunUntil([this] { return finished; }, 600000));
    scan->Trigger(CTipScan::CmdStopScanning);
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 60000));
    scan->Unsubscribe(CTipScan::EventFrameFinished, CEventListener(this, &SteeringToolsLiveTest::OnFinished));
    data->SelectGroup("Scan");
    EXPECT_EQ(data->GetInfo("ScanRange"), CStringValue("5um"));
}

TEST_F(SteeringToolsLiveTest, APathOnTheScanImageWritesBothPositionsAndShutDownFindsTheToolInstalled)
{
    area->SetTool(new CSpecPathTool(spectroscopy));
    changed.clear();
    const CPoint from(size.cx / 4, size.cy / 2);
    const CPoint to(size.cx / 2, size.cy / 4);
    Drag(from, to);
    EXPECT_TRUE(Changed('S', CSpectroscopy::ParamSpecPosFrom));
    EXPECT_TRUE(Changed('S', CSpectroscopy::ParamSpecPosTo));
    const CVector3 a = area->PixelToXYZ(from.x, from.y);
    const CVector3 b = area->PixelToXYZ(to.x, to.y);
    const CVector3 written[2] = {Vector(spectroscopy, CSpectroscopy::ParamSpecPosFrom),
                                 Vector(spectroscopy, CSpectroscopy::ParamSpecPosTo)};
    for (int i = 0; i < 2; ++i) {
        const CVector3& expected = i == 0 ? a : b;
        EXPECT_NEAR(written[i].x, expected.x, 1e-9) << i;
        EXPECT_NEAR(written[i].y, expected.y, 1e-9) << i;
    }
    // The tool stays installed: the engine's tear-down takes the Scan panel and its area with
    // TipScan, before the Spectroscopy block.
    EXPECT_NE(area->GetTool(), nullptr);
}
} // namespace
