#include "platform/Dc.h"

#include "platform/Dc_p.h"
#include "platform/Font_p.h"
#include "platform/GdiObject_p.h"
#include "platform/Palette.h"
#include "platform/Raster_p.h"
#include "platform/Surface_p.h"
#include "platform/SystemMetrics.h"
#include "platform/Wnd_p.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <unordered_map>
#include <vector>

namespace
{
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
    CRect clip;                  // device coordinates
};

// A memory context's clip before any IntersectClipRect: its bitmap, whatever its size.
constexpr LONG kUnclipped = 1 << 29;

// A rectangle moved in 64 bits, its sides held within [-limit, limit].
CRect Shifted(const CRect& r, int64_t dx, int64_t dy, int64_t limit)
{
    auto side = [limit](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, -limit, limit)); };
    return CRect(side(r.left + dx), side(r.top + dy), side(r.right + dx), side(r.bottom + dy));
}

struct SContext
{
    HWND hwnd = nullptr;
    bool memory = false;
    SDrawState state;
    SDcPixelTarget target;                   // the inline pixel path of a memory context
    std::vector<SDrawState> saved;
    CDC* owner = nullptr;                    // the CDC that made it
    std::unique_ptr<CDC> wrapper;            // the layer's object for FromHandle
};

std::unordered_map<HDC, std::unique_ptr<SContext>>& Contexts()
{
    static std::unordered_map<HDC, std::unique_ptr<SContext>> contexts;
    return contexts;
}

uintptr_t g_lastContext = 0x50000;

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
    if (!IsPaletteIndex(color))
        return color & 0x00FFFFFF;
    const SGdiObject* palette = FindGdiObject(state.palette, EGdiKind::Palette);
    if (!palette || palette->entries.empty())
        return 0;
    const size_t index = std::min<size_t>(color & 0xFFFF, palette->entries.size() - 1);
    const PALETTEENTRY& e = palette->entries[index];
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

QImage* SurfaceImage(HWND hwnd)
{
    SWndState* s = WindowState(hwnd);
    if (!s || !s->surface || s->surface->Image().isNull())
        return nullptr;
    return &s->surface->Image();
}

SBitmapData* BitmapOf(const SContext& context)
{
    SGdiObject* bitmap = context.memory ? FindGdiObject(context.state.bitmap, EGdiKind::Bitmap) : nullptr;
    return bitmap ? bitmap->bitmap.get() : nullptr;
}

// What the context shows: its window's surface or its bitmap, as rows; false without pixels.
bool ContextRows(const SContext& context, SPixelRows* rows)
{
    if (SBitmapData* bitmap = BitmapOf(context)) {
        *rows = BitmapRows(*bitmap);
        return true;
    }
    QImage* image = context.memory ? nullptr : SurfaceImage(context.hwnd);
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
    if (!ContextRows(context, &rows) || rows.bitsPixel != 32)
        return false;
    raster->bits = reinterpret_cast<uint32_t*>(rows.row0);
    raster->stride = rows.rowStride / 4;
    raster->width = rows.width;
    raster->height = rows.height;
    // Window surfaces are opaque where drawn; bitmaps keep 0 in the high byte.
    raster->alpha = context.memory ? 0 : 0xFF000000u;
    raster->clip.IntersectRect(context.state.clip, CRect(0, 0, rows.width, rows.height));
    return true;
}

