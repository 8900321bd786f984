/*
 * Keeps an image in an off-screen bitmap and renders it line by line while messages are still
 * being handled. Buffer and owner events first update the inputs (buffer, line operation, palette,
 * surface) and then ask for a render. Handling messages can bring in further events, so changes of
 * input raise m_generation, and Render compares it after each painted line to end an outdated
 * pass. The same messages may destroy the view, which is why the methods that go on after a render
 * hold a CWndDeleteGuard and test it before touching a member.
 */
#include "views/ImageView.h"

#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "platform/Palette.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/FaceFill.h"
#include "views/ViewArea.h"
#include "views/ViewDecor.h"

#include <algorithm>

namespace
{
// The hatch of the colour bar: rows alternating 0xBB and 0xEE, as 16-bit words per row.
const BYTE kHatchRows[16] = {0xBB, 0, 0xEE, 0, 0xBB, 0, 0xEE, 0, 0xBB, 0, 0xEE, 0, 0xBB, 0, 0xEE, 0};
} // namespace

CImageView::CImageView(CBufferView* owner) : CDataView(owner)
{
    // The labels are elements of a member array, so they must not delete themselves when their
    // windows go.
    for (CTextLabel& label : m_labels)
        label.SetAutoDelete(FALSE);
    m_pattern.CreateBitmap(8, 8, 1, 1, kHatchRows);
    CImageView::GetMarginSize(256);
    // Without an owner or a window these pointers stay null, and Render then ends before it paints
    // a line.
    if (owner && GetSafeHwnd()) {
        m_buffer = owner->GetBuffer();
        m_lineOp = owner->GetLineOperationObject();
        m_palette = owner->GetPalette();
    }
}

CImageView::~CImageView()
{
    FreeOffscreen();
}

void CImageView::CreateLabels(const std::array<SLabelSpec, kLabelCount>& specs)
{
    for (size_t i = 0; i < specs.size(); ++i)
        m_labels[i].Create(this, specs[i].anchor, specs[i].vertical, "", "Arial");
}

void CImageView::OnDestroyed()
{
    // Listening ends first, so that no event asks for a render while the surface is being taken
    // apart.
    Unfollow();
    FreeOffscreen();
    if (CViewArea* area = GetArea(); area && area->GetSafeHwnd())
        area->DestroyWindow();
}

CSize CImageView::GetMarginSize(short size)
{
    return SetViewMargins(m_margins, size, 18);
}

void CImageView::UpdateLabels()
{
    UpdateImageLabels(m_labels.data(), m_buffer, GetOwner() ? GetOwner()->GetZRange() : CByteRange(-128, 127));
}

void CImageView::FreeOffscreen()
{
    // Both OnDestroyed and the destructor come here; the flag lets the second call do nothing.
    if (!m_hasSurface)
        return;
    ++m_generation;
    // A bitmap cannot be deleted properly while it is selected, so the prior one goes back into
    // the context first.
    m_memDC.SelectObject(m_priorBitmap);
    m_memDC.DeleteDC();
    m_offscreen.DeleteObject();
    m_priorBitmap = nullptr;
    m_hasSurface = FALSE;
}

void CImageView::CreateOffscreen()
{
    const CSize size = m_buffer ? GetOffscreenSize() : CSize(1, 1);
    const int width = std::max<int>(1, size.cx);
    const int height = std::max<int>(1, size.cy);
    ++m_generation;
    // An existing memory context is kept and only its bitmap is exchanged; the first call creates
    // the context. If that fails, m_hasSurface stays FALSE and Render paints nothing.
    if (m_hasSurface) {
        m_memDC.SelectObject(m_priorBitmap);
        m_offscreen.DeleteObject();
    } else {
        CClientDC client(this);
        if (!m_memDC.CreateCompatibleDC(&client))
            return;
    }
    m_offscreen.CreateCompatibleBitmap(&m_memDC, width, height);
    CBitmap* prior = m_memDC.SelectObject(&m_offscreen);
    m_priorBitmap = prior ? prior->GetSafeHandle() : nullptr;
    m_hasSurface = TRUE;
    FillFace(&m_memDC, CRect(0, 0, width, height));
}

void CImageView::OnBufferEvent(CEventInfo* info)
{
    // A render pumps messages, which may destroy the view: it is touched again only when alive.
    CWndDeleteGuard guard(this);
    if (CDataBuffer::IsDescriptionChange(info->GetId())) {
        UpdateLabels();
        return;
    }
    switch (info->GetId()) {
    case CEventSource::kDestroyed:
        m_buffer = nullptr;
        ++m_generation;
        break;
    // The new surface is only blank here; the image is drawn by a later data or line event or
    // another render request.
    case CDataBuffer::kSizeChanged:
        ClearArea();
        CreateOffscreen();
        break;
    case CDataBuffer::kDataChanged:
        ClearArea();
        if (m_buffer && m_buffer->HasData()) {
            RenderAll();
            if (!guard.IsDestroyed())
                OnImageChanged();
        }
        break;
    case CDataBuffer::kLineChanged:
        if (m_buffer) {
            RenderLine(m_buffer->GetCurLine());
            if (!guard.IsDestroyed())
                OnImageChanged();
        }
        break;
    default:
        break;
    }
}

