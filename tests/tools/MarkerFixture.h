// MarkerFixture: a marker of each kind driven on the F64 / A300 area through a tool double that
// counts what the marker tells it, with gestures at area and grip positions and the pixels the
// area shows.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Clock.h"
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "platform/Messages.h"
#include "tests/support/app/ToolFixtures.h"
#include "tools/Marker.h"
#include "tools/MarkerGrip.h"
#include "tools/Tool.h"
#include "views/ViewArea.h"

#include <functional>
#include <initializer_list>

// A tool that owns one marker made by a factory when it attaches, and counts the marker's calls.
class CMarkerHostTool : public CTool
{
public:
    using Factory = std::function<CMarker*(CViewArea*)>;
    // activate FALSE: the marker stays inactive.
    explicit CMarkerHostTool(Factory factory, int* deletions = nullptr, bool activate = true)
        : m_factory(std::move(factory)), m_deletions(deletions), m_activate(activate)
    {
    }
    ~CMarkerHostTool() override
    {
        CMarkerHostTool::Cancel();
        if (m_deletions)
            ++*m_deletions;
    }

    int GetType() const override { return kMeasureLength; }
    BOOL Attach(CViewArea* area) override
    {
        CTool::Attach(area);
        if (area && !marker) {
            marker = m_factory(area);
            area->SetMarker(marker);
            if (m_activate)
                marker->Activate();
        }
        return TRUE;
    }
    void Cancel() override
    {
        if (!marker)
            return;
        marker->Hide();
        if (CViewArea* area = GetView())
            area->SetMarker(nullptr);
        delete marker;
        marker = nullptr;
    }
    void UpdateReadout() override
    {
        ++readouts;
        if (onReadout)
            onReadout();
    }
    void OnMarkerChanged(CMarker* changed) override
    {
        ++changes;
        lastChanged = changed;
    }

    CMarker* marker = nullptr;
    int readouts = 0;
    int changes = 0;
    CMarker* lastChanged = nullptr;
    std::function<void()> onReadout;

protected:
    BOOL Compute() override { return TRUE; }

private:
    Factory m_factory;
    int* m_deletions;
    bool m_activate;
};

// A memory context holding a bitmap of the size filled with the background, for what a marker
// or a grip draws off the screen; the bitmap is taken out of the context when it goes.
struct SMemoryPicture
{
    SMemoryPicture(CSize size, COLORREF background)
    {
        created = dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, size.cx, size.cy);
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, size.cx, size.cy, background);
    }
    ~SMemoryPicture() { dc.SelectObject(old); }
    SMemoryPicture(const SMemoryPicture&) = delete;
    SMemoryPicture& operator=(const SMemoryPicture&) = delete;

    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    BOOL created = FALSE;
};

class MarkerFixture : public ToolFixture
{
protected:
    // F64 shown, resized to A300 unless told.
    void ShowArea(bool a300 = true)
    {
        ShowF64();
        if (a300)
            ResizeToA300();
    }

    // The tool installed on the area with a marker of type M; hidden unless shown.
    template <class M>
    M* Start(bool show = false, bool activate = true)
    {
        m_tool = new CMarkerHostTool([](CViewArea* area) { return new M(area); }, &m_toolDeletions, activate);
        Area()->SetTool(m_tool);
        if (show)
            m_tool->marker->Show();
        return static_cast<M*>(m_tool->marker);
    }

    void Press(CPoint p, UINT keys = 0) { SimulateMouse(Area(), WM_LBUTTONDOWN, p, keys); }
    void Move(CPoint p, UINT keys = MK_LBUTTON) { SimulateMouse(Area(), WM_MOUSEMOVE, p, keys); }
    void Release(CPoint p, UINT keys = 0) { SimulateMouse(Area(), WM_LBUTTONUP, p, keys); }
    void Drag(CPoint from, CPoint to, UINT keys = 0)
    {
        Press(from, keys);
        Move(to, MK_LBUTTON | keys);
        Release(to, keys);
    }
    // A press on grip `index` of the marker (at its marked point).
    void PressGrip(CMarker* marker, int index)
    {
        CMarkerGrip* grip = marker->GetGrip(index);
        ASSERT_NE(grip, nullptr) << index;
        SimulateMouse(grip, WM_LBUTTONDOWN, CPoint(CMarkerGrip::kHotOffset, CMarkerGrip::kHotOffset));
    }
    // Grip index dragged to an area point, released on the area (which holds the capture).
    void DragGrip(CMarker* marker, int index, CPoint to)
    {
        PressGrip(marker, index);
        Move(to);
        Release(to);
    }
    static CPoint GripAt(CMarker* marker, int index)
    {
        CMarkerGrip* grip = marker->GetGrip(index);
        return grip ? grip->GetPosition() : CPoint(-1, -1);
    }

    // The area as it shows, grips composed in.
    SRgbImage Shown() const { return GetWindowImage(Area()); }
    // The area's own pixel.
    COLORREF Pixel(CPoint p) const { return GetWindowPixel(Area(), p); }

    // The band a marker draws, drawn once more as the marker draws it.
    void XorAgain(std::initializer_list<std::pair<CPoint, CPoint>> segments, const CRect* rect = nullptr)
    {
        CClientDC dc(Area());
        CMarkerPen pen(&dc, TRUE);
        for (const auto& s : segments) {
            dc.MoveTo(s.first);
            dc.LineTo(s.second);
        }
        if (rect)
            dc.Rectangle(rect->left, rect->top, rect->right, rect->bottom);
    }

    CMarkerHostTool* m_tool = nullptr;
    int m_toolDeletions = 0;
};