// Brings the inline pixel path up to the context's bitmap, clip, origin and palette.
void RefreshTarget(SContext& context)
{
    context.target = SDcPixelTarget();
    SRaster raster;
    const SGdiObject* palette = FindGdiObject(context.state.palette, EGdiKind::Palette);
    // A bitmap recording its rows takes every pixel through the full path, which records.
    const SBitmapData* bitmap = BitmapOf(context);
    if (!context.memory || !palette || palette->entries.empty() || !ContextRaster(context, &raster) ||
        raster.clip.IsRectEmpty() || (bitmap && bitmap->recordsRows))
        return;
    const CRect& clip = raster.clip;
    context.target.origin = raster.Row(clip.top) + clip.left;
    context.target.stride = raster.stride;
    context.target.offsetX = int64_t{context.state.viewportOrg.x} - clip.left;
    context.target.offsetY = int64_t{context.state.viewportOrg.y} - clip.top;
    context.target.width = static_cast<uint64_t>(clip.Width());
    context.target.height = static_cast<uint64_t>(clip.Height());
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
    g_lastContext += 4;
    const HDC dc = reinterpret_cast<HDC>(g_lastContext);
    RefreshTarget(*context);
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
        if (context && !ContextRaster(*context, &m_raster))
            m_raster = SRaster();
    }
    ~CDrawing()
    {
        if (m_raster.touched.IsRectEmpty())
            return;
        if (SBitmapData* bitmap = BitmapOf(*m_context); bitmap && bitmap->recordsRows) {
            for (int y = std::max(LONG{0}, m_raster.touched.top); y < m_raster.touched.bottom && y < bitmap->height; ++y)
                bitmap->writtenRows[static_cast<size_t>(y)] = true;
        }
        if (SWndState* s = WindowState(m_context->hwnd); s && s->surface)
            s->surface->Present(m_raster.touched);
    }
    CDrawing(const CDrawing&) = delete;
    CDrawing& operator=(const CDrawing&) = delete;

    bool IsValid() const { return m_raster.IsValid(); }
    SRaster& Raster() { return m_raster; }
    const SDrawState& State() const { return m_context->state; }
    SPoint64 Device(int x, int y) const
    {
        return SPoint64{int64_t{x} + State().viewportOrg.x, int64_t{y} + State().viewportOrg.y};
    }
    // A rectangle in device coordinates, its sides held within what a clip can reach.
    CRect Device(const CRect& r) const
    {
        return Shifted(r, State().viewportOrg.x, State().viewportOrg.y, kUnclipped);
    }
    uint32_t Pixel(COLORREF color) const { return PixelOf(Resolve(State(), color)); }
    // The current pen as it sets pixels, false for a null pen: dotted pens leave their gaps
    // alone in a transparent context and paint them in the background colour otherwise.
    bool Pen(SPenStroke* stroke)
    {
        LOGPEN pen;
        if (!GetPenInfo(State().pen, &pen) || pen.lopnStyle == PS_NULL)
            return false;
        stroke->pixel = Pixel(pen.lopnColor);
        stroke->width = pen.lopnWidth;
        stroke->dotted = pen.lopnStyle == PS_DOT;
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
        paint->zero = Pixel(State().textColor);
        paint->one = Pixel(State().bkColor);
        return true;
    }

private:
    SContext* m_context;
    SRaster m_raster;
    uint32_t m_gap = 0;
};

void FillWith(CDC* dc, const CRect* rect, HBRUSH brush)
{
    CDrawing drawing(Find(dc->GetSafeHdc()));
    SBrushPaint paint;
    if (!rect || !drawing.IsValid() || !drawing.Brush(brush, &paint))
        return;
    RasterFillRect(drawing.Raster(), drawing.Device(*rect), paint, R2_COPYPEN);
}

void FrameWith(CDC* dc, const CRect* rect, HBRUSH brush)
{
    CDrawing drawing(Find(dc->GetSafeHdc()));
    SBrushPaint paint;
    if (!rect || rect->IsRectEmpty() || !drawing.IsValid() || !drawing.Brush(brush, &paint))
        return;
    const CRect r = drawing.Device(*rect);
    SRaster& raster = drawing.Raster();
    RasterFillRect(raster, CRect(r.left, r.top, r.right, r.top + 1), paint, R2_COPYPEN);
    RasterFillRect(raster, CRect(r.left, r.bottom - 1, r.right, r.bottom), paint, R2_COPYPEN);
    RasterFillRect(raster, CRect(r.left, r.top + 1, r.left + 1, r.bottom - 1), paint, R2_COPYPEN);
    RasterFillRect(raster, CRect(r.right - 1, r.top + 1, r.right, r.bottom - 1), paint, R2_COPYPEN);
}
} // namespace

