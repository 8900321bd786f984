// CDistanceMarker: two parallel line segments A and B whose distance a tool measures. Line A is
// dragged out; a copy of it, line B, then follows the pointer (with the mouse held by the area)
// until a click drops it. An end grip turns both lines together, a middle grip moves its line.
#pragma once

#include "tools/Marker.h"

class CDistanceMarker : public CMarker
{
public:
    // The grips' indexes.
    enum
    {
        kAStartGrip = 0,
        kAEndGrip = 1,
        kAMiddleGrip = 2,
        kBStartGrip = 3,
        kBEndGrip = 4,
        kBMiddleGrip = 5,
    };

    // Both lines from (w / 3, h / 2) to (2 w / 3, h / 2) of the area.
    explicit CDistanceMarker(CViewArea* area);
    ~CDistanceMarker() override;

    int GetType() const override { return kDistance; }
    void Redraw(CDC* dc) override;
    void Draw(CDC* dc, int dx, int dy, BOOL screen) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnGripLButtonDown(CMarkerGrip* grip, UINT flags, CPoint point) override;

    // The lines as dragged while a drag runs, else as committed.
    virtual CPoint GetLineAStart() const;
    virtual CPoint GetLineACentre() const;
    virtual CPoint GetLineAEnd() const;
    virtual CPoint GetLineBStart() const;
    virtual CPoint GetLineBCentre() const;
    virtual CPoint GetLineBEnd() const;

private:
    // The lines as dragged while a drag runs, else as committed.
    const SLine& ShownA() const { return m_dragging ? m_rubberA : m_lineA; }
    const SLine& ShownB() const { return m_dragging ? m_rubberB : m_lineB; }
    void XorRubber(BOOL lineA, BOOL lineB, CDC* dc = nullptr) const;
    void PlaceGrips() override;

    BOOL m_moveWhole = FALSE;
    BOOL m_moveLineA = FALSE;
    BOOL m_rubberShown = FALSE;
    SLine m_lineA;
    SLine m_lineB;
    SLine m_rubberA;
    SLine m_rubberB;
    double m_lengthA = 0;
    WORD m_dragGripIndex = kBEndGrip;
    BOOL m_turning = FALSE;
};
