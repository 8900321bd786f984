// A view's printing steps: their order and what each sees, the dialog's answer, a close that
// arrives while a page prints, and the preview's page size.
#include "platform/Dc.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/PrintPreview.h"
#include "platform/PrintView.h"
#include "platform/Printer.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/PrintDialogResponder.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class CRecordingPrintView : public CPrintView
{
public:
    explicit CRecordingPrintView(CWnd* wnd) : m_wnd(wnd) {}

    BOOL OnPreparePrinting(CPrintInfo* info) override
    {
        m_steps.push_back("prepare");
        info->SetMaxPage(m_pages);
        return DoPreparePrinting(info);
    }
    void OnBeginPrinting(CDC* dc, CPrintInfo*) override
    {
        m_steps.push_back("begin");
        dc->SetMapMode(MM_TWIPS);
    }
    void OnPrepareDC(CDC*, CPrintInfo* info) override { m_steps.push_back("dc" + std::to_string(info->m_nCurPage)); }
    void OnPrint(CDC* dc, CPrintInfo* info) override
    {
        m_steps.push_back("print" + std::to_string(info->m_nCurPage));
        m_rectDraw = info->m_rectDraw;
        m_nested = IsInNestedLoop() != FALSE;
        const CRect box(1440, -1440, 2880, -2880);
        dc->FillSolidRect(&box, RGB(255, 0, 0));
        // The view's window goes while its page prints, as a pumped close would take it.
        if (m_destroyWhilePrinting)
            m_wnd->DestroyWindow();
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override { m_steps.push_back("end"); }

    std::vector<std::string> m_steps;
    UINT m_pages = 1;
    CRect m_rectDraw;
    bool m_destroyWhilePrinting = false;
    // A close arriving now waits for the top-level loop (the document may be in use).
    bool m_nested = false;

protected:
    CWnd* GetPrintWnd() override { return m_wnd; }

private:
    CWnd* m_wnd;
};

class PrintViewTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        m_responder = std::make_unique<CPrintDialogResponder>(m_pdf);
    }
    bool Exists() const
    {
        struct stat info = {};
        return ::stat(m_pdf.GetString(), &info) == 0;
    }

    CString m_pdf = Environment().GetWorkFolder() + "/job.pdf";
    std::unique_ptr<CPrintDialogResponder> m_responder;
};

TEST_F(PrintViewTest, StepsRunInOrderOnEveryPageWithTheWholePageToDraw)
{
    CRecordingPrintView view(MainWindow());
    view.m_pages = 2;
    ASSERT_TRUE(view.OnFilePrint());
    EXPECT_EQ(view.m_steps, (std::vector<std::string>{"prepare", "begin", "dc1", "print1", "dc2", "print2", "end"}));
    EXPECT_EQ(m_responder->GetAsked(), std::vector<EPrintDialog>{EPrintDialog::Print});
    // A4 at 600 dpi in twips, y upwards.
    EXPECT_EQ(view.m_rectDraw, CRect(0, 0, 11899, -16841));
    EXPECT_TRUE(view.m_nested);
    EXPECT_FALSE(IsInNestedLoop());
    EXPECT_TRUE(Exists());
    // The chosen file is the printer from now on.
    EXPECT_EQ(GetAppPrinter().outputFile, m_pdf);
}

TEST_F(PrintViewTest, CancelledDialogRunsNoFurtherStep)
{
    m_responder->SetAnswer(FALSE);
    CRecordingPrintView view(MainWindow());
    EXPECT_FALSE(view.OnFilePrint());
    EXPECT_EQ(view.m_steps, std::vector<std::string>{"prepare"});
    EXPECT_FALSE(Exists());
    EXPECT_EQ(GetAppPrinter().outputFile, GetDefaultPrinter().outputFile);
}

TEST_F(PrintViewTest, FileThatCannotBeWrittenIsReported)
{
    m_pdf = Environment().GetWorkFolder() + "/missing/job.pdf";
    CPrintDialogResponder responder(m_pdf);
    CString shown;
    const MessageBoxResponder previous = SetMessageBoxResponder([&](const CString& text, const CString&, UINT) {
        shown = text;
        return IDOK;
    });
    CRecordingPrintView view(MainWindow());
    EXPECT_FALSE(view.OnFilePrint());
    SetMessageBoxResponder(previous);
    EXPECT_EQ(shown, "Printing failed: Folder not found - " + m_pdf);
    // The fonts a view made in its first step still go.
    EXPECT_EQ(view.m_steps.back(), "end");
}

