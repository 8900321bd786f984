// CViewArea: the image area of a data view, the window that tools and markers work on. It
// belongs to its data view (also its parent window), which places and sizes it.
#pragma once

#include "core/BaseWnd.h"
#include "core/Vector3.h"
#include "platform/Types.h"

class CDataView;
class CDC;

class CViewArea : public CBaseWnd
{
public:
    // Creates the window: visible child, clip-siblings, (0, 0) 5 by 5, inside the owner.
    explicit CViewArea(CDataView* owner);
    ~CViewArea() override;

    CDataView* GetOwner() const { return m_owner; }
    // The owner's view-kind index.
    WORD GetViewKind() const;

    virtual BOOL SupportsTool(int type) const;
    // The physical coordinates of a pixel of the area; the base gives (x, y, 0).
    virtual CVector3 PixelToXYZ(int x, int y) const;
    // (point index, line index) of a pixel; the base gives (0, 0).
    virtual CPoint PixelToSample(int x, int y) const;

protected:
    // The kinds paint everything themselves.
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    CDataView* m_owner;
};
