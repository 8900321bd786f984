// CZoomAreaTool: the operator draws a square on an image of the scan; a double click shrinks
// TipScan's "ScanRange" to the square and moves "ScanOffset" to its centre, along the tilted
// scan plane. Starting the next scan is left to the operator.
#pragma once

#include "core/Vector3.h"
#include "tools/Tool.h"

class CFxBlock;
class CRectMarker;

class CZoomAreaTool : public CTool
{
public:
    // The scan field as TipScan holds it: "ScanRange", "ScanOffset" and "ScanRotation" (tilt
    // about x, tilt about y, turn in the plane, in degrees).
    struct SScanFrame
    {
        CVector3 range;
        CVector3 offset;
        CVector3 rotation;
    };
    static SScanFrame ReadScanFrame(CFxBlock* block);
    // The change of "ScanOffset" (x, y, z) that moves the scan field by (dx, dy) pixels (dy
    // upward) of an area of that size: into the field's turned axes, along its tilted plane.
    static CVector3 ScanShift(double dx, double dy, CSize area, const SScanFrame& frame);

    // The block is the TipScan block whose parameters the tool writes; it outlives the tool.
    explicit CZoomAreaTool(CFxBlock* block);
    ~CZoomAreaTool() override;

    int GetType() const override { return kZoomArea; }
    BOOL Attach(CViewArea* area) override;
    void Cancel() override;
    // "Size:": the physical width of the rectangle along its bottom edge.
    void UpdateReadout() override;

    CRectMarker* GetMarker() const { return m_marker; }

protected:
    // Writes "ScanRange" and "ScanOffset"; FALSE, with nothing written, without marker, area or
    // block, and (with a beep) for a square of no extent.
    BOOL Compute() override;

private:
    CFxBlock* m_block;
    CRectMarker* m_marker = nullptr;
};
