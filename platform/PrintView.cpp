/*
 * Runs a view's print jobs, with RunPages as the one loop behind both a whole job and a single
 * previewed page. OnFilePrint settles the printer, makes its context and prints all pages;
 * OnFilePrintPreview opens a dialog that comes back to PrintOnePage for the pages it shows. One
 * CPrintInfo per command carries the state between the loop and the view's overrides. Those
 * overrides may let the view's window go, so the loop checks for that before it continues.
 */
#include "platform/PrintView.h"

#include "platform/Dc.h"
#include "platform/LoopDepth_p.h"
#include "platform/MessageBox.h"
#include "platform/PrintPreview.h"
#include "platform/Printer.h"
#include "platform/Wnd.h"

#include <memory>

namespace
{
// What a job holds while its steps run: the view's window object and a held main-window close.
class CJobScope
{
public:
    // Without a live window there is nothing to guard, and IsGone stays FALSE for the whole job.
    explicit CJobScope(CWnd* wnd) : m_guard(wnd && wnd->GetSafeHwnd() ? std::make_unique<CWndDeleteGuard>(wnd) : nullptr) {}
    BOOL IsGone() const { return m_guard && m_guard->IsDestroyed(); }

private:
    CLoopDepthScope m_depth;
    std::unique_ptr<CWndDeleteGuard> m_guard;
};
} // namespace

BOOL CPrintView::OnPreparePrinting(CPrintInfo* info)
{
    return DoPreparePrinting(info);
}

void CPrintView::OnBeginPrinting(CDC*, CPrintInfo*) {}

// Runs before StartPage, so an open-ended job stops at page 2 with only page 1 printed. A view
// with more pages must set the maximum page or override this.
void CPrintView::OnPrepareDC(CDC*, CPrintInfo* info)
{
    // Without pages named, one page.
    if (info && info->GetMaxPage() == 0xFFFF && info->m_nCurPage > 1)
        info->m_bContinuePrinting = FALSE;
}

void CPrintView::OnPrint(CDC*, CPrintInfo*) {}

void CPrintView::OnEndPrinting(CDC*, CPrintInfo*) {}

CString CPrintView::GetPrintTitle()
{
    CWnd* wnd = GetPrintWnd();
    CWnd* top = wnd && wnd->GetSafeHwnd() ? wnd->GetParent() : nullptr;
    return top && top->GetSafeHwnd() ? top->GetWindowText() : CString();
}

BOOL CPrintView::DoPreparePrinting(CPrintInfo* info)
{
    if (!info)
        return FALSE;
    if (info->m_bPreview)
        return TRUE;
    if (!RunPrintDialog(EPrintDialog::Print, GetPrintWnd(), &info->m_printer))
        return FALSE;
    // Stored before anything is printed, so the choice stays even if the job then fails.
    GetAppPrinter() = info->m_printer;
    return TRUE;
}

BOOL CPrintView::PrintPages(CDC* dc, CPrintInfo* info)
{
    UINT printed = 0;
    return info ? RunPages(dc, info, info->GetMinPage(), info->GetMaxPage(), &printed) : FALSE;
}

BOOL CPrintView::PrintOnePage(CDC* dc, CPrintInfo* info, UINT page)
{
    UINT printed = 0;
    // The count is needed because RunPages also succeeds when OnPrepareDC ends the job before the
    // page, with printed still 0.
    return RunPages(dc, info, page, page, &printed) && printed == 1;
}

BOOL CPrintView::RunPages(CDC* dc, CPrintInfo* info, UINT first, UINT last, UINT* printed)
{
    *printed = 0;
    if (!dc || !info)
        return FALSE;
    // The preview uses one info for many runs, and an earlier request past the end may have left
    // the flag cleared.
    info->m_bContinuePrinting = TRUE;
    CJobScope scope(GetPrintWnd());
    OnBeginPrinting(dc, info);
    const CString title = GetPrintTitle();
    if (scope.IsGone() || dc->StartDoc(title) <= 0) {
        if (!scope.IsGone())
            OnEndPrinting(dc, info);
        return FALSE;
    }
    BOOL ok = TRUE;
    for (info->m_nCurPage = first; info->m_nCurPage <= last; ++info->m_nCurPage) {
        OnPrepareDC(dc, info);
        if (scope.IsGone()) {
            ok = FALSE;
            break;
        }
        if (!info->m_bContinuePrinting)
            break;
        // Follows OnPrepareDC because DPtoLP uses the mapping the view has just set.
        info->m_rectDraw = CRect(0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
        dc->DPtoLP(&info->m_rectDraw);
        if (dc->StartPage() <= 0) {
            ok = FALSE;
            break;
        }
        OnPrint(dc, info);
        // A window that went while its page printed (a pumped close) ends the job unfinished.
        if (scope.IsGone() || dc->EndPage() <= 0) {
            ok = FALSE;
            break;
        }
        ++*printed;
    }
    if (ok)
        ok = dc->EndDoc() > 0;
    else
        dc->AbortDoc();
    // Pairs with OnBeginPrinting after aborted jobs too, but is not called on a view whose window
    // has gone.
    if (!scope.IsGone())
        OnEndPrinting(dc, info);
    return ok;
}

BOOL CPrintView::OnFilePrint()
{
    CPrintInfo info;
    info.m_printer = GetAppPrinter();
    if (!OnPreparePrinting(&info))
        return FALSE;
    CDC dc;
    CString error;
    if (!dc.CreatePrinterDC(info.m_printer, &error)) {
        AppMessageBox("Printing failed: " + error, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (!PrintPages(&dc, &info)) {
        // A file that could not be written says why; else the printer is named.
        CString target = dc.GetJobFailure();
        if (target.IsEmpty())
            target = info.m_printer.IsPdf() ? info.m_printer.outputFile : info.m_printer.queue;
        AppMessageBox("Printing failed: " + target, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

void CPrintView::OnFilePrintPreview()
{
    CPrintInfo info;
    info.m_bPreview = TRUE;
    info.m_printer = GetAppPrinter();
    if (!OnPreparePrinting(&info))
        return;
    CWnd* wnd = GetPrintWnd();
    CWndDeleteGuard guard(wnd);
    CPrintPreviewDlg preview(this, &info, wnd);
    // The view's window may be destroyed while the dialog runs, hence the guard taken before it.
    // OnFilePrint starts with an info of its own, so nothing of the preview's page state carries
    // over.
    const INT_PTR result = preview.DoModal();
    if (result == CPrintPreviewDlg::kPrintCommand && !guard.IsDestroyed())
        OnFilePrint();
}
