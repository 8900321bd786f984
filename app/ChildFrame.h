// CChildFrame: the frame of one document window, a framed child of the main window that
// hosts one view of its document. The document may have several windows; the last one's close
// ends it (after the save question when it is modified). While the document holds a loaded
// file's layout, activating the window fits it to the document's preferred view size.
#pragma once

#include "platform/MdiWnd.h"
#include "platform/Types.h"

class TessaroDoc;
class TessaroView;

class CChildFrame : public CMDIChildWnd
{
public:
    static constexpr DWORD kStyle = CMDIChildWnd::kDefaultStyle;
    // What a fitted window adds to its outer size, per side.
    static constexpr int kFitExtra = 6;

    explicit CChildFrame(TessaroDoc* document);
    ~CChildFrame() override;

    // A new window with its view on the document in the frame's document area, its initial
    // update done; NULL when the window or the view could not be made (the window is gone
    // then, and with it a document that had no other window).
    static CChildFrame* Create(CMDIFrameWnd* parent, TessaroDoc* document);
    // A new untitled document with its window, through the application's template; its view,
    // NULL when it could not be made.
    static TessaroView* OpenDocument(CMDIFrameWnd* frame);

    TessaroDoc* GetDocument() const { return m_document; }
    TessaroView* GetView() const { return m_view; }

    // Activates the window among the document windows and fits it to the preferred view size.
    void ActivateAndFit();
    // The window resized in its place to hold a client area of that size plus the extra pixels.
    static void FitWindowToClient(CWnd* frame, CSize client, int extraWidth, int extraHeight);

    void GetRouteTargets(std::vector<CCmdTarget*>& route) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnNcLButtonDown(UINT hit, CPoint screen) override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnNcDestroy() override;
    void PostNcDestroy() override;

private:
    void AddCommands();
    void FitToDocument();

    TessaroDoc* m_document;
    TessaroView* m_view = nullptr;
};
