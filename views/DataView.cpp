/*
 * Ties a child window to one buffer and one owning buffer view by adding and removing listeners on
 * both, and passes button presses up to the owner. Follow registers with whichever of the two
 * exists; Unfollow undoes both, the buffer by way of TakeBuffer.
 */
#include "views/DataView.h"

#include "core/DataBuffer.h"
#include "views/BufferView.h"

namespace
{
UINT g_nextDataViewId = 1;
} // namespace

CDataView::CDataView(CBufferView* owner) : CEventSource(FALSE), m_owner(owner)
{
    // Each view takes the next number as its child window id, starting at 1.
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

void CDataView::Follow()
{
    if (m_buffer)
        m_buffer->AddListener(CEventListener(this, &CDataView::OnBufferNotice));
    if (m_owner)
        m_owner->AddListener(CEventListener(this, &CDataView::OnOwnerNotice));
}

void CDataView::Unfollow()
{
    // This also calls OnBufferTaken, so a derived class sees the buffer become NULL while the
    // owner's listener is still in place.
    TakeBuffer(nullptr);
    if (m_owner)
        m_owner->RemoveListener(CEventListener(this, &CDataView::OnOwnerNotice));
}

void CDataView::TakeBuffer(CDataBuffer* buffer)
{
    if (m_buffer)
        m_buffer->RemoveListener(CEventListener(this, &CDataView::OnBufferNotice));
    m_buffer = buffer;
    if (m_buffer)
        m_buffer->AddListener(CEventListener(this, &CDataView::OnBufferNotice));
    OnBufferTaken();
}

void CDataView::TakeLineOperation()
{
    m_lineOp = m_owner ? m_owner->GetLineOperationObject() : nullptr;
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
