// CPrintPreviewDlg: the modal "Print Preview" window of a view's job, laid over the main
// window's client area and as large as it. A row of buttons along its top: "&Print..." (ends
// with kPrintCommand), "&Next Page" and "Pre&v Page" (only for a job of more than one page),
// "Zoom In", "Zoom Out" and "&Close" (IDCANCEL); below them the page, printed onto a raster
// page, white on the stock grey brush. Unzoomed, the page is printed at the largest whole
// resolution that fits the area; each zoom step doubles it (up to kMaxZoomDpi) and scroll bars
// move over the page. A change of the window's size fits the page anew and redraws it.
#pragma once

#include "platform/Dc.h"
#include "platform/Dialog.h"
#include "platform/PrintInfo.h"
#include "platform/ScrollBar.h"

#include <memory>

class CPrintView;

class CPrintPreviewDlg : public CDialog
{
public:
    static constexpr UINT IDD = 30721;
    static constexpr int IDC_PRINT = 30722;
    static constexpr int IDC_PAGE = 30723;
    static constexpr int IDC_NEXT_PAGE = 30724;
    static constexpr int IDC_PREV_PAGE = 30725;
    static constexpr int IDC_ZOOM_IN = 30726;
    static constexpr int IDC_ZOOM_OUT = 30727;
    static constexpr int IDC_HSCROLL = 30728;
    static constexpr int IDC_VSCROLL = 30729;
    // The dialog's result for "&Print...".
    static constexpr int kPrintCommand = IDC_PRINT;
    // Zoom steps beyond the fitted page, and the finest resolution a step goes to.
    static constexpr int kZoomSteps = 2;
    static constexpr int kMaxZoomDpi = 300;

    CPrintPreviewDlg(CPrintView* view, CPrintInfo* info, CWnd* parent = nullptr);
    ~CPrintPreviewDlg() override;

    // The shown page: its context (NULL before the dialog is up), resolution, number, and place
    // in the page window's client area (beyond it where the zoomed page is scrolled off).
    CDC* GetPage() { return m_page && m_page->GetSafeHdc() ? m_page.get() : nullptr; }
    int GetPageDpi() const { return m_dpi; }
    UINT GetPageNumber() const { return m_pageNumber; }
    CRect GetPageRect() const { return m_pageRect; }
    CWnd* GetPageWnd() const;
    // 0 for the fitted page, up to kZoomSteps.
    int GetZoom() const { return m_zoom; }

    // The largest resolution at which the printer's page fits into the size (at least 1).
    static int FittingDpi(const SPrinterSettings& printer, CSize area);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scrollBar) override;
    void OnVScroll(UINT code, UINT pos, CWnd* scrollBar) override;

private:
    class CPageWnd;

    // The resolution of a zoom step for the fitting one.
    static int ZoomDpi(int fitting, int zoom);
    // Buttons, page window and scroll bars placed for the client size; the page printed anew
    // when its resolution or number changed.
    void Layout();
    BOOL ShowPage(UINT page);
    void Scroll(bool horizontal, UINT code, UINT pos);
    void PlacePage();
    void UpdateButtons();

    CPrintView* m_view;
    CPrintInfo* m_info;
    CWnd* m_cover;
    std::unique_ptr<CDC> m_page;
    int m_fittingDpi = 0;
    int m_dpi = 0;
    UINT m_pageNumber = 0;
    // The job's last page, once a page beyond it was asked for (an open-ended job).
    UINT m_lastPage = 0;
    int m_zoom = 0;
    CRect m_pageRect;
    CPoint m_scroll;
    CPageWnd* m_pageWnd = nullptr;
    CScrollBar m_hScroll;
    CScrollBar m_vScroll;
};
