#include "views/ToolInfoPanel.h"

#include "core/AppServices.h"
#include "core/BaseWnd.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/Button.h"
#include "platform/Static.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ViewArea.h"

#include <cmath>

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CToolInfoPanel::IDD))
        return;
    using P = CToolInfoPanel;
    // "X:" tops at 1 unit (2 pixels) and the client is the readout block's height + 6, so the
    // first layout moves nothing.
    static const SDialogItem items[] = {
        {"Static", "X:", P::IDC_X_LABEL, 4, 1, 30, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "100.000nm", P::IDC_X, 36, 1, 56, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "Y:", P::IDC_Y_LABEL, 4, 11, 30, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "100.000nm", P::IDC_Y, 36, 11, 56, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "Z:", P::IDC_Z_LABEL, 4, 21, 30, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "100.000nm", P::IDC_Z, 36, 21, 56, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "Info1:", P::IDC_INFO1_LABEL, 4, 31, 30, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "100.000nm", P::IDC_INFO1, 36, 31, 56, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "Info2:", P::IDC_INFO2_LABEL, 4, 41, 30, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "100.000nm", P::IDC_INFO2, 36, 41, 56, 8, SS_LEFT | WS_VISIBLE},
        {"Button", "&Popup", P::IDC_POPUP, 4, 53, 40, 10, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Apply", P::IDC_APPLY, 50, 50, 42, 13, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CToolInfoPanel::IDD, "Tool Info Panel", 0, 0, 96, 65,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, items});
}

constexpr int kReadoutIds[] = {
    CToolInfoPanel::IDC_X_LABEL,     CToolInfoPanel::IDC_X,     CToolInfoPanel::IDC_Y_LABEL,
    CToolInfoPanel::IDC_Y,           CToolInfoPanel::IDC_Z_LABEL, CToolInfoPanel::IDC_Z,
    CToolInfoPanel::IDC_INFO1_LABEL, CToolInfoPanel::IDC_INFO1, CToolInfoPanel::IDC_INFO2_LABEL,
    CToolInfoPanel::IDC_INFO2,       CToolInfoPanel::IDC_POPUP, CToolInfoPanel::IDC_APPLY,
};
} // namespace

CToolInfoPanel::CToolInfoPanel(CWnd* parent) : CPanel(IDD, parent)
{
    RegisterTemplate();
    Create();
}

BOOL CToolInfoPanel::OnInitDialog()
{
    CPanel::OnInitDialog();
    SetPopup(TRUE);
    Clear();
    if (CAppServices* app = GetAppServices(); app && app->GetViewPanels())
        app->GetViewPanels()->AddPanel(this, CPanelManager::kToolInfoPanel);
    CenterWindow();
    return TRUE;
}

void CToolInfoPanel::OnDestroy()
{
    DestroySectionView();
    if (CPanelManager* manager = GetManager())
        manager->RemovePanel(this);
    CPanel::OnDestroy();
}

CString CToolInfoPanel::FormatValue(const char* format, double value, const CString& unit)
{
    if (std::fabs(value) < kZeroLimit)
        value = 0.0;
    CString text;
    text.Format(format, value, unit.GetString());
    return text;
}

CString CToolInfoPanel::StripColons(const CString& label)
{
    std::string text(label.GetString());
    while (!text.empty() && text.back() == ':')
        text.pop_back();
    return CString(text);
}

CString CToolInfoPanel::ItemText(int id) const
{
    CString text;
    if (GetSafeHwnd())
        GetDlgItemText(id, text);
    return text;
}

BOOL CToolInfoPanel::IsItemVisible(int id) const
{
    CWnd* item = GetSafeHwnd() ? GetDlgItem(id) : nullptr;
    return item && (item->GetStyle() & WS_VISIBLE) != 0;
}

void CToolInfoPanel::EnableX(BOOL enable)
{
    m_showX = enable;
    m_cleared = FALSE;
}

void CToolInfoPanel::EnableY(BOOL enable)
{
    m_showY = enable;
    m_cleared = FALSE;
}

void CToolInfoPanel::EnableZ(BOOL enable)
{
    m_showZ = enable;
    m_cleared = FALSE;
}

void CToolInfoPanel::SetXYZ(const CVector3& position)
{
    if (GetSafeHwnd()) {
        if (m_showX)
            SetDlgItemText(IDC_X, FormatValue("%.3g%s", position.GetAt(0), m_xUnit));
        if (m_showY)
            SetDlgItemText(IDC_Y, FormatValue("%.3g%s", position.GetAt(1), m_yUnit));
        if (m_showZ)
            SetDlgItemText(IDC_Z, FormatValue("%.4g%s", position.GetAt(2), m_zUnit));
    }
    m_cleared = FALSE;
}

void CToolInfoPanel::SetInfoText(int id, const CString& text)
{
    if (GetSafeHwnd())
        SetDlgItemText(id, text);
    m_cleared = FALSE;
}

