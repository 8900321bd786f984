// CMarker: the overlay figure a tool drives on an image area. The area hands it the mouse while
// it is active and asks it to redraw itself when the area repaints; the figures (points, lines,
// rectangles, distances, angles) grow on this base.
#pragma once

#include "platform/Types.h"

class CDC;
class CTool;
class CViewArea;

class CMarker
{
public:
    // Keeps the area and takes the area's running tool.
    explicit CMarker(CViewArea* area);
    virtual ~CMarker() = default;
    CMarker(const CMarker&) = delete;
    CMarker& operator=(const CMarker&) = delete;

    // Activation is for good: the area forwards the mouse from then on.
    void Activate();
    BOOL IsActive() const { return m_active; }
    BOOL IsVisible() const { return m_visible; }

    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    // The figure as the area repaints it: Draw at (0, 0) on the screen while visible.
    virtual void Redraw(CDC* dc);
    // The figure at (dx, dy) of dc; screen FALSE for printing and export.
    virtual void Draw(CDC* dc, int dx, int dy, BOOL screen);

    CViewArea* GetArea() const { return m_area; }
    CTool* GetTool() const { return m_tool; }

protected:
    BOOL m_visible = TRUE;
    BOOL m_dragging = FALSE;

private:
    CViewArea* m_area;
    CTool* m_tool;
    BOOL m_active = FALSE;
};
