// CLengthReadout: the Tool Info rows of a line drawn on a view, as the tools that draw lines on
// images show them. On a view whose two axes have the same unit: "Length:" (on an image the
// horizontal length, on a line view the slanted one) and "DeltaZ:" (the height difference of the
// ends); otherwise "Width:" and "Height:" along the axes. A view without physical coordinates
// shows "Length:" "undef.".
#pragma once

#include "platform/Types.h"

class CToolInfoReadout;
class CViewArea;

class CLengthReadout
{
public:
    // The area's units, then the rows for its view kind; the panel shown. Whether the view has
    // physical coordinates (a line or an image view).
    BOOL Attach(CViewArea* area, CToolInfoReadout* panel);
    // The rows for the line from start to end (pixels); row 1's value ("Length" or "Width"), 0
    // when the view has no physical coordinates.
    double Update(CViewArea* area, CToolInfoReadout* panel, CPoint start, CPoint end) const;

    BOOL IsValid() const { return m_valid; }
    BOOL AreUnitsEqual() const { return m_unitsEqual; }

private:
    BOOL m_valid = FALSE;
    BOOL m_unitsEqual = FALSE;
    BOOL m_lineView = FALSE;
};