// Context internals

HDC CreateWindowContext(HWND hwnd, const CRect& clip)
{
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
    bitmap->recordsRows = record != FALSE;
    bitmap->writtenRows.assign(record ? static_cast<size_t>(bitmap->height) : 0, false);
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
    std::fill(bitmap->writtenRows.begin(), bitmap->writtenRows.end(), false);
    return rows;
}

void RefreshPaletteUsers(HPALETTE palette)
{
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
    std::unique_ptr<SContext> context = std::move(it->second);
    contexts.erase(it);
    RemoveSelections(context->state);
    for (const SDrawState& saved : context->saved)
        RemoveSelections(saved);
    if (context->owner) {
        context->owner->m_hDC = nullptr;
        context->owner->m_pixelTarget = &SDcPixelTarget::kNone;
    }
}

COLORREF ReadWindowPixel(HWND hwnd, CPoint point)
{
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        const QImage* image = SurfaceImage(hwnd);
        if (!image || point.x < 0 || point.y < 0 || point.x >= image->width() || point.y >= image->height())
            return CLR_INVALID;
        const uint32_t pixel = reinterpret_cast<const uint32_t*>(image->constScanLine(point.y))[point.x];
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
    DeleteDC();
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    if (m_hDC)
        return FALSE;
    const HDC created = ::CreateCompatibleDC(dc ? dc->GetSafeHdc() : nullptr);
    SContext* context = Find(created);
    if (!context)
        return FALSE;
    m_hDC = created;
    context->owner = this;
    m_pixelTarget = &context->target;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    const SContext* context = Find(m_hDC);
    if (!context || !context->memory || context->owner != this)
        return FALSE;
    return ::DeleteDC(m_hDC);
}

CDC* CDC::FromHandle(HDC dc)
{
    SContext* context = Find(dc);
    if (!context)
        return nullptr;
    if (context->owner)
        return context->owner;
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
        if (!context->memory || (!found->permanent && found->selections > 0 && bitmap.selectedIn != dc))
            return nullptr;
        if (!found->permanent)
            bitmap.selectedIn = dc;
    }
    const HGDIOBJ old = Select(context->state, object, found->kind);
    RefreshTarget(*context);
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
    if (!context || mode < R2_BLACK || mode > R2_WHITE)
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
    if (!Find(dc))
        return 0;
    switch (index) {
    case BITSPIXEL:
        return kDeviceBitsPixel;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case SIZEPALETTE:
        return 0;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return kDevicePixelsPerInch;
    default:
        return 0;
    }
}

BOOL GdiFlush()
{
    return TRUE;
}