TEST_F(PrintViewTest, WindowDestroyedWhilePrintingEndsTheJobWithoutFile)
{
    auto* wnd = new CWnd;
    ASSERT_TRUE(wnd->Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), MainWindow(), 1));
    CRecordingPrintView view(wnd);
    view.m_destroyWhilePrinting = true;
    const MessageBoxResponder previous = SetMessageBoxResponder([](const CString&, const CString&, UINT) { return IDOK; });
    EXPECT_FALSE(view.OnFilePrint());
    SetMessageBoxResponder(previous);
    // No step after the page for a window that is gone; its object lived until the job ended.
    EXPECT_EQ(view.m_steps, (std::vector<std::string>{"prepare", "begin", "dc1", "print1"}));
    EXPECT_FALSE(Exists());
    delete wnd;
}

TEST_F(PrintViewTest, PrinterStartsAsAnA4PdfInTheCurrentFolderWhateverTheDocumentsFolder)
{
    const CString here = Environment().GetWorkFolder() + "/" + kDefaultPdfName;
    SPrinterSettings printer = GetDefaultPrinter();
    EXPECT_TRUE(printer.IsPdf());
    EXPECT_EQ(printer.paper, EPaper::A4);
    EXPECT_FALSE(printer.landscape);
    EXPECT_EQ(printer.outputFile, here);
    ASSERT_TRUE(CreateFolderPath(GetPersonalDocumentsFolder()));
    EXPECT_EQ(GetDefaultPrinter().outputFile, here);
}

TEST_F(PrintViewTest, DialogsShowAndKeepAFileWithoutFolderWithTheCurrentFolder)
{
    const CString folder = Environment().GetWorkFolder();
    struct SCase
    {
        EPrintDialog kind;
        const char* before;   // the printer's file as the dialog opens
        const char* answer;   // what the operator leaves in it; NULL: Cancel
        CString shown;        // the file the dialog shows
        CString after;        // the printer's file after the dialog
    };
    const SCase cases[] = {
        {EPrintDialog::Print, "job.pdf", "other.pdf", folder + "/job.pdf", folder + "/other.pdf"},
        {EPrintDialog::Setup, "sub/job.pdf", "/tmp/chosen.pdf", folder + "/sub/job.pdf", "/tmp/chosen.pdf"},
        {EPrintDialog::Print, "job.pdf", nullptr, folder + "/job.pdf", "job.pdf"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.before);
        CString shown;
        const PrintDialogResponder previous = SetPrintDialogResponder([&](EPrintDialog, SPrinterSettings* settings) {
            shown = settings->outputFile;
            if (c.answer)
                settings->outputFile = c.answer;
            return c.answer ? TRUE : FALSE;
        });
        SPrinterSettings printer;
        printer.outputFile = c.before;
        EXPECT_EQ(RunPrintDialog(c.kind, nullptr, &printer), c.answer ? TRUE : FALSE);
        SetPrintDialogResponder(previous);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(printer.outputFile, c.after);
    }
}

TEST_F(PrintViewTest, PreviewFitsTheLargestWholeResolution)
{
    SPrinterSettings a4;
    // 595 x 842 points: 100 dpi needs 826 x 1169 pixels.
    EXPECT_EQ(CPrintPreviewDlg::FittingDpi(a4, CSize(826, 1169)), 100);
    EXPECT_EQ(CPrintPreviewDlg::FittingDpi(a4, CSize(825, 2000)), 99);
    EXPECT_EQ(CPrintPreviewDlg::FittingDpi(a4, CSize(5000, 1169)), 100);
    EXPECT_EQ(CPrintPreviewDlg::FittingDpi(a4, CSize(3, 3)), 1);
    EXPECT_EQ(CPrintPreviewDlg::FittingDpi(a4, CSize(100000, 100000)), kPrinterDpi);
}
} // namespace
