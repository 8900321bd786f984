#include "views/DataSetView.h"

#include "core/AppServices.h"
#include "core/DataSet.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/SystemMetrics.h"
#include "views/BufferView.h"
#include "views/FaceFill.h"

#include <algorithm>

namespace
{
UINT g_nextDataSetViewId = 1;

CPointerList& AllViews()
{
    static CPointerList list;
    return list;
}
} // namespace

CDataSetView* CDataSetView::s_active = nullptr;

CDataSetView::CDataSetView(CWnd* parent, BOOL selectable, BOOL border, BOOL notifyDocument)
    : CEventSource(TRUE), m_selectable(selectable), m_border(border), m_notifyDocument(notifyDocument)
{
    const DWORD style = WS_CHILD | WS_VISIBLE | (border ? WS_BORDER : 0);
    AllViews().Insert(this);
    Create(nullptr, "", style, CRect(0, 0, 100, 100), parent, g_nextDataSetViewId++);
    if (GetSafeHwnd()) {
        CClientDC dc(this);
        TEXTMETRIC metrics;
        if (dc.GetTextMetrics(&metrics))
            m_textHeight = metrics.tmHeight;
    }
    ComputeRects();
    BuildCaption();
    m_modified = FALSE;
}

CDataSetView::~CDataSetView()
{
    if (GetSafeHwnd()) {
        SetAutoDelete(FALSE);
        DestroyWindow();
    }
    // A window that never came to be still left the list.
    AllViews().Remove(this);
}

void CDataSetView::OnDestroyed()
{
    AllViews().Remove(this);
    while (m_views.GetCount() > 0) {
        auto* view = static_cast<CBufferView*>(m_views.RemoveAt(0));
        view->RemoveListener(CEventListener(this, &CDataSetView::OnBufferViewEvent));
        view->DestroyWindow();
    }
    m_current = nullptr;
    SetDataSet(nullptr);
    if (s_active == this) {
        Notify(kCurrentViewChanged, 0);
        s_active = nullptr;
    }
}

int CDataSetView::GetViewListCount()
{
    return AllViews().GetCount();
}

CDataSetView* CDataSetView::GetViewListAt(int index)
{
    return static_cast<CDataSetView*>(AllViews().GetAt(index));
}

void CDataSetView::SetDataSet(CDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->RemoveListener(CEventListener(this, &CDataSetView::OnDataSetEvent));
    m_dataSet = dataSet;
    BuildCaption();
    if (m_dataSet)
        m_dataSet->AddListener(CEventListener(this, &CDataSetView::OnDataSetEvent));
    for (int i = 0; i < m_views.GetCount(); ++i)
        GetViewAt(i)->SetDataSet(m_dataSet);
    Notify(kDataSetReplaced, 0);
}

void CDataSetView::AddView(CBufferView* view, CBufferView* before)
{
    if (!view)
        return;
    if (before) {
        if (m_views.InsertBefore(view, before) < 0)
            return;
    } else {
        m_views.Insert(view);
    }
    view->AddListener(CEventListener(this, &CDataSetView::OnBufferViewEvent));
    view->SetDataSet(m_dataSet);
    Layout();
    m_current = view;
    BuildCaption();
    SetModified(TRUE);
    Notify(kViewsChanged, 0);
}

int CDataSetView::RemoveView(CBufferView* view)
{
    const int index = m_views.IndexOf(view);
    if (index < 0)
        return -1;
    m_views.RemoveAt(index);
    view->RemoveListener(CEventListener(this, &CDataSetView::OnBufferViewEvent));
    if (view == m_current) {
        m_current = index < m_views.GetCount() ? GetViewAt(index) : static_cast<CBufferView*>(m_views.GetCurrent());
        if (!m_current)
            Notify(kCurrentViewChanged, 0);
    }
    BuildCaption();
    Layout();
    SetModified(TRUE);
    Notify(kViewsChanged, 0);
    return index;
}

CBufferView* CDataSetView::GetFirstView()
{
    return static_cast<CBufferView*>(m_views.GetFirst());
}

CBufferView* CDataSetView::GetNextView()
{
    return static_cast<CBufferView*>(m_views.GetNext());
}

CBufferView* CDataSetView::GetViewAt(int index) const
{
    return static_cast<CBufferView*>(m_views.GetAt(index));
}

