// The printing gallery: a document with a TopView and its infos, its "Print Preview" window over
// the main window at 1600 x 1200, fitted and zoomed in once, and
// the PDF page it prints (rendered at 100 dpi), written as PNGs into the folder named by
// TESSARO_SCREENSHOT_DIR (default: "screenshots" in the test's working folder). `make
// screenshots` runs it on a virtual display; the test run runs it offscreen.
#include "tests/gallery/AppGallery.h"
#include "app/MainFrame.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "platform/Folders.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "platform/PrintPreview.h"
#include "platform/Printer.h"
#include "platform/WindowImage.h"
#include "tests/support/PdfTools.h"
#include "tests/support/PrintDialogResponder.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/PrintableDocument.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace
{
class PrintGallery : public CAppGallery
{
};

TEST_F(PrintGallery, PreviewAndPdfPage)
{
    CMainFrame* frame = MainFrame();
    // The preview covers the main window's client area: as the operator sees it at 1600 x 1200.
    frame->MoveWindow(0, 0, 1600, 1200);
    frame->ShowWindow(SW_SHOW);
    TessaroView* view = App().NewDocumentView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(FillPrintableDocument(view, 128, 128, 3), nullptr);
    view->GetParent()->MoveWindow(10, 10, 420, 340);
    RunFor(300);

    const CString pdf = m_folder + "/pdf-page.pdf";
    CPrintDialogResponder responder(pdf);
    {
        CModalScriptScope script([&](CWnd* dialog, CModalLoop& loop) {
            Shoot(dialog, "preview", 50);
            SimulateClick(dialog->GetDlgItem(CPrintPreviewDlg::IDC_ZOOM_IN));
            Shoot(dialog, "preview-zoomed", 50);
            loop.End();
        });
        frame->SendMessage(WM_COMMAND, Cmd::FilePrintPreview, 0);
    }
    frame->SendMessage(WM_COMMAND, Cmd::FilePrint, 0);
    int status = 0;
    RunTool("pdftoppm -r 100 -png -singlefile " + ShellQuoted(pdf) + " " + ShellQuoted(m_folder + "/pdf-page"), &status);
    ASSERT_EQ(status, 0);
    ExpectShotFile(m_folder + "/pdf-page.png", "pdf-page");
    std::remove(pdf.GetString());
}
} // namespace
