// The image area: its tool from installation to the end (callbacks, deletion, busy tools, an
// area destroyed mid-apply), the mouse forwarded to tool and marker, the readout, the cursor,
// and the mapping of pixels of an image to samples and physical coordinates.
#include "tests/views/ViewFixture.h"

#include "platform/Cursor.h"
#include "platform/InputSimulation.h"
#include "platform/WndClass.h"
#include "tests/support/app/RecordingTools.h"
#include "views/DataView.h"
#include "views/TopView.h"
#include "views/ViewTypes.h"

#include <algorithm>
#include <cmath>

namespace
{
// Puts one image view of 256 pixels over a 64 x 4 buffer and feeds its area simulated mouse
// messages and direct calls. The recording tool, its marker and the readout write into one shared
// log, and so does the end callback, so a test can compare the order of events across objects as
// one list. Tests that check such an order clear the log after SetTool, which drops what
// installation wrote. The mapping tests at the end use no tool and ask the area for samples and
// coordinates directly.
class ViewAreaTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        // The data set has to exist before the view is given it, and the view kind is set before
        // the area is fetched. A fatal failure of the assertion below skips the test body, but
        // TearDown still runs, hence its null check.
        ViewFixture::SetUp();
        MakeDataSet(64, 4);
        m_set = NewDataSetView();
        m_set->SetDataSet(m_dataSet.get());
        m_view = AddLineView(m_set, 256, CViewTypes::kTopView);
        m_area = m_view->GetView()->GetArea();
        ASSERT_NE(m_area, nullptr);
        m_set->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The view goes before the fixture frees the data set it shows.
        if (m_set && m_set->GetSafeHwnd())
            m_set->DestroyWindow();
        ViewFixture::TearDown();
    }

    // Logs before it runs onEnd, so whatever a test does inside the callback appears after "end
    // callback" in the log.
    void OnToolEnd(CViewArea* area)
    {
        m_log.push_back("end callback");
        if (onEnd)
            onEnd(area);
    }
    CToolEndCallback EndCallback() { return CToolEndCallback(this, &ViewAreaTest::OnToolEnd); }
    int Count(const std::string& what) const { return static_cast<int>(std::count(m_log.begin(), m_log.end(), what)); }

    // Tools, markers and the readout hold a pointer to this log and write to it until they are
    // deleted.
    CToolLog m_log;
    std::function<void(CViewArea*)> onEnd;
    CDataSetView* m_set = nullptr;
    CBufferView* m_view = nullptr;
    // Belongs to m_view and is not to be used once the data-set view is destroyed.
    CViewArea* m_area = nullptr;
};

TEST_F(ViewAreaTest, MouseWithoutToolGetsOnlyDefaultHandling)
{
    SimulateClick(m_area, CPoint(10, 10));
    SimulateMouse(m_area, WM_RBUTTONUP, CPoint(10, 10));
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(m_area->GetTool(), nullptr);
}

TEST_F(ViewAreaTest, RightReleaseCancelsTheToolWithOneCallbackThenDeletesIt)
{
    m_area->SetTool(new CRecordingTool(&m_log), EndCallback());
    ASSERT_NE(m_area->GetMarker(), nullptr);
    m_log.clear();
    SimulateMouse(m_area, WM_RBUTTONDOWN, CPoint(5, 6));
    SimulateMouse(m_area, WM_RBUTTONUP, CPoint(5, 6));
    // The release itself reaches neither marker nor tool; it starts the cancelling. The marker is
    // gone before the callback runs, while the tool is deleted only after it. The tool sees cancel
    // twice, once before and once after the callback.
    EXPECT_EQ(m_log, (CToolLog{"marker rdown 5,6", "tool cancel", "marker deleted", "end callback", "tool cancel",
                               "tool deleted"}));
    EXPECT_EQ(m_area->GetTool(), nullptr);
    EXPECT_EQ(m_area->GetMarker(), nullptr);
}

