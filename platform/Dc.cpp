/*
 * Implements device contexts that draw on a window's surface, a bitmap, a raster page or a PDF
 * page. An HDC is a key into one table of contexts, and each context holds its selected objects,
 * colours, mapping and clip in a drawing state that SaveDC copies. Drawing calls map logical
 * points to device pixels and go through a CDrawing, which finds the target and on its destruction
 * presents what was touched. Pixel rows on memory contexts can skip that through an
 * SDcPixelTarget, which therefore has to be refreshed when the bitmap, clip, origin, map mode or
 * palette changes.
 */
#include "platform/Dc.h"

#include "platform/Dc_p.h"
#include "platform/Font_p.h"
#include "platform/GdiObject_p.h"
#include "platform/Palette.h"
#include "platform/Raster_p.h"
#include "platform/Surface_p.h"
#include "platform/SystemMetrics.h"
#include "platform/VectorPage_p.h"
#include "platform/VectorPath.h"
#include "platform/Wnd_p.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#if TESSARO_WIDE_PATH
#include <immintrin.h>
#endif

namespace
{
// The part of a context that SaveDC stores and RestoreDC brings back. Its handles count as
// selections of their objects, so storing a copy goes with AddSelections and dropping one with
// RemoveSelections.
struct SDrawState
{
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HPALETTE palette = nullptr;
    HBITMAP bitmap = nullptr;    // memory contexts
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int rop = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    CPoint viewportOrg;
    CPoint brushOrg;
    CPoint position;
    // Kept in device pixels, so a later change of origin or mapping does not move the area it
    // covers.
    CRect clip;                  // device coordinates
    // The mapping: viewportExt is the one in use, viewportSet the one asked for (they differ
    // in an isotropic context).
    int mapMode = MM_TEXT;
    CPoint windowOrg;
    CSize windowExt{1, 1};
    CSize viewportExt{1, 1};
    CSize viewportSet{1, 1};
};

// v * num / den with halves rounded away from zero (den != 0), saturated to 64 bits.
int64_t ScaleRound(int64_t v, int64_t num, int64_t den)
{
    // The product of two 64-bit numbers can need 128 bits. The signs are taken off first, so that
    // halves go the same way on both sides of zero: 5 * 1 / 2 gives (10 + 2) / 4 = 3, and -5 gives
    // -3.
    __int128 n = static_cast<__int128>(v) * num;
    __int128 d = den;
    const bool negative = (n < 0) != (d < 0);
    n = n < 0 ? -n : n;
    d = d < 0 ? -d : d;
    const __int128 q = (2 * n + d) / (2 * d);
    const __int128 r = negative ? -q : q;
    return static_cast<int64_t>(std::clamp<__int128>(r, INT64_MIN, INT64_MAX));
}

bool IsScaled(const SDrawState& state)
{
    return state.mapMode != MM_TEXT;
}

SPoint64 ToDevice(const SDrawState& state, int64_t x, int64_t y)
{
    // Without scaling the mapping is a shift and the extents are not used: with a window origin of
    // 10 and a viewport origin of 3, x = 15 goes to 8.
    if (!IsScaled(state))
        return SPoint64{x - state.windowOrg.x + state.viewportOrg.x, y - state.windowOrg.y + state.viewportOrg.y};
    // The window origin comes off before the scaling and the viewport origin is added after it, as
    // the first is logical and the second in pixels. With extents of 1000 (window) and 500
    // (viewport) and both origins 0, x = 15 gives 7.5, rounded to 8.
    return SPoint64{ScaleRound(x - state.windowOrg.x, state.viewportExt.cx, state.windowExt.cx) + state.viewportOrg.x,
                    ScaleRound(y - state.windowOrg.y, state.viewportExt.cy, state.windowExt.cy) + state.viewportOrg.y};
}

SPoint64 ToLogical(const SDrawState& state, int64_t x, int64_t y)
{
    if (!IsScaled(state))
        return SPoint64{x - state.viewportOrg.x + state.windowOrg.x, y - state.viewportOrg.y + state.windowOrg.y};
    // The reverse of ToDevice up to rounding only: with the window extent 1000 and the viewport
    // extent 500, device 8 gives 16, although 15 was drawn there as well.
    return SPoint64{ScaleRound(x - state.viewportOrg.x, state.windowExt.cx, state.viewportExt.cx) + state.windowOrg.x,
                    ScaleRound(y - state.viewportOrg.y, state.windowExt.cy, state.viewportExt.cy) + state.windowOrg.y};
}

// Logical lengths (pen widths, font heights) to device ones and back, signs kept.
int64_t DeviceLengthX(const SDrawState& state, int64_t v)
{
    // The extents lose their signs, since a length has no direction on the axis; a negative font
    // height must stay negative in a y-up mapping too.
    return IsScaled(state) ? ScaleRound(v, std::abs(int64_t{state.viewportExt.cx}), std::abs(int64_t{state.windowExt.cx})) : v;
}

int64_t DeviceLengthY(const SDrawState& state, int64_t v)
{
    return IsScaled(state) ? ScaleRound(v, std::abs(int64_t{state.viewportExt.cy}), std::abs(int64_t{state.windowExt.cy})) : v;
}

int64_t LogicalLengthX(const SDrawState& state, int64_t v)
{
    return IsScaled(state) ? ScaleRound(v, std::abs(int64_t{state.windowExt.cx}), std::abs(int64_t{state.viewportExt.cx})) : v;
}

int64_t LogicalLengthY(const SDrawState& state, int64_t v)
{
    return IsScaled(state) ? ScaleRound(v, std::abs(int64_t{state.windowExt.cy}), std::abs(int64_t{state.viewportExt.cy})) : v;
}

LONG Saturate32(int64_t v)
{
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The viewport extent in use: an isotropic context takes the smaller of the two scales for
// both axes, each keeping its sign.
void UpdateViewportExtent(SDrawState& state)
{
    // Starts from the extent asked for and not from the last fitted one, so repeated changes do
    // not shrink the viewport step by step.
    state.viewportExt = state.viewportSet;
    if (state.mapMode != MM_ISOTROPIC)
        return;
    // With a window of 100 by 100 and a viewport asked as 300 by 200, the x scale of 3 is the
    // larger one. The x extent becomes 100 * 200 / 100 = 200, and both axes scale by 2.
    const int64_t wx = std::abs(int64_t{state.windowExt.cx}), wy = std::abs(int64_t{state.windowExt.cy});
    const int64_t vx = std::abs(int64_t{state.viewportSet.cx}), vy = std::abs(int64_t{state.viewportSet.cy});
    const auto sign = [](LONG v) { return v < 0 ? -1 : 1; };
    // Compare vx / wx with vy / wy without dividing.
    if (static_cast<__int128>(vx) * wy > static_cast<__int128>(vy) * wx)
        state.viewportExt.cx = Saturate32(sign(state.viewportSet.cx) * ScaleRound(wx, vy, wy));
    else
        state.viewportExt.cy = Saturate32(sign(state.viewportSet.cy) * ScaleRound(wy, vx, wx));
}

// A memory context's clip before any IntersectClipRect: its bitmap, whatever its size.
constexpr LONG kUnclipped = 1 << 29;

// A rectangle moved in 64 bits, its sides held within [-limit, limit].
CRect Shifted(const CRect& r, int64_t dx, int64_t dy, int64_t limit)
{
    auto side = [limit](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, -limit, limit)); };
    return CRect(side(r.left + dx), side(r.top + dy), side(r.right + dx), side(r.bottom + dy));
}

// A logical rectangle in device coordinates, sides held within [-limit, limit]; normalised when
// the mapping scales (a y-up mapping turns top and bottom).
CRect DeviceRect(const SDrawState& state, const CRect& r, int64_t limit)
{
    // A plain shift keeps the order of the sides, so a rectangle given inverted stays inverted
    // here, unlike in the scaled case below.
    if (!IsScaled(state))
        return Shifted(r, int64_t{state.viewportOrg.x} - state.windowOrg.x, int64_t{state.viewportOrg.y} - state.windowOrg.y,
                       limit);
    const SPoint64 a = ToDevice(state, r.left, r.top);
    const SPoint64 b = ToDevice(state, r.right, r.bottom);
    auto side = [limit](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, -limit, limit)); };
    return CRect(side(std::min(a.x, b.x)), side(std::min(a.y, b.y)), side(std::max(a.x, b.x)), side(std::max(a.y, b.y)));
}

// What a printer context draws on.
enum class EPage
{
    None,
    Raster,                      // a memory context holding its page bitmap
    Vector,                      // the PDF engine or a printer queue
};

// One device context. A window context has hwnd, a memory context has memory set and a bitmap in
// its state, and a PDF page has vector. A raster page is a memory context with its page kind set.
// A context with none of these, such as the screen's, has a full state but nothing to draw on.
struct SContext
{
    HWND hwnd = nullptr;
    bool memory = false;
    EPage page = EPage::None;
    int dpi = 0;
    CSize pageSize;              // pixels
    // Set once the page's bitmap is selected: from then on SelectObject refuses any other bitmap,
    // and DeleteContext deletes this one.
    HBITMAP pageBitmap = nullptr;
    std::unique_ptr<CVectorPage> vector;
    bool inDoc = false;
    int pagesStarted = 0;
    SDrawState state;
    SDcPixelTarget target;                   // the inline pixel path of a memory context
    std::vector<SDrawState> saved;
    // Not owned. DeleteContext clears the handle in this object, so an object that goes away
    // before its context has to clear this pointer first.
    CDC* owner = nullptr;                    // the CDC that made it
    std::unique_ptr<CDC> wrapper;            // the layer's object for FromHandle
};

std::unordered_map<HDC, std::unique_ptr<SContext>>& Contexts()
{
    static std::unordered_map<HDC, std::unique_ptr<SContext>> contexts;
    return contexts;
}

// Handles are numbers and not addresses. Each new context adds 4, the first getting 0x50004, so a
// handle used after its context is gone finds nothing instead of a newer context.
uintptr_t g_lastContext = 0x50000;
// Bitmaps recording their rows for a test: none in the program, so drawing asks nothing then.
int g_recordingBitmaps = 0;

SContext* Find(HDC dc)
{
    if (!dc)
        return nullptr;
    auto& contexts = Contexts();
    const auto it = contexts.find(dc);
    return it == contexts.end() ? nullptr : it->second.get();
}

// The state's slot for an object of that kind.
HGDIOBJ* Slot(SDrawState& state, EGdiKind kind)
{
    switch (kind) {
    case EGdiKind::Pen:
        return reinterpret_cast<HGDIOBJ*>(&state.pen);
    case EGdiKind::Brush:
        return reinterpret_cast<HGDIOBJ*>(&state.brush);
    case EGdiKind::Palette:
        return reinterpret_cast<HGDIOBJ*>(&state.palette);
    case EGdiKind::Bitmap:
        return reinterpret_cast<HGDIOBJ*>(&state.bitmap);
    case EGdiKind::Font:
        return reinterpret_cast<HGDIOBJ*>(&state.font);
    }
    return nullptr;
}

