// CMovePathTool: the operator draws an arrow on an image of the scan; a double click moves
// TipScan's "ScanOffset" against the arrow, so the feature under its start lies under its end
// in the next image. "ScanRange" stays.
#pragma once

#include "tools/Tool.h"

class CFxBlock;
class CLineMarker;

class CMovePathTool : public CTool
{
public:
    // The block is the TipScan block whose offset the tool writes; it outlives the tool.
    explicit CMovePathTool(CFxBlock* block);
    ~CMovePathTool() override;

    int GetType() const override { return kMovePath; }
    BOOL Attach(CViewArea* area) override;
    void Cancel() override;
    // "Length:": the arrow's physical length.
    void UpdateReadout() override;

    CLineMarker* GetMarker() const { return m_marker; }

protected:
    // Writes "ScanOffset"; FALSE, with nothing written, without marker, area or block and on
    // an area of no size.
    BOOL Compute() override;

private:
    CFxBlock* m_block;
    CLineMarker* m_marker = nullptr;
};
