// CSpecPointTool: the operator places the point where one spectrum is taken; every committed
// move writes Spectroscopy's "SpecPoints" 1 and the point as "SpecPosFrom" and "SpecPosTo", a
// double click once more. Starting the spectroscopy is left to the operator.
#pragma once

#include "tools/Tool.h"

class CFxBlock;
class CPointMarker;

class CSpecPointTool : public CTool
{
public:
    // The block is the Spectroscopy block whose parameters the tool writes; it outlives the tool.
    explicit CSpecPointTool(CFxBlock* block);
    ~CSpecPointTool() override;

    int GetType() const override { return kSpecPoint; }
    BOOL Attach(CViewArea* area) override;
    void Cancel() override;
    void OnMarkerChanged(CMarker* marker) override;

    CPointMarker* GetMarker() const { return m_marker; }

protected:
    BOOL Compute() override { return WritePoint(); }

private:
    // FALSE, with nothing written, without marker, area or block.
    BOOL WritePoint();

    CFxBlock* m_block;
    CPointMarker* m_marker = nullptr;
};