// Puts the object into its slot and gives the one it replaces.
HGDIOBJ Select(SDrawState& state, HGDIOBJ object, EGdiKind kind)
{
    HGDIOBJ* slot = Slot(state, kind);
    // The new object is counted before the old one is let go, so that selecting the same object
    // again does not bring its count to zero in between.
    AddObjectSelection(object);
    const HGDIOBJ old = *slot;
    *slot = object;
    RemoveObjectSelection(old);
    return old;
}

void AddSelections(const SDrawState& state)
{
    AddObjectSelection(state.pen);
    AddObjectSelection(state.brush);
    AddObjectSelection(state.font);
    AddObjectSelection(state.palette);
    AddObjectSelection(state.bitmap);
}

void RemoveSelections(const SDrawState& state)
{
    RemoveObjectSelection(state.pen);
    RemoveObjectSelection(state.brush);
    RemoveObjectSelection(state.font);
    RemoveObjectSelection(state.palette);
    RemoveObjectSelection(state.bitmap);
}

// A colour as it is drawn: a palette index through the current entries of the context's
// palette (the last one past its end), any other form as its RGB.
COLORREF Resolve(const SDrawState& state, COLORREF color)
{
    // The high byte only tells the form of the colour, so it is masked off for the forms that
    // carry RGB.
    if (!IsPaletteIndex(color))
        return color & 0x00FFFFFF;
    const SGdiObject* palette = FindGdiObject(state.palette, EGdiKind::Palette);
    if (!palette || palette->entries.empty())
        return 0;
    // Index 300 in a palette of 256 entries takes entry 255. An empty palette has been answered
    // with black above, which also keeps size() - 1 from wrapping.
    const size_t index = std::min<size_t>(color & 0xFFFF, palette->entries.size() - 1);
    const PALETTEENTRY& e = palette->entries[index];
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

// The window's surface and the client point of its first pixel; NULL without pixels.
QImage* SurfaceImage(HWND hwnd, CPoint* origin)
{
    SWndState* s = WindowState(hwnd);
    // A window can be without a surface, as a Qt-driven control is, or have one whose image is
    // still empty; both count as having no pixels.
    if (!s || !s->surface || s->surface->Image().isNull())
        return nullptr;
    *origin = s->surface->Cover().TopLeft();
    return &s->surface->Image();
}

SBitmapData* BitmapOf(const SContext& context)
{
    // The memory test matters: for a window or a PDF page the answer is NULL, whatever its state
    // holds.
    SGdiObject* bitmap = context.memory ? FindGdiObject(context.state.bitmap, EGdiKind::Bitmap) : nullptr;
    return bitmap ? bitmap->bitmap.get() : nullptr;
}

// What the context shows: its window's surface or its bitmap, as rows; false without pixels.
// Their pixel (0, 0) lies at the device point *origin: (0, 0) but on a window's surface, which
// may start inside the client area.
bool ContextRows(const SContext& context, SPixelRows* rows, CPoint* origin = nullptr)
{
    CPoint unused;
    CPoint& first = origin ? *origin : unused;
    first = CPoint(0, 0);
    if (SBitmapData* bitmap = BitmapOf(context)) {
        *rows = BitmapRows(*bitmap);
        return true;
    }
    QImage* image = context.memory ? nullptr : SurfaceImage(context.hwnd, &first);
    if (!image)
        return false;
    rows->row0 = image->bits();
    rows->rowStride = static_cast<ptrdiff_t>(image->bytesPerLine());
    rows->width = image->width();
    rows->height = image->height();
    rows->bitsPixel = 32;
    // Pixels read from a surface leave its alpha behind.
    rows->mask = 0x00FFFFFFu;
    return true;
}

// The context's 32-bit drawing target within its clip; false when it has none.
bool ContextRaster(const SContext& context, SRaster* raster)
{
    SPixelRows rows;
    CPoint origin;
    // Bitmaps of other depths get no target, so shapes and text do not show on them; only
    // StretchOnto writes to those.
    if (!ContextRows(context, &rows, &origin) || rows.bitsPixel != 32)
        return false;
    raster->bits = reinterpret_cast<uint32_t*>(rows.row0);
    raster->origin = origin;
    // Counted in pixels from here on, not in bytes.
    raster->stride = rows.rowStride / 4;
    raster->width = rows.width;
    raster->height = rows.height;
    // Window surfaces are opaque where drawn; bitmaps keep 0 in the high byte.
    raster->alpha = context.memory ? 0 : 0xFF000000u;
    // Cut to the pixels that exist, because the context's own clip can reach far beyond its
    // bitmap.
    raster->clip.IntersectRect(context.state.clip, raster->Bounds());
    return true;
}

// Brings the inline pixel path up to the context's bitmap, clip, origin and palette.
void RefreshTarget(SContext& context)
{
    // Emptied first, so each early return below leaves a target that accepts no pixel. Pixels then
    // take the way through SetPixelOnTarget, which handles scaling, clipping and recording.
    context.target = SDcPixelTarget();
    SRaster raster;
    const SGdiObject* palette = FindGdiObject(context.state.palette, EGdiKind::Palette);
    // A bitmap recording its rows takes every pixel through the full path, which records.
    const SBitmapData* bitmap = BitmapOf(context);
    if (!context.memory || IsScaled(context.state) || !palette || palette->entries.empty() ||
        !ContextRaster(context, &raster) || raster.clip.IsRectEmpty() || (bitmap && bitmap->recordsRows))
        return;
    const CRect& clip = raster.clip;
    // The target starts at the clip's first pixel and not at the bitmap's, so a single test
    // against its width and height covers the clip as well.
    context.target.origin = raster.At(clip.left, clip.top);
    context.target.stride = raster.stride;
    // Turns a logical x into a distance from the clip's left side: with a viewport origin of 20, a
    // window origin of 0 and a clip starting at 5, the offset is 15 and x = 10 lands on column 25
    // of the target.
    context.target.offsetX = int64_t{context.state.viewportOrg.x} - context.state.windowOrg.x - clip.left;
    context.target.offsetY = int64_t{context.state.viewportOrg.y} - context.state.windowOrg.y - clip.top;
    context.target.width = static_cast<uint64_t>(clip.Width());
    context.target.height = static_cast<uint64_t>(clip.Height());
    // Points into the palette object's own entries, so it has to be renewed when they change,
    // which RefreshPaletteUsers does.
    context.target.entries = palette->entries.data();
    context.target.lastEntry = palette->entries.size() - 1;
}

SDrawState DefaultState(const CRect& clip)
{
    SDrawState state;
    state.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    state.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    state.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    state.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    state.clip = clip;
    return state;
}

HDC AddContext(std::unique_ptr<SContext> context)
{
    // Counted up before use, so no two contexts share a handle.
    g_lastContext += 4;
    const HDC dc = reinterpret_cast<HDC>(g_lastContext);
    RefreshTarget(*context);
    // The table holds pointers, so a context stays at its address as the table grows. CDC objects
    // keep a pointer to the target inside it.
    Contexts().emplace(dc, std::move(context));
    return dc;
}

// The context's drawing target: the window's surface within the clip. A call draws through
// it and presents what it touched when it ends.
class CDrawing
{
public:
    explicit CDrawing(SContext* context) : m_context(context)
    {
        // A missing context or one without 32-bit pixels leaves the raster invalid. Callers ask
        // CanDraw, which is also true for a PDF page, and then choose between Page and Raster.
        if (context && !ContextRaster(*context, &m_raster))
            m_raster = SRaster();
    }
    ~CDrawing()
    {
        // This return also covers a drawing made without a context, where m_context is null and
        // must not be used below.
        if (m_raster.touched.IsRectEmpty())
            return;
        // Marks the rows of the whole touched rectangle, not just those where a pixel changed. The
        // counter keeps the look-up of the bitmap away from normal drawing.
        if (SBitmapData* bitmap = g_recordingBitmaps > 0 ? BitmapOf(*m_context) : nullptr; bitmap && bitmap->recordsRows) {
            for (int y = std::max(LONG{0}, m_raster.touched.top); y < m_raster.touched.bottom && y < bitmap->height; ++y)
                bitmap->writtenRows[static_cast<size_t>(y)] = true;
        }
        // The window is looked up again by its handle, so a window that is gone by now is passed
        // over. Memory and page contexts have no window and end here.
        if (SWndState* s = WindowState(m_context->hwnd); s && s->surface)
            s->surface->Present(m_raster.touched);
    }
    CDrawing(const CDrawing&) = delete;
    CDrawing& operator=(const CDrawing&) = delete;

    bool IsValid() const { return m_raster.IsValid(); }
    // Pixels to draw on, or a PDF page.
    bool CanDraw() const { return IsValid() || (m_context && m_context->vector); }
    SRaster& Raster() { return m_raster; }
    const SDrawState& State() const { return m_context->state; }
    SPoint64 Device(int x, int y) const { return ToDevice(State(), x, y); }
    // A rectangle in device coordinates, its sides held within what a clip can reach.
    CRect Device(const CRect& r) const { return DeviceRect(State(), r, kUnclipped); }
    // The PDF page the context draws on, clipped to the context's clip; NULL for the others.
    CVectorPage* Page() const
    {
        // The clip is handed over with each request, so the page follows IntersectClipRect and
        // RestoreDC calls made since the last drawing.
        CVectorPage* page = m_context ? m_context->vector.get() : nullptr;
        if (page)
            page->SetClip(State().clip);
        return page;
    }
    uint32_t Pixel(COLORREF color) const { return PixelOf(Resolve(State(), color)); }
    // The current pen as it sets pixels, false for a null pen: dotted pens leave their gaps
    // alone in a transparent context and paint them in the background colour otherwise.
    bool Pen(SPenStroke* stroke)
    {
        LOGPEN pen;
        // A false answer means no outline: the callers then pass a null pen or draw nothing.
        if (!GetPenInfo(State().pen, &pen) || pen.lopnStyle == PS_NULL)
            return false;
        stroke->pixel = Pixel(pen.lopnColor);
        if (m_context->vector) {
            // Only the operations that need not read the page are left on a PDF page.
            if (State().rop == R2_NOP)
                return false;
            // SetROP2 admits only modes on a PDF page whose result does not depend on the pixel
            // below, so 0 can stand for that pixel. The high byte makes the colour opaque.
            stroke->pixel = ApplyRop2(State().rop, stroke->pixel, 0) | 0xFF000000u;
        }
        // A pen width is a logical length and follows the x scale; a result of 0 is allowed and
        // passed on.
        stroke->width = static_cast<int>(std::clamp<int64_t>(DeviceLengthX(State(), pen.lopnWidth), 0, kMaxPenWidth));
        stroke->dotted = pen.lopnStyle == PS_DOT;
        // stroke->gap may point to this member, so the stroke must not be used after the drawing
        // is gone.
        m_gap = Pixel(State().bkColor);
        stroke->gap = stroke->dotted && State().bkMode == OPAQUE ? &m_gap : nullptr;
        return true;
    }
    // A brush as it paints, false for a null brush. Patterns take the text and background
    // colours and start at the brush origin.
    bool Brush(HBRUSH brush, SBrushPaint* paint) const
    {
        const SGdiObject* found = FindGdiObject(brush, EGdiKind::Brush);
        LOGBRUSH info;
        // The kind is checked by FindGdiObject, so a handle of another object, or none, draws
        // nothing instead of being read as a brush.
        if (!found || !GetBrushInfo(brush, &info) || info.lbStyle == BS_NULL)
            return false;
        *paint = SBrushPaint();
        if (info.lbStyle != BS_PATTERN) {
            paint->solid = Pixel(info.lbColor);
            return true;
        }
        paint->pattern = true;
        std::copy_n(found->pattern, 8, paint->rows);
        paint->patternWidth = found->patternWidth;
        paint->patternHeight = found->patternHeight;
        paint->origin = State().brushOrg;
        // Taken at the time of drawing, so a SetTextColor or SetBkColor after the brush was
        // selected still changes how the pattern looks.
        paint->zero = Pixel(State().textColor);
        paint->one = Pixel(State().bkColor);
        return true;
    }

private:
    SContext* m_context;
    SRaster m_raster;
    uint32_t m_gap = 0;
};

// A device rectangle painted on the context's target.
void PaintRect(CDrawing& drawing, const CRect& r, const SBrushPaint& paint)
{
    // Rectangle fills copy their colour whatever SetROP2 has set; only lines, polygons and
    // Rectangle follow the drawing mode.
    if (drawing.IsValid())
        RasterFillRect(drawing.Raster(), r, paint, R2_COPYPEN);
    else if (CVectorPage* page = drawing.Page())
        page->FillRect(r, paint);
}

void FillWith(CDC* dc, const CRect* rect, HBRUSH brush)
{
    CDrawing drawing(Find(dc->GetSafeHdc()));
    SBrushPaint paint;
    if (!rect || !drawing.CanDraw() || !drawing.Brush(brush, &paint))
        return;
    PaintRect(drawing, drawing.Device(*rect), paint);
}

void FrameWith(CDC* dc, const CRect* rect, HBRUSH brush)
{
    CDrawing drawing(Find(dc->GetSafeHdc()));
    SBrushPaint paint;
    if (!rect || !drawing.CanDraw() || !drawing.Brush(brush, &paint))
        return;
    // One logical unit wide, as the mapping makes it.
    const CRect r = drawing.Device(*rect);
    // An inverted rectangle counts as empty too and gets no frame.
    if (r.IsRectEmpty())
        return;
    // A rectangle of one logical unit is mapped to find the width of the edges. At a scale of 3
    // they are 3 pixels wide; where the unit rounds to nothing, max keeps them at one pixel.
    const CRect unit = drawing.Device(CRect(rect->left, rect->top, rect->left + 1, rect->top + 1));
    const LONG w = std::max<LONG>(1, unit.Width());
    const LONG h = std::max<LONG>(1, unit.Height());
    // The top and bottom edges take the full width and the sides only the height between them, so
    // the corners are not painted twice. A frame of 10 by 8 with edges of 1 has two rows of 10 and
    // two columns of 6.
    PaintRect(drawing, CRect(r.left, r.top, r.right, r.top + h), paint);
    PaintRect(drawing, CRect(r.left, r.bottom - h, r.right, r.bottom), paint);
    PaintRect(drawing, CRect(r.left, r.top + h, r.left + w, r.bottom - h), paint);
    PaintRect(drawing, CRect(r.right - w, r.top + h, r.right, r.bottom - h), paint);
}
} // namespace

