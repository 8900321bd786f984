// CRectMarker: an axis-parallel rectangle of an image area. Dragged out on the area as a rubber
// rectangle, optionally square (always, or while Shift is held, or unless it is); the corner
// grips 0 to 3 move a corner, the centre grip 4 the whole rectangle.
#pragma once

#include "tools/Marker.h"

class CRectMarker : public CMarker
{
public:
    // The grips' indexes.
    enum
    {
        kTopLeftGrip = 0,
        kTopRightGrip = 1,
        kBottomRightGrip = 2,
        kBottomLeftGrip = 3,
        kCentreGrip = 4,
    };

    // Origin (w / 3, h / 2), extent (w / 3, h / 3) of the area; not square.
    explicit CRectMarker(CViewArea* area);
    ~CRectMarker() override;

    int GetType() const override { return kRect; }
    void Redraw(CDC* dc) override;
    void Draw(CDC* dc, int dx, int dy, BOOL screen) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnGripLButtonDown(CMarkerGrip* grip, UINT flags, CPoint point) override;
    void OnGripLButtonUp(CMarkerGrip* grip, UINT flags, CPoint point) override;
    // The grips follow the base rectangle.
    void OnExtentSet() override;
    void OnOriginSet() override;

    // Later drags are square; switching it on repaints the area.
    virtual void SetSquare(BOOL on);
    virtual BOOL GetSquare() const { return m_square; }
    // The drag in progress is square (decided on every move).
    virtual BOOL IsSquareDrag() const { return m_squareDrag; }
    // Shift frees a drag instead of squaring it; returns the previous setting.
    virtual BOOL SetShiftInverts(BOOL on);
    // On: a rectangle not inside the area collapses to the area's centre.
    virtual void SetClampToArea(BOOL on);
    virtual BOOL GetClampToArea() const { return m_clampToArea; }
    // The rubber rectangle (normalised) while dragging, else the committed one.
    virtual CRect GetRect() const;

private:
    void PlaceGrips() override;

    BOOL m_squareDrag = FALSE;
    BOOL m_square = FALSE;
    BOOL m_shiftInverts = FALSE;
    BOOL m_rubberShown = FALSE;
    BOOL m_moveWhole = FALSE;
    BOOL m_clampToArea = FALSE;
    CPoint m_anchor{0, 0};
    CPoint m_corner{0, 0};
};
