/*
 * Shows a job page by page by having the view print into an off-screen raster page, whose pixels a
 * child window then copies to the screen. Layout derives the resolution from the window size and
 * the zoom step, has ShowPage print when that resolution changes, and finishes with PlacePage and
 * UpdateButtons. The page buttons call ShowPage directly, and scrolling goes through PlacePage
 * alone, so neither a scroll nor a repaint prints anything. A print that fails leaves the page
 * already on show in place.
 */
#include "platform/PrintPreview.h"

#include "platform/Button.h"
#include "platform/GdiObject.h"
#include "platform/PrintView.h"
#include "platform/ScrollBar.h"
#include "platform/WinApp.h"
#include "platform/WndClass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
// Dialog units: the size without a main window to cover, and the row of buttons along the top.
constexpr int kWidth = 260;
constexpr int kHeight = 330;
constexpr int kButtonTop = 4;
constexpr int kButtonHeight = 14;
constexpr int kButtonWidth = 50;
constexpr int kButtonGap = 4;
// Pixels: between the page and the edges of its window, the width of a scroll bar, and a line
// or wheel step of one.
constexpr int kPageMargin = 4;
constexpr int kScrollBarSize = 16;
constexpr int kScrollLine = 32;

// The buttons in the row, left to right.
constexpr int kRow[] = {CPrintPreviewDlg::IDC_PRINT,   CPrintPreviewDlg::IDC_NEXT_PAGE, CPrintPreviewDlg::IDC_PREV_PAGE,
                        CPrintPreviewDlg::IDC_ZOOM_IN, CPrintPreviewDlg::IDC_ZOOM_OUT,  IDCANCEL};

// Every button is registered at x 0, since OnInitDialog moves those it shows into a row. The
// constructor calls this, so the template is registered before the window can be created.
void RegisterTemplate()
{
    constexpr DWORD push = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
    static const SDialogItem items[] = {
        {"Button", "&Print...", CPrintPreviewDlg::IDC_PRINT, 0, kButtonTop, kButtonWidth, kButtonHeight,
         BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&Next Page", CPrintPreviewDlg::IDC_NEXT_PAGE, 0, kButtonTop, kButtonWidth, kButtonHeight, push},
        {"Button", "Pre&v Page", CPrintPreviewDlg::IDC_PREV_PAGE, 0, kButtonTop, kButtonWidth, kButtonHeight, push},
        {"Button", "Zoom In", CPrintPreviewDlg::IDC_ZOOM_IN, 0, kButtonTop, kButtonWidth, kButtonHeight, push},
        {"Button", "Zoom Out", CPrintPreviewDlg::IDC_ZOOM_OUT, 0, kButtonTop, kButtonWidth, kButtonHeight, push},
        {"Button", "&Close", IDCANCEL, 0, kButtonTop, kButtonWidth, kButtonHeight, push},
    };
    RegisterDialogTemplate({CPrintPreviewDlg::IDD, "Print Preview", 0, 0, kWidth, kHeight,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, items});
}

// Where a page of the length goes in a view of the size: centred when it fits with its margins,
// else at the margin less the scroll position.
int PageOffset(int page, int view, int scroll)
{
    // A page of 600 in a view of 800 needs 608 with its margins and starts at (800 - 600) / 2 =
    // 100. A page of 1000 starts at 4 unscrolled and at 4 - 208 = -204 when scrolled to its limit.
    const int whole = page + 2 * kPageMargin;
    return whole <= view ? (view - page) / 2 : kPageMargin - scroll;
}

// Counts the same two margins as PageOffset, so the limit is 0 exactly when the page is centred.
// At the limit the far margin is just in view: 1000 + 8 - 800 = 208 puts the end of the page at
// 796 of 800.
int ScrollLimit(int page, int view)
{
    return std::max(0, page + 2 * kPageMargin - view);
}
} // namespace

