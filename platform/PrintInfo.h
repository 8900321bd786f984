// CPrintInfo: what one print job or preview knows while the view prints: its pages, the page
// being printed, the page's drawing rectangle in logical units (set before each page is
// printed), whether it is the preview, and the printer it goes to.
#pragma once

#include "platform/PrinterSettings.h"
#include "platform/Types.h"

class CPrintInfo
{
public:
    // Pages are counted from 1.
    void SetMinPage(UINT page) { m_minPage = page; }
    void SetMaxPage(UINT page) { m_maxPage = page; }
    UINT GetMinPage() const { return m_minPage; }
    UINT GetMaxPage() const { return m_maxPage; }
    UINT GetFromPage() const { return m_minPage; }
    UINT GetToPage() const { return m_maxPage; }
    // The printer's page in its own pixels (HORZRES, VERTRES of its context), also while a
    // preview prints onto a raster page of another resolution.
    CSize GetPrinterPageSize() const { return PageSizePixels(m_printer, kPrinterDpi); }

    BOOL m_bPreview = FALSE;
    // Cleared by the view to end the job after the current page.
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    CRect m_rectDraw;
    // The printer of the job: the application's, changed by the print dialog.
    SPrinterSettings m_printer;

private:
    UINT m_minPage = 1;
    UINT m_maxPage = 0xFFFF;
};
