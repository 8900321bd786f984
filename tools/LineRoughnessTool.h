// CLineRoughnessTool: the roughness of the profile along a line in the Result panel. The line
// starts across the whole width at half height, so the figures of that profile show at once;
// every release of the button recomputes them. A double click stores them into the profile,
// which opens as a new document as the cross-section does; the tool's end leaves the Result
// panel empty.
#pragma once

#include "tools/CrossSectionTool.h"

class CLineRoughnessTool : public CCrossSectionTool
{
public:
    CLineRoughnessTool() = default;
    ~CLineRoughnessTool() override;

    int GetType() const override { return kLineRoughness; }
    BOOL Attach(CViewArea* area) override;
    // The Result panel follows no view and is reset; then as the cross-section.
    void Cancel() override;
    void OnLButtonUp(UINT flags, CPoint point) override;

    // The statistics of the whole profile into the Result panel; "No valid line selected" for
    // a profile of fewer than five samples.
    void Publish();

protected:
    BOOL Compute() override;
};
