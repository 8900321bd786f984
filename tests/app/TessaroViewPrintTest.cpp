// Printing a document: the page's layout rules, the raster page, the PDF file with its text,
// fonts and images, the preview, the print set-up, and what Cancel leaves.
#include "app/MainFrame.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "core/BaseWnd.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "platform/Dc.h"
#include "platform/FrameWnd.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "platform/PrintPreview.h"
#include "platform/Printer.h"
#include "platform/WindowImage.h"
#include "tests/core/DataTestHelpers.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PdfTools.h"
#include "tests/support/PrintDialogResponder.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/PrintableDocument.h"
#include "tests/support/app/TessaroTest.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ViewArea.h"
#include "views/ColorPalette.h"

#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kPreviewDpi = 100;
// The TopView's buffer: its image in the PDF is this many samples.
constexpr WORD kPoints = 32;
constexpr WORD kLines = 24;

bool Exists(const CString& path)
{
    struct stat info = {};
    return ::stat(path.GetString(), &info) == 0;
}

TEST(TessaroViewPrintRules, InfoColumnsHoldTenRowsOrMore)
{
    const struct
    {
        int entries;
        std::vector<int> rows;
    } cases[] = {
        {0, {}},           {9, {9}},          {18, {18}},          {19, {10, 9}},
        {27, {14, 13}},    {28, {10, 10, 8}}, {40, {14, 14, 12}},  {1, {1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TessaroView::InfoColumnRows(c.entries), c.rows) << c.entries;
}

TEST(TessaroViewPrintRules, PictureScaleIsHeldToFourFifthsOfThePage)
{
    // A4 portrait at 600 dpi in twips.
    const LONG width = 11899, height = -16841;
    const double plain = width / 640.0;
    EXPECT_DOUBLE_EQ(TessaroView::PictureScale(CSize(400, 300), width, height), plain);
    // Too wide: 80 % of the width; too high: 80 % of the height, whatever its sign.
    EXPECT_DOUBLE_EQ(TessaroView::PictureScale(CSize(600, 100), width, height), 0.8 * width / 600);
    EXPECT_DOUBLE_EQ(TessaroView::PictureScale(CSize(100, 900), width, height), 0.8 * 16841 / 900);
    // Both: the height's cap decides last.
    EXPECT_DOUBLE_EQ(TessaroView::PictureScale(CSize(700, 1200), width, height), 0.8 * 16841 / 1200);
}

TEST(TessaroViewPrintRules, TitleNamesTheGlobalScanHeadElseStm)
{
    CDataSet dfm;
    dfm.SelectGroup("Global");
    dfm.SetInfo("ScanHead", CStringValue("DFM"));
    EXPECT_EQ(TessaroView::PrintTitle(&dfm), "Tessaro DFM data");
    CDataSet other;
    other.SelectGroup("Scan");
    other.SetInfo("ScanHead", CStringValue("DFM"));
    EXPECT_EQ(TessaroView::PrintTitle(&other), "Tessaro STM data");
    CDataSet noHead;
    noHead.SelectGroup("Global");
    EXPECT_EQ(TessaroView::PrintTitle(&noHead), "Tessaro STM data");
    EXPECT_EQ(TessaroView::PrintTitle(nullptr), "Tessaro STM data");
}

class TessaroViewPrintTest : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        m_responder = std::make_unique<CPrintDialogResponder>(m_pdf);
        m_view = App().NewDocumentView();
        ASSERT_NE(m_view, nullptr);
        m_top = FillPrintableDocument(m_view, kPoints, kLines, 16);
        ASSERT_NE(m_top, nullptr);
        // A window that shows the whole TopView (a new one starts at the form's size).
        m_view->GetParent()->MoveWindow(0, 0, 640, 420);
        // Shown and drawn, as the operator sees it before printing.
        RunFor(100);
        m_view->GetDocument()->SetModifiedFlag(FALSE);
    }

    void Command(UINT id)
    {
        MainFrame()->SendMessage(WM_COMMAND, id, 0);
    }

    // The page as OnPrint puts it on a raster page of the application's printer.
    void PrintRaster(CDC& page, int dpi)
    {
        ASSERT_TRUE(page.CreateRasterPageDC(GetAppPrinter(), dpi));
        CPrintInfo info;
        info.m_bPreview = TRUE;
        info.m_printer = GetAppPrinter();
        ASSERT_TRUE(m_view->OnPreparePrinting(&info));
        ASSERT_TRUE(m_view->PrintPages(&page, &info));
        page.SetMapMode(MM_TEXT);
    }

    // Where OnPrint puts a point of the data-set view's client area on a page of that
    // resolution, from its own rules: the picture begins below the two text lines.
    CPoint PagePoint(CPoint client, int dpi)
    {
        const CSize pageSize = PageSizePixels(GetAppPrinter(), dpi);
        // The printer's width in pixels, counted as twips.
        const int x = PageSizePixels(GetAppPrinter(), kPrinterDpi).cx / 10;
        CDC measure;
        measure.CreateRasterPageDC(GetAppPrinter(), dpi);
        measure.SetMapMode(MM_TWIPS);
        CFont title, text;
        title.CreateFont(280, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial");
        text.CreateFont(180, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial");
        int y = -30;
        measure.SelectObject(&title);
        y -= 4 * measure.GetTextExtent("Tessaro DFM data").cy / 3;
        measure.SelectObject(&text);
        y -= 4 * measure.GetTextExtent("File").cy / 3;
        CRect draw(0, 0, pageSize.cx, pageSize.cy);
        measure.DPtoLP(&draw);
        const double scale = TessaroView::PictureScale(GetClientSize(m_view->GetDataSetView()), draw.Width(), draw.Height());
        CPoint origin(x, y);
        measure.LPtoDP(&origin);
        const double f = scale * dpi / 1440.0;
        return CPoint(origin.x + static_cast<LONG>(std::lround(client.x * f)),
                      origin.y + static_cast<LONG>(std::lround(client.y * f)));
    }

    // The data-set view drawn as for printing, one to one on a bitmap: what the page shows
    // scaled. Sample cells' centres of the TopView, in the data-set view's client coordinates.
    void DrawReference(CDC& memory, CBitmap& bitmap)
    {
        const CSize client = GetClientSize(m_view->GetDataSetView());
        ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&memory, client.cx, client.cy));
        memory.SelectObject(&bitmap);
        m_view->GetDataSetView()->DrawTo(&memory, 0, 0, FALSE);
    }
    std::vector<CPoint> SampleCentres(int step)
    {
        CWnd* area = TopArea();
        const CSize size = GetClientSize(area);
        const CPoint origin = InDataSetView(area, CPoint(0, 0));
        std::vector<CPoint> centres;
        for (int j = 0; j < kLines; j += step)
            for (int i = 0; i < kPoints; i += step)
                centres.push_back(CPoint(origin.x + (2 * i + 1) * size.cx / (2 * kPoints),
                                         origin.y + (2 * j + 1) * size.cy / (2 * kLines)));
        return centres;
    }

    // The TopView's image area and a point of it in the data-set view's client coordinates.
    CWnd* TopArea() { return m_top->GetView()->GetArea(); }
    CPoint InDataSetView(CWnd* wnd, CPoint point)
    {
        CPoint screen = point;
        wnd->ClientToScreen(&screen);
        m_view->GetDataSetView()->ScreenToClient(&screen);
        return screen;
    }

    TessaroView* m_view = nullptr;
    CBufferView* m_top = nullptr;
    CString m_pdf = Environment().GetWorkFolder() + "/printed.pdf";
    std::unique_ptr<CPrintDialogResponder> m_responder;
};

