#include "views/BufferView.h"

#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/SystemMetrics.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/FaceFill.h"
#include "views/LineOperation.h"
#include "views/LineOperationList.h"
#include "views/ViewTypes.h"

#include <cmath>

namespace
{
UINT g_nextBufferViewId = 1;
} // namespace

CBufferView::CBufferView(CWnd* parent, CBufferView* copyFrom)
    : CEventSource(TRUE), m_dataSetView(dynamic_cast<CDataSetView*>(parent))
{
    Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), parent, g_nextBufferViewId++);
    if (GetSafeHwnd()) {
        CClientDC dc(this);
        TEXTMETRIC metrics;
        if (dc.GetTextMetrics(&metrics))
            m_textHeight = static_cast<WORD>(metrics.tmHeight);
    }
    m_captionRect = CRect(1, 1, 1 + m_imageWidth, 1 + m_textHeight + 4);
    // Starts hidden so that showing it gives the window its first size.
    ShowCaption();
    BuildCaption();
    if (copyFrom)
        CopySettings(copyFrom);
    else
        SetViewSize(256);
    SetModified(FALSE);
}

CBufferView::~CBufferView()
{
    // A window still alive when the object goes is taken down with this object's handlers.
    if (GetSafeHwnd()) {
        SetAutoDelete(FALSE);
        DestroyWindow();
    }
}

void CBufferView::OnDestroyed()
{
    Notify(kDestroying, 0);
    if (m_buffer)
        m_buffer->RemoveListener(CEventListener(this, &CBufferView::OnBufferEvent));
    if (m_dataSet)
        m_dataSet->RemoveListener(CEventListener(this, &CBufferView::OnDataSetEvent));
    m_buffer = nullptr;
    m_dataSet = nullptr;
    delete m_lineOp;
    m_lineOp = nullptr;
    m_view = nullptr;
}

void CBufferView::SetDataSet(CDataSet* dataSet)
{
    if (dataSet != m_dataSet) {
        if (m_dataSet) {
            m_dataSet->RemoveListener(CEventListener(this, &CBufferView::OnDataSetEvent));
            if (m_lineOp)
                m_lineOp->SetSource(nullptr);
            if (m_buffer)
                m_buffer->RemoveListener(CEventListener(this, &CBufferView::OnBufferEvent));
            m_buffer = nullptr;
            m_dataSet = nullptr;
            Notify(kBufferSelected, 0);
        }
        m_dataSet = dataSet;
        if (m_dataSet) {
            m_dataSet->AddListener(CEventListener(this, &CBufferView::OnDataSetEvent));
            SelectBuffer();
        }
        Notify(kDataSetReplaced, reinterpret_cast<intptr_t>(m_dataSet));
    }
    BuildCaption();
}

void CBufferView::SelectBuffer()
{
    if (m_buffer)
        m_buffer->RemoveListener(CEventListener(this, &CBufferView::OnBufferEvent));
    m_buffer = m_dataSet ? m_dataSet->GetBuffer(m_frame, m_channel) : nullptr;
    if (m_lineOp)
        m_lineOp->SetSource(m_buffer);
    if (m_buffer) {
        m_buffer->AddListener(CEventListener(this, &CBufferView::OnBufferEvent));
        if (m_viewMode == 1)
            SetViewSize(m_viewSize);
    }
    Notify(kBufferSelected, reinterpret_cast<intptr_t>(m_buffer));
}

void CBufferView::SetChannel(WORD channel)
{
    SetBufferIndex(m_channel, channel, kChannelChanged);
}

void CBufferView::SetFrame(WORD frame)
{
    SetBufferIndex(m_frame, frame, kFrameChanged);
}

void CBufferView::SetBufferIndex(WORD& index, WORD value, int event)
{
    if (value == index)
        return;
    index = value;
    SelectBuffer();
    Notify(event, 0);
    SetModified(TRUE);
    BuildCaption();
}

