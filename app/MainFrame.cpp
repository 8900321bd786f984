#include "app/MainFrame.h"

#include "app/TessaroApp.h"
#include "platform/Messages.h"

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
    return CWnd::DestroyWindow();
}

void CMainFrame::OnPanelsChanged() {}

void CMainFrame::UpdateStatusBar() {}