// The window below the buttons: the page as printed, on grey, with a black outline.
class CPrintPreviewDlg::CPageWnd : public CWnd
{
public:
    explicit CPageWnd(CPrintPreviewDlg* dialog) : m_dialog(dialog) {}

protected:
    void OnPaint() override
    {
        // Made before the early return, because it is the paint context that validates the window;
        // without it a window with no page would be asked to paint again and again.
        CPaintDC dc(this);
        CDC* page = m_dialog->GetPage();
        if (!page)
            return;
        const CRect r = m_dialog->GetPageRect();
        CRect client;
        GetClientRect(&client);
        // FrameRect draws inside its rectangle, so one pixel more on each side keeps the outline
        // off the page's own pixels.
        CRect outline(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
        dc.FrameRect(&outline, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Only what shows of a zoomed page is copied.
        CRect shown;
        // The source offset turns client positions into page pixels: with the page's left edge at
        // -204, column 0 of the window shows column 204 of the page.
        if (shown.IntersectRect(r, client))
            dc.BitBlt(shown.left, shown.top, shown.Width(), shown.Height(), page, shown.left - r.left,
                      shown.top - r.top, SRCCOPY);
    }
    // The object is made with new in OnInitDialog and frees itself when its window goes; m_pageWnd
    // does not own it.
    void PostNcDestroy() override { delete this; }

private:
    CPrintPreviewDlg* m_dialog;
};

// The view and the info are borrowed and must outlive the dialog. The parent is also kept as
// m_cover, from which OnInitDialog finds the window to lie over.
CPrintPreviewDlg::CPrintPreviewDlg(CPrintView* view, CPrintInfo* info, CWnd* parent)
    : CDialog(IDD, parent), m_view(view), m_info(info), m_cover(parent)
{
    RegisterTemplate();
}

// The window goes while this class's members and overrides still exist, so messages sent during
// its destruction still find them.
CPrintPreviewDlg::~CPrintPreviewDlg()
{
    DestroyWindow();
}

// Defined here because the conversion to CWnd* needs the complete CPageWnd, which the header only
// declares.
CWnd* CPrintPreviewDlg::GetPageWnd() const
{
    return m_pageWnd;
}

int CPrintPreviewDlg::FittingDpi(const SPrinterSettings& printer, CSize area)
{
    // At 72 dpi the page measures its size in points.
    const CSize points = PageSizePixels(printer, 72);
    if (points.cx <= 0 || points.cy <= 0 || area.cx <= 0 || area.cy <= 0)
        return 1;
    // The tighter direction decides, in 64 bits so that the product cannot overflow. A4 is 595 x
    // 842 points, so an area of 800 x 600 gives the smaller of 96 and 51.
    int dpi = static_cast<int>(std::min<int64_t>(int64_t{area.cx} * 72 / points.cx, int64_t{area.cy} * 72 / points.cy));
    // The points are rounded, so the search starts one above the estimate and steps down until the
    // real pixel size fits. In the A4 example 52 dpi is about 608 high, too much for 600, and 51
    // dpi about 596, which fits. At 1 the loop stops without a check.
    dpi = std::clamp(dpi + 1, 1, kPrinterDpi);
    while (dpi > 1) {
        const CSize size = PageSizePixels(printer, dpi);
        if (size.cx <= area.cx && size.cy <= area.cy)
            break;
        --dpi;
    }
    return dpi;
}

// The cap never pushes a step below the fitted page. A fitting 51 gives 102 and 204, a fitting 100
// gives 200 and then 300 instead of 400, and a fitting 350 stays 350 at every step. The clamp also
// keeps the shift count in range.
int CPrintPreviewDlg::ZoomDpi(int fitting, int zoom)
{
    const int zoomed = fitting << std::clamp(zoom, 0, kZoomSteps);
    return zoom <= 0 ? fitting : std::max(fitting, std::min(zoomed, kMaxZoomDpi));
}

BOOL CPrintPreviewDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    // The page buttons only for a job of more than one page; the row closes up without them.
    const bool pages = m_info->GetMaxPage() > m_info->GetMinPage();
    int left = kButtonGap;
    for (const int id : kRow) {
        CWnd* button = GetDlgItem(id);
        if (!button)
            continue;
        if (!pages && (id == IDC_NEXT_PAGE || id == IDC_PREV_PAGE)) {
            button->ShowWindow(SW_HIDE);
            continue;
        }
        // The row is reckoned in dialog units, at 4, 58, 112 and so on, and only then mapped to
        // pixels, so it follows the dialog's font.
        CRect place(left, kButtonTop, left + kButtonWidth, kButtonTop + kButtonHeight);
        MapDialogRect(&place);
        button->MoveWindow(place);
        left += kButtonWidth + kButtonGap;
    }
    m_pageWnd = new CPageWnd(this);
    if (!m_pageWnd->Create(RegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))), "", WS_CHILD | WS_VISIBLE,
                           CRect(0, 0, 0, 0), this, IDC_PAGE)) {
        m_pageWnd = nullptr;
        return result;
    }
    // Both bars start hidden and without a size; Layout places them and shows them as needed.
    m_hScroll.Create(WS_CHILD | SBS_HORZ, CRect(0, 0, 0, 0), this, IDC_HSCROLL);
    m_vScroll.Create(WS_CHILD | SBS_VERT, CRect(0, 0, 0, 0), this, IDC_VSCROLL);
    // Must be set before the window is moved below: a change of size calls Layout, which prints
    // this page.
    m_pageNumber = m_info->GetMinPage();
    // As large as the client area of the window it belongs to, and over it.
    CWnd* cover = m_cover && m_cover->GetSafeHwnd() ? m_cover->GetTopLevelParent() : GetMainWnd();
    if (cover && cover->GetSafeHwnd() && cover != this) {
        CRect area;
        // The dialog is a popup, placed in screen coordinates, so the client rectangle has to be
        // converted before it is used.
        cover->GetClientRect(&area);
        cover->ClientToScreen(&area);
        if (!area.IsRectEmpty())
            MoveWindow(area);
    }
    // Needed even after the move, which sends no size message when the size stays the same. If the
    // move did lay the window out, the resolution is unchanged and the page is not printed twice.
    Layout();
    return result;
}

