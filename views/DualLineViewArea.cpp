/*
 * Passes the dual line view on to the line view's area.
 */
#include "views/DualLineViewArea.h"

#include "views/DualLineView.h"

CDualLineViewArea::CDualLineViewArea(CDualLineView* owner) : CLineViewArea(owner) {}

CDualLineViewArea::~CDualLineViewArea() = default;
