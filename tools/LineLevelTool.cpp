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
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

CLineLevelTool::~CLineLevelTool()
{
    CLineLevelTool::Cancel();
}

BOOL CLineLevelTool::Attach(CViewArea* area)
{
    CTool::Attach(area);
    SetReadoutValid(FALSE);
    if (!area)
        return TRUE;
    CToolInfoReadout* panel = GetToolInfoPanel();
    PlaceMarker(m_marker);
    m_marker->SetEndArrow(TRUE);
    m_marker->SetStartArrow(TRUE);
    m_marker->SetClampToArea(TRUE);
    m_marker->Activate();
    if (panel)
        SetReadoutValid(m_readout.Attach(area, panel));
    return TRUE;
}

void CLineLevelTool::Cancel()
{
    DropMarker(m_marker);
}

void CLineLevelTool::UpdateReadout()
{
    if (m_marker && IsReadoutValid())
        m_readout.Update(GetView(), GetToolInfoPanel(), m_marker->GetStart(), m_marker->GetEnd());
}

BOOL CLineLevelTool::Compute()
{
    CViewArea* area = GetView();
    if (!m_marker || !area) {
        MessageBeep(CCutOutAreaTool::kRefusedBeep);
        return FALSE;
    }
    CBufferView* source = GetSourceView();
    CDataBuffer* buffer = source ? source->GetBuffer() : nullptr;
    if (!buffer)
        return TRUE;
    const CPoint start = m_marker->GetStart();
    const CPoint end = m_marker->GetEnd();
    const CPoint s = area->PixelToSample(start.x, start.y);
    const CPoint e = area->PixelToSample(end.x, end.y);
    CDocumentView* view = nullptr;
    if (CDataBuffer* copy = CutOutToNewDocument(source, CRect(0, 0, buffer->GetPoints(), buffer->GetLines()), &view))
        LevelLines(copy, source->GetLineOperationObject(), s.x, s.y, e.x, e.y);
    // The copy holds the levelled rows: shown as they are.
    if (CBufferView* shown = ShowCutOut(view, source, TRUE)) {
        shown->SetLineOperation(CLineOperationList::kRaw);
        shown->SetZRange(shown->GetAutoZRange());
    }
    return TRUE;
}
