#include "views/ViewArea.h"

#include "platform/WndClass.h"
#include "views/DataView.h"

namespace
{
UINT g_nextAreaId = 1;
} // namespace

CViewArea::CViewArea(CDataView* owner)
    : CBaseWnd(CS_DBLCLKS | CS_OWNDC, nullptr, nullptr), m_owner(owner)
{
    CreateEx(0, GetRegisteredClassName(), "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(0, 0, 5, 5),
             owner, g_nextAreaId++);
}

CViewArea::~CViewArea() = default;

WORD CViewArea::GetViewKind() const
{
    return m_owner ? m_owner->GetKind() : 0xFFFF;
}

BOOL CViewArea::SupportsTool(int) const
{
    return FALSE;
}

CVector3 CViewArea::PixelToXYZ(int x, int y) const
{
    return CVector3(x, y, 0);
}

CPoint CViewArea::PixelToSample(int, int) const
{
    return CPoint(0, 0);
}

BOOL CViewArea::OnEraseBkgnd(CDC*)
{
    return TRUE;
}
