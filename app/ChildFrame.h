// CChildFrame: the frame of one document window, a framed child of the main window that owns
// its document and hosts the document's view. Destroying the window frees the document.
#pragma once

#include "platform/MdiWnd.h"
#include "platform/Types.h"

class TessaroDoc;
class TessaroView;

class CChildFrame : public CMDIChildWnd
{
public:
    static constexpr DWORD kStyle = CMDIChildWnd::kDefaultStyle;

    // Takes the document over.
    explicit CChildFrame(TessaroDoc* document);
    ~CChildFrame() override;

    // A new untitled document with its window in the frame's document area and its view; the
    // view, or NULL when any of the three could not be made (nothing is left behind then).
    static TessaroView* OpenDocument(CMDIFrameWnd* frame);

    TessaroDoc* GetDocument() const { return m_document; }
    TessaroView* GetView() const { return m_view; }

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnNcDestroy() override;
    void PostNcDestroy() override;

private:
    TessaroDoc* m_document;
    TessaroView* m_view = nullptr;
};
