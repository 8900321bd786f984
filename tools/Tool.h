// CTool: the base of the measuring and selection tools. A tool runs on one image area, which
// owns it while it runs, forwards the mouse to it and its marker, and deletes it when it ends:
// a double click applies it (its final action, Compute), a right click cancels it.
#pragma once

#include "platform/Types.h"

class CMarker;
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

    CTool() = default;
    virtual ~CTool() = default;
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
    // The marker committed a change.
    virtual void OnMarkerChanged(CMarker* marker);
    // The area's left button went up, after the marker saw it.
    virtual void OnLButtonUp(UINT flags, CPoint point);

    // TRUE while the final action runs; a busy tool is not cancelled.
    BOOL IsBusy() const { return m_busy; }

protected:
    virtual BOOL Compute() = 0;

private:
    BOOL m_busy = FALSE;
    CViewArea* m_area = nullptr;
};
