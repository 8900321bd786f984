// The printing gallery: a document with a TopView and its infos, its "Print Preview" window and
// the PDF page it prints (rendered at 100 dpi), written as PNGs into the folder named by
// TESSARO_SCREENSHOT_DIR (default: "screenshots" in the test's working folder). `make
// screenshots` runs it on a virtual display; the test run runs it offscreen.
#include "app/MainFrame.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "core/DataSet.h"
#include "platform/Folders.h"
#include "platform/ModalLoop.h"
#include "platform/Printer.h"
#include "platform/WindowImage.h"
#include "tests/core/DataTestHelpers.h"
#include "tests/support/PdfTools.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/TessaroTest.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace
{
class PrintGallery : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        const char* folder = std::getenv("TESSARO_SCREENSHOT_DIR");
        m_folder = folder && *folder ? CString(folder) : GetAbsolutePath("screenshots");
        ASSERT_TRUE(CreateFolderPath(m_folder)) << m_folder.GetString();
    }

    void Check(const CString& path, const char* name)
    {
        struct stat info = {};
        ASSERT_EQ(::stat(path.GetString(), &info), 0) << name;
        EXPECT_GT(info.st_size, 1000) << name;
    }

    CString m_folder;
};

TEST_F(PrintGallery, PreviewAndPdfPage)
{
    CMainFrame* frame = MainFrame();
    frame->MoveWindow(0, 0, 1000, 760);
    frame->ShowWindow(SW_SHOW);
    TessaroView* view = App().NewDocumentView();
    ASSERT_NE(view, nullptr);
    CDataSet* set = view->GetDocument()->GetDataSet();
    set->AddChannel("Topography", -1, 0);
    set->SetFrameCount(0, 1);
    set->CreateBuffer(0, 0, 128, 128, 0);
    WritePattern(*set->GetBuffer(0, 0), 3);
    set->SelectGroup("Global");
    set->SetInfo("ScanHead", CStringValue("DFM"));
    set->SelectGroup("Scan");
    set->SetInfo("ScanRange", CStringValue("10um"));
    set->SetInfo("Lines", CStringValue(128));
    CDataSetView* shown = view->GetDataSetView();
    auto* top = new CBufferView(shown, nullptr);
    top->SetFrame(0);
    top->SetChannel(0);
    top->SetViewKind(1);
    top->SetLineOperation(0);
    shown->AddView(top, nullptr);
    view->GetParent()->MoveWindow(10, 10, 420, 340);
    RunFor(300);

    const CString pdf = m_folder + "/pdf-page.pdf";
    const PrintDialogResponder previous = SetPrintDialogResponder([&](EPrintDialog, SPrinterSettings* settings) {
        settings->queue = CString();
        settings->outputFile = pdf;
        return TRUE;
    });
    {
        CModalScriptScope script([&](CWnd* dialog, CModalLoop& loop) {
            RunFor(50);
            const CWindowImage image(dialog);
            ASSERT_FALSE(image.IsEmpty());
            const CString path = m_folder + "/preview.png";
            ASSERT_TRUE(image.SavePng(path));
            Check(path, "preview");
            loop.End();
        });
        frame->SendMessage(WM_COMMAND, Cmd::FilePrintPreview, 0);
    }
    frame->SendMessage(WM_COMMAND, Cmd::FilePrint, 0);
    SetPrintDialogResponder(previous);
    int status = 0;
    RunTool("pdftoppm -r 100 -png -singlefile " + ShellQuoted(pdf) + " " + ShellQuoted(m_folder + "/pdf-page"), &status);
    ASSERT_EQ(status, 0);
    Check(m_folder + "/pdf-page.png", "pdf-page");
    std::remove(pdf.GetString());
}
} // namespace
