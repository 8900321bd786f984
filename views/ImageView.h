// CImageView: what the two image kinds (TopView and its ShadeView, 3DView) share: the eight
// labels, the margins, the off-screen bitmap the image is drawn into, the buffer, line operation
// and palette they show, and the render under the pump: one at a time, a request meanwhile runs
// the pass again, a change of the inputs (counted by the generation) ends a pass, and the view
// may be destroyed by any pumped message.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "views/DataView.h"
#include "views/TextLabel.h"

#include <array>
#include <functional>

class CColorPalette;
class CDataBuffer;
class CEventInfo;
class CLineOperation;

class CImageView : public CDataView
{
public:
    // The labels, in the order they are made.
    enum
    {
        kTitle = 0,
        kXName,
        kYName,
        kZSpan,
        kXMin,
        kXMax,
        kYMin,
        kYMax,
        kLabelCount,
    };
    // The margins, in the order they are kept.
    enum { kLeft = 0, kRight, kTop, kBottom };

    // Stops listening, frees the off-screen surface and destroys the area.
    void OnDestroyed() override;
    // Left 8 %, right 18 %, top 10 %, bottom 8 % of size, kept for the layout.
    CSize GetMarginSize(short size) override;

    // The whole image into the off-screen bitmap, showing progress and pumping messages.
    virtual void RenderAll() = 0;
    // One line into the off-screen bitmap; the area shows it.
    virtual void RenderLine(WORD line) = 0;
    // The colour bar at (x, y); live also selects and realizes the palette in dc.
    virtual void DrawColorBar(CDC* dc, int x, int y, BOOL live) = 0;
    // A new face-coloured off-screen bitmap of the kind's size (1 x 1 without buffer).
    void CreateOffscreen();
    void UpdateLabels();

    CColorPalette* GetPalette() const { return m_palette; }
    short GetMargin(int index) const { return m_margins[index]; }
    CTextLabel& GetLabel(int index) { return m_labels[static_cast<size_t>(index)]; }
    // The off-screen surface; NULL before the first paint.
    CDC* GetMemoryDC() { return m_hasSurface ? &m_memDC : nullptr; }
    CBitmap* GetOffscreenBitmap() { return m_hasSurface ? &m_offscreen : nullptr; }

    // Where a label is anchored and whether it runs upwards.
    struct SLabelSpec
    {
        int anchor;
        BOOL vertical;
    };

    // The first paint of an image area, or its drawing elsewhere, makes the view's off-screen
    // surface and renders the whole image (which pumps messages) unless the surface is there.
    // False when the area went meanwhile; view is the area's own pointer to its view.
    template <class View>
    static bool RenderBeforeFirstPaint(CWnd* area, View* const& view)
    {
        if (!view)
            return false;
        if (view->m_hasSurface)
            return true;
        CWndDeleteGuard guard(area);
        view->CreateOffscreen();
        view->RenderAll();
        return !guard.IsDestroyed() && view;
    }

protected:
    // One render of the whole image, as the kind draws it.
    struct SRender
    {
        // Before anything: FALSE when there is nothing to render (the kind clears as it likes).
        std::function<bool()> start;
        // At the start of each pass (repeat: not the first): the painter of one line for this
        // pass, or none when the inputs are gone. The painter returns FALSE for a line it
        // skipped, which then pumps nothing.
        std::function<std::function<bool(WORD)>(bool repeat)> pass;
        // Lines from the last to the first (the 3-D plot's back to front).
        bool backToFront = false;
        // After the last pass, before the area's repaint; after it, while the view lives.
        std::function<void()> beforeRedraw;
        std::function<void()> afterRedraw;
    };

    explicit CImageView(CBufferView* owner);
    ~CImageView() override;

    // The labels as the kind places them; listening to the buffer and the owner.
    void CreateLabels(const std::array<SLabelSpec, kLabelCount>& specs);
    void Listen() { Follow(); }
    // A new buffer restarts a render.
    void OnBufferTaken() override { ++m_generation; }
    void FreeOffscreen();
    void Render(const SRender& render);
    // The area shows what the render drew so far: all of it, or only changed, where the rest
    // of the area shows it already.
    void ShowProgress(const CRect* changed = nullptr);
    // The lines of a render at which the area shows its progress.
    static bool IsProgressLine(WORD line) { return line % 5 == 0; }

    // The off-screen bitmap's size with a buffer.
    virtual CSize GetOffscreenSize() const = 0;
    // The area in the face colour (a buffer without data).
    virtual void ClearArea() = 0;
    // After a render of new data or of a new line, while the view lives.
    virtual void OnImageChanged() {}
    // What the owner's changes do to either image kind: another buffer or none, another line
    // operation, Z range or palette; the kinds add theirs around it.
    void OnBufferViewEvent(CEventInfo* info) override;
    // After another buffer (or none, the owner going) was taken, rendered and labelled.
    virtual void OnBufferShown(bool selected) { (void)selected; }
    // Whether a new Z range names its span after the render rather than before it.
    virtual bool LabelsAfterRender() const { return false; }

    std::array<CTextLabel, kLabelCount> m_labels;
    short m_margins[4] = {0, 0, 0, 0};
    CDC m_memDC;
    CBitmap m_offscreen;
    HGDIOBJ m_priorBitmap = nullptr;
    BOOL m_hasSurface = FALSE;
    CBitmap m_pattern;
    CColorPalette* m_palette = nullptr;
    bool m_rendering = false;
    bool m_renderAgain = false;
    unsigned m_generation = 0;

private:
    void OnBufferEvent(CEventInfo* info) override;
};
