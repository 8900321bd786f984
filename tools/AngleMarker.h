// CAngleMarker: an angle of two legs meeting at a vertex: leg 1 from p0 to the vertex p1, leg 2
// from p1 to p2. Leg 1 is dragged out; leg 2 then follows the pointer from the vertex (with the
// mouse held by the area) until a click fixes it. Grips 0, 1 and 3 move p0, the vertex and p2;
// the middle grips 2 and 4 move the whole angle.
#pragma once

#include "tools/Marker.h"

class CAngleMarker : public CMarker
{
public:
    // The grips' indexes.
    enum
    {
        kLeg1StartGrip = 0,
        kVertexGrip = 1,
        kLeg1MiddleGrip = 2,
        kLeg2EndGrip = 3,
        kLeg2MiddleGrip = 4,
    };

    // p0 (2 w / 3, h / 2), the vertex (w / 3, h / 2), p2 on p0.
    explicit CAngleMarker(CViewArea* area);
    ~CAngleMarker() override;

    int GetType() const override { return kAngle; }
    void Redraw(CDC* dc) override;
    void Draw(CDC* dc, int dx, int dy, BOOL screen) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnGripLButtonDown(CMarkerGrip* grip, UINT flags, CPoint point) override;

    // The points as dragged while a drag runs, else as committed.
    virtual CPoint GetLeg1Start() const;
    virtual CPoint GetVertex() const;
    virtual CPoint GetLeg2End() const;

private:
    void XorRubber(BOOL leg1, BOOL leg2, CDC* dc = nullptr) const;
    void PlaceGrips() override;

    BOOL m_moveWhole = FALSE;
    BOOL m_rubberShown = FALSE;
    CPoint m_p0{0, 0};
    CPoint m_p1{0, 0};
    CPoint m_p2{0, 0};
    SLine m_rubber1;
    SLine m_rubber2;
    WORD m_dragGripIndex = kLeg2EndGrip;
    BOOL m_oneLeg = FALSE;
    BOOL m_secondPhase = FALSE;
};