TEST_F(TessaroViewPrintTest, RasterPageShowsTitlePictureAndWhiteAround)
{
    CDC page;
    PrintRaster(page, kPreviewDpi);
    // The title's ink begins at a tenth of the printer's width in pixels, counted as twips.
    const int titleX = static_cast<int>(std::lround((4958 / 10) * kPreviewDpi / 1440.0));
    bool inkLeft = false, inkAt = false;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < titleX; ++x)
            inkLeft |= page.GetPixel(x, y) != kWhite;
        for (int x = titleX; x < titleX + 4; ++x)
            inkAt |= page.GetPixel(x, y) != kWhite;
    }
    EXPECT_FALSE(inkLeft);
    EXPECT_TRUE(inkAt);
    // The TopView's samples in their colours where the rules put the picture.
    CDC reference;
    CBitmap bitmap;
    DrawReference(reference, bitmap);
    int differing = 0;
    for (const CPoint p : SampleCentres(3)) {
        const CPoint at = PagePoint(p, kPreviewDpi);
        EXPECT_EQ(page.GetPixel(at.x, at.y), reference.GetPixel(p.x, p.y)) << p.x << "," << p.y;
        differing += reference.GetPixel(p.x, p.y) != reference.GetPixel(SampleCentres(3)[0].x, SampleCentres(3)[0].y);
    }
    // The samples are a pattern, not one colour.
    EXPECT_GT(differing, 10);
    // White right of and below everything printed.
    const CSize size(page.GetDeviceCaps(HORZRES), page.GetDeviceCaps(VERTRES));
    const CPoint corner = PagePoint(CPoint(GetClientSize(m_view->GetDataSetView()).cx, 0), kPreviewDpi);
    for (int y = 0; y < size.cy; y += 7)
        for (int x = corner.x + 2; x < size.cx; x += 7)
            ASSERT_EQ(page.GetPixel(x, y), kWhite) << x << "," << y;
    for (int x = 0; x < size.cx; x += 5)
        ASSERT_EQ(page.GetPixel(x, size.cy - 2), kWhite);
    EXPECT_FALSE(m_view->GetDocument()->IsModified());
}