void CToolInfoPanel::ShowRow(int labelId, int valueId, BOOL show)
{
    if (GetSafeHwnd()) {
        for (int id : {labelId, valueId})
            if (CWnd* item = GetDlgItem(id))
                item->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    if (show)
        m_cleared = FALSE;
}

void CToolInfoPanel::Clear()
{
    m_cleared = TRUE;
    m_showX = m_showY = m_showZ = FALSE;
    if (GetSafeHwnd()) {
        for (int id : {IDC_X, IDC_Y, IDC_Z})
            SetDlgItemText(id, "-");
        HideInfo1();
        HideInfo2();
        SetDlgItemText(IDC_INFO1, "-");
        SetDlgItemText(IDC_INFO2, "-");
        DestroySectionView();
        if (IsPopup())
            ShowWindow(SW_HIDE);
    }
}

BOOL CToolInfoPanel::IsPopup() const
{
    return GetSafeHwnd() && IsDlgButtonChecked(IDC_POPUP) == BST_CHECKED;
}

void CToolInfoPanel::SetPopup(BOOL popup)
{
    if (!GetSafeHwnd())
        return;
    CheckDlgButton(IDC_POPUP, popup ? BST_CHECKED : BST_UNCHECKED);
    if (popup && m_cleared)
        ShowWindow(SW_HIDE);
}

void CToolInfoPanel::CreateSectionView()
{
    if (m_section || !GetSafeHwnd())
        return;
    m_section = new CDataSetView(this, FALSE, FALSE, FALSE);
    const int w = GetClientSize(this).cx - 2;
    m_sectionData = new CDataSet;
    m_sectionData->AddChannel("UnnamedGroup");
    m_sectionData->SetFrameCount(0, 1);
    m_sectionData->CreateBuffer(0, 0, 2, 1, 0);
    auto* view = new CBufferView(m_section, nullptr);
    view->HideCaption();
    view->SetViewSize(static_cast<WORD>(std::max(w - 6, 0)));
    m_section->HideCaption();
    m_section->SetDataSet(m_sectionData);
    m_section->AddView(view, nullptr);
    m_section->Resize(w, w);
    m_section->MoveTo(1, 1);
    m_section->ShowWindow(SW_SHOW);
    Layout();
}

CBufferView* CToolInfoPanel::GetSectionView()
{
    return m_section ? m_section->GetFirstView() : nullptr;
}

void CToolInfoPanel::DestroySectionView()
{
    if (!m_section)
        return;
    CDataSet* data = m_sectionData;
    CDataSetView* section = m_section;
    m_section = nullptr;
    m_sectionData = nullptr;
    section->DestroyWindow();
    delete data;
    Layout();
}

void CToolInfoPanel::Layout()
{
    if (!GetSafeHwnd())
        return;
    CWnd* first = GetDlgItem(IDC_X_LABEL);
    CWnd* popup = GetDlgItem(IDC_POPUP);
    if (!first || !popup)
        return;
    const int top = ChildTop(this, first);
    const int h = ChildTop(this, popup) + GetWindowSize(popup).cy - top;
    const int sectionHeight = m_section ? GetWindowSize(m_section).cy : 0;
    const int wantedTop = m_section ? sectionHeight + 2 : 2;
    if (const int dy = wantedTop - top; dy != 0) {
        for (int id : kReadoutIds)
            MoveChildBy(this, GetDlgItem(id), 0, dy);
    }
    const CSize client = GetClientSize(this);
    const int height = sectionHeight + h + 6;
    if (client.cy != height)
        SetClientSize(this, client.cx, height);
}

BOOL CToolInfoPanel::ReadIni(CProfileSection* profile, CStringValue section)
{
    if (!EnterSection(profile, section, "ToolInfoPanel"))
        return FALSE;
    const CStringValue popup = profile->GetValue("Popup");
    if (popup.GetLength() > 0)
        SetPopup(popup.ToInt() != 0);
    return TRUE;
}

BOOL CToolInfoPanel::WriteIni(CProfileSection* profile, CStringValue section)
{
    if (!profile)
        return FALSE;
    profile->SetSection(section);
    CString text;
    text.Format("%hd", static_cast<short>(IsPopup() ? 1 : 0));
    profile->SetValue("Popup", CStringValue(text.GetString()));
    return TRUE;
}

void CToolInfoPanel::ApplyActiveTool()
{
    CDataSetView* active = CDataSetView::GetActive();
    CBufferView* current = active ? active->GetCurrentView() : nullptr;
    CDataView* view = current ? current->GetView() : nullptr;
    CViewArea* area = view ? view->GetArea() : nullptr;
    if (area)
        area->ApplyTool();
}

BOOL CToolInfoPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (id == IDC_APPLY) {
        ApplyActiveTool();
        return TRUE;
    }
    return CPanel::OnCommand(wParam, lParam);
}