void CDataSetView::CopyLayout(CDataSetView* other)
{
    if (other) {
        const CSize client = GetClientSize(other);
        CBaseWnd::SetClientSize(client.cx, client.cy);
        for (int i = 0; i < other->GetViewCount(); ++i) {
            auto* view = new CBufferView(this, nullptr);
            AddView(view, nullptr);
            view->CopySettings(other->GetViewAt(i));
        }
    }
    SetModified(TRUE);
}

void CDataSetView::SetModified(BOOL modified)
{
    m_modified = modified;
    if (!m_notifyDocument)
        return;
    if (auto* view = dynamic_cast<CDocumentView*>(GetParent()))
        view->SetDocumentModified(modified);
}

void CDataSetView::HideCaption()
{
    if (!m_captionShown)
        return;
    m_captionShown = FALSE;
    ComputeRects();
    Layout();
    BuildCaption();
}

CString CDataSetView::TakeLastError()
{
    CString error = m_lastError;
    m_lastError = CString();
    return error;
}

void CDataSetView::ComputeRects()
{
    const int b = m_border ? 1 : 0;
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    m_captionRect = CRect(0, 0, client.Width() - 2 * b, m_textHeight + 4);
    m_captionRect.OffsetRect(b, b);
    if (m_captionShown) {
        m_areaRect = CRect(0, 0, m_captionRect.Width(), client.Height() - 2 * b - m_captionRect.Height() - 1);
        m_areaRect.OffsetRect(b, m_captionRect.bottom + 2);
    } else {
        m_areaRect = CRect(0, 0, client.Width() - 2 * b, client.Height() - 2 * b);
        m_areaRect.OffsetRect(b, b);
    }
}

void CDataSetView::Layout()
{
    const int count = m_views.GetCount();
    for (int i = 0; i < count; ++i)
        GetViewAt(i)->ShowWindow(SW_HIDE);
    // 16-bit positions, as the layout always had.
    short x = static_cast<short>(m_areaRect.left + 2);
    short y = static_cast<short>(m_areaRect.top + 2);
    short rowHeight = -2;
    for (int i = 0; i < count; ++i) {
        CBufferView* view = GetViewAt(i);
        const CSize size = GetWindowSize(view);
        if (x + 2 > m_areaRect.Width()) {
            x = static_cast<short>(m_areaRect.left + 2);
            y = static_cast<short>(y + rowHeight + 2);
            view->MoveTo(x, y);
            rowHeight = static_cast<short>(size.cy);
        } else {
            view->MoveTo(x, y);
            rowHeight = static_cast<short>(std::max<int>(rowHeight, size.cy));
        }
        x = static_cast<short>(x + size.cx + 2);
        view->ShowWindow(SW_SHOW);
    }
}

void CDataSetView::BuildCaption()
{
    if (m_dataSet)
        m_captionText.Format("Datatypes[%lu], Views[%lu]", static_cast<unsigned long>(m_dataSet->GetChannelCount()),
                             static_cast<unsigned long>(m_views.GetCount()));
    else
        m_captionText = "No datas";
}

void CDataSetView::OnSize(UINT type, int cx, int cy)
{
    ComputeRects();
    Layout();
    for (int i = 0; i < m_views.GetCount(); ++i)
        GetViewAt(i)->Invalidate(TRUE);
    CBaseWnd::OnSize(type, cx, cy);
}

BOOL CDataSetView::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    FillFace(dc, client);
    return TRUE;
}

void CDataSetView::OnDataSetEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case 1:
        SetDataSet(nullptr);
        break;
    case CDataSet::kChannelsChanged:
    case CDataSet::kFramesChanged:
        BuildCaption();
        break;
    default:
        break;
    }
}

void CDataSetView::OnBufferViewEvent(CEventInfo* info)
{
    auto* sender = static_cast<CBufferView*>(info->GetSender());
    switch (info->GetId()) {
    case CBufferView::kActivated:
        m_current = sender;
        Notify(kCurrentViewChanged, reinterpret_cast<intptr_t>(sender));
        break;
    case CBufferView::kSizeChanged:
        Layout();
        break;
    case CBufferView::kDestroying:
        RemoveView(sender);
        break;
    case CBufferView::kModifiedSet:
        SetModified(sender->IsModified());
        break;
    default:
        break;
    }
}
