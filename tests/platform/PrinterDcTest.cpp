// Printer contexts: the PDF page (vector shapes, embedded text, lossless images, refusals) and
// the raster page, with their jobs.
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/Font.h"
#include "tests/support/PdfTools.h"
#include "tests/support/PlatformTest.h"

#include <sys/stat.h>

#include <array>

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 160, 0);

bool Exists(const CString& path)
{
    struct stat info = {};
    return ::stat(path.GetString(), &info) == 0;
}

class PrinterDcTest : public PlatformTest
{
protected:
    SPrinterSettings Pdf(const char* name)
    {
        SPrinterSettings printer;
        printer.outputFile = Environment().GetWorkFolder() + "/" + name;
        return printer;
    }

    // The same page on any printer context, in MM_TWIPS: a red box from 1 to 2 inches, a blue
    // line at 3 inches, a text line at 4 and a 4 x 2 bitmap stretched over an inch below 5.
    static void DrawPage(CDC& dc)
    {
        dc.SetMapMode(MM_TWIPS);
        const CRect box(1440, -1440, 2880, -2880);
        dc.FillSolidRect(&box, kRed);
        CPen pen(PS_SOLID, 0, kBlue);
        dc.SelectObject(&pen);
        dc.MoveTo(1440, -3 * 1440);
        dc.LineTo(4 * 1440, -3 * 1440);
        CFont font;
        font.CreateFont(280, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial");
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(1440, -4 * 1440, "Vector text");
        CDC memory;
        memory.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&memory, 4, 2));
        memory.SelectObject(&bitmap);
        const std::array<COLORREF, 8> pixels = {kRed, kGreen, kBlue, kRed, kBlue, kBlue, kGreen, kGreen};
        for (int i = 0; i < 8; ++i)
            memory.SetPixel(i % 4, i / 4, pixels[static_cast<size_t>(i)]);
        dc.SetStretchBltMode(COLORONCOLOR);
        // The target lies between its mapped corners, the image upright.
        dc.StretchBlt(1440, -5 * 1440 - 720, 1440, 720, &memory, 0, 0, 4, 2, SRCCOPY);
    }
};

TEST_F(PrinterDcTest, PdfPageOfA4At600DpiMapsTwipsToPixels)
{
    CDC dc;
    ASSERT_TRUE(dc.CreatePrinterDC(Pdf("caps.pdf")));
    EXPECT_TRUE(dc.IsPrinting());
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 4958);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 7017);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 600);
    dc.SetMapMode(MM_TWIPS);
    CPoint p(1440, -1440);
    dc.LPtoDP(&p);
    EXPECT_EQ(p, CPoint(600, 600));
    // A 280-twip font is a 117-pixel cell, measured back in twips.
    CFont font;
    font.CreateFont(280, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial");
    dc.SelectObject(&font);
    CSize extent = dc.GetTextExtent("Tessaro");
    CPoint cell(0, -extent.cy);
    dc.LPtoDP(&cell);
    EXPECT_NEAR(cell.y, 117, 1);
    SPrinterSettings landscape = Pdf("turned.pdf");
    landscape.landscape = TRUE;
    CDC turned;
    ASSERT_TRUE(turned.CreatePrinterDC(landscape));
    EXPECT_EQ(turned.GetDeviceCaps(HORZRES), 7017);
    // Nothing was printed, nothing written.
    dc.DeleteDC();
    EXPECT_FALSE(Exists(Pdf("caps.pdf").outputFile));
}