TEST_F(TessaroViewPrintTest, PrintWritesOneVectorPageMatchingTheRasterPage)
{
    Command(Cmd::FilePrint);
    ASSERT_EQ(m_responder->GetAsked(), std::vector<EPrintDialog>{EPrintDialog::Print});
    ASSERT_TRUE(Exists(m_pdf));
    EXPECT_FALSE(m_view->GetDocument()->IsModified());
    const std::string file = ShellQuoted(m_pdf);
    EXPECT_NE(RunTool("pdfinfo " + file).find("Pages:           1\n"), std::string::npos);
    const std::string fonts = RunTool("pdffonts " + file);
    // Both fonts embedded: the title's bold and the text's regular face.
    EXPECT_NE(fonts.find("LiberationSans-Bold                  CID TrueType      Identity-H       yes"), std::string::npos)
        << fonts;
    EXPECT_NE(fonts.find("LiberationSans                       CID TrueType      Identity-H       yes"), std::string::npos)
        << fonts;
    const std::string text = RunTool("pdftotext -layout " + file + " -");
    const CString title = m_view->GetDocument()->GetTitle();
    // (The text tool shows the two blanks after "File:" as one.)
    for (const std::string& wanted : {std::string("Tessaro DFM data"), "File: " + std::string(title.GetString()),
                                     std::string("-- Global --"), std::string("ScanHead"), std::string("= DFM"),
                                     std::string("Key15"), std::string("= 150")})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
    // 19 entries: two columns, the second from Key7 on, beside the first.
    const size_t second = text.find("Key7");
    ASSERT_NE(second, std::string::npos);
    const size_t lineStart = text.rfind('\n', second) + 1;
    EXPECT_NE(text.substr(lineStart, second - lineStart).find("-- Global --"), std::string::npos) << text;

    // Every image lossless and not smoothed; the TopView's is its samples, one pixel each.
    const std::string images = RunTool("pdfimages -list " + file);
    EXPECT_EQ(images.find("jpeg"), std::string::npos) << images;
    EXPECT_EQ(images.find(" yes "), std::string::npos) << images;
    const std::string topImage = "image      " + std::to_string(kPoints) + "    " + std::to_string(kLines) + "  rgb";
    ASSERT_NE(images.find(topImage), std::string::npos) << images;

    // That image holds the samples' colours as the view's own bitmap shows them.
    CDC reference;
    CBitmap bitmap;
    DrawReference(reference, bitmap);
    const std::vector<CPoint> centres = SampleCentres(1);
    bool foundTop = false;
    for (const SRenderedPage& image : ExtractPdfImages(m_pdf)) {
        if (image.width != kPoints || image.height != kLines)
            continue;
        foundTop = true;
        for (int j = 0; j < kLines; ++j)
            for (int i = 0; i < kPoints; ++i) {
                const CPoint p = centres[static_cast<size_t>(j * kPoints + i)];
                ASSERT_EQ(image.At(i, j), reference.GetPixel(p.x, p.y)) << i << "," << j;
            }
    }
    EXPECT_TRUE(foundTop);

    CDC raster;
    PrintRaster(raster, kPreviewDpi);
    SRenderedPage rendered;
    ASSERT_TRUE(RenderPdfPage(m_pdf, kPreviewDpi, &rendered));
    for (const CPoint p : SampleCentres(3)) {
        const CPoint at = PagePoint(p, kPreviewDpi);
        EXPECT_EQ(rendered.At(at.x, at.y), raster.GetPixel(at.x, at.y)) << at.x << "," << at.y;
    }
    for (const CPoint white : {CPoint(3, 600), CPoint(700, 300), CPoint(400, 1150)})
        EXPECT_EQ(rendered.At(white.x, white.y), raster.GetPixel(white.x, white.y));
}

