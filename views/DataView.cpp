#include "views/DataView.h"

#include "views/BufferView.h"

namespace
{
UINT g_nextDataViewId = 1;
} // namespace

CDataView::CDataView(CBufferView* owner) : CEventSource(FALSE), m_owner(owner)
{
    Create(nullptr, "", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 5, 5), owner, g_nextDataViewId++);
}

CDataView::~CDataView() = default;

short CDataView::GetProjectedSize(short)
{
    return 0;
}

void CDataView::PostNcDestroy()
{
    if (m_owner)
        m_owner->ForgetView(this);
    m_owner = nullptr;
    CBaseWnd::PostNcDestroy();
}

void CDataView::OnButtonDown(UINT, CPoint)
{
    if (m_owner)
        m_owner->OnButtonPressed();
}

void CDataView::OnLButtonDown(UINT flags, CPoint point)
{
    OnButtonDown(flags, point);
    Default();
}

void CDataView::OnRButtonDown(UINT flags, CPoint point)
{
    OnButtonDown(flags, point);
    Default();
}
