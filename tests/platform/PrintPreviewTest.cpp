// The print preview as the operator works it: over the main window's client area with the page
// fitted, its zoom steps and scroll bars, a new size, the pages of a longer job, and its print
// and close buttons. Each page of the test's job holds a square inch one inch from its top-left
// corner, in the page's own colour, so the pictures tell the scale and the page shown.
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "platform/PrintPreview.h"
#include "platform/PrintView.h"
#include "platform/Printer.h"
#include "platform/WindowImage.h"
#include "platform/Wnd.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/PrintDialogResponder.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr COLORREF kPageColours[] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255)};
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);

class CSquaresView : public CPrintView
{
public:
    explicit CSquaresView(CWnd* wnd) : m_wnd(wnd) {}

    BOOL OnPreparePrinting(CPrintInfo* info) override
    {
        if (m_pages > 0)
            info->SetMaxPage(m_pages);
        return DoPreparePrinting(info);
    }
    void OnPrepareDC(CDC* dc, CPrintInfo* info) override
    {
        dc->SetMapMode(MM_TWIPS);
        // Without pages named, the job ends after m_openEnded pages.
        if (m_pages == 0 && info->m_nCurPage > m_openEnded)
            info->m_bContinuePrinting = FALSE;
    }
    void OnPrint(CDC* dc, CPrintInfo* info) override
    {
        m_printed.push_back(info->m_nCurPage);
        const CRect square(1440, -1440, 2880, -2880);
        dc->FillSolidRect(&square, kPageColours[(info->m_nCurPage - 1) % 3]);
    }

    UINT m_pages = 1;
    UINT m_openEnded = 0;
    std::vector<UINT> m_printed;

protected:
    CWnd* GetPrintWnd() override { return m_wnd; }

private:
    CWnd* m_wnd;
};

class PrintPreviewTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        MainWindow()->MoveWindow(0, 0, 1600, 1200);
    }

    // The preview of the view's job with the script acting in it; closed after the script when
    // it is still up. FALSE when no preview came up.
    bool Preview(CSquaresView& view, const std::function<void(CPrintPreviewDlg*)>& act)
    {
        bool shown = false;
        CModalScriptScope script([&](CWnd* dialog, CModalLoop&) {
            auto* preview = dynamic_cast<CPrintPreviewDlg*>(dialog);
            if (!preview)
                return;
            shown = true;
            act(preview);
            if (preview->GetSafeHwnd() && preview->IsWindowVisible() && preview->GetModalResult() == IDCANCEL)
                SimulateClick(preview->GetDlgItem(IDCANCEL));
        });
        view.OnFilePrintPreview();
        return shown;
    }

    static CSize Client(CWnd* wnd)
    {
        CRect r;
        wnd->GetClientRect(&r);
        return r.Size();
    }

    // The page's colour at a point given in inches from its top-left corner, as the page
    // window shows it (CLR_INVALID where the window does not show that point).
    static COLORREF At(CPrintPreviewDlg* preview, double x, double y)
    {
        const CWindowImage image(preview->GetPageWnd());
        const CRect page = preview->GetPageRect();
        return image.GetPixel(page.left + static_cast<int>(x * preview->GetPageDpi()),
                              page.top + static_cast<int>(y * preview->GetPageDpi()));
    }

    static bool Shown(CPrintPreviewDlg* preview, int id) { return preview->GetDlgItem(id)->IsWindowVisible() != FALSE; }
    static bool Enabled(CPrintPreviewDlg* preview, int id) { return preview->GetDlgItem(id)->IsWindowEnabled() != FALSE; }

    static void Click(CPrintPreviewDlg* preview, int id)
    {
        SimulateClick(preview->GetDlgItem(id));
        AdvanceClock(20);   // the page window's paint
    }

    CString m_pdf = Environment().GetWorkFolder() + "/job.pdf";
};

