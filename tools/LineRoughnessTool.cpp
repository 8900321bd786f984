/*
 * Calculates roughness figures for the profile under the tool's line and puts them into the Result
 * panel. Publish takes the profile from the section view of the Tool Info panel, not from the
 * image, so that view must hold the current profile by then.
 */
#include "tools/LineRoughnessTool.h"

#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "tools/LineMarker.h"
#include "tools/ResultPanel.h"
#include "tools/Roughness.h"
#include "tools/RoughnessResults.h"
#include "views/BufferView.h"
#include "views/ToolInfoReadout.h"

CLineRoughnessTool::~CLineRoughnessTool()
{
    // Virtual dispatch in a destructor stops at this class; the qualified name says so openly.
    CLineRoughnessTool::Cancel();
}

BOOL CLineRoughnessTool::Attach(CViewArea* area)
{
    CCrossSectionTool::Attach(area);
    CLineMarker* marker = GetMarker();
    if (!area || !marker)
        return TRUE;
    // Across the whole width at half height.
    const CSize size = GetAreaSize();
    // In an area of 400 by 300 the base rectangle becomes (0, 150) to (400, 151).
    marker->SetExtent(static_cast<short>(size.cx), 1);
    marker->SetOrigin(0, size.cy / 2);
    marker->Show();
    UpdateReadout();
    Publish();
    UpdateSection();
    return TRUE;
}

void CLineRoughnessTool::Cancel()
{
    if (CResultPanel* results = FindResultPanel()) {
        results->SetView(nullptr);
        results->Reset();
    }
    CCrossSectionTool::Cancel();
}

void CLineRoughnessTool::OnLButtonUp(UINT, CPoint)
{
    Publish();
}

void CLineRoughnessTool::Publish()
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    CBufferView* section = panel ? panel->GetSectionView() : nullptr;
    CDataSet* data = section ? section->GetDataSet() : nullptr;
    CDataBuffer* profile = data ? data->GetBuffer(0, 0) : nullptr;
    CLineOperation* lines = section ? section->GetLineOperationObject() : nullptr;
    // With a link missing the Result panel keeps what it shows, unlike a failed calculation, which
    // reaches ShowRoughness as null statistics.
    if (!GetMarker() || !GetView() || !profile || !lines)
        return;
    RoughnessStats stats;
    const BOOL ok =
        CalcLineRoughness(profile, lines, profile->GetCurLine(), 0, profile->GetPoints() - 1, TRUE, &stats);
    CBufferView* source = GetSourceView();
    ShowRoughness(FindResultPanel(), source ? source->GetDataSetView() : nullptr, kLineRoughnessRows,
                  ok ? &stats : nullptr, m_sectionLength, profile->GetDimUnit(0), profile->GetDimUnit(2));
}

BOOL CLineRoughnessTool::Compute()
{
    CDataSetView* display = GetSectionDisplay();
    if (!display)
        return TRUE;
    // The panel is pointed at the section's display before it stores, and the section opens after
    // that. Without a panel the section opens all the same.
    if (CResultPanel* results = FindResultPanel()) {
        results->SetView(display);
        results->Store();
    }
    OpenSection(display);
    return TRUE;
}
