// CLineLevelTool: a line drawn across the scan lines of an image over a feature that should be
// smooth; a double click opens a copy of the image in which every crossed scan line is shifted
// onto the straight height profile between the line's ends (LineLevel.h). While it is drawn, the
// Tool Info panel shows its length readout.
#pragma once

#include "tools/LengthReadout.h"
#include "tools/Tool.h"

class CLineMarker;

class CLineLevelTool : public CTool
{
public:
    CLineLevelTool() = default;
    ~CLineLevelTool() override;

    int GetType() const override { return kLineLevel; }
    BOOL Attach(CViewArea* area) override;
    void Cancel() override;
    void UpdateReadout() override;

    CLineMarker* GetMarker() const { return m_marker; }

protected:
    // The levelled copy in a new document, shown without line operation in its automatic Z
    // range. Without marker or area: a beep and FALSE.
    BOOL Compute() override;

private:
    CLineMarker* m_marker = nullptr;
    CLengthReadout m_readout;
};