TEST_F(PrintPreviewTest, CoversTheMainWindowsClientAreaWithThePageFitted)
{
    CSquaresView view(MainWindow());
    ASSERT_TRUE(Preview(view, [&](CPrintPreviewDlg* preview) {
        AdvanceClock(20);
        CRect covered;
        MainWindow()->GetClientRect(&covered);
        MainWindow()->ClientToScreen(&covered);
        CRect outer;
        preview->GetWindowRect(&outer);
        EXPECT_EQ(outer, covered);
        EXPECT_EQ(preview->GetWindowText(), "Print Preview");
        for (const auto& [id, text] : std::vector<std::pair<int, const char*>>{
                 {CPrintPreviewDlg::IDC_PRINT, "&Print..."}, {CPrintPreviewDlg::IDC_ZOOM_IN, "Zoom In"},
                 {CPrintPreviewDlg::IDC_ZOOM_OUT, "Zoom Out"}, {IDCANCEL, "&Close"}}) {
            EXPECT_EQ(preview->GetDlgItem(id)->GetWindowText(), text);
            EXPECT_TRUE(Shown(preview, id)) << text;
        }
        // One page: no page buttons, and nothing to zoom out of.
        EXPECT_FALSE(Shown(preview, CPrintPreviewDlg::IDC_NEXT_PAGE));
        EXPECT_FALSE(Shown(preview, CPrintPreviewDlg::IDC_PREV_PAGE));
        EXPECT_TRUE(Enabled(preview, CPrintPreviewDlg::IDC_ZOOM_IN));
        EXPECT_FALSE(Enabled(preview, CPrintPreviewDlg::IDC_ZOOM_OUT));
        EXPECT_FALSE(Shown(preview, CPrintPreviewDlg::IDC_VSCROLL));
        // The page fills the window below the buttons: one dot per inch more would not fit.
        const CSize area = Client(preview->GetPageWnd());
        EXPECT_GT(area.cx, 1500);
        EXPECT_GT(area.cy, 1050);
        const int dpi = preview->GetPageDpi();
        EXPECT_EQ(dpi, CPrintPreviewDlg::FittingDpi(GetAppPrinter(), CSize(area.cx - 8, area.cy - 8)));
        EXPECT_GT(PageSizePixels(GetAppPrinter(), dpi + 1).cy, area.cy - 8);
        const CRect page = preview->GetPageRect();
        EXPECT_EQ(page.Size(), PageSizePixels(GetAppPrinter(), dpi));
        EXPECT_GE(page.top, 0);
        EXPECT_LE(page.bottom, area.cy);
        EXPECT_EQ(page.left, (area.cx - page.Width()) / 2);
        // The square inch where it is printed, white about it, grey beyond the page.
        EXPECT_EQ(At(preview, 1.5, 1.5), kPageColours[0]);
        EXPECT_EQ(At(preview, 0.9, 1.5), kWhite);
        EXPECT_EQ(At(preview, 2.1, 1.5), kWhite);
        EXPECT_EQ(CWindowImage(preview->GetPageWnd()).GetPixel(page.left - 3, page.top + 10), kGrey);
    }));
    EXPECT_EQ(view.m_printed, std::vector<UINT>{1});
}

