// The measuring gallery: the Result panel with the area roughness of a sloped image, the Tool
// Info panel's section display with a cross-section of it, and that image's view exported as a
// bitmap, written into the folder named by TESSARO_SCREENSHOT_DIR
// (default: "screenshots" in the test's working folder). `make screenshots` runs it on a
// virtual display; the test run runs it offscreen, so it keeps working.
#include "tests/gallery/GalleryShots.h"
#include "core/BaseWnd.h"
#include "core/PanelManager.h"
#include "platform/Folders.h"
#include "platform/WindowImage.h"
#include "tests/views/ViewFixture.h"
#include "tools/AreaRoughnessTool.h"
#include "tools/CrossSectionTool.h"
#include "tools/LineMarker.h"
#include "tools/ResultPanel.h"
#include "tools/ViewBitmapFormat.h"
#include "views/DataView.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewArea.h"
#include "views/ColorPalette.h"
#include "views/LineOperationList.h"
#include "views/ViewTypes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace
{
class ToolGallery : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        m_folder = GalleryFolder();

        // 64 x 64 samples sloping from corner to corner, heights in nm equal to the samples.
        m_dataSet = std::make_unique<CDataSet>();
        m_dataSet->AddChannel("Topography", -1, 0);
        m_dataSet->SetFrameCount(0, 1);
        m_dataSet->CreateBuffer(0, 0, 64, 64, 0);
        CDataBuffer* buffer = m_dataSet->GetBuffer(0, 0);
        buffer->SetName("Topography");
        buffer->SetDimName(2, "Topography");
        for (WORD dim = 0; dim < 2; ++dim) {
            buffer->SetDimUnit(dim, "um");
            buffer->SetDimRange(dim, 6.4);
        }
        buffer->SetDimUnit(2, "nm");
        buffer->SetDimMin(2, -128.0 + 254.0 / 510.0);
        buffer->SetDimRange(2, 254.0);
        for (WORD line = 0; line < 64; ++line)
            for (int x = 0; x < 64; ++x)
                buffer->GetLine(line)[x] = static_cast<signed char>(x + line - 63);
        buffer->SetDataChanged();

        m_set = new CDataSetView(ShownHost(), TRUE, TRUE, FALSE);
        m_set->Resize(300, 320);
        CColorPalette palette;
        palette.SetLength(64);
        m_set->SetPalette(palette);
        m_set->SetDataSet(m_dataSet.get());
        m_view = new CBufferView(m_set, nullptr);
        m_set->AddView(m_view, nullptr);
        m_view->SetLineOperation(CLineOperationList::kRaw);
        m_view->SetViewSize(192);
        m_view->SetGraphMode(1);
        m_view->SetViewKind(CViewTypes::kTopView);
        m_set->ShowWindow(SW_SHOW);
        for (int i = 0; i < 3; ++i)
            App().ProcessPendingMessages();
    }
    void TearDown() override
    {
        if (m_set && m_set->GetSafeHwnd())
            m_set->DestroyWindow();
        ViewFixture::TearDown();
    }

    void Shoot(CWnd* window, const char* name)
    {
        for (int i = 0; i < 3; ++i)
            App().ProcessPendingMessages();
        window->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        SaveWindowShot(window, m_folder, name);
    }

    CString m_folder;
    CDataSetView* m_set = nullptr;
    CBufferView* m_view = nullptr;
};

TEST_F(ToolGallery, ResultPanelWithAreaRoughness)
{
    auto* panel = dynamic_cast<CResultPanel*>(App().GetViewPanels()->FindPanel(CPanelManager::kResultPanel));
    ASSERT_NE(panel, nullptr);
    // The tool publishes the roughness of the whole image as it starts.
    CViewArea* area = m_view->GetView()->GetArea();
    area->SetTool(new CAreaRoughnessTool);
    ASSERT_EQ(panel->GetResultTitle(), "Area Roughness");
    ASSERT_EQ(panel->GetRows().size(), 7u);
    EXPECT_TRUE(panel->IsWindowVisible());
    Shoot(panel, "result-panel");
    area->EndTool();
}

TEST_F(ToolGallery, SectionDisplayWithACrossSection)
{
    auto* panel = dynamic_cast<CToolInfoPanel*>(App().GetViewPanels()->FindPanel(CPanelManager::kToolInfoPanel));
    ASSERT_NE(panel, nullptr);
    CViewArea* area = m_view->GetView()->GetArea();
    auto* tool = new CCrossSectionTool;
    area->SetTool(tool);
    // Across the slope, from the lower left to the upper right corner.
    const CSize size = GetClientSize(area);
    tool->GetMarker()->SetStart(4, size.cy - 4);
    tool->GetMarker()->SetEnd(size.cx - 4, 4);
    tool->GetMarker()->Show();
    ASSERT_NE(panel->GetSectionView(), nullptr);
    EXPECT_GT(panel->GetSectionView()->GetBuffer()->GetPoints(), 2);
    EXPECT_TRUE(panel->IsWindowVisible());
    Shoot(panel, "section-display");
    Shoot(m_set, "cross-section-line");
    area->EndTool();
}

TEST_F(ToolGallery, ExportedViewBitmap)
{
    CViewBitmapFormat format(m_view);
    const CString path = m_folder + "/exported-view.bmp";
    ASSERT_TRUE(format.Save(path, TRUE)) << format.TakeLastError().GetString();
    ExpectShotFile(path, "picture", 54);
    Shoot(m_set, "exported-window");
}
} // namespace
