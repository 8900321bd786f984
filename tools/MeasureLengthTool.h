// CMeasureLengthTool: measures a line drawn on a view: its length and height difference where
// the view's horizontal and vertical units agree, else its width and height apart.
#pragma once

#include "tools/Tool.h"

class CLineMarker;

class CMeasureLengthTool : public CTool
{
public:
    CMeasureLengthTool() = default;
    ~CMeasureLengthTool() override;

    int GetType() const override { return kMeasureLength; }
    BOOL Attach(CViewArea* area) override;
    void Cancel() override;
    void UpdateReadout() override;

    CLineMarker* GetMarker() const { return m_marker; }

protected:
    // Nothing lasting: a double click just ends the tool.
    BOOL Compute() override { return TRUE; }

private:
    CLineMarker* m_marker = nullptr;
    // The horizontal and the vertical coordinate share a unit: a slanted length makes sense.
    BOOL m_unitsEqual = FALSE;
};
