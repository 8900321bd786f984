// CArrowPathTool: the base of the tools on which the operator draws an arrow for a block to
// act on (the scan's move, the spectroscopy path). It keeps the block and the line marker with
// its end arrow, and shows the arrow's physical length as "Length:".
#pragma once

#include "tools/Tool.h"

class CFxBlock;
class CLineMarker;

class CArrowPathTool : public CTool
{
public:
    ~CArrowPathTool() override;

    BOOL Attach(CViewArea* area) override;
    void Cancel() override;
    // "Length:": the arrow's physical length.
    void UpdateReadout() override;

    CLineMarker* GetMarker() const { return m_marker; }

protected:
    // The block outlives the tool; showAtOnce shows the default arrow as soon as it is placed.
    CArrowPathTool(CFxBlock* block, BOOL showAtOnce);

    CFxBlock* m_block;
    CLineMarker* m_marker = nullptr;

private:
    BOOL m_showAtOnce;
};