CPoint CDC::SetBrushOrg(int x, int y)
{
    SContext* context = Find(m_hDC);
    if (!context)
        return CPoint();
    const CPoint old = context->state.brushOrg;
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
    SetViewportOrg(old.x + dx, old.y + dy);
    return old;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    SContext* context = Find(m_hDC);
    if (!context)
        return ERROR;
    const CRect r = Shifted(CRect(left, top, right, bottom), context->state.viewportOrg.x,
                            context->state.viewportOrg.y, kUnclipped);
    CRect clip;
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
    if (SPixelRows rows; ContextRows(*context, &rows))
        clip.IntersectRect(clip, CRect(0, 0, rows.width, rows.height));
    clip = Shifted(clip, -int64_t{context->state.viewportOrg.x}, -int64_t{context->state.viewportOrg.y}, INT32_MAX);
    *rect = clip;
    return clip.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::SaveDC()
{
    SContext* context = Find(m_hDC);
    if (!context)
        return 0;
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
    const int level = saved < 0 ? count + 1 + saved : saved;
    if (level < 1 || level > count)
        return FALSE;
    RemoveSelections(context->state);
    context->state = context->saved[static_cast<size_t>(level - 1)];
    // The restored state's selections carry over; the later saved states are dropped.
    for (int i = level; i < count; ++i)
        RemoveSelections(context->saved[static_cast<size_t>(i)]);
    context->saved.resize(static_cast<size_t>(level - 1));
    RefreshTarget(*context);
    return TRUE;
}

CPoint CDC::MoveTo(int x, int y)
{
    SContext* context = Find(m_hDC);
    if (!context)
        return CPoint();
    const CPoint old = context->state.position;
    context->state.position = CPoint(x, y);
    return old;
}

BOOL CDC::LineTo(int x, int y)
{
    SContext* context = Find(m_hDC);
    if (!context)
        return FALSE;
    {
        CDrawing drawing(context);
        SPenStroke pen;
        if (drawing.IsValid() && drawing.Pen(&pen)) {
            const SPoint64 from = drawing.Device(context->state.position.x, context->state.position.y);
            RasterLine(drawing.Raster(), from, drawing.Device(x, y), pen, context->state.rop);
        }
    }
    context->state.position = CPoint(x, y);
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
    if (!context || !points || count < 2)
        return FALSE;
    CDrawing drawing(context);
    SPenStroke pen;
    if (drawing.IsValid() && drawing.Pen(&pen)) {
        const std::vector<SPoint64> device = DevicePoints(drawing, points, count);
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
    if (!drawing.IsValid())
        return TRUE;
    const std::vector<SPoint64> device = DevicePoints(drawing, points, count);
    SPenStroke pen;
    SBrushPaint brush;
    const bool hasPen = drawing.Pen(&pen);
    const bool hasBrush = drawing.Brush(context->state.brush, &brush);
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
    if (!drawing.IsValid())
        return TRUE;
    const SPoint64 a = drawing.Device(left, top);
    const SPoint64 b = drawing.Device(right, bottom);
    SPenStroke pen;
    SBrushPaint brush;
    const bool hasPen = drawing.Pen(&pen);
    const bool hasBrush = drawing.Brush(context->state.brush, &brush);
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
    if (rect && drawing.IsValid())
        RasterFillRect(drawing.Raster(), drawing.Device(*rect), drawing.Pixel(color), R2_COPYPEN);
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
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

COLORREF CDC::SetPixelOnTarget(int x, int y, COLORREF color)
{
    CDrawing drawing(Find(m_hDC));
    if (!drawing.IsValid())
        return CLR_INVALID;
    const SPoint64 p = drawing.Device(x, y);
    const CRect& clip = drawing.Raster().clip;
    if (p.x < clip.left || p.x >= clip.right || p.y < clip.top || p.y >= clip.bottom)
        return CLR_INVALID;
    const COLORREF rgb = Resolve(drawing.State(), color);
    RasterSetPixel(drawing.Raster(), static_cast<int>(p.x), static_cast<int>(p.y), PixelOf(rgb), R2_COPYPEN);
    return rgb;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    const SContext* context = Find(m_hDC);
    if (!context)
        return CLR_INVALID;
    const int64_t px = int64_t{x} + context->state.viewportOrg.x;
    const int64_t py = int64_t{y} + context->state.viewportOrg.y;
    const CRect& clip = context->state.clip;
    if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom)
        return CLR_INVALID;
    const CPoint p(static_cast<LONG>(px), static_cast<LONG>(py));
    if (!context->memory)
        return ReadWindowPixel(context->hwnd, p);
    SPixelRows rows;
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
    if (width < 0 || height < 0 || sourceWidth < 0 || sourceHeight < 0)
        return FALSE;
    if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0)
        return TRUE;
    const int64_t dx = int64_t{x} + target->state.viewportOrg.x;
    const int64_t dy = int64_t{y} + target->state.viewportOrg.y;
    SBitmapData* bitmap = BitmapOf(*target);
    if (bitmap && bitmap->bitsPixel != 32) {
        if (source.bitsPixel != bitmap->bitsPixel)
            return FALSE;
        SPixelRows rows = BitmapRows(*bitmap);
        CRect clip;
        clip.IntersectRect(target->state.clip, CRect(0, 0, rows.width, rows.height));
        RasterStretchSameFormat(rows, clip, dx, dy, width, height, source, sx, sy, sourceWidth, sourceHeight);
        return TRUE;
    }
    CDrawing drawing(target);
    if (drawing.IsValid())
        RasterStretch(drawing.Raster(), dx, dy, width, height, source, sx, sy, sourceWidth, sourceHeight);
    return TRUE;
}
} // namespace

BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, int sourceWidth,
                int sourceHeight, DWORD rop)
{
    SContext* to = Find(target);
    const SContext* from = Find(source);
    SPixelRows rows;
    if (!to || !from || rop != SRCCOPY || !ContextRows(*from, &rows))
        return FALSE;
    // A one-bit bitmap of the program's own shows the target's text colour for 0, its
    // background colour for 1.
    RGBQUAD mono[2];
    if (const SBitmapData* bitmap = BitmapOf(*from); bitmap && bitmap->bitsPixel == 1 && !bitmap->dibSection) {
        const COLORREF colors[2] = {Resolve(to->state, to->state.textColor), Resolve(to->state, to->state.bkColor)};
        for (int i = 0; i < 2; ++i)
            mono[i] = RGBQUAD{GetBValue(colors[i]), GetGValue(colors[i]), GetRValue(colors[i]), 0};
        rows.table = mono;
        rows.tableSize = 2;
    }
    return StretchOnto(to, x, y, width, height, rows, int64_t{sx} + from->state.viewportOrg.x,
                       int64_t{sy} + from->state.viewportOrg.y, sourceWidth, sourceHeight);
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop)
{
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
    if (header.biCompression != BI_RGB || header.biWidth <= 0 || header.biWidth > kMaxBitmapSide ||
        header.biHeight == 0 || header.biHeight < -kMaxBitmapSide || header.biHeight > kMaxBitmapSide ||
        (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32))
        return 0;
    const bool bottomUp = header.biHeight > 0;
    const int rowsHigh = bottomUp ? header.biHeight : -header.biHeight;
    const ptrdiff_t rowBytes = DibRowBytes(header.biWidth, depth);
    SPixelRows rows;
    // The caller's pixels are only read.
    auto* first = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
    rows.row0 = bottomUp ? first + rowBytes * (rowsHigh - 1) : first;
    rows.rowStride = bottomUp ? -rowBytes : rowBytes;
    rows.width = header.biWidth;
    rows.height = rowsHigh;
    rows.bitsPixel = depth;
    if (depth <= 8) {
        rows.table = info->bmiColors;
        const int full = 1 << depth;
        rows.tableSize = header.biClrUsed ? std::min<int>(static_cast<int>(header.biClrUsed), full) : full;
    }
    // A bottom-up DIB counts its source rows from the bottom.
    const int64_t top = bottomUp ? int64_t{rowsHigh} - sy - sourceHeight : sy;
    if (!StretchOnto(context, x, y, width, height, rows, sx, top, sourceWidth, sourceHeight))
        return 0;
    return width == 0 || height == 0 ? 0 : sourceHeight;
}

// Raised edges

