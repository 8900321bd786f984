/*
 * Hosts one tool at a time on an image window and steers the mouse to its marker and to it.
 * SetTool installs a tool, and forwarding starts once the tool has given the area an active
 * marker. A double-click leaves through ApplyTool and a right release through EndTool, both of
 * which end in FinishTool. Marker, tool and callback code may replace the tool or destroy the
 * window meanwhile, so the handlers compare m_tool with a saved pointer or hold a CWndDeleteGuard
 * before they go on.
 */
#include "views/ViewArea.h"

#include "core/AppServices.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "platform/Cursor.h"
#include "platform/WndClass.h"
#include "tools/Marker.h"
#include "tools/Tool.h"
#include "views/DataView.h"
#include "views/ToolInfoReadout.h"

namespace
{
UINT g_nextAreaId = 1;
} // namespace

CViewArea::CViewArea(CDataView* owner)
    : CBaseWnd(CS_DBLCLKS | CS_OWNDC, nullptr, nullptr), m_owner(owner), m_cursor(LoadStandardCursor(IDC_ARROW))
{
    CreateEx(0, GetRegisteredClassName(), "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(0, 0, 5, 5),
             owner, g_nextAreaId++);
}

CViewArea::~CViewArea()
{
    // A tool still held (a window that never came to be) goes with the area.
    if (m_tool && !m_tool->IsBusy()) {
        // Both members are cleared before Cancel, so that a call back into the area finds no tool
        // to end a second time. The end callback does not run on this path.
        CTool* tool = m_tool;
        m_tool = nullptr;
        m_marker = nullptr;
        tool->Cancel();
        delete tool;
    }
}

void CViewArea::OnDestroyed()
{
    if (m_tool && m_tool->IsBusy()) {
        // The Apply running it finishes it; the tool no longer reaches the area meanwhile.
        m_tool->Attach(nullptr);
        return;
    }
    EndTool();
}

WORD CViewArea::GetViewKind() const
{
    return m_owner ? m_owner->GetKind() : 0xFFFF;
}

BOOL CViewArea::SupportsTool(int) const
{
    return FALSE;
}

CVector3 CViewArea::PixelToXYZ(int x, int y) const
{
    return CVector3(x, y, 0);
}

CPoint CViewArea::PixelToSample(int, int) const
{
    return CPoint(0, 0);
}

void CViewArea::SetToolInfoUnits()
{
    CToolInfoReadout* readout = GetToolInfoPanel();
    if (!readout)
        return;
    readout->SetXUnit("pix");
    readout->SetYUnit("pix");
    readout->SetZUnit("?");
    readout->EnableX(TRUE);
    readout->EnableY(TRUE);
}

void CViewArea::DrawMarker(CDC* dc)
{
    if (m_marker)
        m_marker->Redraw(dc);
}

void CViewArea::DrawMarkerTo(CDC* dc, int x, int y, BOOL live)
{
    if (m_marker)
        m_marker->Draw(dc, x, y, live);
}

CToolInfoReadout* CViewArea::GetToolInfoPanel() const
{
    return dynamic_cast<CToolInfoReadout*>(m_toolInfo.Get());
}

// Takes ownership of the tool at once: a refused one is deleted here, so the caller must not use
// its pointer afterwards without asking GetTool.
void CViewArea::SetTool(CTool* tool, const CToolEndCallback& onEnd)
{
    if (m_tool)
        EndTool();
    if (m_tool) {
        // A busy tool keeps the area; the new one is refused rather than lost.
        delete tool;
        return;
    }
    m_tool = tool;
    m_marker = nullptr;
    m_onEnd = onEnd;
    if (!m_tool)
        return;
    // The panel is looked up for the first tool only; the result, found or not, then serves the
    // area for its whole life.
    if (!m_toolInfoLooked) {
        m_toolInfoLooked = TRUE;
        CAppServices* services = GetAppServices();
        CPanelManager* panels = services ? services->GetViewPanels() : nullptr;
        m_toolInfo.Set(panels ? panels->FindPanel(CPanelManager::kToolInfoPanel) : nullptr);
    }
    SetToolInfoUnits();
    m_tool->Attach(this);
}