TEST_F(PrinterDcTest, PdfPageHoldsVectorTextEmbeddedFontsAndLosslessImages)
{
    const SPrinterSettings printer = Pdf("page.pdf");
    {
        CDC dc;
        ASSERT_TRUE(dc.CreatePrinterDC(printer));
        ASSERT_GT(dc.StartDoc("Page test"), 0);
        ASSERT_GT(dc.StartPage(), 0);
        DrawPage(dc);
        // What a page cannot do: read itself or combine with what it holds.
        EXPECT_EQ(dc.SetROP2(R2_XORPEN), 0);
        EXPECT_EQ(dc.SetROP2(R2_NOT), 0);
        EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
        EXPECT_EQ(dc.GetPixel(1440, -1440), CLR_INVALID);
        CDC memory;
        memory.CreateCompatibleDC(nullptr);
        EXPECT_FALSE(memory.BitBlt(0, 0, 1, 1, &dc, 0, 0, SRCCOPY));
        EXPECT_GT(dc.EndPage(), 0);
        EXPECT_GT(dc.EndDoc(), 0);
    }
    const std::string file = ShellQuoted(printer.outputFile);
    const std::string info = RunTool("pdfinfo " + file);
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    const std::string fonts = RunTool("pdffonts " + file);
    EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
    EXPECT_NE(RunTool("pdftotext " + file + " -").find("Vector text"), std::string::npos);
    // One image, the bitmap's own 4 x 2 pixels, not interpolated, losslessly compressed.
    const std::string images = RunTool("pdfimages -list " + file);
    EXPECT_NE(images.find("image       4     2  rgb     3   8  image  no"), std::string::npos) << images;
    EXPECT_EQ(images.find("jpeg"), std::string::npos) << images;

    SRenderedPage page;
    ASSERT_TRUE(RenderPdfPage(printer.outputFile, 100, &page));
    ASSERT_EQ(page.width, 827);
    EXPECT_EQ(page.At(150, 150), kRed);
    EXPECT_EQ(page.At(50, 50), kWhite);
    EXPECT_EQ(page.At(250, 150), kWhite);
    // The image's pixels are 25 x 25 at 100 dpi, red then green along its first row.
    EXPECT_EQ(page.At(112, 512), kRed);
    EXPECT_EQ(page.At(137, 512), kGreen);
    EXPECT_EQ(page.At(162, 537), kGreen);
}

