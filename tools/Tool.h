// CTool: the base of the measuring and selection tools. A tool runs on one image area, which
// owns it while it runs, forwards the mouse to it and its marker, and deletes it when it ends:
// a double click applies it (its final action, Compute), a right click cancels it. While it
// runs, a valid readout of the Tool Info panel is mirrored into the shown data set's "Tool"
// info group, which goes again with the tool; neither step marks the data set modified.
#pragma once

#include "core/Vector3.h"
#include "platform/Types.h"

class CBufferView;
class CDataBuffer;
class CDataSet;
class CMarker;
class CToolInfoReadout;
class CViewArea;

class CTool
{
public:
    // Tool ids.
    enum
    {
        kMeasureLength = 0,
        kDistance = 1,
        kAngle = 2,
        kZoomArea = 3,
        kMovePath = 4,
        kCrossSection = 5,
        kSpecPath = 6,
        kSpecPoint = 7,
        kAreaRoughness = 8,
        kLineRoughness = 9,
        kCutOutArea = 10,
        kLineLevel = 11,
        kToolCount = 12,
    };

    // The info group of the shown data set that mirrors the readout while a tool runs.
    static constexpr const char* kToolGroup = "Tool";
    // The unit of angles: the degree sign of the code page.
    static constexpr const char* kDegreeUnit = "\xB0";
    // The beep of a tool that refuses to act (a zoom of no size, a cut without area).
    static constexpr UINT kRefusedBeep = 0xFFFFFFFF;

    CTool() = default;
    // Removes the "Tool" group from the shown data set and clears the Tool Info panel. Every
    // tool's own destructor runs its Cancel first.
    virtual ~CTool();
    CTool(const CTool&) = delete;
    CTool& operator=(const CTool&) = delete;

    virtual int GetType() const = 0;
    virtual CViewArea* GetView() const { return m_area; }
    // Keeps the area (NULL: the area is gone); the tools create their marker here.
    virtual BOOL Attach(CViewArea* area);
    // The final action with the busy flag set meanwhile; Compute's result.
    virtual BOOL Apply();
    // Ends the tool without its final action.
    virtual void Cancel() {}
    // Shows the marker's current measurement.
    virtual void UpdateReadout() {}
    // The marker committed a change: the readout is brought up to date and, when valid, its
    // visible rows go into the "Tool" group, row 1 above row 2, without marking the data set
    // modified. Overrides call it first.
    virtual void OnMarkerChanged(CMarker* marker);
    // The area's left button went up, after the marker saw it.
    virtual void OnLButtonUp(UINT flags, CPoint point);

    // TRUE while the final action runs; a busy tool is not cancelled.
    BOOL IsBusy() const { return m_busy; }
    // The readout holds a measurement worth mirroring into the data set.
    BOOL IsReadoutValid() const { return m_readoutValid; }

    // The area's Tool Info panel; NULL without area or panel.
    CToolInfoReadout* GetToolInfoPanel() const;
    // The buffer view whose data view holds the area, its data set and the buffer it shows;
    // NULL where a link is missing.
    CBufferView* GetSourceView() const;
    CDataSet* GetDataSet() const;
    CDataBuffer* GetSourceBuffer() const;

protected:
    virtual BOOL Compute() = 0;

    void SetReadoutValid(BOOL valid) { m_readoutValid = valid; }

    // Creates the tool's marker on the area when it has none yet (a tool attached again keeps
    // its marker) and hands it to the area; the tool then sets its options and activates it.
    template <class TMarker>
    TMarker* PlaceMarker(TMarker*& marker)
    {
        if (!marker)
            marker = new TMarker(m_area);
        HandMarkerToArea(marker);
        return marker;
    }
    // The common cancel: the marker is hidden, taken from the area and deleted.
    template <class TMarker>
    void DropMarker(TMarker*& marker)
    {
        CMarker* dropped = marker;
        marker = nullptr;
        DeleteMarker(dropped);
    }

    // The area's view kind is a line view ("LineView", "DualLineView": the vertical axis is the
    // value) or an image view ("TopView", "ShadeView": the value is the sample under a pixel).
    BOOL IsOnLineView() const;
    BOOL IsOnImageView() const;
    // The view's axes share one unit (X, Y and, on a line view, Z), so that distances and
    // angles between its points make sense.
    BOOL HasEqualAxisUnits(const CToolInfoReadout& panel) const;
    // Row 1 with the label and "undef.": the view cannot give this measurement.
    static void ShowUndefined(CToolInfoReadout& panel, const char* label);
    // The area's client size; (0, 0) without an area.
    CSize GetAreaSize() const;
    // The physical position of a pixel of the area; (0, 0, 0) without an area.
    CVector3 PixelToXYZ(CPoint point) const;

    // The physical position of a pixel as a point of a figure: on an image view its z (the
    // sample under it) is dropped.
    CVector3 FigurePoint(CPoint point) const;
    // The physical length |XYZ(to) - XYZ(from)| of a path between two pixels; the height
    // counts only where its unit is that of X.
    double PathLength(CPoint from, CPoint to) const;
    // The readout of the path tools, once attached: the area's units, row 1 "Length:" in the
    // X unit (row 2's unit the Z unit, the row hidden), the panel shown.
    void ShowLengthReadout();
    // The same for the rectangle tools, with row 1 "Size:".
    void ShowSizeReadout();
    // The readout of the tools that measure within the view's plane, once attached: the area's
    // units; where the axes share one unit the readout is valid and row 1 shows the label in
    // the unit (the X unit for NULL), elsewhere the label with "undef."; row 2 hidden, the
    // panel shown.
    void ShowPlaneReadout(const char* label, const char* unit);
    // The length in the X-Y plane of the bottom and left edges of a rectangle of pixels.
    double PlanarWidth(const CRect& r) const;
    double PlanarHeight(const CRect& r) const;

private:
    void ShowRow1Readout(const char* label);
    void HandMarkerToArea(CMarker* marker);
    void DeleteMarker(CMarker* marker);

    BOOL m_busy = FALSE;
    CViewArea* m_area = nullptr;
    BOOL m_readoutValid = FALSE;
};
