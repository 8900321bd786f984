// The document window's exports (the dialog's Cancel, a failed export's message, the last file
// and format stored when the window closes) and what the data tools build new windows with: a
// cut-out merged into the document, a buffer view added, the window fitted around it.
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "core/AppServices.h"
#include "core/BaseWnd.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/RegistrySettings.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"
#include "tools/FileFilter.h"
#include "tools/SetViewFilter.h"
#include "tools/ViewFilter.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/ViewTypes.h"

#include <sys/stat.h>

#include <string>

namespace
{
// Drives the export calls of a real document window whose file dialog and message boxes are
// answered by responders, then checks the written files and, after the window is destroyed, the
// settings it left. Set-up gives each test a document with one small buffer and a top view on it,
// shared through two members. The last test instead merges a cut-out into that document, shows it
// in a second view and fits the frame to it. A test that destroys the window itself must null the
// view pointer, because tear-down closes whatever window the pointer still names.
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
        // Three points by two lines: these six samples are the 6 bytes the 8-bit exports are
        // checked for, and the area the cut-out is taken from.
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
        // Null when set-up stopped early or the test has already closed the window; both steps are
        // then skipped.
        if (m_view)
            m_view->GetDocument()->SetModifiedFlag(FALSE);
        if (m_view && m_view->GetParent())
            m_view->GetParent()->DestroyWindow();
        // Runs last, the reverse of SetUp, so the window is gone before the base fixture takes
        // down what it set up.
        TessaroTest::TearDown();
    }

    TessaroView* m_view = nullptr;
    // Shown inside m_view's data-set view, so use it only while that window is open.
    CBufferView* m_top = nullptr;
};

TEST_F(TessaroViewExportTest, CancelFailureAndTheStoredChoice)
{
    CFileDialogResponder files;
    files.Cancel();
    // Cancel is not a failure: the dialog was asked once and the export still returns TRUE.
    EXPECT_TRUE(m_view->ExportView(m_top, ""));
    EXPECT_EQ(files.GetCount(), 1);

    // The dialog counts its filters from 1 and the format constants count from 0, hence the + 1;
    // the settings below hold the constant itself.
    files.Choose("first", CViewFilter::kData8Bit + 1);
    EXPECT_TRUE(m_view->ExportView(m_top, ""));
    EXPECT_EQ(ReadFileBytes("first.dat").value_or("").size(), 6u);
    CMessageBoxResponder boxes;
    // A pipe exists under its name but is no ordinary file, which makes the export fail the same
    // way whatever rights the user has.
    ASSERT_EQ(::mkfifo("pipe", 0644), 0);
    EXPECT_FALSE(m_view->ExportView(m_top, "pipe"));
    // Must stop the test on failure, since the next line reads record 0.
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, "Exporting view error: File access error: pipe\nNot an ordinary file - pipe");

    EXPECT_TRUE(m_view->ExportView(m_top, "top.dat"));
    EXPECT_EQ(ReadFileBytes("top.dat").value_or("").size(), 6u);
    EXPECT_TRUE(m_view->ExportSetView(m_view->GetDataSetView(), "set.bmp"));
    EXPECT_EQ(ReadFileBytes("set.bmp").value_or("").substr(0, 2), "BM");
    EXPECT_FALSE(m_view->ExportView(nullptr, "x"));
    EXPECT_FALSE(m_view->ExportSetView(nullptr, "x"));
    // Still the one box from the pipe: a null view returns FALSE without a message.
    EXPECT_EQ(boxes.GetCount(), 1);

    m_view->GetDocument()->SetModifiedFlag(FALSE);
    m_view->GetParent()->DestroyWindow();
    // Keeps TearDown from touching the destroyed window.
    m_view = nullptr;
    const CRegistrySettings settings(CAppServices::kCompany, CAppServices::kProduct);
    EXPECT_EQ(settings.GetString(CFileFilter::kRegistrySection, "ViewFilter_LastFile", ""), "top.dat");
    // The default of -1 matches no expected format, so a value that was never stored fails the
    // check.
    EXPECT_EQ(settings.GetInt(CFileFilter::kRegistrySection, "ViewFilter_LastFilter", -1), CViewFilter::kData8Bit);
    EXPECT_EQ(settings.GetString(CFileFilter::kRegistrySection, "SetViewFilter_LastFile", ""), "set.bmp");
    EXPECT_EQ(settings.GetInt(CFileFilter::kRegistrySection, "SetViewFilter_LastFilter", -1), 0);
}
// A name typed without an extension is written under the chosen format's one, and that name
// is the one remembered.
TEST_F(TessaroViewExportTest, ATypedNameIsWrittenUnderTheFormatsExtension)
{
    struct SCase
    {
        bool set;           // Current document as..., else Current view as...
        int format;
        const char* typed;
        const char* written;
        const char* begins;  // the file's first bytes
    };
    // Order matters: the last row of each kind, points.csv and doc1.txt, is what the settings must
    // hold at the end. The doc1.txt row also shows that a typed extension is kept.
    static const SCase kCases[] = {
        {false, CViewFilter::kZValues, "view2", "view2.csv", "0.503937"},
        {false, CViewFilter::kPlot, "view2", "view2.plt", "#Channel"},
        {false, CViewFilter::kBitmap, "view2", "view2.bmp", "BM"},
        {false, CViewFilter::kData8Bit, "view2", "view2.dat", ""},
        {false, CViewFilter::kXyz, "points", "points.csv", ""},
        {true, CSetViewFilter::kBitmap, "doc1", "doc1.bmp", "BM"},
        {true, CSetViewFilter::kPlot, "doc1.txt", "doc1.txt", "#Views: "},
    };
    CFileDialogResponder files;
    for (const SCase& test : kCases) {
        SCOPED_TRACE(test.written);
        files.Choose(test.typed, test.format + 1);
        EXPECT_TRUE(test.set ? m_view->ExportSetView(m_view->GetDataSetView(), "") : m_view->ExportView(m_top, ""));
        // An unwritten file gets a marker text instead of ending the test, so the remaining cases
        // still run.
        const std::string bytes = ReadFileBytes(test.written).value_or("<missing>");
        // Compares only as many bytes as the case lists, for instance two for BM.
        EXPECT_EQ(bytes.substr(0, std::string(test.begins).size()), test.begins);
        EXPECT_NE(bytes, "<missing>");
    }
    // The bare typed name must not be left beside the files with extensions.
    EXPECT_FALSE(ReadFileBytes("view2").has_value());
    EXPECT_FALSE(ReadFileBytes("doc1.dat").has_value());

    m_view->GetDocument()->SetModifiedFlag(FALSE);
    m_view->GetParent()->DestroyWindow();
    m_view = nullptr;
    const CRegistrySettings settings(CAppServices::kCompany, CAppServices::kProduct);
    EXPECT_EQ(settings.GetString(CFileFilter::kRegistrySection, "ViewFilter_LastFile", ""), "points.csv");
    EXPECT_EQ(settings.GetInt(CFileFilter::kRegistrySection, "ViewFilter_LastFilter", -1), CViewFilter::kXyz);
    EXPECT_EQ(settings.GetString(CFileFilter::kRegistrySection, "SetViewFilter_LastFile", ""), "doc1.txt");
    EXPECT_EQ(settings.GetInt(CFileFilter::kRegistrySection, "SetViewFilter_LastFilter", -1), CSetViewFilter::kPlot);
}