TEST_F(TessaroViewPrintTest, DataFilePrintsItsHeadItsPathAndItsInfos)
{
    const CString path = Environment().GetWorkFolder() + "/fixture.tqd";
    const auto bytes = ReadFileBytes(std::string(TESSARO_APP_DATA_DIR) + "/fixture.tqd");
    ASSERT_TRUE(bytes.has_value());
    WriteFileBytes(path.Str(), *bytes);
    auto* doc = dynamic_cast<TessaroDoc*>(App().OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    RunFor(100);
    Command(Cmd::FilePrint);
    const std::string text = RunTool("pdftotext -layout " + ShellQuoted(m_pdf) + " -");
    for (const std::string& wanted : {std::string("Tessaro DFM data"), "File: " + std::string(path.GetString()),
                                     std::string("-- Global --"), std::string("= DFM"), std::string("ScanRange"),
                                     std::string("= 10um")})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
    EXPECT_FALSE(doc->IsModified());
    // The file itself is untouched by printing.
    EXPECT_EQ(ReadFileBytes(path.Str()), bytes);
}

TEST_F(TessaroViewPrintTest, NewEmptyDocumentPrintsAsStmDataWithItsTitle)
{
    TessaroView* fresh = App().NewDocumentView();
    ASSERT_NE(fresh, nullptr);
    RunFor(50);
    ASSERT_TRUE(fresh->OnFilePrint());
    const std::string text = RunTool("pdftotext -layout " + ShellQuoted(m_pdf) + " -");
    EXPECT_NE(text.find("Tessaro STM data"), std::string::npos) << text;
    EXPECT_NE(text.find("File: " + std::string(fresh->GetDocument()->GetTitle().GetString())), std::string::npos) << text;
    EXPECT_EQ(text.find("Global"), std::string::npos) << text;
    EXPECT_FALSE(fresh->GetDocument()->IsModified());
}

TEST_F(TessaroViewPrintTest, CancelPrintsNothingAndKeepsThePrinter)
{
    m_responder->SetAnswer(FALSE);
    Command(Cmd::FilePrint);
    EXPECT_EQ(m_responder->GetAsked().size(), 1u);
    EXPECT_FALSE(Exists(m_pdf));
    EXPECT_EQ(GetAppPrinter().outputFile, GetDefaultPrinter().outputFile);
    EXPECT_FALSE(Exists(GetDefaultPrinter().outputFile));
    EXPECT_FALSE(m_view->GetDocument()->IsModified());
}

TEST_F(TessaroViewPrintTest, PreviewShowsTheRasterPageAndPrintsFromIt)
{
    CPrintPreviewDlg* seen = nullptr;
    bool equal = false;
    CModalScriptScope script([&](CWnd* dialog, CModalLoop&) {
        seen = dynamic_cast<CPrintPreviewDlg*>(dialog);
        if (!seen || !seen->GetPage())
            return;
        EXPECT_EQ(dialog->GetWindowText(), "Print Preview");
        EXPECT_EQ(dialog->GetDlgItem(CPrintPreviewDlg::IDC_PRINT)->GetWindowText(), "&Print...");
        EXPECT_EQ(dialog->GetDlgItem(IDCANCEL)->GetWindowText(), "&Close");
        // The page fits the client and is what a raster page of its resolution holds.
        const int dpi = seen->GetPageDpi();
        const CRect pageRect = seen->GetPageRect();
        EXPECT_LE(pageRect.Width(), GetClientSize(seen->GetPageWnd()).cx);
        EXPECT_LE(pageRect.Height(), GetClientSize(seen->GetPageWnd()).cy);
        EXPECT_GT(PageSizePixels(GetAppPrinter(), dpi + 1).cy, GetClientSize(seen->GetPageWnd()).cy - 8);
        CDC raster;
        PrintRaster(raster, dpi);
        RunFor(50);   // the preview's paint
        equal = true;
        const CWindowImage shown(seen->GetPageWnd());
        for (int y = 0; y < pageRect.Height() && equal; ++y)
            for (int x = 0; x < pageRect.Width() && equal; ++x)
                equal = shown.GetPixel(pageRect.left + x, pageRect.top + y) == raster.GetPixel(x, y);
        SimulateClick(dialog->GetDlgItem(CPrintPreviewDlg::IDC_PRINT));
    });
    Command(Cmd::FilePrintPreview);
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(equal);
    // "&Print..." closed the preview and ran the print command with its dialog.
    EXPECT_EQ(m_responder->GetAsked(), std::vector<EPrintDialog>{EPrintDialog::Print});
    EXPECT_TRUE(Exists(m_pdf));
    EXPECT_FALSE(m_view->GetDocument()->IsModified());
}

TEST_F(TessaroViewPrintTest, PreviewClosesWithoutPrinting)
{
    CModalScriptScope script([](CWnd* dialog, CModalLoop&) { SimulateClick(dialog->GetDlgItem(IDCANCEL)); });
    Command(Cmd::FilePrintPreview);
    EXPECT_TRUE(m_responder->GetAsked().empty());
    EXPECT_FALSE(Exists(m_pdf));
}

TEST_F(TessaroViewPrintTest, PrintSetupChoosesPaperAndOrientationForLaterJobs)
{
    m_responder->SetSetup(EPaper::A5, TRUE);
    Command(Cmd::FilePrintSetup);
    EXPECT_TRUE(GetAppPrinter().landscape);
    Command(Cmd::FilePrint);
    EXPECT_EQ(m_responder->GetAsked(), (std::vector<EPrintDialog>{EPrintDialog::Setup, EPrintDialog::Print}));
    EXPECT_NE(RunTool("pdfinfo " + ShellQuoted(m_pdf)).find("595 x 420 pts (A5)"), std::string::npos);
}
} // namespace
