// CLineMarker: a straight line segment with optional arrow heads at its ends. Dragged out on
// the area as a rubber band; grip 0 moves the start, grip 1 the end, grip 2 (the middle) the
// whole line. The line may be kept inside the area.
#pragma once

#include "tools/Marker.h"

class CLineMarker : public CMarker
{
public:
    // The arrow heads: 13 pixels long, their sides 20 degrees off the line.
    static constexpr int kArrowLength = 13;
    static constexpr double kArrowSideAngle = 0.34906585;
    static constexpr double kArrowEndAngle = 2.7925268;

    // The grips' indexes.
    enum
    {
        kStartGrip = 0,
        kEndGrip = 1,
        kMiddleGrip = 2,
    };

    // From (w / 3, h / 2) to (2 w / 3, h / 2) of the area, no arrows, no clamping.
    explicit CLineMarker(CViewArea* area);
    ~CLineMarker() override;

    int GetType() const override { return kLine; }
    void Redraw(CDC* dc) override;
    void Draw(CDC* dc, int dx, int dy, BOOL screen) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnGripLButtonDown(CMarkerGrip* grip, UINT flags, CPoint point) override;
    void OnGripLButtonUp(CMarkerGrip* grip, UINT flags, CPoint point) override;
    // The line runs from the base rectangle's top-left to its bottom-right.
    void OnExtentSet() override;
    void OnOriginSet() override;

    // A change repaints the area.
    virtual void SetStartArrow(BOOL on);
    virtual BOOL GetStartArrow() const { return m_startArrow; }
    virtual void SetEndArrow(BOOL on);
    virtual BOOL GetEndArrow() const { return m_endArrow; }
    // On: a line whose base rectangle does not lie inside the area collapses to its centre.
    virtual void SetClampToArea(BOOL on);
    virtual BOOL GetClampToArea() const { return m_clampToArea; }
    // Moves one end (and its grip; the middle grip stays until the next commit), repaints the
    // area and updates the tool's readout.
    virtual void SetStart(int x, int y);
    virtual CPoint GetStart() const { return m_dragging ? m_rubberStart : m_start; }
    virtual void SetEnd(int x, int y);
    virtual CPoint GetEnd() const { return m_dragging ? m_rubberEnd : m_end; }

    // The three corners of an arrow head at `at` for the line from `from` to `to`: at the start
    // when atStart, else at the end.
    static void ArrowHead(CPoint from, CPoint to, BOOL atStart, CPoint corners[3]);

private:
    void DrawArrows(CDC* dc, int dx, int dy) const;
    // Start and end from the base rectangle, and the grips on them.
    void PlaceFromBase();
    void PlaceGrips() override;
    // Origin and extent: the normalised rectangle of start and end.
    void BaseFromLine();
    // An end set from outside.
    void SetEndPoint(CPoint* point, int grip, int x, int y);

    BOOL m_moveWhole = FALSE;
    BOOL m_clampToArea = FALSE;
    BOOL m_endArrow = FALSE;
    BOOL m_startArrow = FALSE;
    BOOL m_rubberShown = FALSE;
    CPoint m_rubberStart{0, 0};
    CPoint m_rubberEnd{0, 0};
    CPoint m_start{0, 0};
    CPoint m_end{0, 0};
    WORD m_dragGripIndex = kEndGrip;
    BOOL m_gripDrag = FALSE;
};