TEST_F(ViewAreaTest, DoubleClickAppliesAfterMarkerAndToolSawTheRelease)
{
    m_area->SetTool(new CRecordingTool(&m_log), EndCallback());
    m_log.clear();
    SimulateDoubleClick(m_area, CPoint(20, 30));
    // Press, release, second press, release: the second press logs nothing, but both releases are
    // passed on, first to the marker and then to the tool. Only then does the tool compute, and
    // here the marker outlives the callback.
    const CToolLog expected{"marker ldown 20,30", "marker lup 20,30", "tool lup", "marker lup 20,30", "tool lup",
                            "tool compute busy", "end callback", "tool cancel", "marker deleted", "tool deleted"};
    // The second press of a double click is no press of its own.
    EXPECT_EQ(m_log, expected);
    // The tool ended with the second release, so a further one finds nobody to log it.
    m_log.clear();
    SimulateMouse(m_area, WM_LBUTTONUP, CPoint(20, 30));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(ViewAreaTest, ACallbackThatInstallsAToolKeepsIt)
{
    CRecordingTool* next = nullptr;
    onEnd = [&](CViewArea* area) {
        onEnd = nullptr;
        next = new CRecordingTool(&m_log);
        area->SetTool(next, EndCallback());
    };
    m_area->SetTool(new CRecordingTool(&m_log), EndCallback());
    m_area->EndTool();
    // EndTool has to delete the tool it started with, not whichever is installed when the callback
    // returns. One deletion in the log and next still in place show that.
    EXPECT_EQ(m_area->GetTool(), next);
    EXPECT_EQ(Count("end callback"), 1);
    EXPECT_EQ(Count("tool deleted"), 1);
    // The second end finds no onEnd any more, so nothing new is installed and the area is left
    // without a tool.
    m_area->EndTool();
    EXPECT_EQ(m_area->GetTool(), nullptr);
    EXPECT_EQ(Count("end callback"), 2);
    EXPECT_EQ(Count("tool deleted"), 2);
}

TEST_F(ViewAreaTest, ABusyToolSurvivesEndToolAndEndsOnceAfterItsApply)
{
    auto* tool = new CRecordingTool(&m_log);
    // Runs inside ApplyTool, while the tool is busy. EndTool may not delete it there, because the
    // tool's own code is still on the call stack; the end is carried out when the apply is over,
    // with a single callback.
    tool->onCompute = [&] {
        m_area->EndTool();
        EXPECT_EQ(m_area->GetTool(), tool);
    };
    m_area->SetTool(tool, EndCallback());
    m_area->ApplyTool();
    EXPECT_EQ(m_area->GetTool(), nullptr);
    EXPECT_EQ(Count("end callback"), 1);
    EXPECT_EQ(Count("tool deleted"), 1);
}

TEST_F(ViewAreaTest, AnAreaDestroyedDuringItsToolsApplyEndsTheToolOnce)
{
    auto* tool = new CRecordingTool(&m_log);
    // Destroys the data-set view, and with it the area, from inside the area's own ApplyTool. The
    // tool still has to be detached, reported and deleted exactly once.
    tool->onCompute = [&] { m_set->DestroyWindow(); };
    m_area->SetTool(tool, EndCallback());
    m_area->ApplyTool();
    // TearDown must not follow the pointer to a view that is already destroyed.
    m_set = nullptr;
    EXPECT_EQ(Count("tool detach"), 1);
    EXPECT_EQ(Count("end callback"), 1);
    EXPECT_EQ(Count("tool deleted"), 1);
}

TEST_F(ViewAreaTest, WithAToolMovesReportPositionsInTheBuffersUnits)
{
    CDataBuffer* buffer = m_dataSet->GetBuffer(0, 0);
    buffer->SetDimUnit(0, "nm");
    buffer->SetDimRange(0, 64.0);
    buffer->SetDimUnit(1, "um");
    buffer->SetDimUnit(2, "V");
    // Created before SetTool, because installing the tool is what sends the units to the readout
    // and switches its fields on.
    auto* readout = new CRecordingReadoutPanel(&m_log);
    m_area->SetTool(new CRecordingTool(&m_log));
    // Only the first six entries are compared; what is logged after them is left open.
    EXPECT_EQ(std::vector<std::string>(m_log.begin(), m_log.begin() + 6),
              (CToolLog{"x unit nm", "y unit um", "z unit V", "x on", "y on", "z on"}));
    SimulateMouse(m_area, WM_MOUSEMOVE, CPoint(128, 64));
    // Pixel 128 of 256 is half of the range 64, so 32. Rows count from the bottom: (256 - 64) /
    // 256 = 0.75, on an axis whose range the test does not set.
    EXPECT_DOUBLE_EQ(readout->last.GetAt(0), 32.0);
    EXPECT_DOUBLE_EQ(readout->last.GetAt(1), 0.75);
    m_area->EndTool();
    readout->DestroyWindow();
    // A readout that is gone is no longer reached; the tool still runs.
    m_area->SetTool(new CRecordingTool(&m_log));
    m_log.clear();
    SimulateMouse(m_area, WM_MOUSEMOVE, CPoint(10, 10));
    EXPECT_EQ(m_log, (CToolLog{"marker move 10,10"}));
}

TEST_F(ViewAreaTest, TheAreaShowsItsCursorAndTheArrowAfterTheToolEnds)
{
    m_area->SetTool(new CRecordingTool(&m_log));
    m_area->SetAreaCursor(LoadStandardCursor(IDC_CROSS));
    SimulateMouse(m_area, WM_MOUSEMOVE, CPoint(10, 10));
    EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_CROSS));
    m_area->EndTool();
    // The cursor is compared after another move, since ending the tool alone is not expected to
    // change it.
    SimulateMouse(m_area, WM_MOUSEMOVE, CPoint(11, 10));
    EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_ARROW));
}