// Context internals

HDC CreateWindowContext(HWND hwnd, const CRect& clip)
{
    // Drawing goes on top of what the window owes (nothing for a window that is gone).
    SettleOwedDrawing(hwnd);
    // Tested after the owed drawing is settled, so the answer fits the window as it is then.
    if (!WindowState(hwnd))
        return nullptr;
    auto context = std::make_unique<SContext>();
    context->hwnd = hwnd;
    context->state = DefaultState(clip);
    // A Qt-driven control measures with the font it shows.
    if (!WindowState(hwnd)->surface)
        context->state.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return AddContext(std::move(context));
}

SBitmapData* SelectedBitmap(HDC dc)
{
    const SContext* context = Find(dc);
    return context ? BitmapOf(*context) : nullptr;
}

void RecordBitmapRows(HBITMAP handle, BOOL record)
{
    SGdiObject* object = FindGdiObject(handle, EGdiKind::Bitmap);
    SBitmapData* bitmap = object ? object->bitmap.get() : nullptr;
    if (!bitmap)
        return;
    // The counter moves only when the flag really changes; a second call with the same value would
    // otherwise upset it, and CDrawing and PolylineTo rely on it.
    if (bitmap->recordsRows != (record != FALSE))
        g_recordingBitmaps += record ? 1 : -1;
    bitmap->recordsRows = record != FALSE;
    // Starting to record, even a second time, forgets the rows marked so far; stopping drops the
    // list, so the written rows have to be taken first.
    bitmap->writtenRows.assign(record ? static_cast<size_t>(bitmap->height) : 0, false);
    // A context holding this bitmap may have a direct pixel target, and stores through that mark
    // no rows. The refresh takes it away while recording and brings it back afterwards.
    for (auto& [dc, context] : Contexts())
        if (BitmapOf(*context) == bitmap)
            RefreshTarget(*context);
}

std::vector<int> TakeWrittenBitmapRows(HBITMAP handle)
{
    SGdiObject* object = FindGdiObject(handle, EGdiKind::Bitmap);
    SBitmapData* bitmap = object ? object->bitmap.get() : nullptr;
    std::vector<int> rows;
    if (!bitmap)
        return rows;
    for (size_t y = 0; y < bitmap->writtenRows.size(); ++y) {
        if (bitmap->writtenRows[y])
            rows.push_back(static_cast<int>(y));
    }
    // Taking the rows clears them but keeps recording on, so the next call tells what was drawn
    // since this one.
    std::fill(bitmap->writtenRows.begin(), bitmap->writtenRows.end(), false);
    return rows;
}

void RefreshPaletteUsers(HPALETTE palette)
{
    // Targets hold a pointer to the entries and the index of the last one, and both can be out of
    // date after a change to the palette.
    for (auto& [dc, context] : Contexts())
        if (context->state.palette == palette)
            RefreshTarget(*context);
}

const std::vector<PALETTEENTRY>* ContextPaletteEntries(HDC dc)
{
    const SContext* context = Find(dc);
    const SGdiObject* palette = context ? FindGdiObject(context->state.palette, EGdiKind::Palette) : nullptr;
    return palette ? &palette->entries : nullptr;
}

void DeleteContext(HDC dc)
{
    auto& contexts = Contexts();
    const auto it = contexts.find(dc);
    if (it == contexts.end())
        return;
    // The context leaves the table first and is destroyed at the end of the function. Its
    // wrapper's destructor calls DeleteDC with the same handle, which must find nothing by then.
    std::unique_ptr<SContext> context = std::move(it->second);
    contexts.erase(it);
    // A job still open leaves nothing behind.
    if (context->vector && context->inDoc)
        context->vector->Abort();
    // The selections of the current and the saved states go before the page's bitmap is deleted,
    // so that it no longer counts as selected.
    RemoveSelections(context->state);
    for (const SDrawState& saved : context->saved)
        RemoveSelections(saved);
    if (context->pageBitmap)
        DeleteObject(context->pageBitmap);
    // The CDC can live on after its context. Without this it would keep a dead handle and a pixel
    // pointer into freed memory.
    if (context->owner) {
        context->owner->m_hDC = nullptr;
        context->owner->m_pixelTarget = &SDcPixelTarget::kNone;
    }
}

COLORREF ReadWindowPixel(HWND hwnd, CPoint point)
{
    SettleOwedDrawingAbove(hwnd);
    // Goes from child to parent while the pixel is transparent, moving the point into the parent's
    // client coordinates. With client origins of (110, 60) for the child and (100, 40) for the
    // parent, (5, 5) becomes (15, 25). The walk ends after 64 windows.
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        CPoint origin;
        const QImage* image = SurfaceImage(hwnd, &origin);
        const CPoint at(point.x - origin.x, point.y - origin.y);
        if (!image || at.x < 0 || at.y < 0 || at.x >= image->width() || at.y >= image->height())
            return CLR_INVALID;
        const uint32_t pixel = reinterpret_cast<const uint32_t*>(image->constScanLine(at.y))[at.x];
        // Not null here, since SurfaceImage has just found this window's state. A top-level window
        // ends the walk even where its pixel is transparent.
        const SWndState* s = WindowState(hwnd);
        if ((pixel >> 24) != 0 || !s->isChild)
            return ColorOfPixel(pixel);
        // Transparent: what shows there is the parent's pixel.
        point += ClientOrigin(hwnd) - ClientOrigin(s->parent);
        hwnd = s->parent;
    }
    return CLR_INVALID;
}

// CDC

CDC::~CDC()
{
    // DeleteDC refuses contexts this object does not own, so for a wrapper made by FromHandle
    // nothing is deleted here.
    DeleteDC();
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    // One object holds one context at a time; a second creation would lose the first handle.
    if (m_hDC)
        return FALSE;
    const HDC created = ::CreateCompatibleDC(dc ? dc->GetSafeHdc() : nullptr);
    SContext* context = Find(created);
    if (!context)
        return FALSE;
    m_hDC = created;
    // Set together with m_hDC and m_pixelTarget, because DeleteContext uses the owner to reset
    // those two.
    context->owner = this;
    m_pixelTarget = &context->target;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    const SContext* context = Find(m_hDC);
    // Contexts of windows are not deleted here: they go back through ReleaseDC or EndPaint.
    if (!context || (!context->memory && context->page == EPage::None) || context->owner != this)
        return FALSE;
    DeleteContext(m_hDC);
    return TRUE;
}