TEST_F(TessaroViewExportTest, MergeAddAndFit)
{
    TessaroDoc* doc = m_view->GetDocument();
    CDataBuffer* source = doc->GetDataSet()->GetBuffer(0, 0);
    // The right and bottom edges are exclusive: 3 - 1 = 2 points per line, columns 1 and 2 of the
    // source.
    const CRect area(1, 0, 3, 2);
    // A null source or a null area yields no buffer, and the count of 2 channels further down
    // shows that neither call added one.
    EXPECT_EQ(doc->MergeScan(nullptr, &area, "Cut", -1), nullptr);
    EXPECT_EQ(doc->MergeScan(source, nullptr, "Cut", -1), nullptr);
    CDataBuffer* cut = doc->MergeScan(source, &area, "Cut", -1);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetPoints(), 2);
    ASSERT_EQ(doc->GetDataSet()->GetChannelCount(), 2);
    EXPECT_EQ(doc->GetDataSet()->GetChannelName(1), "Cut");

    // Set before the new view is made, which is expected to take its graph mode and size from this
    // one.
    m_top->SetGraphMode(1);
    m_top->SetViewSize(100);
    // The 1 and 0 come back as the view's frame and channel, and together they select the merged
    // buffer, which the data set names as channel 1.
    CBufferView* added = m_view->AddBufferView(m_top, 1, 0);
    ASSERT_NE(added, nullptr);
    CDataSetView* set = m_view->GetDataSetView();
    EXPECT_EQ(set->GetViewCount(), 2);
    EXPECT_EQ(set->GetViewAt(1), added);
    EXPECT_EQ(added->GetFrame(), 1);
    EXPECT_EQ(added->GetChannel(), 0);
    EXPECT_EQ(added->GetGraphMode(), 1);
    EXPECT_EQ(added->GetViewSize(), 100);
    EXPECT_EQ(added->GetBuffer(), cut);

    // The data-set view is sized to the buffer view's outer size + (8, 27), the frame around
    // that outer size + (4, 6); the form view then lays the data-set view over its client area.
    CDataSetView* const shown = set;
    // Measured before the fit, which resizes both windows.
    const CSize border = GetWindowSize(shown) - GetClientSize(shown);
    const CSize outer = GetWindowSize(added);
    m_view->FitFrameToView(added);
    CWnd* frame = m_view->GetParent();
    // With an outer size of 120 x 140 and a border of 4 x 4 this is 132 x 171. AdjustWindowRectEx
    // then grows it by the frame's own caption and edges, moving left and top off zero, so Width
    // and Height are read afterwards.
    CRect expected(0, 0, outer.cx + 8 + border.cx, outer.cy + 27 + border.cy);
    AdjustWindowRectEx(&expected, frame->GetStyle(), FALSE, frame->GetExStyle());
    EXPECT_EQ(GetWindowSize(frame), CSize(expected.Width() + 4, expected.Height() + 6));
    EXPECT_EQ(GetWindowSize(shown), GetClientSize(m_view));
    // A null view leaves the frame at the size it had.
    m_view->FitFrameToView(nullptr);
    EXPECT_EQ(GetWindowSize(frame), CSize(expected.Width() + 4, expected.Height() + 6));
}
} // namespace
