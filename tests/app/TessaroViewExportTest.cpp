// The document window's exports: the dialog's Cancel, a failed export's message, and the last
// file and format stored when the window closes.
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/RegistrySettings.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"
#include "tools/FileFilter.h"
#include "tools/ViewFilter.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/ViewTypes.h"

namespace
{
class TessaroViewExportTest : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        m_view = App().NewDocumentView();
        ASSERT_NE(m_view, nullptr);
        CDataSet* data = m_view->GetDocument()->GetDataSet();
        data->AddChannel("Topography", -1, 0);
        data->SetFrameCount(0, 1);
        data->CreateBuffer(0, 0, 3, 2, 0);
        CDataSetView* set = m_view->GetDataSetView();
        set->SetDataSet(data);
        m_top = new CBufferView(set, nullptr);
        set->AddView(m_top, nullptr);
        m_top->SetLineOperation(0);
        m_top->SetViewKind(CViewTypes::kTopView);
    }
    void TearDown() override
    {
        if (m_view)
            m_view->GetDocument()->SetModifiedFlag(FALSE);
        if (m_view && m_view->GetParent())
            m_view->GetParent()->DestroyWindow();
        TessaroTest::TearDown();
    }

    TessaroView* m_view = nullptr;
    CBufferView* m_top = nullptr;
};

TEST_F(TessaroViewExportTest, CancelFailureAndTheStoredChoice)
{
    CFileDialogResponder files;
    files.Cancel();
    EXPECT_TRUE(m_view->ExportView(m_top, ""));
    EXPECT_EQ(files.GetCount(), 1);

    files.Choose("first", CViewFilter::kData8Bit + 1);
    EXPECT_TRUE(m_view->ExportView(m_top, ""));
    EXPECT_EQ(ReadFileBytes("first.dat").value_or("").size(), 6u);
    CMessageBoxResponder boxes;
    EXPECT_FALSE(m_view->ExportView(m_top, "/dev/full"));
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, "Exporting view error: Writeerror while saveing Datafile.");

    EXPECT_TRUE(m_view->ExportView(m_top, "top.dat"));
    EXPECT_EQ(ReadFileBytes("top.dat").value_or("").size(), 6u);
    EXPECT_TRUE(m_view->ExportSetView(m_view->GetDataSetView(), "set.bmp"));
    EXPECT_EQ(ReadFileBytes("set.bmp").value_or("").substr(0, 2), "BM");
    EXPECT_FALSE(m_view->ExportView(nullptr, "x"));
    EXPECT_FALSE(m_view->ExportSetView(nullptr, "x"));
    EXPECT_EQ(boxes.GetCount(), 1);

    m_view->GetDocument()->SetModifiedFlag(FALSE);
    m_view->GetParent()->DestroyWindow();
    m_view = nullptr;
    const CRegistrySettings settings(CAppServices::kCompany, CAppServices::kProduct);
    EXPECT_EQ(settings.GetString(CFileFilter::kRegistrySection, "ViewFilter_LastFile", ""), "top.dat");
    EXPECT_EQ(settings.GetInt(CFileFilter::kRegistrySection, "ViewFilter_LastFilter", -1), CViewFilter::kData8Bit);
    EXPECT_EQ(settings.GetString(CFileFilter::kRegistrySection, "SetViewFilter_LastFile", ""), "set.bmp");
    EXPECT_EQ(settings.GetInt(CFileFilter::kRegistrySection, "SetViewFilter_LastFilter", -1), 0);
}
} // namespace