// The callback is copied to the stack because it may install the next tool, which overwrites
// m_onEnd. The old tool lives until the callback has returned, though GetTool no longer gives it.
void CViewArea::FinishTool()
{
    CTool* tool = m_tool;
    const CToolEndCallback onEnd = m_onEnd;
    // Cleared before the callback, which may install the next tool.
    m_tool = nullptr;
    m_marker = nullptr;
    m_onEnd = CToolEndCallback();
    onEnd.Call(this);
    delete tool;
}

// OnDestroyed leaves a busy tool to this call, so FinishTool may run here after the window has
// gone; the guard keeps the object usable until then.
void CViewArea::ApplyTool()
{
    if (!m_tool)
        return;
    CWndDeleteGuard guard(this);
    CTool* tool = m_tool;
    tool->Apply();
    if (m_tool == tool)
        FinishTool();
}

void CViewArea::EndTool()
{
    if (m_tool && !m_tool->IsBusy()) {
        CTool* tool = m_tool;
        // Cancel may itself lead to FinishTool; the comparison keeps the tool from being finished
        // and deleted twice.
        tool->Cancel();
        if (m_tool == tool)
            FinishTool();
    }
    m_cursor = LoadStandardCursor(IDC_ARROW);
}

BOOL CViewArea::IsForwarding() const
{
    return m_tool && m_marker && m_marker->IsActive();
}

BOOL CViewArea::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

BOOL CViewArea::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (hitTest != HTCLIENT)
        return CBaseWnd::OnSetCursor(wnd, hitTest, message);
    ::SetCursor(m_cursor);
    return TRUE;
}

void CViewArea::OnLButtonDown(UINT flags, CPoint point)
{
    // The press first activates the view (its owner's rule), which may end the area.
    CWndDeleteGuard guard(this);
    if (m_owner)
        m_owner->OnButtonDown(flags, point);
    if (guard.IsDestroyed())
        return;
    if (IsForwarding())
        m_marker->OnLButtonDown(flags, point);
    Default();
}

void CViewArea::OnRButtonDown(UINT flags, CPoint point)
{
    // The press first activates the view (its owner's rule), which may end the area.
    CWndDeleteGuard guard(this);
    if (m_owner)
        m_owner->OnButtonDown(flags, point);
    if (guard.IsDestroyed())
        return;
    if (IsForwarding())
        m_marker->OnRButtonDown(flags, point);
    Default();
}

void CViewArea::OnLButtonUp(UINT flags, CPoint point)
{
    if (IsForwarding()) {
        CTool* tool = m_tool;
        m_marker->OnLButtonUp(flags, point);
        if (m_tool == tool)
            tool->OnLButtonUp(flags, point);
    }
    Default();
}

// Windows sends down, up, double-click, up, so the second press arrives here and not in
// OnLButtonDown. It is passed on as a release, then the tool is applied if it is still the same
// one.
void CViewArea::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (IsForwarding()) {
        CWndDeleteGuard guard(this);
        CTool* tool = m_tool;
        m_marker->OnLButtonUp(flags, point);
        if (m_tool == tool)
            tool->OnLButtonUp(flags, point);
        if (m_tool == tool && !guard.IsDestroyed())
            ApplyTool();
    }
    Default();
}

void CViewArea::OnRButtonUp(UINT, CPoint)
{
    if (IsForwarding())
        EndTool();
    Default();
}

void CViewArea::OnMouseMove(UINT flags, CPoint point)
{
    if (IsForwarding()) {
        if (CToolInfoReadout* readout = GetToolInfoPanel())
            readout->SetXYZ(PixelToXYZ(point.x, point.y));
        m_marker->OnMouseMove(flags, point);
    }
    Default();
}
