// CMarkerGrip: a 6 x 6 square window on a point of a marker, a black square with a white border
// whose pixel (2, 2) is the point it marks. Pressing it hands the marker the drag; the grip shows
// the grip cursor. A grip deletes itself when its window goes and tells its marker so.
#pragma once

#include "core/BaseWnd.h"
#include "platform/Types.h"

class CDC;
class CMarker;

class CMarkerGrip : public CBaseWnd
{
public:
    // The side of the square, and where in it the marked point lies.
    static constexpr int kSide = 6;
    static constexpr int kHotOffset = 2;

    // A hidden child of the area, its control id the next of a program-wide count from 1.
    CMarkerGrip(CWnd* area, CMarker* marker, WORD index);
    ~CMarkerGrip() override;

    // Marks (x, y): the window's top-left goes to (x - 2, y - 2).
    void SetPosition(int x, int y);
    CPoint GetPosition() const { return m_position; }
    WORD GetIndex() const { return m_index; }
    // The square at (x, y) of dc; with screen FALSE also shifted by the window's place in its
    // parent.
    void Paint(CDC* dc, int x, int y, BOOL screen);

    // Tells the marker that this grip is gone.
    void OnDestroyed() override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMove(int x, int y) override;
    void OnPaint() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

private:
    WORD m_index;
    CPoint m_position{0, 0};
    CMarker* m_marker;
    HCURSOR m_cursor;
};