void CBufferView::SetViewKind(WORD kind)
{
    if (kind == m_viewKind)
        return;
    if (m_view) {
        m_view->RemoveListener(CEventListener(this, &CBufferView::OnViewEvent));
        CDataView* old = m_view;
        m_view = nullptr;
        old->DestroyWindow();
        m_viewKind = CViewTypes::kNone;
    }
    {
        // What the old view covered, until the new one draws.
        CClientDC dc(this);
        CRect client;
        GetClientRect(&client);
        FillFace(&dc, CRect(0, m_captionShown ? m_captionRect.bottom : 0, client.right, client.bottom));
    }
    m_viewKind = kind;
    const CViewTypes types;
    m_view = types.CreateView(kind, this);
    if (!m_view)
        m_view = types.CreateView(CViewTypes::kTopView, this);
    if (m_view) {
        m_view->AddListener(CEventListener(this, &CBufferView::OnViewEvent));
        m_view->MoveTo(1, m_captionShown ? m_captionRect.bottom + 1 : 1);
        SetViewSize(m_viewSize);
        m_view->ShowWindow(SW_SHOW);
    }
    BuildCaption();
    SetModified(TRUE);
    Notify(kViewKindChanged, reinterpret_cast<intptr_t>(m_view));
}

void CBufferView::ForgetView(CDataView* view)
{
    if (view == m_view)
        m_view = nullptr;
}

void CBufferView::SetLineOperation(WORD index)
{
    if (index == m_lineOpIndex)
        return;
    CLineOperation* operation = CLineOperationList().Create(index);
    delete m_lineOp;
    m_lineOpIndex = index;
    m_lineOp = operation;
    if (m_lineOp)
        m_lineOp->SetSource(m_buffer);
    BuildCaption();
    SetModified(TRUE);
    Notify(kLineOpChanged, reinterpret_cast<intptr_t>(m_lineOp));
}

void CBufferView::SetZRange(const CByteRange& range)
{
    const CByteRange wanted = range.GetMin() == range.GetMax() ? CByteRange(-128, 127) : range;
    if (!(wanted != m_zRange))
        return;
    m_zRange = wanted;
    SetModified(TRUE);
    Notify(kZRangeChanged, 0);
}

void CBufferView::SetViewSize(WORD size)
{
    const WORD old = m_viewSize;
    m_viewSize = size;
    if (m_view) {
        int n = size;
        if (m_viewMode == 1 && m_buffer)
            n = static_cast<int>(m_buffer->GetPoints()) * size / 100;
        int width = n;
        int height = n;
        if (m_graphMode == 1) {
            const CSize margins = m_view->GetMarginSize(static_cast<short>(n));
            width += margins.cx;
            height += margins.cy;
        }
        if (width != m_imageWidth || height != m_imageHeight) {
            m_imageWidth = width;
            m_imageHeight = height;
            m_captionRect.right = m_captionRect.left + width;
            m_captionRect.bottom = m_captionRect.top + m_textHeight + 4;
            if (m_captionShown)
                SetClientSize(width + 2, m_captionRect.Height() + height + 3);
            else
                SetClientSize(width + 2, height + 2);
            Notify(kSizeChanged, 0);
            BuildCaption();
        }
        if (m_view && GetWindowSize(m_view) != CSize(width, height))
            m_view->Resize(width, height);
    }
    if (old != size) {
        SetModified(TRUE);
        Notify(kViewSizeChanged, 0);
    }
}

void CBufferView::SetViewMode(int mode)
{
    if (mode == m_viewMode)
        return;
    if (m_buffer) {
        const double points = m_buffer->GetPoints();
        if (mode == 1)
            m_viewSize = static_cast<WORD>(points >= 1 ? std::lround(m_viewSize * 100.0 / points) : 100);
        else
            m_viewSize = static_cast<WORD>(std::lround(points * m_viewSize * 0.01));
    }
    m_viewMode = mode;
    SetModified(TRUE);
    Notify(kViewModeChanged, 0);
}

