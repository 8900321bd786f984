// CSpecPathTool: the operator draws the path along which spectra are taken; every committed
// change writes Spectroscopy's "SpecPosFrom" and "SpecPosTo" (and at least two "SpecPoints"),
// a double click once more. Starting the spectroscopy is left to the operator.
#pragma once

#include "tools/Tool.h"

class CFxBlock;
class CLineMarker;

class CSpecPathTool : public CTool
{
public:
    // A path takes at least two points; fewer become this many.
    static constexpr long kDefaultPathPoints = 4;

    // The block is the Spectroscopy block whose parameters the tool writes; it outlives the tool.
    explicit CSpecPathTool(CFxBlock* block);
    ~CSpecPathTool() override;

    int GetType() const override { return kSpecPath; }
    BOOL Attach(CViewArea* area) override;
    void Cancel() override;
    // "Length:": the path's physical length.
    void UpdateReadout() override;
    void OnMarkerChanged(CMarker* marker) override;

    CLineMarker* GetMarker() const { return m_marker; }

protected:
    BOOL Compute() override { return WritePath(); }

private:
    // FALSE, with nothing written, without marker, area or block.
    BOOL WritePath();

    CFxBlock* m_block;
    CLineMarker* m_marker = nullptr;
};
