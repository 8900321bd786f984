// CDistanceTool: the perpendicular distance between two parallel lines drawn on a view: the
// other line's centre from the straight line through the reference line's ends.
#pragma once

#include "tools/Tool.h"

class CDistanceMarker;

class CDistanceTool : public CTool
{
public:
    CDistanceTool() = default;
    ~CDistanceTool() override;

    int GetType() const override { return kDistance; }
    BOOL Attach(CViewArea* area) override;
    void Cancel() override;
    void UpdateReadout() override;

    CDistanceMarker* GetMarker() const { return m_marker; }

protected:
    // Nothing lasting: a double click just ends the tool.
    BOOL Compute() override { return TRUE; }

private:
    CDistanceMarker* m_marker = nullptr;
};
