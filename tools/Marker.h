// CMarker: the overlay figure a tool drives on an image area: a point, a line, a rectangle, a
// pair of parallel lines or an angle. The operator drags it out as an XOR rubber band on the
// area, which hands it the mouse while it is active; committed, it shows dotted with small grip
// windows on its characteristic points, by which it is reshaped. Every committed change is
// reported to the tool. All coordinates are the area's client pixels.
#pragma once

#include "platform/GdiObject.h"
#include "platform/Types.h"

#include <initializer_list>
#include <utility>
#include <vector>

class CDC;
class CMarkerGrip;
class CTool;
class CViewArea;

// The dotted pen of the markers (black, 3 on, 3 off, white gaps) selected into a context for as
// long as it lives: in XOR for a rubber band (with the NULL brush), else in the context's mode.
class CMarkerPen
{
public:
    CMarkerPen(CDC* dc, BOOL rubber);
    ~CMarkerPen();
    CMarkerPen(const CMarkerPen&) = delete;
    CMarkerPen& operator=(const CMarkerPen&) = delete;

private:
    CDC* m_dc;
    int m_saved;
    CPen m_pen;
};

class CMarker
{
public:
    // Figure types.
    enum
    {
        kPoint = 0,
        kLine = 1,
        kRect = 2,
        kDistance = 3,
        kAngle = 4,
    };

    // Keeps the area and takes the area's running tool; inactive, hidden, without grips.
    explicit CMarker(CViewArea* area);
    // The grips go (when a figure has not taken them already) and the area shows the arrow.
    virtual ~CMarker();
    CMarker(const CMarker&) = delete;
    CMarker& operator=(const CMarker&) = delete;

    virtual int GetType() const = 0;
    // The committed figure as the area repaints it: while visible, Draw at (0, 0) on the screen
    // and every grip window repaints itself.
    virtual void Redraw(CDC* dc);
    // The committed figure and its grip squares at (dx, dy) of dc; screen FALSE for printing
    // and export (each grip square then lands at its own position).
    virtual void Draw(CDC* dc, int dx, int dy, BOOL screen);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    // A grip's own mouse messages; the point is in the grip's client coordinates.
    virtual void OnGripLButtonDown(CMarkerGrip* grip, UINT flags, CPoint point);
    virtual void OnGripLButtonUp(CMarkerGrip* grip, UINT flags, CPoint point);
    virtual void OnGripMoved(CMarkerGrip* grip, int x, int y);
    // Destroys every grip window still there; the area shows the arrow at once.
    virtual void DestroyGrips();
    // The tool hears of a committed change.
    virtual void NotifyChanged();
    virtual void OnExtentSet();
    virtual void OnOriginSet();

    // The base rectangle; drawn again when visible.
    void SetOrigin(int x, int y);
    CPoint GetOrigin() const { return m_origin; }
    void SetExtent(int cx, int cy);
    CSize GetExtent() const { return m_extent; }

    // Activation is for good: the area forwards the mouse from then on, and shows the drawing
    // cursor.
    void Activate();
    BOOL IsActive() const { return m_active; }
    // Shows the grips and the figure; Hide takes them away and repaints the area at once.
    void Show();
    void Hide();
    BOOL IsVisible() const { return m_visible; }
    BOOL IsDragging() const { return m_dragging; }

    // A grip window is going: its entry becomes NULL.
    void ForgetGrip(WORD index);
    // The grip of an index; NULL when its window is gone or there is no such grip.
    CMarkerGrip* GetGrip(int index) const;
    int GetGripCount() const { return static_cast<int>(m_grips.size()); }

    CViewArea* GetArea() const { return m_area; }
    CTool* GetTool() const { return m_tool; }

protected:
    // Places the grips on the committed figure; each figure knows where they go.
    virtual void PlaceGrips() {}
    // The end of a drag that commits: the figure hidden, its grips placed, shown again, and the
    // tool told.
    void ShowCommitted();
    // Appends a grip window (hidden, at (0, 0)) with the next index.
    CMarkerGrip* AddGrip();
    // Moves grip index to mark the point; nothing for a missing grip.
    void PlaceGrip(int index, CPoint point);
    // Where grip index marks; (0, 0) for a missing grip.
    CPoint GripPosition(int index) const;
    // Every grip window repaints itself (erasing first).
    void InvalidateGrips();
    // The grip squares of the indexes (or all) with CMarkerGrip::Paint; nothing on the screen,
    // where the grip windows show themselves.
    void PaintGrips(CDC* dc, int dx, int dy, BOOL screen, std::initializer_list<int> indexes);
    void PaintAllGrips(CDC* dc, int dx, int dy, BOOL screen);

    // The area's client size (w, h).
    CSize AreaSize() const;
    // The point limited to 0..w and 0..h.
    CPoint LimitToArea(CPoint point) const;
    // All four corners of r lie in the area's client rectangle (right and bottom edges out).
    BOOL CornersInsideArea(const CRect& r) const;
    // The area's cursor becomes the cursor of a resource id; SetArrowCursor also shows it now.
    void SetAreaCursor(UINT cursorId);
    void SetArrowCursor();
    // The area takes the mouse; ReleaseAreaCapture gives it back when the area holds it.
    void CaptureArea();
    void ReleaseAreaCapture();
    // A press on the area that begins drawing: the drawing cursor, and the area takes the mouse.
    void BeginDrawing();
    // The tool's UpdateReadout, when there is a tool.
    void UpdateToolReadout();
    // The whole area invalidated (erasing) and painted at once.
    void RepaintArea();
    // Draw (0, 0, TRUE) on a client context of the area.
    void DrawOnArea();

    // Rubber bands on dc (a client context of the area when NULL) with the dotted pen in XOR.
    // Drawing the same band twice removes it.
    using Segment = std::pair<CPoint, CPoint>;
    void XorSegments(std::initializer_list<Segment> segments, CDC* dc = nullptr) const;
    void XorRectangle(CPoint a, CPoint b, CDC* dc = nullptr) const;
    // Committed figures: dotted segments, or a rectangle with the NULL brush, on dc.
    static void DottedSegments(CDC* dc, std::initializer_list<Segment> segments, int dx = 0, int dy = 0);

    // A straight stretch of a figure, from start to end.
    struct SLine
    {
        CPoint start;
        CPoint end;
    };
    // The line from the point of grip a to that of grip b.
    SLine GripLine(int a, int b) const;
    // The line as a rubber band (see XorSegments).
    void XorLine(const SLine& line, CDC* dc = nullptr) const;

    // ((a.x + b.x) / 2, (a.y + b.y) / 2), truncating: the centre of the normalised rectangle.
    static CPoint Centre(CPoint a, CPoint b);
    // The shift that puts Centre(a, b) on p: how a figure moved whole by its centre follows the
    // pointer.
    static CSize ShiftCentreTo(CPoint a, CPoint b, CPoint p);
    // The line shifted so that its centre lies at p.
    static SLine CentredAt(const SLine& line, CPoint p);
    // The centre of the area's client rectangle, (w / 2, h / 2).
    CPoint AreaCentre() const;
    // The normalised rectangle of two corners.
    static CRect Normalised(CPoint a, CPoint b);

    BOOL m_dragging = FALSE;
    BOOL m_visible = FALSE;
    CPoint m_origin{0, 0};
    CSize m_extent{0, 0};

private:
    CViewArea* m_area;
    CTool* m_tool;
    BOOL m_active = FALSE;
    std::vector<CMarkerGrip*> m_grips;
};
