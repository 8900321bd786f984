#include "tools/CrossSectionTool.h"

#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "tools/LineMarker.h"
#include "tools/SectionProfile.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/LineOperationList.h"
#include "views/ToolInfoPanel.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"
#include "views/ViewTypes.h"

namespace
{
constexpr const char* kSectionChannel = "CrossSection";
constexpr const char* kSectionGroup = "Section";
} // namespace

CCrossSectionTool::~CCrossSectionTool()
{
    CCrossSectionTool::Cancel();
}

BOOL CCrossSectionTool::Attach(CViewArea* area)
{
    m_sectionLength = 0.0;
    CTool::Attach(area);
    SetReadoutValid(FALSE);
    if (!area)
        return TRUE;
    CToolInfoReadout* panel = GetToolInfoPanel();
    PlaceMarker(m_marker);
    // One arrow at the end; the line stays inside the area.
    m_marker->SetEndArrow(TRUE);
    m_marker->SetStartArrow(FALSE);
    m_marker->SetClampToArea(TRUE);
    m_marker->Activate();
    if (!panel)
        return TRUE;
    SetReadoutValid(m_readout.Attach(area, panel));
    panel->CreateSectionView();
    if (CBufferView* section = panel->GetSectionView()) {
        CBufferView* source = GetSourceView();
        if (CDataSet* data = section->GetDataSet()) {
            data->SetChannelName(0, kSectionChannel);
            data->SetFrameCount(0, 1);
            data->CreateBuffer(0, 0, 2, 1, 0);
            if (source)
                data->CopyInfos(source->GetDataSet());
        }
        section->SetLineOperation(CLineOperationList::kRaw);
        if (source)
            section->SetZRange(source->GetZRange());
        section->SetViewKind(CViewTypes::kLineView);
        m_sourceEvents.Subscribe(source, CEventListener(this, &CCrossSectionTool::OnSourceViewEvent));
    }
    panel->ShowReadout();
    return TRUE;
}

void CCrossSectionTool::Cancel()
{
    m_sourceEvents.Reset();
    DropMarker(m_marker);
}

void CCrossSectionTool::UpdateReadout()
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    if (!panel || !IsReadoutValid() || !m_marker)
        return;
    m_sectionLength = m_readout.Update(GetView(), panel, m_marker->GetStart(), m_marker->GetEnd());
    UpdateSection();
}

void CCrossSectionTool::OnMarkerChanged(CMarker* marker)
{
    CTool::OnMarkerChanged(marker);
    UpdateSection();
}

void CCrossSectionTool::OnSourceViewEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case CBufferView::kDataSetReplaced:
    case CBufferView::kBufferSelected:
    case CBufferView::kSizeChanged:
    case CBufferView::kChannelChanged:
    case CBufferView::kFrameChanged:
    case CBufferView::kLineOpChanged:
    case CBufferView::kZRangeChanged: {
        CToolInfoReadout* panel = GetToolInfoPanel();
        CBufferView* section = panel ? panel->GetSectionView() : nullptr;
        CBufferView* source = GetSourceView();
        if (section && source) {
            section->SetZRange(source->GetZRange());
            UpdateSection();
        }
        break;
    }
    case CBufferView::kDestroying:
        m_sourceEvents.Reset();
        break;
    default:
        break;
    }
}

void CCrossSectionTool::UpdateSection()
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    CBufferView* section = panel ? panel->GetSectionView() : nullptr;
    CDataSet* profile = section ? section->GetDataSet() : nullptr;
    CViewArea* area = GetView();
    if (!profile || !m_marker || !area)
        return;
    const CPoint start = m_marker->GetStart();
    const CPoint end = m_marker->GetEnd();
    CBufferView* source = GetSourceView();
    SampleSection(profile, source ? source->GetBuffer() : nullptr, source ? source->GetLineOperationObject() : nullptr,
                  area->PixelToSample(start.x, start.y), area->PixelToSample(end.x, end.y), m_sectionLength);
}

CDataSetView* CCrossSectionTool::GetSectionDisplay() const
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    CBufferView* section = panel ? panel->GetSectionView() : nullptr;
    return section ? section->GetDataSetView() : nullptr;
}

BOOL CCrossSectionTool::Compute()
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    CBufferView* section = panel ? panel->GetSectionView() : nullptr;
    CDataSetView* display = section ? section->GetDataSetView() : nullptr;
    CDataBuffer* profile = section ? section->GetBuffer() : nullptr;
    CDataSet* data = display ? display->GetDataSet() : nullptr;
    if (!profile || !data)
        return TRUE;
    data->SelectGroup(kSectionGroup, 0);
    data->SetInfo("SectionRange",
                  CToolInfoPanel::FormatValue("%.3g%s", profile->GetDimRange(2), profile->GetDimUnit(2)), 0);
    data->SetInfo("SectionLen", CToolInfoPanel::FormatValue("%.3g%s", m_sectionLength, profile->GetDimUnit(0)), 0);
    OpenSection(display);
    return TRUE;
}

void CCrossSectionTool::OpenSection(CDataSetView* display) const
{
    CAppServices* app = GetAppServices();
    CDocumentView* view = app ? app->NewDocumentView() : nullptr;
    if (!view)
        return;
    view->CopyDataSetView(display, TRUE);
    CDataSetView* copy = view->GetDataSetView();
    CBufferView* shown = copy ? copy->GetFirstView() : nullptr;
    if (!shown)
        return;
    if (CBufferView* source = GetSourceView()) {
        shown->SetGraphMode(source->GetGraphMode());
        shown->SetViewMode(source->GetViewMode());
        shown->SetViewSize(source->GetViewSize());
    }
    view->FitFrameToView(shown);
}