void CPrintPreviewDlg::Layout()
{
    // A size message can arrive while the dialog is still being created, before there is a page
    // window; OnInitDialog lays everything out later.
    if (!m_pageWnd)
        return;
    CRect client;
    GetClientRect(&client);
    CRect buttons(0, 0, 0, kButtonTop + kButtonHeight);
    MapDialogRect(&buttons);
    CRect area(0, buttons.bottom + kPageMargin, client.right, client.bottom);
    // In a window lower than the button row the area becomes empty instead of negative, and
    // FittingDpi answers 1 for it.
    if (area.bottom < area.top)
        area.bottom = area.top;
    const int fitting =
        FittingDpi(m_info->m_printer, CSize(area.Width() - 2 * kPageMargin, area.Height() - 2 * kPageMargin));
    m_fittingDpi = fitting;
    const int dpi = ZoomDpi(fitting, m_zoom);
    const CSize size = PageSizePixels(m_info->m_printer, dpi);
    // A bar where the page does not fit; one bar takes room from the other direction.
    bool horizontal = size.cx + 2 * kPageMargin > area.Width();
    bool vertical = size.cy + 2 * kPageMargin > area.Height();
    vertical = vertical || (horizontal && size.cy + 2 * kPageMargin > area.Height() - kScrollBarSize);
    // A page of 790 x 700 in an area of 800 x 600 fits in width with 798, but its height needs a
    // vertical bar. That leaves 784, so the horizontal bar comes too. No third pass is needed: a
    // horizontal bar added here implies that the vertical one is already there.
    horizontal = horizontal || (vertical && size.cx + 2 * kPageMargin > area.Width() - kScrollBarSize);
    CRect view = area;
    if (vertical)
        view.right = std::max(view.left, view.right - kScrollBarSize);
    if (horizontal)
        view.bottom = std::max(view.top, view.bottom - kScrollBarSize);
    // A zoom keeps the point at the view's centre where it is on the page; a page that showed
    // whole is read from its top.
    CRect before;
    // Read before MoveWindow, while the client size still belongs to the old m_pageRect. A page
    // 1000 wide at -204 in a view of 800 has the fraction (400 + 204) / 1000 = 0.604 at the
    // centre.
    m_pageWnd->GetClientRect(&before);
    double fx = 0.5;
    double fy = 0.0;
    if (m_pageRect.Width() > 0 && m_pageRect.Height() > 0) {
        if (m_pageRect.Width() > before.Width())
            fx = (before.Width() / 2.0 - m_pageRect.left) / m_pageRect.Width();
        if (m_pageRect.Height() > before.Height())
            fy = (before.Height() / 2.0 - m_pageRect.top) / m_pageRect.Height();
    }
    m_pageWnd->MoveWindow(view);
    m_hScroll.MoveWindow(view.left, view.bottom, view.Width(), kScrollBarSize);
    m_vScroll.MoveWindow(view.right, view.top, kScrollBarSize, view.Height());
    m_hScroll.ShowWindow(horizontal ? SW_SHOWNA : SW_HIDE);
    m_vScroll.ShowWindow(vertical ? SW_SHOWNA : SW_HIDE);
    if (dpi != m_dpi || !GetPage()) {
        const int previous = m_dpi;
        // ShowPage prints at m_dpi, so it is set first. After a failure the old value returns, and
        // the next Layout sees the difference and tries again.
        m_dpi = dpi;
        if (!ShowPage(m_pageNumber))
            m_dpi = previous;
        // PageOffset solved for the scroll position. With the page doubled to 2000, 0.604 gives
        // 1208 + 4 - 400 = 812, which puts the left edge at -808 and the same point back at 400.
        // PlacePage clamps results out of range.
        m_scroll = CPoint(static_cast<int>(std::lround(fx * size.cx)) + kPageMargin - view.Width() / 2,
                          fy > 0 ? static_cast<int>(std::lround(fy * size.cy)) + kPageMargin - view.Height() / 2 : 0);
    }
    // Also needed when nothing was printed, since a new view size changes the centring and the
    // scroll limits.
    PlacePage();
    UpdateButtons();
}

