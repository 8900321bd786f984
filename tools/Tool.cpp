/*
 * Gives the measuring and selection tools their common ground: the link to the image area, the
 * conversion of pixels to physical positions, the Tool Info readout and the marker's lifetime. The
 * stored area is the root of the lookups: panel, buffer view, data set and buffer are reached
 * through it afresh on each call, so they come back null once the area is cleared. A committed
 * marker change passes through OnMarkerChanged, which refreshes a valid readout and copies its
 * visible rows into the data set's info group; the destructor removes that group.
 */
#include "tools/Tool.h"

#include <cmath>

#include "core/BaseWnd.h"
#include "core/DataSet.h"
#include "tools/Marker.h"
#include "views/BufferView.h"
#include "views/DataView.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewTypes.h"
#include "views/ViewArea.h"

namespace
{
// Runs a change of the data set's infos with its modified flag kept: mirroring a readout is
// no edit of the operator's.
template <class TChange>
void KeepingModified(CDataSet* dataSet, TChange change)
{
    // The value returned here is put back after the change, so it must be taken before the change
    // runs.
    const BOOL modified = dataSet->SetModified(FALSE);
    change();
    dataSet->SetModified(modified);
}
} // namespace

// Reaches the data set and the panel through m_area, so after Attach with a null area neither step
// does anything.
CTool::~CTool()
{
    // The group goes even when the panel went first: it must not stay in the data set's file.
    if (CDataSet* dataSet = GetDataSet())
        KeepingModified(dataSet, [dataSet] { dataSet->RemoveGroup(kToolGroup); });
    if (CToolInfoReadout* panel = GetToolInfoPanel())
        panel->Clear();
}

BOOL CTool::Attach(CViewArea* area)
{
    m_area = area;
    return TRUE;
}

BOOL CTool::Apply()
{
    m_busy = TRUE;
    const BOOL result = Compute();
    // Writes to the tool after Compute has returned, so a Compute must not delete its own tool.
    m_busy = FALSE;
    return result;
}

void CTool::OnMarkerChanged(CMarker*)
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    // A readout that is not valid is not refreshed here either, since UpdateReadout is called only
    // after this test.
    if (!panel || !m_readoutValid)
        return;
    CDataSet* dataSet = GetDataSet();
    if (!dataSet)
        return;
    // The marker tells the tool before it updates the readout: a commit without a drag (a
    // first click's default figure) would otherwise store the readout of before.
    UpdateReadout();
    KeepingModified(dataSet, [dataSet, panel] {
        dataSet->SelectGroup(kToolGroup, 0);
        // Each new entry goes to the top, so row 1 ends above row 2.
        if (panel->IsInfo2Visible())
            dataSet->SetInfo(panel->GetInfo2Label(), panel->GetInfo2Text(), 0);
        if (panel->IsInfo1Visible())
            dataSet->SetInfo(panel->GetInfo1Label(), panel->GetInfo1Text(), 0);
    });
}

void CTool::OnLButtonUp(UINT, CPoint) {}

CToolInfoReadout* CTool::GetToolInfoPanel() const
{
    return m_area ? m_area->GetToolInfoPanel() : nullptr;
}

CBufferView* CTool::GetSourceView() const
{
    // Climbs from the area to its data view and on to that view's owner; GetDataSet and
    // GetSourceBuffer pass a null from here on to their callers.
    CDataView* view = m_area ? m_area->GetOwner() : nullptr;
    return view ? view->GetOwner() : nullptr;
}

CDataSet* CTool::GetDataSet() const
{
    CBufferView* source = GetSourceView();
    return source ? source->GetDataSet() : nullptr;
}

CDataBuffer* CTool::GetSourceBuffer() const
{
    CBufferView* source = GetSourceView();
    return source ? source->GetBuffer() : nullptr;
}

BOOL CTool::IsOnLineView() const
{
    const WORD kind = m_area ? m_area->GetViewKind() : static_cast<WORD>(CViewTypes::kNone);
    return kind == CViewTypes::kLineView || kind == CViewTypes::kDualLineView;
}

BOOL CTool::IsOnImageView() const
{
    const WORD kind = m_area ? m_area->GetViewKind() : static_cast<WORD>(CViewTypes::kNone);
    return kind == CViewTypes::kTopView || kind == CViewTypes::kShadeView;
}

