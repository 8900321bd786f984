/*
 * Builds the progress window from a template registered on first use and turns a percentage into a
 * whole bar position. The constructor registers the template before it creates the window, because
 * the window is built from it. The setters look their control up by id on each call.
 */
#include "panels/ProcessDlg.h"

#include "platform/ProgressCtrl.h"
#include "platform/Static.h"

#include <cmath>

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CProcessDlg::IDD))
        return;
    static const SDialogItem items[] = {
        {"Static", "Processing ...", CProcessDlg::IDC_TEXT, 7, 6, 172, 10, SS_CENTER | WS_VISIBLE},
        {CProgressCtrl::kClassName, "", CProcessDlg::IDC_PROGRESS, 7, 20, 172, 11, WS_BORDER | WS_VISIBLE},
    };
    RegisterDialogTemplate({CProcessDlg::IDD, "Tessaro process window", 0, 0, 186, 38,
                            WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, items});
}
} // namespace

CProcessDlg::CProcessDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
    // When creation fails the object stays without a window, at progress 0.
    if (!Create())
        return;
    SetProgress(0.0f);
    CenterWindow();
}

void CProcessDlg::SetText(const char* text)
{
    SetDlgItemText(IDC_TEXT, text);
}

int CProcessDlg::BarPosition(float percent)
{
    // Limited before the conversion: a value out of range or no number is never converted.
    if (!(percent > 0.0f))
        return 0;
    // Halves round up: 49.5 gives 50 and 49.4 gives 49. The upper limit is tested on the double,
    // so 1e20 gives 100 without an overflowing cast.
    const double rounded = std::floor(static_cast<double>(percent) + 0.5);
    return rounded >= 100.0 ? 100 : static_cast<int>(rounded);
}

void CProcessDlg::SetProgress(float percent)
{
    // The raw value is kept, so GetProgress can return 130 while the bar stands at 100.
    m_progress = percent;
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS)))
        bar->SetPos(BarPosition(percent));
}

void CProcessDlg::ShowProgress(BOOL show)
{
    if (CWnd* bar = GetDlgItem(IDC_PROGRESS))
        bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CProcessDlg::PostNcDestroy()
{
    // Because the object deletes itself, it must come from new, and no pointer to it may be used
    // once the window is gone.
    DeleteWhenSafe();
}