CDC* CDC::FromHandle(HDC dc)
{
    SContext* context = Find(dc);
    if (!context)
        return nullptr;
    // An owned context gives the object that made it, so code that receives only the handle
    // reaches the same CDC.
    if (context->owner)
        return context->owner;
    // Made on the first request and kept with the context, so repeated calls give the same
    // pointer, valid until the context is deleted. The wrapper is not entered as the owner, so its
    // DeleteDC is refused.
    if (!context->wrapper) {
        context->wrapper = std::make_unique<CDC>();
        context->wrapper->m_hDC = dc;
        context->wrapper->m_pixelTarget = &context->target;
    }
    return context->wrapper.get();
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object)
{
    return ::SelectObject(m_hDC, object);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    SContext* context = Find(dc);
    SGdiObject* found = FindGdiObject(object);
    if (!context || !found || found->deleted)
        return nullptr;
    if (found->kind == EGdiKind::Bitmap) {
        // Into memory contexts only, and into one at a time (its saved states count).
        SBitmapData& bitmap = *found->bitmap;
        // A bitmap still selected in another context is refused, while selecting it again in the
        // same one works. A permanent bitmap is exempt, as each new memory context starts with the
        // stock bitmap. A raster page accepts no bitmap once it has its own.
        if (!context->memory || context->pageBitmap || (!found->permanent && found->selections > 0 && bitmap.selectedIn != dc))
            return nullptr;
        if (!found->permanent)
            bitmap.selectedIn = dc;
    }
    const HGDIOBJ old = Select(context->state, object, found->kind);
    // A palette changes neither the pixels, the clip nor the offsets, so a target in use needs no
    // rebuilding. An empty palette goes to RefreshTarget, which leaves the target empty, as
    // lastEntry could not be told.
    if (found->kind == EGdiKind::Palette && context->target.origin && !found->entries.empty()) {
        // The views select their palette around every row they set: on a target that stays one,
        // only the entries change.
        context->target.entries = found->entries.data();
        context->target.lastEntry = found->entries.size() - 1;
    } else {
        RefreshTarget(*context);
    }
    return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    return bitmap ? CBitmap::FromHandle(static_cast<HBITMAP>(SelectObject(bitmap->GetSafeHandle()))) : nullptr;
}

CPen* CDC::SelectObject(CPen* pen)
{
    return pen ? CPen::FromHandle(static_cast<HPEN>(SelectObject(pen->GetSafeHandle()))) : nullptr;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    return brush ? CBrush::FromHandle(static_cast<HBRUSH>(SelectObject(brush->GetSafeHandle()))) : nullptr;
}

CFont* CDC::SelectObject(CFont* font)
{
    return font ? CFont::FromHandle(static_cast<HFONT>(SelectObject(font->GetSafeHandle()))) : nullptr;
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground)
{
    // The free function checks that the handle is a palette; a null pointer gives NULL without
    // touching the context.
    return palette ? CPalette::FromHandle(::SelectPalette(m_hDC, *palette, forceBackground)) : nullptr;
}

UINT CDC::RealizePalette()
{
    return ::RealizePalette(m_hDC);
}

CGdiObject* CDC::SelectStockObject(int index)
{
    HGDIOBJ stock = GetStockObject(index);
    return stock ? CGdiObject::FromHandle(SelectObject(stock)) : nullptr;
}

CPen* CDC::GetCurrentPen() const
{
    const SContext* context = Find(m_hDC);
    return context ? CPen::FromHandle(context->state.pen) : nullptr;
}

CBrush* CDC::GetCurrentBrush() const
{
    const SContext* context = Find(m_hDC);
    return context ? CBrush::FromHandle(context->state.brush) : nullptr;
}

CFont* CDC::GetCurrentFont() const
{
    const SContext* context = Find(m_hDC);
    return context ? CFont::FromHandle(context->state.font) : nullptr;
}

// Defines a setter that returns the previous value and a getter; both give none for an unknown
// context. A colour is stored as it came, so a palette index is resolved when something is drawn
// and follows later changes of the palette. The colours are no part of the pixel target, so no
// refresh is needed.
#define CONTEXT_PROPERTY(Setter, Getter, Type, field, none)                                 \
    Type CDC::Setter(Type value)                                                             \
    {                                                                                        \
        SContext* context = Find(m_hDC);                                                     \
        if (!context)                                                                        \
            return none;                                                                     \
        const Type old = context->state.field;                                               \
        context->state.field = value;                                                        \
        return old;                                                                          \
    }                                                                                        \
    Type CDC::Getter() const                                                                 \
    {                                                                                        \
        const SContext* context = Find(m_hDC);                                               \
        return context ? context->state.field : none;                                       \
    }

