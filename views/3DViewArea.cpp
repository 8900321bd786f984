/*
 * Puts a finished plot on the screen: painting copies the view's memory bitmap onto this window
 * and then has the view draw its axes over the copy. The strokes themselves are rendered by the
 * view, which the first paint and a change of size set going. The bitmap, its context and the
 * surface flag belong to the view and are reached through m_view, which is null once the window
 * has gone.
 */
#include "views/3DViewArea.h"

#include "core/DataBuffer.h"
#include "platform/Dc.h"
#include "views/3DView.h"
#include "views/ColorPalette.h"
#include "views/FaceFill.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewDecor.h"

C3DViewArea::C3DViewArea(C3DView* owner) : CViewArea(owner), m_view(owner) {}

C3DViewArea::~C3DViewArea() = default;

CVector3 C3DViewArea::PixelToXYZ(int, int) const
{
    return CVector3(0, 0, 0);
}

void C3DViewArea::SetToolInfoUnits()
{
    CToolInfoReadout* readout = GetToolInfoPanel();
    const CDataBuffer* buffer = m_view ? m_view->GetBuffer() : nullptr;
    if (!readout || !buffer) {
        CViewArea::SetToolInfoUnits();
        return;
    }
    ShowBufferUnits(*readout, *buffer);
}

void C3DViewArea::Clear()
{
    if (!m_view)
        return;
    if (m_view->m_hasSurface) {
        // The fill takes its extent from the bitmap, not the window: after a resize the two can
        // differ until OnSize has rebuilt the bitmap.
        BITMAP info;
        m_view->m_offscreen.GetBitmap(&info);
        FillFace(&m_view->m_memDC, CRect(0, 0, info.bmWidth, info.bmHeight));
    }
    {
        // The area shows the cleared plot, with the axes over it.
        CClientDC dc(this);
        if (m_view->m_hasSurface) {
            const CSize size = GetClientSize(this);
            dc.BitBlt(0, 0, size.cx, size.cy, &m_view->m_memDC, 0, 0, SRCCOPY);
        } else {
            const CSize size = GetClientSize(this);
            FillFace(&dc, CRect(0, 0, size.cx, size.cy));
        }
    }
    {
        // With live TRUE the view draws the axes into this area as well, so this has to follow the
        // copy above, which would wipe them out.
        CClientDC viewDC(m_view);
        m_view->DrawAxes(&viewDC, 0, 0, TRUE);
    }
    CClientDC dc(this);
    DrawMarkerTo(&dc, 0, 0, TRUE);
}

void C3DViewArea::DrawTo(CDC* dc, int x, int y, BOOL live)
{
    if (!dc || !CImageView::RenderBeforeFirstPaint(this, m_view))
        return;
    const CSize size = GetClientSize(this);
    if (m_view->GetBuffer() && m_view->m_hasSurface) {
        if (live) {
            const int mode = dc->SetStretchBltMode(COLORONCOLOR);
            dc->BitBlt(x, y, size.cx, size.cy, &m_view->m_memDC, 0, 0, SRCCOPY);
            dc->SetStretchBltMode(mode);
            CClientDC viewDC(m_view);
            m_view->DrawAxes(&viewDC, 0, 0, TRUE);
        } else {
            CPalette* palette = m_view->GetPalette() ? m_view->GetPalette()->GetPalette() : nullptr;
            DrawBitmapCopy(dc, &m_view->m_memDC, &m_view->m_offscreen, palette, x, y, size.cx, size.cy);
        }
    }
    DrawMarkerTo(dc, x, y, live);
}

void C3DViewArea::OnPaint()
{
    CPaintDC dc(this);
    // The first paint renders; its progress paints the area from inside this one.
    if (!CImageView::RenderBeforeFirstPaint(this, m_view))
        return;
    if (m_view->GetBuffer() && m_view->m_hasSurface) {
        const CSize size = GetClientSize(this);
        dc.SetStretchBltMode(COLORONCOLOR);
        dc.BitBlt(0, 0, size.cx, size.cy, &m_view->m_memDC, 0, 0, SRCCOPY);
    }
    {
        CClientDC viewDC(m_view);
        m_view->DrawAxes(&viewDC, 0, 0, TRUE);
    }
    ShowToolPointer(this);
    DrawMarker(&dc);
}

void C3DViewArea::OnSize(UINT type, int cx, int cy)
{
    CViewArea::OnSize(type, cx, cy);
    if (m_view && m_view->m_hasSurface) {
        // The guard is asked before m_view, because the pointer is a member and would be gone
        // together with a deleted area.
        CWndDeleteGuard guard(this);
        m_view->CreateOffscreen();
        if (!guard.IsDestroyed() && m_view)
            m_view->RenderAll();
    }
}

void C3DViewArea::PostNcDestroy()
{
    // The view must not keep a pointer to an area that is going away. The base comes last because
    // it may delete this object.
    if (m_view)
        m_view->ForgetArea();
    m_view = nullptr;
    CViewArea::PostNcDestroy();
}