// Prints into a new context and swaps it in only on success, so a failure leaves both m_page and
// m_pageNumber as they were. The callers place the page and repaint.
BOOL CPrintPreviewDlg::ShowPage(UINT page)
{
    if (!m_view || m_dpi <= 0)
        return FALSE;
    auto printed = std::make_unique<CDC>();
    if (!printed->CreateRasterPageDC(m_info->m_printer, m_dpi) || !m_view->PrintOnePage(printed.get(), m_info, page))
        return FALSE;
    // The page's own mapping stays with it; the window shows its pixels one to one.
    printed->SetMapMode(MM_TEXT);
    // BitBlt reads its source in logical units, so an origin left by the view would shift the
    // picture.
    printed->SetViewportOrg(0, 0);
    printed->SetWindowOrg(0, 0);
    m_page.swap(printed);
    m_pageNumber = page;
    return TRUE;
}

void CPrintPreviewDlg::PlacePage()
{
    CRect view;
    m_pageWnd->GetClientRect(&view);
    // Taken from the printed context, not from m_dpi, so the placing fits the page really on show.
    // The callers may leave m_scroll at any value; it is brought into range here.
    const CSize size = GetPage() ? CSize(GetPage()->GetDeviceCaps(HORZRES), GetPage()->GetDeviceCaps(VERTRES)) : CSize();
    const CPoint limit(ScrollLimit(size.cx, view.Width()), ScrollLimit(size.cy, view.Height()));
    m_scroll.x = std::clamp<LONG>(m_scroll.x, 0, limit.x);
    m_scroll.y = std::clamp<LONG>(m_scroll.y, 0, limit.y);
    m_hScroll.SetScrollRange(0, limit.x);
    m_hScroll.SetScrollPos(m_scroll.x);
    m_vScroll.SetScrollRange(0, limit.y);
    m_vScroll.SetScrollPos(m_scroll.y);
    const CPoint origin(PageOffset(size.cx, view.Width(), m_scroll.x), PageOffset(size.cy, view.Height(), m_scroll.y));
    m_pageRect = CRect(origin, size);
    m_pageWnd->Invalidate();
}