BOOL CDC::DrawEdge(CRect* rect, UINT edge, UINT flags)
{
    if (!rect || !Find(m_hDC) || edge != EDGE_RAISED || !(flags & BF_BOTTOM))
        return FALSE;
    const bool soft = (flags & BF_SOFT) != 0;
    const COLORREF outerLight = GetSysColor(soft ? COLOR_3DHIGHLIGHT : COLOR_3DLIGHT);
    const COLORREF innerLight = GetSysColor(soft ? COLOR_3DLIGHT : COLOR_3DHIGHLIGHT);
    const CRect& r = *rect;
    if ((flags & BF_RECT) == BF_RECT) {
        Draw3dRect(&r, outerLight, GetSysColor(COLOR_3DDKSHADOW));
        CRect inner = r;
        inner.DeflateRect(1, 1);
        Draw3dRect(&inner, innerLight, GetSysColor(COLOR_3DSHADOW));
        return TRUE;
    }
    if ((flags & BF_RECT) != BF_BOTTOM)
        return FALSE;
    FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, GetSysColor(COLOR_3DDKSHADOW));
    FillSolidRect(r.left, r.bottom - 2, r.Width(), 1, GetSysColor(COLOR_3DSHADOW));
    return TRUE;
}

// CPaintDC and CClientDC

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr)
{
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
    if (SContext* context = Find(m_hDC))
        context->owner = this;
}

CPaintDC::~CPaintDC()
{
    if (SContext* context = Find(m_hDC))
        context->owner = nullptr;
    ::EndPaint(m_hWnd, &m_ps);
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
    if (SContext* context = Find(m_hDC))
        context->owner = nullptr;
    ::ReleaseDC(m_hWnd, m_hDC);
    m_hDC = nullptr;
}

HDC GetDC(HWND hwnd)
{
    CWnd* wnd = hwnd ? LookupWindow(hwnd) : nullptr;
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
    if (!FindGdiObject(palette, EGdiKind::Palette))
        return nullptr;
    return static_cast<HPALETTE>(SelectObject(dc, palette));
}

HDC CreateCompatibleDC(HDC dc)
{
    if (dc && !Find(dc))
        return nullptr;
    auto context = std::make_unique<SContext>();
    context->memory = true;
    context->state = DefaultState(CRect(-kUnclipped, -kUnclipped, kUnclipped, kUnclipped));
    context->state.bitmap = StockBitmap();
    return AddContext(std::move(context));
}

BOOL DeleteDC(HDC dc)
{
    const SContext* context = Find(dc);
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
    DeleteContext(dc);
    return 1;
}

namespace
{
LOGFONT FontOf(const SContext& context)
{
    LOGFONT font;
    GetFontInfo(context.state.font, &font);
    return font;
}
} // namespace

BOOL CDC::TextOut(int x, int y, const char* text, int count)
{
    SContext* context = Find(m_hDC);
    if (!context || count < 0 || (!text && count > 0))
        return FALSE;
    CDrawing drawing(context);
    if (drawing.IsValid() && count > 0) {
        const uint32_t background = drawing.Pixel(context->state.bkColor);
        RasterText(drawing.Raster(), FontOf(*context), drawing.Device(CRect(x, y, x, y)).TopLeft(), std::string_view(text, static_cast<size_t>(count)),
                   drawing.Pixel(context->state.textColor), context->state.bkMode == OPAQUE ? &background : nullptr);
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
    FontTextMetrics(FontOf(*context), metrics);
    return TRUE;
}

CSize CDC::GetTextExtent(const char* text, int count) const
{
    const SContext* context = Find(m_hDC);
    if (!context)
        return CSize(0, 0);
    TEXTMETRIC metrics;
    FontTextMetrics(FontOf(*context), &metrics);
    const std::string_view bytes = text && count > 0 ? std::string_view(text, static_cast<size_t>(count)) : std::string_view();
    return CSize(FontTextWidth(FontOf(*context), bytes), metrics.tmHeight);
}

CSize CDC::GetTextExtent(const CString& text) const
{
    return GetTextExtent(text, text.GetLength());
}

int CDC::GetTextFace(CString& face) const
{
    const SContext* context = Find(m_hDC);
    face = context ? FontFaceName(FontOf(*context)) : CString();
    return face.GetLength();
}