TEST_F(ViewAreaTest, ImageAreasMapPixelsToSamplesAndValues)
{
    // Replaces the 64 x 4 buffer, so the pointer is fetched afterwards. Switching the view away
    // and back makes it select the buffer anew.
    m_dataSet->CreateBuffer(0, 0, 512, 512, 0);
    CDataBuffer* buffer = m_dataSet->GetBuffer(0, 0);
    m_view->SetFrame(1);
    m_view->SetFrame(0);
    buffer->GetLine(256)[256] = 27;
    buffer->SetDimMin(2, 1.0);
    buffer->SetDimRange(2, 254.0);
    EXPECT_EQ(m_area->PixelToSample(128, 128), CPoint(256, 256));
    // Sample 27 lies 27 + 128 = 155 levels above the lowest, -128. A range of 254 makes one level
    // worth 1.0, and the minimum adds 1, giving 156.
    EXPECT_DOUBLE_EQ(m_area->PixelToXYZ(128, 128).GetAt(2), 27 + 128 + 1.0);
    // The top row reads line 512, past the buffer: no value.
    EXPECT_DOUBLE_EQ(m_area->PixelToXYZ(128, 0).GetAt(2), 0.0);
    // Pixel 256 maps to column 256 x 512 / 256 = 512, one past the last sample, 511.
    EXPECT_DOUBLE_EQ(m_area->PixelToXYZ(256, 128).GetAt(2), 0.0);
    EXPECT_TRUE(m_area->SupportsTool(3));
    EXPECT_TRUE(m_area->SupportsTool(11));
    EXPECT_FALSE(m_area->SupportsTool(12));
}

TEST_F(ViewAreaTest, ScannedImagesTurnAboutTheCentreWithoutTouchingTheInfos)
{
    CDataBuffer* buffer = m_dataSet->GetBuffer(0, 0);
    buffer->SetDimName(0, "X*");
    buffer->SetDimRange(0, 8.0);
    buffer->SetDimRange(1, 8.0);
    m_dataSet->SelectGroup("Other");
    m_dataSet->SetInfo("a", "1");
    m_dataSet->SetModified(FALSE);
    // No "Scan" group: no turn, no offsets, and nothing created.
    CVector3 p = m_area->PixelToXYZ(192, 128);
    // Positions count from the centre here: pixel 192 of 256 is 6 on a range of 8, less half the
    // range gives 2. Row 128 is the middle, so 0.
    EXPECT_DOUBLE_EQ(p.GetAt(0), 2.0);
    EXPECT_DOUBLE_EQ(p.GetAt(1), 0.0);
    EXPECT_EQ(m_dataSet->GetGroupCount(), 1);
    EXPECT_EQ(m_dataSet->FindGroup("Scan"), -1);
    EXPECT_FALSE(m_dataSet->IsModified());
    EXPECT_EQ(m_dataSet->GetInfo("a"), "1");

    m_dataSet->SelectGroup("Scan");
    m_dataSet->SetInfo("Rotation", "90");
    m_dataSet->SetInfo("xoffset", "1.5um");
    m_dataSet->SetInfo("yoffset", "");
    // Another group is selected again, so the mapping has to find "Scan" by itself and leave the
    // selection alone; the last check reads "a" from the selected group to prove it.
    m_dataSet->SelectGroup("Other");
    p = m_area->PixelToXYZ(192, 128);
    // A turn by 90 degrees takes (2, 0) to (0, 2), then the x offset adds 1.5. The unit behind the
    // number is ignored and the empty y offset counts as 0.
    EXPECT_NEAR(p.GetAt(0), 1.5, 1e-6);
    EXPECT_NEAR(p.GetAt(1), 2.0, 1e-6);
    EXPECT_EQ(m_dataSet->GetInfo("a"), "1");
}

TEST_F(ViewAreaTest, AnEmptyAreaMapsToZeros)
{
    // The qualified call runs the base class version whatever the area defines itself. With a
    // width of 0 there is no scale from pixels to samples, so the mapping must not divide by it.
    m_area->CBaseWnd::SetClientSize(0, 256);
    const CVector3 p = m_area->PixelToXYZ(10, 10);
    EXPECT_EQ(p.GetAt(0), 0.0);
    EXPECT_EQ(p.GetAt(1), 0.0);
    EXPECT_EQ(p.GetAt(2), 0.0);
    EXPECT_EQ(m_area->PixelToSample(10, 10), CPoint(0, 0));
}
} // namespace