void CImageView::OnBufferViewEvent(CEventInfo* info)
{
    // A render pumps messages: the view may be destroyed meanwhile.
    CWndDeleteGuard guard(this);
    CBufferView* owner = GetOwner();
    switch (info->GetId()) {
    case CBufferView::kBufferSelected:
    case CBufferView::kDestroying: {
        const bool selected = info->GetId() == CBufferView::kBufferSelected;
        // The buffer is taken before the surface is made, because the surface gets its size from
        // it. When the owner is going, the buffer is null and the surface shrinks to 1 x 1.
        TakeBuffer(selected && owner ? owner->GetBuffer() : nullptr);
        CreateOffscreen();
        RenderAll();
        if (guard.IsDestroyed())
            return;
        UpdateLabels();
        OnBufferShown(selected);
        break;
    }
    case CBufferView::kLineOpChanged:
        TakeLineOperation();
        ++m_generation;
        RenderAll();
        break;
    case CBufferView::kZRangeChanged: {
        ++m_generation;
        {
            // The inner block releases the window's context before RenderAll handles messages that
            // could destroy the window.
            CClientDC dc(this);
            DrawColorBar(&dc, 0, 0, TRUE);
        }
        const bool after = LabelsAfterRender();
        if (!after)
            UpdateLabels();
        RenderAll();
        if (after && !guard.IsDestroyed())
            UpdateLabels();
        break;
    }
    case CBufferView::kPaletteReplaced:
        m_palette = owner ? owner->GetPalette() : nullptr;
        ++m_generation;
        {
            CClientDC dc(this);
            DrawColorBar(&dc, 0, 0, TRUE);
        }
        RenderAll();
        if (!guard.IsDestroyed())
            Invalidate(TRUE);
        break;
    default:
        break;
    }
}

void CImageView::ShowProgress(const CRect* changed)
{
    if (CViewArea* area = GetArea()) {
        if (changed)
            area->InvalidateRect(changed, TRUE);
        else
            area->Invalidate(TRUE);
        // Paints the invalid part at once instead of waiting for a paint message.
        area->UpdateWindow();
    }
}

void CImageView::Render(const SRender& render)
{
    // A nested call only leaves its request and returns, so its caller must not expect a finished
    // image; the outer loop repeats the pass.
    if (m_rendering) {
        // A render is under way further up: it runs its pass again.
        m_renderAgain = true;
        return;
    }
    if (!render.start())
        return;
    CAppServices* services = GetAppServices();
    CWndDeleteGuard guard(this);
    // Once the view is destroyed no member may be touched, so this uses only locals: it ends the
    // wait cursor through the saved services pointer and tells the caller to return.
    auto gone = [&] {
        if (!guard.IsDestroyed())
            return false;
        if (services)
            services->EndWaitCursor();
        return true;
    };
    m_rendering = true;
    m_busy = TRUE;
    if (services)
        services->BeginWaitCursor();
    Notify(kDrawingBegun);
    if (gone())
        return;
    bool quit = false;
    bool repeat = false;
    do {
        m_renderAgain = false;
        const unsigned generation = m_generation;
        // The painter is fetched anew for each pass, so a repeated pass can pick up changed
        // inputs.
        const std::function<bool(WORD)> paint = render.pass(repeat);
        repeat = true;
        if (!paint || !m_buffer || !m_hasSurface || !GetArea() || !m_palette)
            break;
        CPalette* oldPalette = m_memDC.SelectPalette(m_palette->GetPalette(), TRUE);
        m_memDC.RealizePalette();
        const int lines = m_buffer->GetLines();
        for (int i = 0; i < lines; ++i) {
            // Back to front, 4 lines are painted as 3, 2, 1, 0. A skipped line goes straight on
            // without handling messages.
            if (!paint(static_cast<WORD>(render.backToFront ? lines - 1 - i : i)))
                continue;
            const BOOL goOn = services ? services->ProcessPendingMessages() : TRUE;
            if (gone())
                return;
            // A quit request ends the pass and prevents a repeat, but the redraw, the wait cursor
            // and the flags below are still completed.
            if (!goOn) {
                quit = true;
                break;
            }
            // If a pass starts at generation 7 and a new Z range arrives meanwhile, the count
            // becomes 8 and the nested RenderAll only sets the flag; this pass stops and the next
            // starts from 8. If an input has gone instead, the next pass ends at its first check.
            if (m_generation != generation || m_renderAgain || !m_buffer || !m_hasSurface || !GetArea() || !m_palette) {
                m_renderAgain = true;
                break;
            }
        }
        // The surface may have been freed while messages were handled, and its context with it;
        // then there is nothing to restore.
        if (m_hasSurface && oldPalette)
            m_memDC.SelectPalette(oldPalette, TRUE);
    } while (m_renderAgain && !quit);
    if (render.beforeRedraw)
        render.beforeRedraw();
    if (CViewArea* area = GetArea())
        area->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    if (gone())
        return;
    if (render.afterRedraw)
        render.afterRedraw();
    if (services)
        services->EndWaitCursor();
    // The flags are cleared before the notification, so that a listener can start a new render
    // from it.
    m_busy = FALSE;
    m_rendering = false;
    m_renderAgain = false;
    Notify(kDrawingEnded);
}
