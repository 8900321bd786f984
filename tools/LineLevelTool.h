// CLineLevelTool: a line drawn across the scan lines of an image over a feature that should be
// smooth; a double click opens a copy of the image in which every crossed scan line is shifted
// onto the straight height profile between the line's ends (LineLevel.h). While it is drawn, the
// Tool Info panel shows the length tool's readout; the line stays inside the area.
#pragma once

#include "tools/MeasureLengthTool.h"

class CLineLevelTool : public CMeasureLengthTool
{
public:
    CLineLevelTool() = default;

    int GetType() const override { return kLineLevel; }
    BOOL Attach(CViewArea* area) override;

protected:
    // The levelled copy in a new document, shown without line operation in its automatic Z
    // range. Without marker or area: a beep and FALSE.
    BOOL Compute() override;
};
