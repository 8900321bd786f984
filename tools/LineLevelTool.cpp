/*
 * Opens a levelled copy of the image that the tool's line is drawn on. Compute turns the line's
 * ends from area pixels into sample positions, cuts the source out into a new document and levels
 * that copy, leaving the marker as it is.
 */
#include "tools/LineLevelTool.h"

#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "platform/MessageBox.h"
#include "tools/CutOut.h"
#include "tools/CutOutAreaTool.h"
#include "tools/LineLevel.h"
#include "tools/LineMarker.h"
#include "views/BufferView.h"
#include "views/LineOperationList.h"
#include "views/ViewArea.h"

BOOL CLineLevelTool::Attach(CViewArea* area)
{
    CMeasureLengthTool::Attach(area);
    if (CLineMarker* marker = GetMarker())
        marker->SetClampToArea(TRUE);
    return TRUE;
}

BOOL CLineLevelTool::Compute()
{
    CViewArea* area = GetView();
    CLineMarker* marker = GetMarker();
    if (!marker || !area) {
        MessageBeep(CTool::kRefusedBeep);
        return FALSE;
    }
    CBufferView* source = GetSourceView();
    CDataBuffer* buffer = source ? source->GetBuffer() : nullptr;
    // Without a buffer there is nothing to copy, yet this returns TRUE without a beep; FALSE is
    // kept for a missing marker or area.
    if (!buffer)
        return TRUE;
    const CPoint start = marker->GetStart();
    const CPoint end = marker->GetEnd();
    const CPoint s = area->PixelToSample(start.x, start.y);
    const CPoint e = area->PixelToSample(end.x, end.y);
    CDocumentView* view = nullptr;
    // The rectangle spans all points and lines, so a sample position in the source means the same
    // sample in the copy.
    if (CDataBuffer* copy = CutOutToNewDocument(source, CRect(0, 0, buffer->GetPoints(), buffer->GetLines()), &view))
        LevelLines(copy, source->GetLineOperationObject(), s.x, s.y, e.x, e.y);
    // The copy holds the levelled rows: shown as they are.
    if (CBufferView* shown = ShowCutOut(view, source, TRUE)) {
        shown->SetLineOperation(CLineOperationList::kRaw);
        shown->SetZRange(shown->GetAutoZRange());
    }
    return TRUE;
}
