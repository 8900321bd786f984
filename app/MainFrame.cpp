#include "app/MainFrame.h"

#include "app/TessaroApp.h"
#include "platform/Messages.h"
#include "views/DataInfoPanel.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewPanel.h"

namespace
{
const CRect kInitialRect(0, 0, 1024, 768);
} // namespace

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame()
{
    // Here, so that this class's DestroyWindow runs.
    DestroyWindow();
}

BOOL CMainFrame::LoadFrame()
{
    return Create(nullptr, kTitle, WS_OVERLAPPEDWINDOW, kInitialRect, nullptr, 0);
}

BOOL CMainFrame::DestroyWindow()
{
    if (!GetSafeHwnd())
        return FALSE;
    // The window placement, the documents, the block network and the frame panels are saved
    // and taken down here, before the window goes, once they exist.
    TessaroApp* app = GetTessaroApp();
    if (app && app->GetMainWnd() == this)
        app->DestroyTraceWindow();
    DestroyPanels();
    return CWnd::DestroyWindow();
}

void CMainFrame::CreatePanels()
{
    if (!m_viewPanel)
        m_viewPanel.Set(new CViewPanel(this));
    if (!m_dataInfoPanel)
        m_dataInfoPanel.Set(new CDataInfoPanel(this));
    if (!m_toolInfoPanel)
        m_toolInfoPanel.Set(new CToolInfoPanel(this));
}

CViewPanel* CMainFrame::GetViewPanel() const
{
    return m_viewPanel.Get();
}

CDataInfoPanel* CMainFrame::GetDataInfoPanel() const
{
    return m_dataInfoPanel.Get();
}

CToolInfoPanel* CMainFrame::GetToolInfoPanel() const
{
    return m_toolInfoPanel.Get();
}

namespace
{
template <class T>
void DestroyPanel(CWndRef<T>& ref)
{
    T* panel = ref.Get();
    ref.Reset();
    if (panel)
        panel->DestroyWindow();
}
} // namespace

void CMainFrame::DestroyPanels()
{
    DestroyPanel(m_viewPanel);
    DestroyPanel(m_dataInfoPanel);
    DestroyPanel(m_toolInfoPanel);
}

void CMainFrame::OnPanelsChanged() {}

void CMainFrame::UpdateStatusBar() {}