TEST_F(PrintPreviewTest, ZoomStepsDoubleTheScaleAndTheBarsScrollThePage)
{
    CSquaresView view(MainWindow());
    ASSERT_TRUE(Preview(view, [&](CPrintPreviewDlg* preview) {
        const int fitted = preview->GetPageDpi();
        Click(preview, CPrintPreviewDlg::IDC_ZOOM_IN);
        EXPECT_EQ(preview->GetZoom(), 1);
        EXPECT_EQ(preview->GetPageDpi(), 2 * fitted);
        EXPECT_TRUE(Enabled(preview, CPrintPreviewDlg::IDC_ZOOM_OUT));
        // Taller than the window now: read from its top, with a bar to move down it.
        ASSERT_TRUE(Shown(preview, CPrintPreviewDlg::IDC_VSCROLL));
        EXPECT_EQ(preview->GetPageRect().top, 4);
        EXPECT_EQ(At(preview, 1.5, 1.5), kPageColours[0]);
        EXPECT_EQ(At(preview, 1.5, 1.95), kPageColours[0]);
        EXPECT_EQ(At(preview, 0.95, 1.5), kWhite);
        // A line down: the page moves up under the window, redrawn.
        const int top = preview->GetPageRect().top;
        SimulateScrollClick(preview->GetDlgItem(CPrintPreviewDlg::IDC_VSCROLL), SB_LINEDOWN);
        AdvanceClock(20);
        EXPECT_LT(preview->GetPageRect().top, top);
        const int moved = top - preview->GetPageRect().top;
        const CWindowImage image(preview->GetPageWnd());
        const int x = preview->GetPageRect().left + preview->GetPageDpi() * 3 / 2;
        const int bottom = top + 2 * preview->GetPageDpi();   // the square's lower edge before
        EXPECT_EQ(image.GetPixel(x, bottom - moved - 2), kPageColours[0]);
        EXPECT_EQ(image.GetPixel(x, bottom - moved + 1), kWhite);

        Click(preview, CPrintPreviewDlg::IDC_ZOOM_IN);
        EXPECT_EQ(preview->GetZoom(), 2);
        EXPECT_EQ(preview->GetPageDpi(), std::min(4 * fitted, CPrintPreviewDlg::kMaxZoomDpi));
        EXPECT_FALSE(Enabled(preview, CPrintPreviewDlg::IDC_ZOOM_IN));
        // Wider than the window too: the view's centre stayed, the left edge is a page away.
        ASSERT_TRUE(Shown(preview, CPrintPreviewDlg::IDC_HSCROLL));
        EXPECT_LT(preview->GetPageRect().left, 0);
        SimulateScrollClick(preview->GetDlgItem(CPrintPreviewDlg::IDC_HSCROLL), SB_PAGEUP);
        AdvanceClock(20);
        EXPECT_EQ(preview->GetPageRect().left, 4);
        EXPECT_EQ(At(preview, 1.5, 1.5), kPageColours[0]);

        Click(preview, CPrintPreviewDlg::IDC_ZOOM_OUT);
        Click(preview, CPrintPreviewDlg::IDC_ZOOM_OUT);
        EXPECT_EQ(preview->GetZoom(), 0);
        EXPECT_EQ(preview->GetPageDpi(), fitted);
        EXPECT_FALSE(Shown(preview, CPrintPreviewDlg::IDC_VSCROLL));
        EXPECT_FALSE(Enabled(preview, CPrintPreviewDlg::IDC_ZOOM_OUT));
        EXPECT_EQ(At(preview, 1.5, 1.5), kPageColours[0]);
    }));
}

TEST_F(PrintPreviewTest, NewSizeFitsThePageAnewAndRedrawsIt)
{
    CSquaresView view(MainWindow());
    ASSERT_TRUE(Preview(view, [&](CPrintPreviewDlg* preview) {
        const int large = preview->GetPageDpi();
        ASSERT_TRUE(SimulateOperatorResize(preview, 700, 500));
        AdvanceClock(20);
        const CSize area = Client(preview->GetPageWnd());
        EXPECT_EQ(preview->GetPageDpi(), CPrintPreviewDlg::FittingDpi(GetAppPrinter(), CSize(area.cx - 8, area.cy - 8)));
        EXPECT_LT(preview->GetPageDpi(), large);
        EXPECT_LE(preview->GetPageRect().bottom, area.cy);
        EXPECT_EQ(At(preview, 1.5, 1.5), kPageColours[0]);
        EXPECT_EQ(At(preview, 0.8, 1.5), kWhite);
        // Larger again, zoomed: the zoom step holds, twice the new fitted resolution.
        Click(preview, CPrintPreviewDlg::IDC_ZOOM_IN);
        ASSERT_TRUE(SimulateOperatorResize(preview, 1200, 900));
        AdvanceClock(20);
        EXPECT_EQ(preview->GetZoom(), 1);
        const int zoomed = preview->GetPageDpi();
        Click(preview, CPrintPreviewDlg::IDC_ZOOM_OUT);
        EXPECT_EQ(zoomed, 2 * preview->GetPageDpi());
        EXPECT_GT(preview->GetPageDpi(), CPrintPreviewDlg::FittingDpi(GetAppPrinter(), CSize(area.cx - 8, area.cy - 8)));
    }));
}

