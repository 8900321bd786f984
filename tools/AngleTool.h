// CAngleTool: the angle between the two legs of an angle drawn on a view, 0 to 180 degrees; on
// a line view too coarse for it (one pixel spanning more than ten times as much along x as
// along the value) it adds a warning row.
#pragma once

#include "tools/Tool.h"

class CAngleMarker;

class CAngleTool : public CTool
{
public:
    // A line view is too coarse when one pixel step spans more than this many times as much
    // along x as along the value.
    static constexpr double kResolutionLimit = 10.0;

    CAngleTool() = default;
    ~CAngleTool() override;

    int GetType() const override { return kAngle; }
    BOOL Attach(CViewArea* area) override;
    void Cancel() override;
    void UpdateReadout() override;

    CAngleMarker* GetMarker() const { return m_marker; }

protected:
    // The readout once more; nothing lasting.
    BOOL Compute() override;

private:
    CAngleMarker* m_marker = nullptr;
};
