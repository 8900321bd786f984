#include "app/TessaroView.h"

#include "app/TessaroDoc.h"
#include "core/BaseWnd.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/ViewPanel.h"

namespace
{
constexpr UINT kFirstViewId = 0xE900;  // the framework's first view pane
} // namespace

TessaroView::TessaroView(TessaroDoc* document) : m_document(document)
{
    if (m_document)
        m_document->SetView(this);
}

TessaroView::~TessaroView()
{
    if (m_document && m_document->GetView() == this)
        m_document->SetView(nullptr);
}

BOOL TessaroView::CreateView(CWnd* frame)
{
    CRect client;
    frame->GetClientRect(&client);
    if (!Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, client, frame, kFirstViewId))
        return FALSE;
    OnInitialUpdate();
    return m_dataSetView != nullptr;
}

void TessaroView::OnInitialUpdate()
{
    if (m_dataSetView)
        return;
    auto* view = new CDataSetView(this, TRUE, TRUE, TRUE);
    if (!view->GetSafeHwnd()) {
        view->SetAutoDelete(FALSE);
        delete view;
        return;
    }
    m_dataSetView = view;
    if (m_document)
        m_dataSetView->SetDataSet(m_document->GetDataSet());
    AttachToViewPanels(m_dataSetView);
    CRect client;
    GetClientRect(&client);
    m_dataSetView->MoveWindow(client);
    m_dataSetView->Activate();
    m_dataSetView->ShowWindow(SW_SHOW);
}

void TessaroView::SetDocumentModified(BOOL modified)
{
    if (m_document)
        m_document->SetModifiedFlag(modified);
}

void TessaroView::CopyDataSetView(CDataSetView* source, BOOL copyData)
{
    if (!m_dataSetView || !source)
        return;
    while (m_dataSetView->GetViewCount() > 0) {
        CBufferView* view = m_dataSetView->GetViewAt(0);
        m_dataSetView->RemoveView(view);
        view->DestroyWindow();
    }
    if (copyData && m_document)
        m_document->CopyDataSet(source->GetDataSet(), TRUE, TRUE);
    if (CWnd* frame = GetParent()) {
        const CSize outer = GetWindowSize(source);
        CRect rect(0, 0, outer.cx, outer.cy);
        AdjustWindowRectEx(&rect, frame->GetStyle(), FALSE, frame->GetExStyle());
        const CPoint at(ChildLeft(frame->GetParent(), frame), ChildTop(frame->GetParent(), frame));
        frame->MoveWindow(at.x, at.y, rect.Width() + 6, rect.Height() + 6);
    }
    m_dataSetView->CopyLayout(source);
    if (m_document)
        m_document->SetModifiedFlag(TRUE);
}

void TessaroView::OnDestroy()
{
    if (m_dataSetView) {
        CDataSetView* view = m_dataSetView;
        m_dataSetView = nullptr;
        view->SetDataSet(nullptr);
        view->DestroyWindow();
    }
    CWnd::OnDestroy();
}

void TessaroView::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (m_dataSetView)
        m_dataSetView->MoveWindow(0, 0, cx, cy);
}

void TessaroView::PostNcDestroy()
{
    DeleteWhenSafe();
}
