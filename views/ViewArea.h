// CViewArea: the image area of a data view, the window that tools and markers work on. It
// belongs to its data view (also its parent window), which places and sizes it. It owns the
// running tool, forwards the mouse to the tool and its marker, shows the pointer's position in
// the Tool Info panel and maps pixels to physical coordinates and samples.
#pragma once

#include "core/BaseWnd.h"
#include "core/Callback.h"
#include "core/Vector3.h"
#include "platform/Types.h"
#include "platform/WndRef.h"

class CDataView;
class CDC;
class CMarker;
class CPanel;
class CTool;
class CToolInfoReadout;
class CViewArea;

// Called with the area when its tool has ended.
using CToolEndCallback = CMemberCallback<CViewArea>;

class CViewArea : public CBaseWnd
{
public:
    // Creates the window: visible child, clip-siblings, (0, 0) 5 by 5, inside the owner.
    explicit CViewArea(CDataView* owner);
    ~CViewArea() override;

    // Ends a running tool (a busy one is handed over to the Apply that runs it).
    void OnDestroyed() override;

    CDataView* GetOwner() const { return m_owner; }
    // The owner's view-kind index.
    WORD GetViewKind() const;

    virtual BOOL SupportsTool(int type) const;
    // The physical coordinates of a pixel of the area; the base gives (x, y, 0).
    virtual CVector3 PixelToXYZ(int x, int y) const;
    // (point index, line index) of a pixel; the base gives (0, 0).
    virtual CPoint PixelToSample(int x, int y) const;
    // The units of the readout: "pix", "pix", "?", X and Y shown.
    virtual void SetToolInfoUnits();
    // The marker redraws itself on dc, when there is one.
    virtual void DrawMarker(CDC* dc);

    // Ends a running tool first, then installs the tool (NULL: none) with its end callback; the
    // tool attaches itself and creates its marker.
    void SetTool(CTool* tool, const CToolEndCallback& onEnd = CToolEndCallback());
    // The tool's final action, the end callback, and the tool deleted.
    void ApplyTool();
    // A tool that is not busy is cancelled, the end callback runs and the tool is deleted; the
    // cursor becomes the arrow in any case.
    void EndTool();
    CTool* GetTool() const { return m_tool; }
    void SetMarker(CMarker* marker) { m_marker = marker; }
    CMarker* GetMarker() const { return m_marker; }
    // The Tool Info panel's readout, once a tool was set; NULL without one (or when it is gone).
    CToolInfoReadout* GetToolInfoPanel() const;
    // The marker at (x, y) of dc, for printing and export.
    void DrawMarkerTo(CDC* dc, int x, int y, BOOL live);

    // The cursor shown over the area.
    void SetAreaCursor(HCURSOR cursor) { m_cursor = cursor; }
    HCURSOR GetAreaCursor() const { return m_cursor; }

protected:
    // The kinds paint everything themselves.
    BOOL OnEraseBkgnd(CDC* dc) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

    // A tool runs with an active marker: the mouse goes to them.
    BOOL IsForwarding() const;
    // Takes the tool out, runs the end callback once, deletes the tool.
    void FinishTool();

private:
    CDataView* m_owner;
    HCURSOR m_cursor;
    CTool* m_tool = nullptr;
    CMarker* m_marker = nullptr;
    CToolEndCallback m_onEnd;
    CWndRef<CPanel> m_toolInfo;
    BOOL m_toolInfoLooked = FALSE;
};