void CBufferView::SetGraphMode(int mode)
{
    if (mode == m_graphMode)
        return;
    m_graphMode = mode;
    SetViewSize(m_viewSize);
    SetModified(TRUE);
    Notify(kGraphModeChanged, 0);
}

void CBufferView::ShowCaption()
{
    if (m_captionShown)
        return;
    m_captionShown = TRUE;
    m_captionRect = CRect(0, 0, m_imageWidth, m_textHeight + 4);
    m_captionRect.OffsetRect(1, 1);
    if (m_view)
        m_view->MoveTo(1, m_captionRect.bottom + 1);
    SetClientSize(m_imageWidth + 2, m_imageHeight - m_captionRect.top + m_captionRect.bottom + 3);
    BuildCaption();
    Notify(kSizeChanged, 0);
}

void CBufferView::HideCaption()
{
    if (!m_captionShown)
        return;
    m_captionShown = FALSE;
    if (m_view)
        m_view->MoveTo(1, 1);
    SetClientSize(m_imageWidth + 2, m_imageHeight + 2);
    Notify(kSizeChanged, 0);
}

void CBufferView::SetModified(BOOL modified)
{
    m_modified = modified;
    Notify(kModifiedSet, 0);
}

void CBufferView::CopySettings(CBufferView* other)
{
    if (!other)
        return;
    CDataSet* dataSet = m_dataSet;
    SetDataSet(nullptr);
    SetFrame(other->GetFrame());
    SetChannel(other->GetChannel());
    SetZRange(other->GetZRange());
    SetLineOperation(other->GetLineOperation());
    SetViewKind(other->GetViewKind());
    SetGraphMode(other->GetGraphMode());
    SetViewMode(other->GetViewMode());
    SetViewSize(other->GetViewSize());
    SetDataSet(dataSet);
}

void CBufferView::BuildCaption()
{
    CString data("No data");
    CString function("No func");
    CString view("No view");
    if (m_buffer) {
        data.Format("%s[%hu:%hu,%hu]", static_cast<const char*>(m_buffer->GetDimName(2)), m_frame,
                    m_buffer->GetPoints(), m_buffer->GetLines());
    }
    if (m_lineOp)
        function = m_lineOp->GetName();
    if (m_view)
        view = m_view->GetName();
    m_captionText = data + " - " + function + " - " + view;
    if (GetSafeHwnd()) {
        CClientDC dc(this);
        const int room = m_captionRect.Width() - 2;
        if (dc.GetTextExtent(m_captionText).cx > room)
            m_captionText = data + " - " + function;
        if (dc.GetTextExtent(m_captionText).cx > room)
            m_captionText = data;
    }
}

void CBufferView::OnDataSetEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case 1:
        SetDataSet(nullptr);
        break;
    case CDataSet::kChannelsChanged:
    case CDataSet::kFramesChanged:
        SelectBuffer();
        BuildCaption();
        break;
    case CDataSet::kChannelNameChanged:
        BuildCaption();
        break;
    default:
        break;
    }
}

void CBufferView::OnBufferEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case 1:
        m_buffer = nullptr;
        if (m_lineOp)
            m_lineOp->SetSource(nullptr);
        BuildCaption();
        break;
    case CDataBuffer::kDimNameChanged:
        BuildCaption();
        Notify(kChannelChanged, reinterpret_cast<intptr_t>(this));
        break;
    case CDataBuffer::kSizeChanged:
        BuildCaption();
        if (m_viewMode == 1)
            SetViewSize(m_viewSize);
        break;
    default:
        break;
    }
}

void CBufferView::OnViewEvent(CEventInfo* info)
{
    if (info->GetId() == CDataView::kDrawingBegun)
        Notify(kDrawingBegun, reinterpret_cast<intptr_t>(this));
    else if (info->GetId() == CDataView::kDrawingEnded)
        Notify(kDrawingEnded, reinterpret_cast<intptr_t>(this));
}