TEST_F(PrinterDcTest, PdfPageKeepsThePixelRulesOfPensAndPatterns)
{
    const SPrinterSettings printer = Pdf("rules.pdf");
    // Rows alternating 0xBB and 0xEE; 0 bits show the text colour, 1 bits the background.
    WORD rows[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = i % 2 == 0 ? 0x00BB : 0x00EE;
    {
        CDC dc;
        ASSERT_TRUE(dc.CreatePrinterDC(printer));
        ASSERT_GT(dc.StartDoc("Rules"), 0);
        ASSERT_GT(dc.StartPage(), 0);
        CPen dotted(PS_DOT, 0, kRed);
        dc.SelectObject(&dotted);
        dc.SetBkMode(TRANSPARENT);
        dc.MoveTo(100, 100);
        dc.LineTo(136, 100);
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(kBlue);
        dc.MoveTo(100, 110);
        dc.LineTo(136, 110);
        CPen thin(PS_SOLID, 1, kRed);
        dc.SelectObject(&thin);
        dc.MoveTo(100, 120);
        dc.LineTo(110, 120);
        CBitmap pattern;
        ASSERT_TRUE(pattern.CreateBitmap(8, 8, 1, 1, rows));
        CBrush hatch;
        ASSERT_TRUE(hatch.CreatePatternBrush(&pattern));
        dc.SetTextColor(kRed);
        const CRect area(99, 200, 115, 208);
        dc.FillRect(&area, &hatch);
        dc.EndPage();
        ASSERT_GT(dc.EndDoc(), 0);
    }
    const CRect crop(90, 90, 150, 220);
    SRenderedPage page;
    ASSERT_TRUE(RenderPdfPage(printer.outputFile, 600, &page, &crop));
    const auto at = [&](int x, int y) { return page.At(x - crop.left, y - crop.top); };
    for (int x = 100; x < 136; ++x) {
        const bool dot = (x - 100) % 6 < 3;
        EXPECT_EQ(at(x, 100), dot ? kRed : kWhite) << x;
        EXPECT_EQ(at(x, 110), dot ? kRed : kBlue) << x;
    }
    EXPECT_EQ(at(136, 100), kWhite);
    // Width 1 is one device pixel; the end point stays out.
    for (int x = 100; x < 110; ++x) {
        EXPECT_EQ(at(x, 119), kWhite) << x;
        EXPECT_EQ(at(x, 120), kRed) << x;
        EXPECT_EQ(at(x, 121), kWhite) << x;
    }
    EXPECT_EQ(at(110, 120), kWhite);
    // The pattern runs from the page's origin, not the rectangle's.
    for (int y = 200; y < 208; ++y)
        for (int x = 99; x < 115; ++x) {
            const bool one = (rows[y % 8] >> (7 - x % 8)) & 1;
            EXPECT_EQ(at(x, y), one ? kBlue : kRed) << x << "," << y;
        }
    // (How a viewer rounds a tiled fill's far edges is its own affair.)
    EXPECT_EQ(at(98, 204), kWhite);
    EXPECT_EQ(at(117, 204), kWhite);
}

TEST_F(PrinterDcTest, RasterPageDrawsTheSamePageWithItsOwnPixels)
{
    const SPrinterSettings printer = Pdf("unused.pdf");
    CDC dc;
    ASSERT_TRUE(dc.CreateRasterPageDC(printer, 100));
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 826);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 1169);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 100);
    EXPECT_EQ(dc.GetPixel(400, 600), kWhite);
    ASSERT_GT(dc.StartDoc("Raster"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    DrawPage(dc);
    EXPECT_GT(dc.EndPage(), 0);
    EXPECT_GT(dc.EndDoc(), 0);
    dc.SetMapMode(MM_TEXT);
    EXPECT_EQ(dc.GetPixel(150, 150), kRed);
    EXPECT_EQ(dc.GetPixel(199, 199), kRed);
    EXPECT_EQ(dc.GetPixel(200, 200), kWhite);
    EXPECT_EQ(dc.GetPixel(120, 300), kBlue);
    EXPECT_EQ(dc.GetPixel(112, 512), kRed);
    EXPECT_EQ(dc.GetPixel(137, 512), kGreen);
    // Its page bitmap is its own; the next page starts white again.
    CBitmap other;
    ASSERT_TRUE(other.CreateCompatibleBitmap(&dc, 2, 2));
    EXPECT_EQ(dc.SelectObject(&other), nullptr);
    ASSERT_GT(dc.StartDoc("Again"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    EXPECT_EQ(dc.GetPixel(150, 150), kWhite);
    EXPECT_FALSE(Exists(printer.outputFile));
}

TEST_F(PrinterDcTest, AbortedOrUnopenableJobsLeaveNoFile)
{
    const SPrinterSettings printer = Pdf("aborted.pdf");
    CDC dc;
    ASSERT_TRUE(dc.CreatePrinterDC(printer));
    ASSERT_GT(dc.StartDoc("Aborted"), 0);
    EXPECT_EQ(dc.StartDoc("Twice"), SP_ERROR);
    dc.StartPage();
    DrawPage(dc);
    EXPECT_GT(dc.AbortDoc(), 0);
    EXPECT_FALSE(Exists(printer.outputFile));
    EXPECT_EQ(dc.EndDoc(), SP_ERROR);

    CDC missing;
    ASSERT_TRUE(missing.CreatePrinterDC(Pdf("no/such/folder/page.pdf")));
    EXPECT_EQ(missing.StartDoc("Nowhere"), SP_ERROR);
    SPrinterSettings queue;
    queue.queue = "no-such-queue";
    CDC none;
    CString error;
    EXPECT_FALSE(none.CreatePrinterDC(queue, &error));
    EXPECT_EQ(error, "No printer named no-such-queue");
    SPrinterSettings unnamed;
    EXPECT_FALSE(none.CreatePrinterDC(unnamed));
}
} // namespace
