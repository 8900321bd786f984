// CPointMarker: one point of an image area, shown by its single grip. A press on the area or on
// the grip starts a drag; the point jumps to where the button is released.
#pragma once

#include "tools/Marker.h"

class CPointMarker : public CMarker
{
public:
    // The extent of the point's base rectangle.
    static constexpr int kPointExtent = 3;

    // The grip at the area's centre.
    explicit CPointMarker(CViewArea* area);
    ~CPointMarker() override;

    int GetType() const override { return kPoint; }
    void Draw(CDC* dc, int dx, int dy, BOOL screen) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnGripLButtonDown(CMarkerGrip* grip, UINT flags, CPoint point) override;
    void OnGripLButtonUp(CMarkerGrip* grip, UINT flags, CPoint point) override;

private:
    BOOL m_gripDrag = FALSE;
};
