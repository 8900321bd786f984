#include "app/TessaroView.h"

#include "app/ChildFrame.h"
#include "app/TessaroDoc.h"
#include "app/resources/CommandIds.h"
#include "core/BaseWnd.h"
#include "core/ProfileSection.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "tools/FileFormat.h"
#include "tools/SetViewFilter.h"
#include "tools/ViewFilter.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/ColorPalette.h"
#include "views/ViewPanel.h"

#include <algorithm>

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
        m_document->AddView(this);
    SetCommandHandler(Cmd::ExportView, [this] {
        if (m_dataSetView)
            ExportView(m_dataSetView->GetCurrentView(), CString());
    });
    SetCommandHandler(Cmd::ExportDocument, [this] {
        if (m_dataSetView)
            ExportSetView(m_dataSetView, CString());
    });
}

TessaroView::~TessaroView()
{
    if (m_document)
        m_document->RemoveView(this);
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

void TessaroView::ResizeParentToFit()
{
    CWnd* frame = GetParent();
    if (!frame)
        return;
    const CSize client = GetClientSize(frame);
    const int cx = std::min<int>(client.cx, kFormWidth);
    const int cy = std::min<int>(client.cy, kFormHeight);
    if (cx != client.cx || cy != client.cy)
        SetClientSize(frame, cx, cy);
}

void TessaroView::OnInitialUpdate()
{
    ResizeParentToFit();
    if (m_dataSetView)
        return;
    auto* view = new CDataSetView(this, TRUE, TRUE, TRUE);
    if (!view->GetSafeHwnd()) {
        view->SetAutoDelete(FALSE);
        delete view;
        return;
    }
    // Giving the view its palette and layout is no change of the document's.
    const BOOL modified = m_document ? m_document->IsModified() : FALSE;
    m_dataSetView = view;
    CAppServices* app = GetAppServices();
    if (app && app->GetColorPalette())
        m_dataSetView->SetPalette(*app->GetColorPalette());
    if (m_document)
        m_dataSetView->SetDataSet(m_document->GetDataSet());
    AttachToViewPanels(m_dataSetView);
    if (app)
        m_appEvents.Subscribe(app->GetEventSource(), CEventListener(this, &TessaroView::OnAppEvent));
    CRect client;
    GetClientRect(&client);
    m_dataSetView->MoveWindow(client);
    m_dataSetView->Activate();
    m_dataSetView->ShowWindow(SW_SHOW);
    if (m_document && m_document->HasTempFile())
        ApplyLoadedLayout();
    if (m_document)
        m_document->SetModifiedFlag(modified);
}

void TessaroView::ApplyLoadedLayout()
{
    CWaitCursor wait;
    auto* frame = dynamic_cast<CChildFrame*>(GetParent());
    if (frame)
        frame->ShowWindow(SW_SHOW);
    {
        CProfileSection profile{CStringValue(m_document->GetTempFileName())};
        profile.SetSection(TessaroDoc::kSetViewSection);
        // The stored outer size of the data-set view, within what its layout may ask for.
        const CSize client = GetClientSize(this);
        const auto read = [&](const char* key, int defaultValue) {
            const LONG value = profile.GetValue(key, CStringValue(defaultValue)).ToLong();
            return static_cast<int>(std::clamp<LONG>(value, 0, kMaxViewSide));
        };
        const int width = std::max(0, read("ViewWidth", client.cx + 7) - 7);
        const int height = std::min(kMaxViewSide, read("ViewHeight", client.cy - 4) + 4);
        m_document->SetPreferredViewSize(CSize(width, height));
        // The frame fits itself to the preferred size when it is activated.
        if (frame)
            frame->ActivateAndFit();
        m_dataSetView->ReadIni(&profile, TessaroDoc::kSetViewSection);
    }
    // The view may have gone under a pump of the reading.
    if (!m_dataSetView || !m_document)
        return;
    m_document->SetPreferredViewSize(GetWindowSize(m_dataSetView));
    m_document->DeleteTempFile();
}

void TessaroView::OnAppEvent(CEventInfo* info)
{
    CAppServices* app = GetAppServices();
    if (info->GetId() == CAppServices::kPaletteReplaced && m_dataSetView && app && app->GetColorPalette())
        m_dataSetView->SetPalette(*app->GetColorPalette());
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
    CChildFrame::FitWindowToClient(GetParent(), client, extraWidth, extraHeight);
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
    m_appEvents.Reset();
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
