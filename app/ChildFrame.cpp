#include "app/ChildFrame.h"

#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"

namespace
{
UINT g_nextFrameId = 0xFF00;          // the framework's first document window
const CRect kDefaultRect;             // empty: the next place of the cascade
} // namespace

CChildFrame::CChildFrame(TessaroDoc* document) : m_document(document) {}

CChildFrame::~CChildFrame()
{
    delete m_document;
}

TessaroView* CChildFrame::OpenDocument(CMDIFrameWnd* parent)
{
    if (!parent || !parent->GetSafeHwnd())
        return nullptr;
    auto* frame = new CChildFrame(new TessaroDoc);
    // A failed creation destroys the window again, and the frame deletes itself with it.
    if (!frame->CreateChild("Untitled", parent, kDefaultRect, kStyle, g_nextFrameId++))
        return nullptr;
    if (TessaroApp* app = GetTessaroApp())
        app->AddDocument(frame->m_document);
    auto* view = new TessaroView(frame->m_document);
    if (!view->CreateView(frame)) {
        // The view's window, if it came up, goes with the frame's and deletes its object.
        frame->DestroyWindow();
        return nullptr;
    }
    frame->m_view = view;
    return view;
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
    if (TessaroApp* app = GetTessaroApp())
        app->RemoveDocument(m_document);
    CMDIChildWnd::OnNcDestroy();
}

void CChildFrame::PostNcDestroy()
{
    DeleteWhenSafe();
}
