#include "app/ChildFrame.h"

#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "core/BaseWnd.h"
#include "platform/WinApp.h"
#include "views/DataSetView.h"

namespace
{
UINT g_nextFrameId = 0xFF00;          // the framework's first document window
const CRect kDefaultRect;             // empty: the next place of the cascade
} // namespace

CChildFrame::CChildFrame(TessaroDoc* document) : m_document(document)
{
    AddCommands();
}

CChildFrame::~CChildFrame() = default;

CChildFrame* CChildFrame::Create(CMDIFrameWnd* parent, TessaroDoc* document)
{
    if (!parent || !parent->GetSafeHwnd() || !document)
        return nullptr;
    auto* frame = new CChildFrame(document);
    // A failed creation destroys the window again, and the frame deletes itself with it.
    if (!frame->CreateChild(document->GetTitle().GetString(), parent, kDefaultRect, kStyle, g_nextFrameId++))
        return nullptr;
    document->AddFrame(frame);
    auto* view = new TessaroView(document);
    frame->m_view = view;
    if (!view->CreateView(frame)) {
        // The view's window, if it came up, goes with the frame's and deletes its object.
        frame->m_view = nullptr;
        frame->DestroyWindow();
        return nullptr;
    }
    return frame;
}

TessaroView* CChildFrame::OpenDocument(CMDIFrameWnd* parent)
{
    TessaroApp* app = GetTessaroApp();
    if (!app || !parent || !parent->GetSafeHwnd())
        return nullptr;
    auto* document = dynamic_cast<TessaroDoc*>(app->OpenDocumentFile(CString()));
    return document ? document->GetView() : nullptr;
}

void CChildFrame::AddCommands()
{
    SetCommandHandler(Cmd::FileClose, [this] {
        if (m_document && !m_document->IsBusy() && m_document->SaveModified())
            m_document->OnCloseDocument();
    });
    SetCommandHandler(Cmd::FileSave, [this] {
        if (m_document)
            m_document->DoFileSave();
    });
    SetCommandHandler(Cmd::FileSaveAs, [this] {
        if (m_document)
            m_document->OnFileSaveAs();
    });
    SetCommandHandler(Cmd::WindowNew, [this] {
        if (m_document && m_document->GetDocTemplate())
            m_document->GetDocTemplate()->CreateNewFrame(m_document);
    });
}

void CChildFrame::GetRouteTargets(std::vector<CCmdTarget*>& route)
{
    if (m_view && m_view->GetSafeHwnd())
        route.push_back(m_view);
}

void CChildFrame::FitWindowToClient(CWnd* frame, CSize client, int extraWidth, int extraHeight)
{
    if (!frame)
        return;
    CRect rect(0, 0, client.cx, client.cy);
    AdjustWindowRectEx(&rect, frame->GetStyle(), FALSE, frame->GetExStyle());
    const CPoint at(ChildLeft(frame->GetParent(), frame), ChildTop(frame->GetParent(), frame));
    frame->MoveWindow(at.x, at.y, rect.Width() + extraWidth, rect.Height() + extraHeight);
}

void CChildFrame::FitToDocument()
{
    if (!m_document)
        return;
    FitWindowToClient(this, m_document->GetPreferredViewSize(), kFitExtra, kFitExtra);
    Invalidate();
}

void CChildFrame::ActivateAndFit()
{
    const HWND self = GetSafeHwnd();
    MDIActivate();
    if (IsWindow(self) && m_document && m_document->HasTempFile())
        FitToDocument();
}

LRESULT CChildFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CMDIChildWnd::WindowProc(message, wParam, lParam);
    // The window being activated, once its view exists and the layout is being applied.
    if (message == WM_MDIACTIVATE && reinterpret_cast<HWND>(lParam) == GetSafeHwnd() && m_view && m_document &&
        m_document->HasTempFile())
        FitToDocument();
    return result;
}

void CChildFrame::OnNcLButtonDown(UINT hit, CPoint screen)
{
    if (m_view && m_view->GetDataSetView())
        m_view->GetDataSetView()->Activate();
    CMDIChildWnd::OnNcLButtonDown(hit, screen);
}

void CChildFrame::OnClose()
{
    // Inside a modal loop or a pump the document may be in use under it (loading, the
    // initial update, printing): the top-level loop delivers the close.
    if (IsInNestedLoop() || (m_document && m_document->IsBusy())) {
        if (CWinApp* app = GetApp())
            app->HoldWindowClose(GetSafeHwnd());
        return;
    }
    // Another window of the document, or the save question's answer, decides.
    if (m_document && !m_document->CanCloseFrame(this))
        return;
    CMDIChildWnd::OnClose();
}

void CChildFrame::OnSize(UINT type, int cx, int cy)
{
    CMDIChildWnd::OnSize(type, cx, cy);
    if (m_view && m_view->GetSafeHwnd())
        m_view->MoveWindow(0, 0, cx, cy);
}

void CChildFrame::OnNcDestroy()
{
    m_view = nullptr;
    // The last window's going deletes the document.
    TessaroDoc* document = m_document;
    m_document = nullptr;
    if (document)
        document->RemoveFrame(this);
    CMDIChildWnd::OnNcDestroy();
}

void CChildFrame::PostNcDestroy()
{
    DeleteWhenSafe();
}
