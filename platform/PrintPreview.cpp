#include "platform/PrintPreview.h"

#include "platform/Button.h"
#include "platform/GdiObject.h"
#include "platform/PrintView.h"
#include "platform/WndClass.h"

#include <algorithm>

namespace
{
// Dialog units: the buttons along the top, the page below them.
constexpr int kWidth = 260;
constexpr int kHeight = 330;
constexpr int kButtonTop = 4;
constexpr int kButtonHeight = 14;
constexpr int kButtonWidth = 50;
// Pixels between the page and the edges of its window.
constexpr int kPageMargin = 4;

void RegisterTemplate()
{
    static const SDialogItem items[] = {
        {"Button", "&Print...", CPrintPreviewDlg::IDC_PRINT, 4, kButtonTop, kButtonWidth, kButtonHeight,
         BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&Close", IDCANCEL, 8 + kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight,
         BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CPrintPreviewDlg::IDD, "Print Preview", 0, 0, kWidth, kHeight,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}
} // namespace

// The window below the buttons: the page as printed, centred on grey.
class CPrintPreviewDlg::CPageWnd : public CWnd
{
public:
    explicit CPageWnd(CPrintPreviewDlg* dialog) : m_dialog(dialog) {}

protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CDC* page = m_dialog->GetPage();
        const CRect r = m_dialog->GetPageRect();
        if (page)
            dc.BitBlt(r.left, r.top, r.Width(), r.Height(), page, 0, 0, SRCCOPY);
    }
    void PostNcDestroy() override { delete this; }

private:
    CPrintPreviewDlg* m_dialog;
};

CPrintPreviewDlg::CPrintPreviewDlg(CPrintView* view, CPrintInfo* info, CWnd* parent)
    : CDialog(IDD, parent), m_view(view), m_info(info)
{
    RegisterTemplate();
}

CPrintPreviewDlg::~CPrintPreviewDlg()
{
    DestroyWindow();
}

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
    int dpi = static_cast<int>(std::min<int64_t>(int64_t{area.cx} * 72 / points.cx, int64_t{area.cy} * 72 / points.cy));
    dpi = std::clamp(dpi + 1, 1, kPrinterDpi);
    while (dpi > 1) {
        const CSize size = PageSizePixels(printer, dpi);
        if (size.cx <= area.cx && size.cy <= area.cy)
            break;
        --dpi;
    }
    return dpi;
}

BOOL CPrintPreviewDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    CRect client;
    GetClientRect(&client);
    CRect buttons(0, 0, 0, kButtonTop + kButtonHeight);
    MapDialogRect(&buttons);
    const CRect area(0, buttons.bottom + kPageMargin, client.right, client.bottom);
    m_pageWnd = new CPageWnd(this);
    if (!m_pageWnd->Create(RegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))), "", WS_CHILD | WS_VISIBLE, area, this, IDC_PAGE)) {
        m_pageWnd = nullptr;
        return result;
    }
    const CSize inner(area.Width() - 2 * kPageMargin, area.Height() - 2 * kPageMargin);
    m_dpi = FittingDpi(m_info->m_printer, inner);
    if (m_page.CreateRasterPageDC(m_info->m_printer, m_dpi) && m_view) {
        m_view->PrintPages(&m_page, m_info);
        const CSize size(m_page.GetDeviceCaps(HORZRES), m_page.GetDeviceCaps(VERTRES));
        m_pageRect = CRect(CPoint((area.Width() - size.cx) / 2, (area.Height() - size.cy) / 2), size);
        // The page's own mapping stays with it; the window shows its pixels one to one.
        m_page.SetMapMode(MM_TEXT);
        m_page.SetViewportOrg(0, 0);
        m_page.SetWindowOrg(0, 0);
    }
    m_pageWnd->Invalidate();
    return result;
}

BOOL CPrintPreviewDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_PRINT) {
        EndDialog(kPrintCommand);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