BOOL CTool::HasEqualAxisUnits(const CToolInfoReadout& panel) const
{
    const CString xUnit = panel.GetXUnit();
    // A line view needs all three units equal, an image view only X and Y; on any other kind of
    // view the result is FALSE even with equal units.
    if (IsOnLineView())
        return panel.GetYUnit() == xUnit && panel.GetZUnit() == xUnit;
    return IsOnImageView() && panel.GetYUnit() == xUnit;
}

void CTool::ShowUndefined(CToolInfoReadout& panel, const char* label)
{
    panel.SetInfo1Label(label);
    panel.SetInfo1Unit("");
    panel.SetInfo1Text("undef.");
    panel.ShowInfo1();
}

CSize CTool::GetAreaSize() const
{
    return m_area ? GetClientSize(m_area) : CSize(0, 0);
}

CVector3 CTool::PixelToXYZ(CPoint point) const
{
    return m_area ? m_area->PixelToXYZ(point.x, point.y) : CVector3(0, 0, 0);
}

CVector3 CTool::FigurePoint(CPoint point) const
{
    CVector3 position = PixelToXYZ(point);
    if (IsOnImageView())
        position.z = 0.0;
    return position;
}

double CTool::PathLength(CPoint from, CPoint to) const
{
    CVector3 d = PixelToXYZ(to) - PixelToXYZ(from);
    // A height in another unit than the positions would count as if it were one of them.
    const CToolInfoReadout* panel = GetToolInfoPanel();
    // Without a panel there are no units to compare and z stays in. A difference of (3, 0, 4)
    // gives 5 with equal units and 3 with different ones.
    if (panel && panel->GetZUnit() != panel->GetXUnit())
        d.z = 0.0;
    return Length(d);
}

void CTool::ShowLengthReadout()
{
    ShowRow1Readout("Length:");
}

void CTool::ShowSizeReadout()
{
    ShowRow1Readout("Size:");
}

void CTool::ShowPlaneReadout(const char* label, const char* unit)
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    if (!panel)
        return;
    // Needs no test of m_area, because a panel is only found through an area. It must precede the
    // comparison, which reads the units from the panel.
    m_area->SetToolInfoUnits();
    // The flag set here also decides whether OnMarkerChanged copies the readout into the data set.
    SetReadoutValid(HasEqualAxisUnits(*panel));
    if (IsReadoutValid()) {
        panel->SetInfo1Label(label);
        panel->SetInfo1Unit(unit ? CString(unit) : panel->GetXUnit());
        panel->ShowInfo1();
    } else {
        ShowUndefined(*panel, label);
    }
    panel->HideInfo2();
    panel->ShowReadout();
}

double CTool::PlanarWidth(const CRect& r) const
{
    // Both x and y count, because a horizontal pixel edge need not run along the physical x axis:
    // an edge of 3 in x and 4 in y measures 5.
    const CVector3 d = PixelToXYZ(CPoint(r.right, r.bottom)) - PixelToXYZ(CPoint(r.left, r.bottom));
    return std::sqrt(d.x * d.x + d.y * d.y);
}

double CTool::PlanarHeight(const CRect& r) const
{
    const CVector3 d = PixelToXYZ(CPoint(r.left, r.top)) - PixelToXYZ(CPoint(r.left, r.bottom));
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// Leaves the readout's valid flag as it is, unlike ShowPlaneReadout.
void CTool::ShowRow1Readout(const char* label)
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    if (!panel)
        return;
    m_area->SetToolInfoUnits();
    panel->SetInfo1Label(label);
    panel->ShowInfo1();
    panel->HideInfo2();
    panel->SetInfo1Unit(panel->GetXUnit());
    panel->SetInfo2Unit(panel->GetZUnit());
    panel->ShowReadout();
}

void CTool::HandMarkerToArea(CMarker* marker)
{
    if (m_area)
        m_area->SetMarker(marker);
}

void CTool::DeleteMarker(CMarker* marker)
{
    if (!marker)
        return;
    marker->Hide();
    // The area must let go of the marker before the delete, or it would keep a dangling pointer; a
    // different marker set there meanwhile stays.
    if (m_area && m_area->GetMarker() == marker)
        m_area->SetMarker(nullptr);
    delete marker;
}
