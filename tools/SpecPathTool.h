// CSpecPathTool: the operator draws the path along which spectra are taken; every committed
// change writes Spectroscopy's "SpecPosFrom" and "SpecPosTo" (and at least two "SpecPoints"),
// a double click once more. Starting the spectroscopy is left to the operator.
#pragma once

#include "tools/ArrowPathTool.h"

class CSpecPathTool : public CArrowPathTool
{
public:
    // A path takes at least two points; fewer become this many.
    static constexpr long kDefaultPathPoints = 4;

    // The block is the Spectroscopy block whose parameters the tool writes; it outlives the
    // tool. The default line shows at once.
    explicit CSpecPathTool(CFxBlock* block);

    int GetType() const override { return kSpecPath; }
    void OnMarkerChanged(CMarker* marker) override;

protected:
    BOOL Compute() override { return WritePath(); }

private:
    // FALSE, with nothing written, without marker, area or block.
    BOOL WritePath();
};
