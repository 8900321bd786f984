// CPrintPreviewDlg: the modal "Print Preview" window of a view's job: its buttons "&Print..."
// (ends with kPrintCommand) and "&Close" (IDCANCEL), and below them the page, printed onto a
// raster page of the largest whole resolution that fits the client, white on the stock grey brush.
#pragma once

#include "platform/Dc.h"
#include "platform/Dialog.h"
#include "platform/PrintInfo.h"

class CPrintView;

class CPrintPreviewDlg : public CDialog
{
public:
    static constexpr UINT IDD = 30721;
    static constexpr int IDC_PRINT = 30722;
    static constexpr int IDC_PAGE = 30723;
    // The dialog's result for "&Print...".
    static constexpr int kPrintCommand = IDC_PRINT;

    CPrintPreviewDlg(CPrintView* view, CPrintInfo* info, CWnd* parent = nullptr);
    ~CPrintPreviewDlg() override;

    // The shown page: its context (NULL before the dialog is up), resolution, and place in the
    // page window's client area.
    CDC* GetPage() { return m_page.GetSafeHdc() ? &m_page : nullptr; }
    int GetPageDpi() const { return m_dpi; }
    CRect GetPageRect() const { return m_pageRect; }
    CWnd* GetPageWnd() const;

    // The largest resolution at which the printer's page fits into the size (at least 1).
    static int FittingDpi(const SPrinterSettings& printer, CSize area);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    class CPageWnd;

    CPrintView* m_view;
    CPrintInfo* m_info;
    CDC m_page;
    int m_dpi = 0;
    CRect m_pageRect;
    CPageWnd* m_pageWnd = nullptr;
};