void CPrintPreviewDlg::UpdateButtons()
{
    // While m_lastPage is 0 no end has been met, and an open-ended job keeps its maximum of
    // 0xFFFF, so the next page stays on offer.
    const UINT last = m_lastPage ? std::min(m_lastPage, m_info->GetMaxPage()) : m_info->GetMaxPage();
    // Zooming in also ends where the cap leaves no finer resolution: a fitting 150 reaches 300 at
    // step 1, and step 2 would be 300 again.
    const std::pair<int, bool> states[] = {
        {IDC_PREV_PAGE, m_pageNumber > m_info->GetMinPage()},
        {IDC_NEXT_PAGE, m_pageNumber < last},
        {IDC_ZOOM_IN, m_zoom < kZoomSteps && ZoomDpi(m_fittingDpi, m_zoom + 1) > m_dpi},
        {IDC_ZOOM_OUT, m_zoom > 0},
    };
    for (const auto& [id, enabled] : states) {
        CWnd* button = GetDlgItem(id);
        if (!button)
            continue;
        // The focus does not stay on a button that goes grey.
        if (!enabled && CWnd::GetFocus() == button)
            NextDlgCtrl();
        button->EnableWindow(enabled ? TRUE : FALSE);
    }
}

BOOL CPrintPreviewDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_PRINT:
        EndDialog(kPrintCommand);
        return TRUE;
    case IDC_NEXT_PAGE:
    case IDC_PREV_PAGE: {
        const bool next = LOWORD(wParam) == IDC_NEXT_PAGE;
        // The button's state carries the page limits set by UpdateButtons, so a command that comes
        // while it is grey cannot step outside the job.
        if (!GetDlgItem(LOWORD(wParam))->IsWindowEnabled())
            return TRUE;
        // For an open-ended job of three pages the request for page 4 fails, m_pageNumber stays 3,
        // and m_lastPage becomes 3, which greys the button.
        const UINT page = next ? m_pageNumber + 1 : m_pageNumber - 1;
        // An open-ended job ends where the view gives no further page.
        if (!ShowPage(page) && next)
            m_lastPage = m_pageNumber;
        m_scroll = CPoint(0, 0);
        PlacePage();
        UpdateButtons();
        return TRUE;
    }
    case IDC_ZOOM_IN:
    case IDC_ZOOM_OUT: {
        const int zoom = std::clamp(m_zoom + (LOWORD(wParam) == IDC_ZOOM_IN ? 1 : -1), 0, kZoomSteps);
        if (zoom == m_zoom || !GetDlgItem(LOWORD(wParam))->IsWindowEnabled())
            return TRUE;
        m_zoom = zoom;
        Layout();
        return TRUE;
    }
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

void CPrintPreviewDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CPrintPreviewDlg::OnHScroll(UINT code, UINT pos, CWnd* scrollBar)
{
    if (scrollBar == &m_hScroll)
        Scroll(true, code, pos);
}

void CPrintPreviewDlg::OnVScroll(UINT code, UINT pos, CWnd* scrollBar)
{
    if (scrollBar == &m_vScroll)
        Scroll(false, code, pos);
}

void CPrintPreviewDlg::Scroll(bool horizontal, UINT code, UINT pos)
{
    if (!m_pageWnd)
        return;
    CRect view;
    m_pageWnd->GetClientRect(&view);
    // A reference into m_scroll, so the steps below may overshoot either end; PlacePage clamps
    // them.
    LONG& position = horizontal ? m_scroll.x : m_scroll.y;
    // A page step keeps one line of the old view in sight: 600 high moves by 568. In a tiny view
    // it is still a full line.
    const int pageStep = std::max(kScrollLine, (horizontal ? view.Width() : view.Height()) - kScrollLine);
    switch (code) {
    case SB_LINEUP: position -= kScrollLine; break;
    case SB_LINEDOWN: position += kScrollLine; break;
    case SB_PAGEUP: position -= pageStep; break;
    case SB_PAGEDOWN: position += pageStep; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = static_cast<LONG>(pos); break;
    case SB_TOP: position = 0; break;
    // Becomes the scroll limit once PlacePage has clamped it.
    case SB_BOTTOM: position = std::numeric_limits<int>::max(); break;
    default: return;
    }
    PlacePage();
}