CONTEXT_PROPERTY(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
CONTEXT_PROPERTY(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
#undef CONTEXT_PROPERTY

int CDC::SetBkMode(int mode)
{
    SContext* context = Find(m_hDC);
    // 0 is neither of the two modes, so callers can tell a refusal from a previous mode.
    if (!context || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    const int old = context->state.bkMode;
    context->state.bkMode = mode;
    return old;
}

int CDC::GetBkMode() const
{
    const SContext* context = Find(m_hDC);
    return context ? context->state.bkMode : 0;
}

int CDC::SetROP2(int mode)
{
    SContext* context = Find(m_hDC);
    // The valid modes form one unbroken range, so two comparisons are enough; 0 lies outside it
    // and stands for a refusal.
    if (!context || mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    // Vector shapes cannot combine with what lies below them.
    if (context->vector && mode != R2_BLACK && mode != R2_NOTCOPYPEN && mode != R2_NOP && mode != R2_COPYPEN &&
        mode != R2_WHITE)
        return 0;
    const int old = context->state.rop;
    context->state.rop = mode;
    return old;
}

int CDC::GetROP2() const
{
    const SContext* context = Find(m_hDC);
    return context ? context->state.rop : 0;
}

UINT CDC::SetTextAlign(UINT align)
{
    // Every context keeps the one alignment text is drawn with.
    if (!Find(m_hDC) || align != (TA_TOP | TA_LEFT))
        return GDI_ERROR;
    return TA_TOP | TA_LEFT;
}

UINT CDC::GetTextAlign() const
{
    return Find(m_hDC) ? TA_TOP | TA_LEFT : GDI_ERROR;
}

int CDC::SetStretchBltMode(int mode)
{
    return ::SetStretchBltMode(m_hDC, mode);
}

int SetStretchBltMode(HDC dc, int mode)
{
    SContext* context = Find(dc);
    if (!context || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    // Stored and given back only: StretchOnto does not look at this mode.
    const int old = context->state.stretchMode;
    context->state.stretchMode = mode;
    return old;
}

int CDC::GetStretchBltMode() const
{
    const SContext* context = Find(m_hDC);
    return context ? context->state.stretchMode : 0;
}

int CDC::GetDeviceCaps(int index) const
{
    return ::GetDeviceCaps(m_hDC, index);
}

int GetDeviceCaps(HDC dc, int index)
{
    const SContext* context = Find(dc);
    if (!context)
        return 0;
    // A raster page is a memory context too, but reports its own size and resolution. Windows and
    // plain memory contexts report those of the screen.
    const bool page = context->page != EPage::None;
    switch (index) {
    case HORZRES:
        return page ? context->pageSize.cx : GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
        return page ? context->pageSize.cy : GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL:
        return kDeviceBitsPixel;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // Win32's answer for a device with more colours than an 8-bit one.
        return -1;
    case SIZEPALETTE:
        return 0;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return page ? context->dpi : kDevicePixelsPerInch;
    default:
        return 0;
    }
}

BOOL GdiFlush()
{
    // There is nothing to wait for: the calls here hand their drawing over before they return.
    return TRUE;
}

CPoint CDC::SetBrushOrg(int x, int y)
{
    SContext* context = Find(m_hDC);
    if (!context)
        return CPoint();
    const CPoint old = context->state.brushOrg;
    // The pixel target has no part in brushes, so unlike the other origins this one needs no
    // refresh.
    context->state.brushOrg = CPoint(x, y);
    return old;
}

CPoint CDC::GetBrushOrg() const
{
    const SContext* context = Find(m_hDC);
    return context ? context->state.brushOrg : CPoint();
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    SContext* context = Find(m_hDC);
    if (!context)
        return CPoint();
    const CPoint old = context->state.viewportOrg;
    context->state.viewportOrg = CPoint(x, y);
    // Both origins are worked into the target's offsets, which would otherwise go on placing
    // pixels at the old origin.
    RefreshTarget(*context);
    return old;
}

CPoint CDC::GetViewportOrg() const
{
    const SContext* context = Find(m_hDC);
    return context ? context->state.viewportOrg : CPoint();
}

CPoint CDC::OffsetViewportOrg(int dx, int dy)
{
    const CPoint old = GetViewportOrg();
    // For an unknown context both calls do nothing and the result is (0, 0), the same as a real
    // origin there.
    SetViewportOrg(old.x + dx, old.y + dy);
    return old;
}

int CDC::SetMapMode(int mode)
{
    SContext* context = Find(m_hDC);
    if (!context || (mode != MM_TEXT && mode != MM_TWIPS && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC))
        return 0;
    SDrawState& state = context->state;
    const int old = state.mapMode;
    state.mapMode = mode;
    if (mode == MM_TEXT) {
        // The extents of 1 are what GetWindowExt and GetViewportExt report in this mode. The
        // origins are kept in every mode change.
        state.windowExt = CSize(1, 1);
        state.viewportSet = CSize(1, 1);
    } else if (mode == MM_TWIPS) {
        state.windowExt = CSize(kTwipsPerInch, kTwipsPerInch);
        // The viewport extent is one inch in pixels and the window extent one inch in logical
        // units. The negative y extent makes y grow upwards, so drawing down the page needs
        // negative y values.
        state.viewportSet = CSize(::GetDeviceCaps(m_hDC, LOGPIXELSX), -::GetDeviceCaps(m_hDC, LOGPIXELSY));
    }
    // The isotropic and anisotropic modes keep the extents asked for before, until SetWindowExt
    // and SetViewportExt change them. The fit is still computed anew, because it depends on the
    // mode.
    UpdateViewportExtent(state);
    // Leaving MM_TEXT takes the pixel target away, and coming back to it restores one where the
    // context has the pixels for it.
    RefreshTarget(*context);
    return old;
}

int CDC::GetMapMode() const
{
    const SContext* context = Find(m_hDC);
    return context ? context->state.mapMode : 0;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    SContext* context = Find(m_hDC);
    if (!context)
        return CPoint();
    const CPoint old = context->state.windowOrg;
    context->state.windowOrg = CPoint(x, y);
    RefreshTarget(*context);
    return old;
}

CPoint CDC::GetWindowOrg() const
{
    const SContext* context = Find(m_hDC);
    return context ? context->state.windowOrg : CPoint();
}

namespace
{
// Sets an extent of a scalable mapping; (0, 0) when refused.
CSize SetExtent(HDC dc, int cx, int cy, bool window)
{
    SContext* context = Find(dc);
    // Extents of zero are refused because the mapping divides by them, in one direction by the
    // window's and in the other by the viewport's. The fixed modes keep the extents SetMapMode
    // gave them.
    if (!context || cx == 0 || cy == 0 ||
        (context->state.mapMode != MM_ISOTROPIC && context->state.mapMode != MM_ANISOTROPIC))
        return CSize();
    SDrawState& state = context->state;
    CSize& extent = window ? state.windowExt : state.viewportSet;
    // For the viewport the extent in use is returned, the same GetViewportExt reports, which can
    // be smaller than the one asked for.
    const CSize old = window ? state.windowExt : state.viewportExt;
    extent = CSize(cx, cy);
    // Needed after a window extent as well, since the isotropic fit compares both. There is no
    // target to refresh: a scaled context has none.
    UpdateViewportExtent(state);
    return old;
}
} // namespace

CSize CDC::SetWindowExt(int cx, int cy)
{
    return SetExtent(m_hDC, cx, cy, true);
}

CSize CDC::GetWindowExt() const
{
    const SContext* context = Find(m_hDC);
    return context ? context->state.windowExt : CSize();
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    return SetExtent(m_hDC, cx, cy, false);
}

CSize CDC::GetViewportExt() const
{
    const SContext* context = Find(m_hDC);
    return context ? context->state.viewportExt : CSize();
}

namespace
{
// Points through one direction of the context's mapping, saturated to 32 bits.
template <class Map>
BOOL MapPoints(HDC dc, CPoint* points, int count, Map map)
{
    const SContext* context = Find(dc);
    if (!context || !points || count < 0)
        return FALSE;
    // Points are replaced in place. Results beyond 32 bits stop at the end of the range instead of
    // wrapping to the other side.
    for (int i = 0; i < count; ++i) {
        const SPoint64 p = map(context->state, points[i].x, points[i].y);
        points[i] = CPoint(Saturate32(p.x), Saturate32(p.y));
    }
    return TRUE;
}

template <class Map>
BOOL MapRect(HDC dc, CRect* rect, Map map)
{
    if (!rect)
        return FALSE;
    // The two corners are mapped one by one and not put in order, so in a y-up mapping a rectangle
    // with top less than bottom comes out with them turned.
    CPoint corners[2] = {rect->TopLeft(), rect->BottomRight()};
    if (!MapPoints(dc, corners, 2, map))
        return FALSE;
    *rect = CRect(corners[0], corners[1]);
    return TRUE;
}
} // namespace

BOOL CDC::LPtoDP(CPoint* points, int count) const
{
    return MapPoints(m_hDC, points, count, ToDevice);
}

BOOL CDC::LPtoDP(CRect* rect) const
{
    return MapRect(m_hDC, rect, ToDevice);
}

BOOL CDC::DPtoLP(CPoint* points, int count) const
{
    return MapPoints(m_hDC, points, count, ToLogical);
}

BOOL CDC::CreatePrinterDC(const SPrinterSettings& printer, CString* error)
{
    if (m_hDC)
        return FALSE;
    // Opened before a context exists, so a failure leaves this object as it was, with the reason
    // left to the error argument.
    std::unique_ptr<CVectorPage> page = CVectorPage::Open(printer, error);
    if (!page)
        return FALSE;
    auto context = std::make_unique<SContext>();
    context->page = EPage::Vector;
    context->dpi = kPrinterDpi;
    // Read before the page is moved into the context on the next line.
    context->pageSize = page->Size();
    context->vector = std::move(page);
    context->state = DefaultState(CRect(0, 0, context->pageSize.cx, context->pageSize.cy));
    context->owner = this;
    // m_pixelTarget is left alone, since a PDF page has no pixels to store into.
    m_hDC = AddContext(std::move(context));
    return TRUE;
}

BOOL CDC::CreateRasterPageDC(const SPrinterSettings& printer, int dpi)
{
    if (m_hDC || dpi <= 0 || dpi > kPrinterDpi)
        return FALSE;
    const CSize size = PageSizePixels(printer, dpi);
    const HDC created = ::CreateCompatibleDC(nullptr);
    SContext* context = Find(created);
    if (!context)
        return FALSE;
    const HBITMAP bitmap = ::CreateCompatibleBitmap(created, size.cx, size.cy);
    if (!bitmap) {
        // The context has no owner yet, so this object's destructor would not delete it.
        DeleteContext(created);
        return FALSE;
    }
    // The context stays a memory context, so drawing goes into the bitmap, while the page kind
    // makes StartDoc, GetDeviceCaps and IsPrinting treat it as a page.
    context->page = EPage::Raster;
    context->dpi = dpi;
    context->pageSize = size;
    context->owner = this;
    m_hDC = created;
    m_pixelTarget = &context->target;
    ::SelectObject(created, bitmap);
    // Selected now, the bitmap is the page's for good.
    context->pageBitmap = bitmap;
    // Fills the bitmap at once, so it is white even for a caller that draws without StartPage.
    const CRect all(0, 0, size.cx, size.cy);
    FillSolidRect(&all, RGB(255, 255, 255));
    return TRUE;
}

BOOL CDC::IsPrinting() const
{
    const SContext* context = Find(m_hDC);
    return context && context->page != EPage::None;
}

int CDC::StartDoc(const DOCINFO* info)
{
    SContext* context = Find(m_hDC);
    // One job at a time: a second StartDoc is refused until EndDoc or AbortDoc.
    if (!context || context->page == EPage::None || context->inDoc)
        return SP_ERROR;
    if (context->vector && !context->vector->Begin(info && info->lpszDocName ? info->lpszDocName : ""))
        return SP_ERROR;
    // Set only after the vector page has begun, so a failed start leaves no open job for
    // DeleteContext to abort.
    context->inDoc = true;
    context->pagesStarted = 0;
    return 1;
}

int CDC::StartDoc(const char* docName)
{
    DOCINFO info;
    info.lpszDocName = docName;
    return StartDoc(&info);
}

int CDC::StartPage()
{
    SContext* context = Find(m_hDC);
    if (!context || !context->inDoc)
        return SP_ERROR;
    // The first page of a job asks for no new page; the second and later ones do.
    if (context->vector && context->pagesStarted > 0 && !context->vector->NewPage())
        return SP_ERROR;
    ++context->pagesStarted;
    if (context->page == EPage::Raster) {
        // White from edge to edge, whatever the mapping.
        SRaster raster;
        if (ContextRaster(*context, &raster)) {
            // Widened on this local copy only, so the clip set on the context still holds for the
            // drawing that follows.
            raster.clip = raster.Bounds();
            RasterFillRect(raster, raster.clip, PixelOf(RGB(255, 255, 255)), R2_COPYPEN);
        }
    }
    return 1;
}

int CDC::EndPage()
{
    const SContext* context = Find(m_hDC);
    // Only checks that a job is open; the change to another page happens in the next StartPage.
    return context && context->inDoc ? 1 : SP_ERROR;
}

int CDC::EndDoc()
{
    SContext* context = Find(m_hDC);
    if (!context || !context->inDoc)
        return SP_ERROR;
    // Cleared before End is tried, so a failure closes the job too. StartDoc can then begin
    // another one, and DeleteContext does not abort this one.
    context->inDoc = false;
    if (context->vector && !context->vector->End())
        return SP_ERROR;
    return 1;
}

int CDC::AbortDoc()
{
    SContext* context = Find(m_hDC);
    if (!context || !context->inDoc)
        return SP_ERROR;
    context->inDoc = false;
    if (context->vector)
        context->vector->Abort();
    return 1;
}

CString CDC::GetJobFailure() const
{
    const SContext* context = Find(m_hDC);
    return context && context->vector ? context->vector->FailureText() : CString();
}

BOOL CDC::DPtoLP(CRect* rect) const
{
    return MapRect(m_hDC, rect, ToLogical);
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    SContext* context = Find(m_hDC);
    if (!context)
        return ERROR;
    // Mapped with the mapping in force now, which a later change of origin does not undo.
    const CRect r = DeviceRect(context->state, CRect(left, top, right, bottom), kUnclipped);
    CRect clip;
    // The clip can only shrink here; to widen it again, call SaveDC before and RestoreDC after.
    clip.IntersectRect(context->state.clip, r);
    context->state.clip = clip;
    RefreshTarget(*context);
    return clip.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::IntersectClipRect(const CRect* rect)
{
    return rect ? IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom) : ERROR;
}

int CDC::GetClipBox(CRect* rect) const
{
    const SContext* context = Find(m_hDC);
    if (!context || !rect)
        return ERROR;
    CRect clip = context->state.clip;
    SPixelRows rows;
    CPoint origin;
    // A fresh memory context has a clip reaching 1 << 29 pixels in each direction, so the box
    // would say nothing without its bitmap's size. A context without pixels answers with its clip
    // alone.
    if (ContextRows(*context, &rows, &origin))
        clip.IntersectRect(clip, CRect(origin, CSize(rows.width, rows.height)));
    if (clip.IsRectEmpty()) {
        *rect = CRect();
        return NULLREGION;
    }
    // In logical coordinates, corner by corner (a y-up mapping gives top above bottom).
    const SPoint64 a = ToLogical(context->state, clip.left, clip.top);
    const SPoint64 b = ToLogical(context->state, clip.right, clip.bottom);
    *rect = CRect(Saturate32(a.x), Saturate32(a.y), Saturate32(b.x), Saturate32(b.y));
    return SIMPLEREGION;
}

int CDC::SaveDC()
{
    SContext* context = Find(m_hDC);
    if (!context)
        return 0;
    // The copy counts its selections on its own, so an object replaced after this call still
    // counts as selected until the saved state is dropped. Levels start at 1.
    context->saved.push_back(context->state);
    AddSelections(context->state);
    return static_cast<int>(context->saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    SContext* context = Find(m_hDC);
    if (!context)
        return FALSE;
    const int count = static_cast<int>(context->saved.size());
    // A negative value counts back from the last save: with 3 saved states, -1 gives 3 + 1 - 1 = 3
    // and -3 gives the first. A positive one is a level SaveDC returned.
    const int level = saved < 0 ? count + 1 + saved : saved;
    if (level < 1 || level > count)
        return FALSE;
    // The state being left gives up its selections. None are added for the restored one, because
    // it takes over those SaveDC counted.
    RemoveSelections(context->state);
    context->state = context->saved[static_cast<size_t>(level - 1)];
    // The restored state's selections carry over; the later saved states are dropped.
    for (int i = level; i < count; ++i)
        RemoveSelections(context->saved[static_cast<size_t>(i)]);
    // The restored level goes from the list as well: after restoring 2 of 3, one is left, and the
    // next SaveDC returns 2 again.
    context->saved.resize(static_cast<size_t>(level - 1));
    // Bitmap, clip, origins, map mode and palette may all differ now.
    RefreshTarget(*context);
    return TRUE;
}

CPoint CDC::MoveTo(int x, int y)
{
    SContext* context = Find(m_hDC);
    if (!context)
        return CPoint();
    // The position is kept in logical coordinates and mapped when a line starts, so a change of
    // mapping after MoveTo also moves the line's start.
    const CPoint old = context->state.position;
    context->state.position = CPoint(x, y);
    return old;
}

BOOL CDC::LineTo(int x, int y)
{
    const CPoint to(x, y);
    return PolylineTo(&to, 1);
}

BOOL CDC::PolylineTo(const CPoint* points, int count)
{
    SContext* context = Find(m_hDC);
    if (!context || !points || count < 1)
        return FALSE;
    // A bitmap recording its rows learns them segment by segment.
    if (count > 1 && g_recordingBitmaps > 0) {
        // Each call passes a single point, so it goes on to the drawing below instead of returning
        // here, and it moves the position from which the next segment starts. One drawing for the
        // whole line would mark the rows of the rectangle around all of it.
        for (int i = 0; i < count; ++i)
            PolylineTo(points + i, 1);
        return TRUE;
    }
    {
        CDrawing drawing(context);
        SPenStroke pen;
        if (drawing.CanDraw() && drawing.Pen(&pen)) {
            CVectorPage* page = drawing.Page();
            SPoint64 from = drawing.Device(context->state.position.x, context->state.position.y);
            for (int i = 0; i < count; ++i) {
                const SPoint64 to = drawing.Device(points[i].x, points[i].y);
                if (page)
                    page->Line(from, to, pen);
                else
                    RasterLine(drawing.Raster(), from, to, pen, context->state.rop);
                // The end is taken over in device coordinates, so two segments share exactly the
                // same pixel where they meet.
                from = to;
            }
        }
    }
    // Moves even when nothing was drawn, for a null pen or a context without pixels.
    context->state.position = points[count - 1];
    return TRUE;
}

CPoint CDC::GetCurrentPosition() const
{
    const SContext* context = Find(m_hDC);
    return context ? context->state.position : CPoint();
}

namespace
{
std::vector<SPoint64> DevicePoints(const CDrawing& drawing, const CPoint* points, int count)
{
    std::vector<SPoint64> device;
    device.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        device.push_back(drawing.Device(points[i].x, points[i].y));
    return device;
}
} // namespace

BOOL CDC::Polyline(const CPoint* points, int count)
{
    SContext* context = Find(m_hDC);
    // Unlike PolylineTo this starts at the first point given, so it takes at least two, and it
    // neither reads nor moves the current position.
    if (!context || !points || count < 2)
        return FALSE;
    CDrawing drawing(context);
    SPenStroke pen;
    if (drawing.CanDraw() && drawing.Pen(&pen)) {
        const std::vector<SPoint64> device = DevicePoints(drawing, points, count);
        if (CVectorPage* page = drawing.Page())
            page->Polyline(device.data(), count, false, pen);
        else
            RasterPolyline(drawing.Raster(), device.data(), count, false, pen, context->state.rop);
    }
    return TRUE;
}

BOOL CDC::Polygon(const CPoint* points, int count)
{
    SContext* context = Find(m_hDC);
    if (!context || !points || count < 2)
        return FALSE;
    CDrawing drawing(context);
    // A context without pixels accepts the call and shows nothing; FALSE is kept for bad
    // arguments.
    if (!drawing.CanDraw())
        return TRUE;
    const std::vector<SPoint64> device = DevicePoints(drawing, points, count);
    SPenStroke pen;
    SBrushPaint brush;
    // A null pen or brush is passed on as a null pointer, and the outline or the filling is left
    // out.
    const bool hasPen = drawing.Pen(&pen);
    const bool hasBrush = drawing.Brush(context->state.brush, &brush);
    if (CVectorPage* page = drawing.Page())
        page->Polygon(device.data(), count, hasBrush ? &brush : nullptr, hasPen ? &pen : nullptr);
    else
        RasterPolygon(drawing.Raster(), device.data(), count, hasBrush ? &brush : nullptr, hasPen ? &pen : nullptr,
                      context->state.rop);
    return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    SContext* context = Find(m_hDC);
    if (!context)
        return FALSE;
    CDrawing drawing(context);
    if (!drawing.CanDraw())
        return TRUE;
    // The corners are passed as they are mapped, in 64 bits and in whichever order the mapping
    // gives them.
    const SPoint64 a = drawing.Device(left, top);
    const SPoint64 b = drawing.Device(right, bottom);
    SPenStroke pen;
    SBrushPaint brush;
    const bool hasPen = drawing.Pen(&pen);
    const bool hasBrush = drawing.Brush(context->state.brush, &brush);
    if (CVectorPage* page = drawing.Page())
        page->Rectangle(a.x, a.y, b.x, b.y, hasBrush ? &brush : nullptr, hasPen ? &pen : nullptr);
    else
        RasterRectangle(drawing.Raster(), a.x, a.y, b.x, b.y, hasBrush ? &brush : nullptr, hasPen ? &pen : nullptr,
                        context->state.rop);
    return TRUE;
}

BOOL CDC::Rectangle(const CRect* rect)
{
    return rect ? Rectangle(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}

void CDC::FillRect(const CRect* rect, CBrush* brush)
{
    if (brush)
        FillWith(this, rect, static_cast<HBRUSH>(brush->GetSafeHandle()));
}

void CDC::FillRect(const CRect* rect, HBRUSH brush)
{
    FillWith(this, rect, brush);
}

void CDC::FrameRect(const CRect* rect, CBrush* brush)
{
    if (brush)
        FrameWith(this, rect, static_cast<HBRUSH>(brush->GetSafeHandle()));
}

void CDC::FrameRect(const CRect* rect, HBRUSH brush)
{
    FrameWith(this, rect, brush);
}

void CDC::FillSolidRect(const CRect* rect, COLORREF color)
{
    CDrawing drawing(Find(m_hDC));
    if (!rect || !drawing.CanDraw())
        return;
    SBrushPaint paint;
    // The context's brush and background colour take no part and stay as they were.
    paint.solid = drawing.Pixel(color);
    PaintRect(drawing, drawing.Device(*rect), paint);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    const CRect rect(x, y, x + cx, y + cy);
    FillSolidRect(&rect, color);
}

void CDC::Draw3dRect(const CRect* rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (rect)
        Draw3dRect(rect->left, rect->top, rect->Width(), rect->Height(), topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    // For 10 by 10 at (0, 0) the top line covers x from 0 to 8 and the left one y from 0 to 8. The
    // right and bottom lines run the full length, so the top right and bottom left corners take
    // the second colour.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

COLORREF CDC::SetPixelOnTarget(int x, int y, COLORREF color)
{
    // The full path for one pixel: it maps, clips, marks recorded rows and presents. SetPixels
    // falls back on SetPixel for rows its direct target does not hold.
    CDrawing drawing(Find(m_hDC));
    if (!drawing.CanDraw())
        return CLR_INVALID;
    const SPoint64 p = drawing.Device(x, y);
    const COLORREF rgb = Resolve(drawing.State(), color);
    if (CVectorPage* page = drawing.Page()) {
        const CRect& clip = drawing.State().clip;
        // Compared in 64 bits before the casts below, so a point far outside cannot wrap round
        // onto the page.
        if (p.x < clip.left || p.x >= clip.right || p.y < clip.top || p.y >= clip.bottom)
            return CLR_INVALID;
        SBrushPaint paint;
        paint.solid = PixelOf(rgb);
        page->FillRect(CRect(static_cast<LONG>(p.x), static_cast<LONG>(p.y), static_cast<LONG>(p.x + 1), static_cast<LONG>(p.y + 1)), paint);
        return rgb;
    }
    const CRect& clip = drawing.Raster().clip;
    if (p.x < clip.left || p.x >= clip.right || p.y < clip.top || p.y >= clip.bottom)
        return CLR_INVALID;
    // The pixel is copied whatever the drawing mode, as in the direct path, so both give the same
    // picture.
    RasterSetPixel(drawing.Raster(), static_cast<int>(p.x), static_cast<int>(p.y), PixelOf(rgb), R2_COPYPEN);
    return rgb;
}

namespace
{
// The target's pixel of (x, y) when all count pixels from there lie on it, else NULL.
uint32_t* TargetRow(const SDcPixelTarget& t, int x, int y, int count)
{
    // A point left of or above the target gives a negative sum, which becomes a huge unsigned
    // number, so one comparison tests both ends.
    const uint64_t dx = static_cast<uint64_t>(int64_t{x} + t.offsetX);
    const uint64_t dy = static_cast<uint64_t>(int64_t{y} + t.offsetY);
    // dx is known to be below the width when the subtraction is done, so that cannot wrap: with a
    // width of 100 and dx = 90, a count of 10 fits and 11 does not. A target of width and height 0
    // refuses any point.
    if (dy >= t.height || dx >= t.width || static_cast<uint64_t>(count) > t.width - dx)
        return nullptr;
    return t.origin + static_cast<ptrdiff_t>(dy) * t.stride + static_cast<ptrdiff_t>(dx);
}
} // namespace

void CDC::SetPixels(int x, int y, const COLORREF* colors, int count)
{
    if (!colors || count <= 0)
        return;
    // The target's fields in locals: stores to the row cannot change them.
    const SDcPixelTarget t = *m_pixelTarget;
    uint32_t* out = TargetRow(t, x, y, count);
    // A row that lies partly outside is set pixel by pixel, so that each is clipped on its own.
    if (!out) {
        for (int i = 0; i < count; ++i)
            SetPixel(x + i, y, colors[i]);
        return;
    }
    // A COLORREF has red in its low byte and the pixel has blue there. Swapping the four bytes
    // turns 0x00332211 into 0x11223300, and the shift by 8 gives 0x00112233 with the high byte 0,
    // as bitmaps keep it.
    for (int i = 0; i < count; ++i)
        out[i] = __builtin_bswap32(TargetColor(t, colors[i])) >> 8;
}

namespace
{
// out[i] := pixels[samples[i] + 128], two pixels a store. A vectoriser without gathers would
// only spread the look-ups over shuffles.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void LookUpRowBody(uint32_t* __restrict out, const signed char* __restrict samples, int count,
                   const uint32_t* __restrict pixels)
{
    static_assert(std::endian::native == std::endian::little, "the first pixel of a pair is its low half");
    int i = 0;
#if defined(__clang__)
#pragma clang loop vectorize(disable)
#endif
    // Samples run from -128 to 127, so adding 128 gives the indices 0 to 255. The loop stops where
    // no full pair is left.
    for (; i + 1 < count; i += 2) {
        const uint64_t pair = pixels[samples[i] + 128] | uint64_t{pixels[samples[i + 1] + 128]} << 32;
        // memcpy because out + i need not lie on an 8-byte boundary.
        std::memcpy(out + i, &pair, sizeof pair);
    }
    // The last pixel of an odd count.
    if (i < count)
        out[i] = pixels[samples[i] + 128];
}

#if TESSARO_WIDE_PATH
// Eight pixels a store: eight samples in one load, their look-ups put together in registers.
// The gathers of AVX2 are slower than these single loads.
[[TESSARO_WIDE_TARGET]] void LookUpRowWide(uint32_t* __restrict out, const signed char* __restrict samples, int count,
                                           const uint32_t* __restrict pixels)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t eight;
        // Flipping the top bit of a byte equals adding 128: -128 is 0x80 and becomes 0x00, 0
        // becomes 0x80, and 127 is 0x7F and becomes 0xFF. One operation does it for eight samples
        // with no carry from one byte into the next.
        std::memcpy(&eight, samples + i, sizeof eight);
        // Each byte's sample + 128: the index of its pixel.
        eight ^= 0x8080808080808080u;
        // The first sample is the lowest byte of the low half, so the pixels are put in from index
        // 0 upwards to keep their order.
        const auto low = static_cast<uint32_t>(eight);
        const auto high = static_cast<uint32_t>(eight >> 32);
        __m128i first = _mm_cvtsi32_si128(static_cast<int>(pixels[low & 0xFF]));
        first = _mm_insert_epi32(first, static_cast<int>(pixels[(low >> 8) & 0xFF]), 1);
        first = _mm_insert_epi32(first, static_cast<int>(pixels[(low >> 16) & 0xFF]), 2);
        first = _mm_insert_epi32(first, static_cast<int>(pixels[low >> 24]), 3);
        __m128i second = _mm_cvtsi32_si128(static_cast<int>(pixels[high & 0xFF]));
        second = _mm_insert_epi32(second, static_cast<int>(pixels[(high >> 8) & 0xFF]), 1);
        second = _mm_insert_epi32(second, static_cast<int>(pixels[(high >> 16) & 0xFF]), 2);
        second = _mm_insert_epi32(second, static_cast<int>(pixels[high >> 24]), 3);
        // An unaligned store, since a row can begin at any pixel.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1));
    }
    // Up to seven samples are left; the plain loop also accepts none.
    LookUpRowBody(out + i, samples + i, count - i, pixels);
}
#endif

TESSARO_VECTOR_DISPATCH_WRITTEN(void, LookUpRow, LookUpRowBody,
                                (uint32_t* __restrict out, const signed char* __restrict samples, int count,
                                 const uint32_t* __restrict pixels),
                                (out, samples, count, pixels))
} // namespace

const uint32_t* CDC::ResolvedTable(const SDcPixelTarget& t, const COLORREF* table)
{
    // An image is set row after row through one table and one palette: the last ones resolved
    // on this thread are kept, with copies of what they were resolved from, so that a change of
    // either in place resolves them anew.
    struct SResolved
    {
        bool valid = false;
        COLORREF table[256];
        size_t lastEntry = 0;
        PALETTEENTRY entries[256];
        uint32_t pixels[256];
    };
    // One result for each thread, so threads need no lock. The pointer returned stays good only
    // until the next call on the same thread.
    thread_local SResolved resolved;
    const size_t tableBytes = sizeof resolved.table;
    // The copy has room for 256 entries. With a larger palette the table is resolved anew on each
    // call.
    const bool keep = t.lastEntry < std::size(resolved.entries);
    const size_t entryBytes = keep ? (t.lastEntry + 1) * sizeof(PALETTEENTRY) : 0;
    // The last entry's index is compared before the entries, so both sides hold the same number of
    // bytes when memcmp runs.
    if (keep && resolved.valid && resolved.lastEntry == t.lastEntry && std::memcmp(resolved.table, table, tableBytes) == 0 &&
        std::memcmp(resolved.entries, t.entries, entryBytes) == 0)
        return resolved.pixels;
    for (int v = 0; v < 256; ++v)
        resolved.pixels[v] = __builtin_bswap32(TargetColor(t, table[v])) >> 8;
    // The pixels have just been overwritten, so a result that cannot be kept must also cancel the
    // one kept before.
    resolved.valid = keep;
    if (keep) {
        std::memcpy(resolved.table, table, tableBytes);
        std::memcpy(resolved.entries, t.entries, entryBytes);
        resolved.lastEntry = t.lastEntry;
    }
    return resolved.pixels;
}

void CDC::SetPixels(int x, int y, const signed char* samples, int count, const COLORREF* table)
{
    // The table must hold 256 colours: sample -128 takes entry 0 and 127 takes entry 255.
    // ResolvedTable reads the whole table, whichever samples occur in the row.
    if (!samples || !table || count <= 0)
        return;
    const SDcPixelTarget t = *m_pixelTarget;
    uint32_t* out = TargetRow(t, x, y, count);
    if (!out) {
        for (int i = 0; i < count; ++i)
            SetPixel(x + i, y, table[samples[i] + 128]);
        return;
    }
    LookUpRow(out, samples, count, ResolvedTable(t, table));
}

COLORREF CDC::GetPixel(int x, int y) const
{
    const SContext* context = Find(m_hDC);
    // A PDF page keeps no pixels to read.
    if (!context || context->vector)
        return CLR_INVALID;
    const SPoint64 device = ToDevice(context->state, x, y);
    const int64_t px = device.x;
    const int64_t py = device.y;
    const CRect& clip = context->state.clip;
    // The test on 64-bit values comes before the cast to LONG, so a far point cannot wrap into the
    // clip.
    if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom)
        return CLR_INVALID;
    const CPoint p(static_cast<LONG>(px), static_cast<LONG>(py));
    // A window's pixel may be transparent, and ReadWindowPixel then finds what the parent shows
    // there.
    if (!context->memory)
        return ReadWindowPixel(context->hwnd, p);
    SPixelRows rows;
    // The clip of a memory context can be larger than its bitmap, so the bitmap's own bounds are
    // tested as well.
    if (!ContextRows(*context, &rows) || !CRect(0, 0, rows.width, rows.height).PtInRect(p))
        return CLR_INVALID;
    return ColorOfPixel(ReadPixel(rows, p.x, p.y));
}

// Blits

namespace
{
// The stretch of source rows onto a context: its 32-bit target, or a bitmap of another depth
// in the same format. A context without pixels takes it and shows nothing.
BOOL StretchOnto(SContext* target, int x, int y, int width, int height, const SPixelRows& source, int64_t sx,
                 int64_t sy, int sourceWidth, int sourceHeight)
{
    // Negative sizes are refused, so there is no mirroring. A size of zero counts as done, with
    // nothing to draw.
    if (width < 0 || height < 0 || sourceWidth < 0 || sourceHeight < 0)
        return FALSE;
    if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0)
        return TRUE;
    // The target rectangle in device pixels (upright whatever the mapping's directions).
    int64_t dx = 0, dy = 0, dw = width, dh = height;
    // Both edges are mapped, not the width, so neighbouring images meet. At half scale, x = 0 with
    // width 3 covers 0 to 2, and x = 3 with width 3 goes on from 2 to 3.
    if (IsScaled(target->state)) {
        const SPoint64 a = ToDevice(target->state, x, y);
        const SPoint64 b = ToDevice(target->state, int64_t{x} + width, int64_t{y} + height);
        dx = std::min(a.x, b.x);
        dy = std::min(a.y, b.y);
        dw = std::max(a.x, b.x) - dx;
        dh = std::max(a.y, b.y) - dy;
        // An image scaled down to less than half a pixel can vanish, which is no failure.
        if (dw == 0 || dh == 0)
            return TRUE;
    } else {
        const SPoint64 a = ToDevice(target->state, x, y);
        dx = a.x;
        dy = a.y;
    }
    // Asked before the bitmap, since a PDF page has no pixels of its own.
    if (target->vector) {
        CDrawing drawing(target);
        if (CVectorPage* page = drawing.Page())
            page->Image(source, sx, sy, sourceWidth, sourceHeight, dx, dy, dw, dh);
        return TRUE;
    }
    SBitmapData* bitmap = BitmapOf(*target);
    // A target of another depth takes only a source of its own depth; nothing is converted to its
    // format.
    if (bitmap && bitmap->bitsPixel != 32) {
        if (source.bitsPixel != bitmap->bitsPixel)
            return FALSE;
        SPixelRows rows = BitmapRows(*bitmap);
        CRect clip;
        clip.IntersectRect(target->state.clip, CRect(0, 0, rows.width, rows.height));
        RasterStretchSameFormat(rows, clip, dx, dy, dw, dh, source, sx, sy, sourceWidth, sourceHeight);
        return TRUE;
    }
    CDrawing drawing(target);
    if (drawing.IsValid())
        RasterStretch(drawing.Raster(), dx, dy, dw, dh, source, sx, sy, sourceWidth, sourceHeight);
    return TRUE;
}
} // namespace

BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, int sourceWidth,
                int sourceHeight, DWORD rop)
{
    SContext* to = Find(target);
    const SContext* from = Find(source);
    SPixelRows rows;
    CPoint origin;
    // Only plain copying is supported, and the source must have pixels: a PDF page or the screen's
    // context cannot be copied from.
    if (!to || !from || rop != SRCCOPY || !ContextRows(*from, &rows, &origin))
        return FALSE;
    // A one-bit bitmap of the program's own shows the target's text colour for 0, its
    // background colour for 1.
    RGBQUAD mono[2];
    // The colours are those of the target at the time of the copy, so the same bitmap can show
    // different colours with each call. A DIB section keeps the table it brought.
    if (const SBitmapData* bitmap = BitmapOf(*from); bitmap && bitmap->bitsPixel == 1 && !bitmap->dibSection) {
        const COLORREF colors[2] = {Resolve(to->state, to->state.textColor), Resolve(to->state, to->state.bkColor)};
        for (int i = 0; i < 2; ++i)
            mono[i] = RGBQUAD{GetBValue(colors[i]), GetGValue(colors[i]), GetRValue(colors[i]), 0};
        // Points to the local array above, which lasts until StretchOnto has returned.
        rows.table = mono;
        rows.tableSize = 2;
    }
    // The source rectangle in the source's device pixels.
    const SPoint64 a = ToDevice(from->state, sx, sy);
    const SPoint64 b = ToDevice(from->state, int64_t{sx} + sourceWidth, int64_t{sy} + sourceHeight);
    // Without scaling the size is passed as given, so a negative one reaches StretchOnto and is
    // refused there.
    const int64_t sw = IsScaled(from->state) ? std::abs(b.x - a.x) : sourceWidth;
    const int64_t sh = IsScaled(from->state) ? std::abs(b.y - a.y) : sourceHeight;
    // Tested before the casts to int below, as a scaled source can grow beyond 32 bits.
    if (sw > INT32_MAX || sh > INT32_MAX)
        return FALSE;
    // The rows start at the surface's first pixel, which can lie inside the client area, so its
    // device position is taken off.
    return StretchOnto(to, x, y, width, height, rows, std::min(a.x, b.x) - origin.x, std::min(a.y, b.y) - origin.y,
                       static_cast<int>(sw), static_cast<int>(sh));
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop)
{
    // The sizes are equal in logical units only; where the two contexts map differently, the
    // pixels are still stretched.
    return StretchBlt(target, x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop)
{
    return source ? ::BitBlt(m_hDC, x, y, width, height, source->GetSafeHdc(), sx, sy, rop) : FALSE;
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sourceWidth,
                     int sourceHeight, DWORD rop)
{
    return source ? ::StretchBlt(m_hDC, x, y, width, height, source->GetSafeHdc(), sx, sy, sourceWidth,
                                 sourceHeight, rop)
                  : FALSE;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int sx, int sy, int sourceWidth, int sourceHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    SContext* context = Find(dc);
    if (!context || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY)
        return 0;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int depth = header.biBitCount;
    // The limits are checked before the height is negated below, so that cannot overflow.
    if (header.biCompression != BI_RGB || header.biWidth <= 0 || header.biWidth > kMaxBitmapSide ||
        header.biHeight == 0 || header.biHeight < -kMaxBitmapSide || header.biHeight > kMaxBitmapSide ||
        (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32))
        return 0;
    // A positive height means that the lowest row of the picture is stored first. Four source rows
    // at sy = 0 in a picture 10 high then start at top = 10 - 0 - 4 = 6, the rows 6 to 9 from the
    // top.
    const bool bottomUp = header.biHeight > 0;
    const int rowsHigh = bottomUp ? header.biHeight : -header.biHeight;
    const ptrdiff_t rowBytes = DibRowBytes(header.biWidth, depth);
    SPixelRows rows;
    // The caller's pixels are only read.
    auto* first = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
    // Row 0 is the top of the picture, stored last in a bottom-up DIB, and the negative stride
    // walks back from there. With 3 rows of 8 bytes it lies at byte 16 and the stride is -8.
    rows.row0 = bottomUp ? first + rowBytes * (rowsHigh - 1) : first;
    rows.rowStride = bottomUp ? -rowBytes : rowBytes;
    rows.width = header.biWidth;
    rows.height = rowsHigh;
    rows.bitsPixel = depth;
    if (depth <= 8) {
        rows.table = info->bmiColors;
        const int full = 1 << depth;
        // 0 colours used means a full table, 256 for 8 bits; a larger count than the depth can
        // address is cut to that.
        rows.tableSize = header.biClrUsed ? std::min<int>(static_cast<int>(header.biClrUsed), full) : full;
    }
    // A bottom-up DIB counts its source rows from the bottom.
    const int64_t top = bottomUp ? int64_t{rowsHigh} - sy - sourceHeight : sy;
    if (!StretchOnto(context, x, y, width, height, rows, sx, top, sourceWidth, sourceHeight))
        return 0;
    // Win32 style: the answer is the number of source rows, so an empty target gives 0 just as a
    // failure does.
    return width == 0 || height == 0 ? 0 : sourceHeight;
}

// Raised edges

BOOL CDC::DrawEdge(CRect* rect, UINT edge, UINT flags)
{
    // Only raised edges with a bottom side are drawn; other requests are refused without painting.
    if (!rect || !Find(m_hDC) || edge != EDGE_RAISED || !(flags & BF_BOTTOM))
        return FALSE;
    const bool soft = (flags & BF_SOFT) != 0;
    // The soft form swaps the two light colours between the outer and the inner line; the shadow
    // colours stay in place.
    const COLORREF outerLight = GetSysColor(soft ? COLOR_3DHIGHLIGHT : COLOR_3DLIGHT);
    const COLORREF innerLight = GetSysColor(soft ? COLOR_3DLIGHT : COLOR_3DHIGHLIGHT);
    const CRect& r = *rect;
    if ((flags & BF_RECT) == BF_RECT) {
        Draw3dRect(&r, outerLight, GetSysColor(COLOR_3DDKSHADOW));
        // A copy is deflated for the inner line, so the caller's rectangle is not changed.
        CRect inner = r;
        inner.DeflateRect(1, 1);
        Draw3dRect(&inner, innerLight, GetSysColor(COLOR_3DSHADOW));
        return TRUE;
    }
    // Besides the full frame only the bottom side alone is drawn; other sets of sides fail.
    if ((flags & BF_RECT) != BF_BOTTOM)
        return FALSE;
    // The dark line takes the last row inside the rectangle and the lighter shadow the row above
    // it.
    FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, GetSysColor(COLOR_3DDKSHADOW));
    FillSolidRect(r.left, r.bottom - 2, r.Width(), 1, GetSysColor(COLOR_3DSHADOW));
    return TRUE;
}

// CPaintDC and CClientDC

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr)
{
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
    // Entered as the owner, so that FromHandle gives this object while the message is painted.
    // m_pixelTarget is not set, as the direct path serves memory contexts only.
    if (SContext* context = Find(m_hDC))
        context->owner = this;
}

CPaintDC::~CPaintDC()
{
    // The context must not point to this object any more when it is released below.
    if (SContext* context = Find(m_hDC))
        context->owner = nullptr;
    ::EndPaint(m_hWnd, &m_ps);
    // The base destructor runs after this one and calls DeleteDC, which then finds no context.
    m_hDC = nullptr;
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr)
{
    m_hDC = ::GetDC(m_hWnd);
    if (SContext* context = Find(m_hDC))
        context->owner = this;
}

CClientDC::~CClientDC()
{
    // The same order as in CPaintDC: let go of the owner, release the context, then clear the
    // handle for the base destructor.
    if (SContext* context = Find(m_hDC))
        context->owner = nullptr;
    ::ReleaseDC(m_hWnd, m_hDC);
    m_hDC = nullptr;
}

HDC GetDC(HWND hwnd)
{
    CWnd* wnd = hwnd ? LookupWindow(hwnd) : nullptr;
    // NULL means the screen, while a handle that names no window gets no context.
    if (hwnd && !wnd)
        return nullptr;
    CRect client;
    if (wnd)
        wnd->GetClientRect(&client);
    const SWndState* s = WindowState(hwnd);
    if (!hwnd || (s && s->destroying)) {
        // The screen, or a window on its way out: a context with the state of any other and no
        // pixels, so that drawing on it (an overlay erased as its window goes) changes nothing.
        auto context = std::make_unique<SContext>();
        const CRect bounds = hwnd ? client : CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        context->state = DefaultState(bounds);
        return AddContext(std::move(context));
    }
    return CreateWindowContext(hwnd, client);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    // The kind is checked here because SelectObject would put any other object into its own slot.
    // The third argument has no effect.
    if (!FindGdiObject(palette, EGdiKind::Palette))
        return nullptr;
    return static_cast<HPALETTE>(SelectObject(dc, palette));
}

HDC CreateCompatibleDC(HDC dc)
{
    // The given context is only checked; the new one takes nothing over from it.
    if (dc && !Find(dc))
        return nullptr;
    auto context = std::make_unique<SContext>();
    context->memory = true;
    // The clip is wider than any bitmap, so a bitmap selected later needs no change of the clip.
    // ContextRaster and GetClipBox cut it to the bitmap in use.
    context->state = DefaultState(CRect(-kUnclipped, -kUnclipped, kUnclipped, kUnclipped));
    context->state.bitmap = StockBitmap();
    return AddContext(std::move(context));
}

BOOL DeleteDC(HDC dc)
{
    const SContext* context = Find(dc);
    // Contexts of windows are refused. For one that a CDC made, DeleteContext clears that object's
    // handle too.
    if (!context || !context->memory)
        return FALSE;
    DeleteContext(dc);
    return TRUE;
}

UINT RealizePalette(HDC)
{
    // True colour everywhere: there is no system palette to map entries into.
    return 0;
}

int ReleaseDC(HWND, HDC dc)
{
    if (!Find(dc))
        return 0;
    // GetDC makes a new context on each call, so releasing deletes it, and nothing set on it is
    // there the next time.
    DeleteContext(dc);
    return 1;
}

namespace
{
// The selected font at its device height: a height is a logical length (0, the default cell,
// stays in pixels).
LOGFONT FontOf(const SContext& context)
{
    LOGFONT font;
    GetFontInfo(context.state.font, &font);
    // With a window extent of 1440 and a viewport extent of 96, a height of -240 becomes -16
    // pixels. The sign is kept, because in a LOGFONT it tells a character height from a cell
    // height.
    if (IsScaled(context.state) && font.lfHeight != 0) {
        const int64_t height = DeviceLengthY(context.state, font.lfHeight);
        // At least a pixel, so a small logical height does not become the default cell.
        const int64_t kept = height == 0 ? (font.lfHeight < 0 ? -1 : 1) : height;
        // Limited on both sides of zero, so a strong enlargement cannot ask for a font beyond the
        // largest size.
        font.lfHeight = static_cast<LONG>(std::clamp<int64_t>(kept, -kFontMaxHeight, kFontMaxHeight));
    }
    return font;
}
} // namespace

BOOL CDC::TextOut(int x, int y, const char* text, int count)
{
    SContext* context = Find(m_hDC);
    // NULL is accepted as text when the count is 0, which draws nothing and succeeds.
    if (!context || count < 0 || (!text && count > 0))
        return FALSE;
    CDrawing drawing(context);
    if (drawing.CanDraw() && count > 0) {
        const uint32_t background = drawing.Pixel(context->state.bkColor);
        const SPoint64 at = drawing.Device(x, y);
        // The start point is held within 32 bits, so text far outside stays outside instead of
        // wrapping into view.
        const CPoint origin(Saturate32(at.x), Saturate32(at.y));
        const std::string_view bytes(text, static_cast<size_t>(count));
        // A null fill leaves what lies behind the letters alone, as a transparent context asks.
        const uint32_t* fill = context->state.bkMode == OPAQUE ? &background : nullptr;
        if (CVectorPage* page = drawing.Page())
            page->Text(FontOf(*context), origin, bytes, drawing.Pixel(context->state.textColor), fill);
        else
            RasterText(drawing.Raster(), FontOf(*context), origin, bytes, drawing.Pixel(context->state.textColor), fill);
    }
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, const CString& text)
{
    return TextOut(x, y, text, text.GetLength());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const
{
    const SContext* context = Find(m_hDC);
    if (!context || !metrics)
        return FALSE;
    // Measured at the device height, the one text is drawn with, and only then turned back into
    // logical units, so the numbers fit the text on the page.
    FontTextMetrics(FontOf(*context), metrics);
    if (IsScaled(context->state)) {
        const SDrawState& state = context->state;
        for (LONG* v : {&metrics->tmHeight, &metrics->tmAscent, &metrics->tmDescent, &metrics->tmInternalLeading,
                        &metrics->tmExternalLeading})
            *v = Saturate32(LogicalLengthY(state, *v));
        // Widths follow the x scale and the heights above the y scale, which can differ in an
        // anisotropic mapping.
        for (LONG* v : {&metrics->tmAveCharWidth, &metrics->tmMaxCharWidth, &metrics->tmOverhang})
            *v = Saturate32(LogicalLengthX(state, *v));
    }
    return TRUE;
}

CSize CDC::GetTextExtent(const char* text, int count) const
{
    const SContext* context = Find(m_hDC);
    if (!context)
        return CSize(0, 0);
    // Missing text or a count of 0 or less is measured as empty text; the height returned is still
    // that of the font.
    const std::string_view bytes = text && count > 0 ? std::string_view(text, static_cast<size_t>(count)) : std::string_view();
    const LOGFONT font = FontOf(*context);
    TEXTMETRIC metrics;
    FontTextMetrics(font, &metrics);
    // Each result is rounded to whole logical units, so in a scaled context the widths of two
    // parts need not add up to the width of the whole.
    return CSize(Saturate32(LogicalLengthX(context->state, FontTextWidth(font, bytes))),
                 Saturate32(LogicalLengthY(context->state, metrics.tmHeight)));
}

CSize CDC::GetTextExtent(const CString& text) const
{
    return GetTextExtent(text, text.GetLength());
}

int CDC::GetTextFace(CString& face) const
{
    const SContext* context = Find(m_hDC);
    // An unknown context empties the caller's string and gives a length of 0.
    face = context ? FontFaceName(FontOf(*context)) : CString();
    return face.GetLength();
}
