// CAreaRoughnessTool: the roughness of a rectangle of an image in the Result panel. The
// rectangle starts over the whole area, so the figures of the whole image show at once; every
// release of the button recomputes them. A double click cuts the rectangle out into a new
// document as the cut-out tool does; the tool's end leaves the Result panel empty.
#pragma once

#include "tools/CutOutAreaTool.h"

class CAreaRoughnessTool : public CCutOutAreaTool
{
public:
    CAreaRoughnessTool() = default;
    ~CAreaRoughnessTool() override;

    int GetType() const override { return kAreaRoughness; }
    BOOL Attach(CViewArea* area) override;
    // The marker goes; the Result panel follows no view and is reset.
    void Cancel() override;
    // The rectangle's width and height.
    void UpdateReadout() override;
    void OnLButtonUp(UINT flags, CPoint point) override;

    // The statistics of the samples under the rectangle, as the source view shows them, into the
    // Result panel; "No valid area selected" when they cannot be taken.
    void Publish();

protected:
    BOOL Compute() override;
};
