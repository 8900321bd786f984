#include "app/TessaroView.h"

#include "app/TessaroDoc.h"
#include "core/BaseWnd.h"
#include "platform/MessageBox.h"
#include "tools/FileFormat.h"
#include "tools/SetViewFilter.h"
#include "tools/ViewFilter.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/ViewPanel.h"

namespace
{
constexpr UINT kFirstViewId = 0xE900;  // the framework's first view pane

template <class Filter, class View>
BOOL RunExport(std::unique_ptr<Filter>& filter, View* view, const CString& path, const char* errorPrefix)
{
    if (!view)
        return FALSE;
    if (!filter)
        filter = std::make_unique<Filter>();
    if (path.IsEmpty()) {
        if (!filter->ChooseFile(nullptr, FALSE))
            return TRUE;
    } else {
        filter->SetFile(path);
    }
    std::unique_ptr<CFileFormat> format(filter->CreateFormat(view));
    if (!format)
        return FALSE;
    const BOOL saved = format->Save(filter->GetFile(), TRUE);
    if (!saved)
        AppMessageBox(errorPrefix + format->TakeLastError());
    return saved;
}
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

CDocumentData* TessaroView::GetDocumentData() const
{
    return m_document;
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
    FitFrame(GetWindowSize(source), 6, 6);
    m_dataSetView->CopyLayout(source);
    if (m_document)
        m_document->SetModifiedFlag(TRUE);
}

void TessaroView::FitFrame(CSize client, int extraWidth, int extraHeight)
{
    CWnd* frame = GetParent();
    if (!frame)
        return;
    CRect rect(0, 0, client.cx, client.cy);
    AdjustWindowRectEx(&rect, frame->GetStyle(), FALSE, frame->GetExStyle());
    const CPoint at(ChildLeft(frame->GetParent(), frame), ChildTop(frame->GetParent(), frame));
    frame->MoveWindow(at.x, at.y, rect.Width() + extraWidth, rect.Height() + extraHeight);
}

CBufferView* TessaroView::AddBufferView(CBufferView* settingsFrom, WORD frame, WORD channel)
{
    if (!m_dataSetView)
        return nullptr;
    auto* view = new CBufferView(m_dataSetView, nullptr);
    view->CopySettings(settingsFrom);
    view->SetFrame(frame);
    view->SetChannel(channel);
    m_dataSetView->AddView(view, nullptr);
    return view;
}

void TessaroView::FitFrameToView(CBufferView* view)
{
    if (!view || !m_dataSetView)
        return;
    const CSize outer = GetWindowSize(view);
    SetClientSize(m_dataSetView, outer.cx + 8, outer.cy + 27);
    FitFrame(GetWindowSize(m_dataSetView), 4, 6);
}

BOOL TessaroView::ExportView(CBufferView* view, const CString& path)
{
    return RunExport(m_viewFilter, view, path, "Exporting view error: ");
}

BOOL TessaroView::ExportSetView(CDataSetView* view, const CString& path)
{
    return RunExport(m_setViewFilter, view, path, "Exporting window error: ");
}

void TessaroView::OnDestroy()
{
    // Their destructors store the last file and format.
    m_viewFilter.reset();
    m_setViewFilter.reset();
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