TEST_F(PrintPreviewTest, PageButtonsWalkTheJobsPages)
{
    CSquaresView view(MainWindow());
    view.m_pages = 3;
    ASSERT_TRUE(Preview(view, [&](CPrintPreviewDlg* preview) {
        EXPECT_TRUE(Shown(preview, CPrintPreviewDlg::IDC_NEXT_PAGE));
        EXPECT_TRUE(Shown(preview, CPrintPreviewDlg::IDC_PREV_PAGE));
        EXPECT_EQ(preview->GetDlgItem(CPrintPreviewDlg::IDC_NEXT_PAGE)->GetWindowText(), "&Next Page");
        EXPECT_EQ(preview->GetDlgItem(CPrintPreviewDlg::IDC_PREV_PAGE)->GetWindowText(), "Pre&v Page");
        EXPECT_FALSE(Enabled(preview, CPrintPreviewDlg::IDC_PREV_PAGE));
        Click(preview, CPrintPreviewDlg::IDC_NEXT_PAGE);
        EXPECT_EQ(preview->GetPageNumber(), 2u);
        EXPECT_EQ(At(preview, 1.5, 1.5), kPageColours[1]);
        EXPECT_TRUE(Enabled(preview, CPrintPreviewDlg::IDC_PREV_PAGE));
        Click(preview, CPrintPreviewDlg::IDC_NEXT_PAGE);
        EXPECT_EQ(At(preview, 1.5, 1.5), kPageColours[2]);
        EXPECT_FALSE(Enabled(preview, CPrintPreviewDlg::IDC_NEXT_PAGE));
        Click(preview, CPrintPreviewDlg::IDC_PREV_PAGE);
        EXPECT_EQ(preview->GetPageNumber(), 2u);
        EXPECT_EQ(At(preview, 1.5, 1.5), kPageColours[1]);
    }));
    // Each shown page printed on its own.
    EXPECT_EQ(view.m_printed, (std::vector<UINT>{1, 2, 3, 2}));

    // A job that names no last page ends where the view prints no further one.
    CSquaresView open(MainWindow());
    open.m_pages = 0;
    open.m_openEnded = 2;
    ASSERT_TRUE(Preview(open, [&](CPrintPreviewDlg* preview) {
        EXPECT_TRUE(Enabled(preview, CPrintPreviewDlg::IDC_NEXT_PAGE));
        Click(preview, CPrintPreviewDlg::IDC_NEXT_PAGE);
        Click(preview, CPrintPreviewDlg::IDC_NEXT_PAGE);
        EXPECT_EQ(preview->GetPageNumber(), 2u);
        EXPECT_EQ(At(preview, 1.5, 1.5), kPageColours[1]);
        EXPECT_FALSE(Enabled(preview, CPrintPreviewDlg::IDC_NEXT_PAGE));
    }));
}

TEST_F(PrintPreviewTest, PrintEndsThePreviewAndPrintsCloseOnlyEndsIt)
{
    CPrintDialogResponder responder(m_pdf);
    CSquaresView view(MainWindow());
    ASSERT_TRUE(Preview(view, [](CPrintPreviewDlg* preview) { Click(preview, IDCANCEL); }));
    ASSERT_TRUE(Preview(view, [](CPrintPreviewDlg* preview) { SimulateKey(VK_ESCAPE); (void)preview; }));
    EXPECT_TRUE(responder.GetAsked().empty());
    struct stat info = {};
    EXPECT_NE(::stat(m_pdf.GetString(), &info), 0);
    ASSERT_TRUE(Preview(view, [](CPrintPreviewDlg* preview) { Click(preview, CPrintPreviewDlg::IDC_PRINT); }));
    EXPECT_EQ(responder.GetAsked(), std::vector<EPrintDialog>{EPrintDialog::Print});
    EXPECT_EQ(::stat(m_pdf.GetString(), &info), 0);
}
} // namespace
