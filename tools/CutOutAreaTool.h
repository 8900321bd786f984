// CCutOutAreaTool: a rectangle drawn on an image (free, square while Shift is held) whose
// samples a double click copies into a new document, with the measured data set's info groups.
// While it is dragged, the Tool Info panel shows its physical width along the bottom edge.
#pragma once

#include "tools/Tool.h"

class CRectMarker;

class CCutOutAreaTool : public CTool
{
public:
    CCutOutAreaTool() = default;
    ~CCutOutAreaTool() override;

    int GetType() const override { return kCutOutArea; }
    BOOL Attach(CViewArea* area) override;
    void Cancel() override;
    void UpdateReadout() override;

    CRectMarker* GetMarker() const { return m_marker; }

protected:
    BOOL Compute() override;

    // The marked rectangle (cut to the area) as a new document, its window fitted to the source
    // view before the copy is added (fitToSource) or around the copy after. Without marker or
    // area: a beep and FALSE; a rectangle of less than 2 by 2 samples makes nothing (TRUE).
    BOOL CutOut(BOOL fitToSource);
    // The physical width (bottom edge) and height (left edge) of the marked rectangle.
    double MarkedWidth() const;
    double MarkedHeight() const;

    CRectMarker* m_marker = nullptr;
};
