/*
 * Samples the source image along a marked line and shows the profile in the panel's section view.
 * Attach prepares that view and subscribes to the source view. Marker changes, readout updates and
 * source events all end in UpdateSection, which resamples the line using the length last stored in
 * m_sectionLength. Compute writes the length and value range into the section's data set and opens
 * a copy of its display as a new document.
 */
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

#include <cmath>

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
    // Cleared before anything can return early, so no length or unit match from an earlier view
    // survives a new Attach.
    m_sectionLength = 0.0;
    m_unitsEqual = FALSE;
    CMeasureLengthTool::Attach(area);
    CLineMarker* marker = GetMarker();
    CToolInfoReadout* panel = GetToolInfoPanel();
    if (!area || !marker)
        return TRUE;
    marker->SetStartArrow(FALSE);
    marker->SetClampToArea(TRUE);
    if (!panel)
        return TRUE;
    // The vertical axis is z on a line view and y on an image; lengths across both axes only make
    // sense when the units match.
    m_unitsEqual = panel->GetXUnit() == (IsOnLineView() ? panel->GetZUnit() : panel->GetYUnit());
    panel->CreateSectionView();
    if (CBufferView* section = panel->GetSectionView()) {
        CBufferView* source = GetSourceView();
        if (CDataSet* data = section->GetDataSet()) {
            data->SetChannelName(0, kSectionChannel);
            data->SetFrameCount(0, 1);
            data->CreateBuffer(0, 0, 2, 1, 0);
            // The section's data set takes over the source's infos, so they are there when Compute
            // copies the display.
            if (source)
                data->CopyInfos(source->GetDataSet());
        }
        // SampleSection already receives the source's line operation; a second one in the section
        // view would change the profile again.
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
    // Listening stops before the marker goes, so no source event starts an update during the
    // teardown.
    m_sourceEvents.Reset();
    CMeasureLengthTool::Cancel();
}

double CCrossSectionTool::ShownLength() const
{
    CLineMarker* marker = GetMarker();
    if (!marker)
        return 0.0;
    CVector3 d = PixelToXYZ(marker->GetEnd()) - PixelToXYZ(marker->GetStart());
    // With different units the two axes cannot be combined, so only the horizontal distance
    // counts.
    if (!m_unitsEqual)
        return std::fabs(d.x);
    // On an image a step of (3, 4, 2) counts as 5, since height is left out; on a line view z is
    // the vertical axis and stays in.
    if (IsOnImageView())
        d.z = 0.0;
    return Length(d);
}

void CCrossSectionTool::UpdateReadout()
{
    if (!GetToolInfoPanel() || !IsReadoutValid())
        return;
    CMeasureLengthTool::UpdateReadout();
    // The length must be stored before UpdateSection, which hands it to SampleSection.
    m_sectionLength = ShownLength();
    UpdateSection();
}

void CCrossSectionTool::OnMarkerChanged(CMarker* marker)
{
    // The resampling below uses the length from the last valid UpdateReadout; it does not compute
    // a new one itself.
    CTool::OnMarkerChanged(marker);
    UpdateSection();
}

void CCrossSectionTool::OnSourceViewEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    // Each of these changes can alter the samples or their range, so they share one reaction: take
    // over the Z range, then resample.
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
        // The subscription must not outlast the view it listens to.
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
    CLineMarker* marker = GetMarker();
    if (!profile || !marker || !area)
        return;
    const CPoint start = marker->GetStart();
    const CPoint end = marker->GetEnd();
    CBufferView* source = GetSourceView();
    // The line's ends go in as sample positions, start first, so the profile runs in the direction
    // of the arrow.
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
    // Without a profile nothing opens, yet the result is still TRUE.
    if (!profile || !data)
        return TRUE;
    // The group is selected first so that both infos land in "Section"; they are written before
    // OpenSection so that the copy contains them.
    data->SelectGroup(kSectionGroup, 0);
    data->SetInfo("SectionRange",
                  CToolInfoPanel::FormatValue("%.3g%s", profile->GetDimRange(2), profile->GetDimUnit(2)), 0);
    // Three significant digits with the unit directly behind: 12.3456 and "nm" become "12.3nm".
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
    // Without a source view the copy keeps the settings it came with.
    if (CBufferView* source = GetSourceView()) {
        shown->SetGraphMode(source->GetGraphMode());
        shown->SetViewMode(source->GetViewMode());
        shown->SetViewSize(source->GetViewSize());
    }
    // The window is fitted last, after the view size has been set.
    view->FitFrameToView(shown);
}
