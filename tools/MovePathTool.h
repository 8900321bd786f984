// CMovePathTool: the operator draws an arrow on an image of the scan; a double click moves
// TipScan's "ScanOffset" against the arrow, so the feature under its start lies under its end
// in the next image. "ScanRange" stays.
#pragma once

#include "tools/ArrowPathTool.h"

class CMovePathTool : public CArrowPathTool
{
public:
    // The block is the TipScan block whose offset the tool writes; it outlives the tool.
    explicit CMovePathTool(CFxBlock* block);

    int GetType() const override { return kMovePath; }

protected:
    // Writes "ScanOffset"; FALSE, with nothing written, without marker, area or block and on
    // an area of no size.
    BOOL Compute() override;
};
