#include "platform/Dc.h"

#include "platform/Dc_p.h"
#include "platform/Font_p.h"
#include "platform/GdiObject_p.h"
#include "platform/Palette.h"
#include "platform/Raster_p.h"
#include "platform/Surface_p.h"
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
    HPALETTE palette = nullptr;
    HFONT font = nullptr;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int rop = R2_COPYPEN;
    CPoint viewportOrg;
    CPoint brushOrg;
    CPoint position;
    CRect clip;                  // device coordinates
};

struct SContext
{
    HWND hwnd = nullptr;
    SDrawState state;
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
    case EGdiKind::Font:
        return reinterpret_cast<HGDIOBJ*>(&state.font);
    default:
        return nullptr;
    }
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
    AddObjectSelection(state.palette);
    AddObjectSelection(state.font);
}

void RemoveSelections(const SDrawState& state)
{
    RemoveObjectSelection(state.pen);
    RemoveObjectSelection(state.brush);
    RemoveObjectSelection(state.palette);
    RemoveObjectSelection(state.font);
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

// The context's drawing target: the window's surface within the clip. A call draws through
// it and presents what it touched when it ends.
class CDrawing
{
public:
    explicit CDrawing(SContext* context) : m_context(context)
    {
        if (!context)
            return;
        QImage* image = SurfaceImage(context->hwnd);
        if (!image)
            return;
        m_raster.bits = reinterpret_cast<uint32_t*>(image->bits());
        m_raster.width = image->width();
        m_raster.height = image->height();
        m_raster.stride = static_cast<int>(image->bytesPerLine() / 4);
        m_raster.clip.IntersectRect(context->state.clip, CRect(0, 0, m_raster.width, m_raster.height));
    }
    ~CDrawing()
    {
        if (m_raster.touched.IsRectEmpty())
            return;
        if (SWndState* s = WindowState(m_context->hwnd); s && s->surface)
            s->surface->Present(m_raster.touched);
    }
    CDrawing(const CDrawing&) = delete;
    CDrawing& operator=(const CDrawing&) = delete;

    bool IsValid() const { return m_raster.IsValid(); }
    SRaster& Raster() { return m_raster; }
    const SDrawState& State() const { return m_context->state; }
    CPoint Device(int x, int y) const { return CPoint(x, y) + CSize(State().viewportOrg.x, State().viewportOrg.y); }
    CRect Device(const CRect& r) const
    {
        CRect d = r;
        d.OffsetRect(State().viewportOrg);
        return d;
    }
    uint32_t Pixel(COLORREF color) const { return PixelOf(Resolve(State(), color)); }
    // The pen's pixel, false for a null pen.
    bool PenPixel(uint32_t* pixel) const
    {
        LOGPEN pen;
        if (!GetPenInfo(State().pen, &pen) || pen.lopnStyle == PS_NULL)
            return false;
        *pixel = Pixel(pen.lopnColor);
        return true;
    }
    // One line of the current pen from a to b (device coordinates): dotted pens leave their
    // gaps alone in a transparent context and paint them in the background colour otherwise.
    void PenLine(CPoint a, CPoint b, uint32_t pixel)
    {
        LOGPEN pen;
        if (GetPenInfo(State().pen, &pen) && pen.lopnStyle == PS_DOT) {
            const uint32_t gap = Pixel(State().bkColor);
            RasterDottedLine(m_raster, a, b, pixel, State().bkMode == OPAQUE ? &gap : nullptr, State().rop);
        } else {
            RasterLine(m_raster, a, b, pixel, State().rop);
        }
    }
    bool BrushPixel(HBRUSH brush, uint32_t* pixel) const
    {
        LOGBRUSH info;
        if (!GetBrushInfo(brush, &info) || info.lbStyle == BS_NULL)
            return false;
        *pixel = Pixel(info.lbColor);
        return true;
    }

private:
    SContext* m_context;
    SRaster m_raster;
};

void FillWith(CDC* dc, const CRect* rect, HBRUSH brush)
{
    CDrawing drawing(Find(dc->GetSafeHdc()));
    uint32_t pixel = 0;
    if (!rect || !drawing.IsValid() || !drawing.BrushPixel(brush, &pixel))
        return;
    RasterFillRect(drawing.Raster(), drawing.Device(*rect), pixel, R2_COPYPEN);
}

void FrameWith(CDC* dc, const CRect* rect, HBRUSH brush)
{
    CDrawing drawing(Find(dc->GetSafeHdc()));
    uint32_t pixel = 0;
    if (!rect || rect->IsRectEmpty() || !drawing.IsValid() || !drawing.BrushPixel(brush, &pixel))
        return;
    const CRect r = drawing.Device(*rect);
    SRaster& raster = drawing.Raster();
    RasterFillRect(raster, CRect(r.left, r.top, r.right, r.top + 1), pixel, R2_COPYPEN);
    RasterFillRect(raster, CRect(r.left, r.bottom - 1, r.right, r.bottom), pixel, R2_COPYPEN);
    RasterFillRect(raster, CRect(r.left, r.top + 1, r.left + 1, r.bottom - 1), pixel, R2_COPYPEN);
    RasterFillRect(raster, CRect(r.right - 1, r.top + 1, r.right, r.bottom - 1), pixel, R2_COPYPEN);
}
} // namespace

// Context internals

HDC CreateWindowContext(HWND hwnd, const CRect& clip)
{
    if (!WindowState(hwnd))
        return nullptr;
    g_lastContext += 4;
    const HDC dc = reinterpret_cast<HDC>(g_lastContext);
    auto context = std::make_unique<SContext>();
    context->hwnd = hwnd;
    context->state.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    context->state.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    context->state.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // A Qt-driven control measures with the font it shows.
    context->state.font = static_cast<HFONT>(GetStockObject(WindowState(hwnd)->surface ? SYSTEM_FONT : DEFAULT_GUI_FONT));
    context->state.clip = clip;
    Contexts().emplace(dc, std::move(context));
    return dc;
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
    if (context->owner)
        context->owner->m_hDC = nullptr;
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

CDC::~CDC() = default;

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
    }
    return context->wrapper.get();
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object)
{
    SContext* context = Find(m_hDC);
    const SGdiObject* found = FindGdiObject(object);
    if (!context || !found || found->deleted || !Slot(context->state, found->kind))
        return nullptr;
    return Select(context->state, object, found->kind);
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
    CRect r(left, top, right, bottom);
    r.OffsetRect(context->state.viewportOrg);
    CRect clip;
    clip.IntersectRect(context->state.clip, r);
    context->state.clip = clip;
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
    if (const QImage* image = SurfaceImage(context->hwnd))
        clip.IntersectRect(clip, CRect(0, 0, image->width(), image->height()));
    clip.OffsetRect(-context->state.viewportOrg);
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
        uint32_t pixel = 0;
        if (drawing.IsValid() && drawing.PenPixel(&pixel)) {
            const CPoint from = drawing.Device(context->state.position.x, context->state.position.y);
            drawing.PenLine(from, drawing.Device(x, y), pixel);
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

BOOL CDC::Polyline(const CPoint* points, int count)
{
    SContext* context = Find(m_hDC);
    if (!context || !points || count < 2)
        return FALSE;
    CDrawing drawing(context);
    uint32_t pixel = 0;
    if (drawing.IsValid() && drawing.PenPixel(&pixel)) {
        for (int i = 0; i + 1 < count; ++i)
            drawing.PenLine(drawing.Device(points[i].x, points[i].y),
                            drawing.Device(points[i + 1].x, points[i + 1].y), pixel);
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
    std::vector<CPoint> device;
    device.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        device.push_back(drawing.Device(points[i].x, points[i].y));
    uint32_t pixel = 0;
    if (drawing.BrushPixel(context->state.brush, &pixel))
        RasterFillPolygon(drawing.Raster(), device.data(), count, pixel, context->state.rop);
    if (drawing.PenPixel(&pixel)) {
        for (int i = 0; i < count; ++i)
            RasterLine(drawing.Raster(), device[static_cast<size_t>(i)],
                       device[static_cast<size_t>((i + 1) % count)], pixel, context->state.rop);
    }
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
    const CRect r = drawing.Device(CRect(left, top, right, bottom));
    uint32_t penPixel = 0;
    const bool pen = drawing.PenPixel(&penPixel);
    uint32_t brushPixel = 0;
    if (drawing.BrushPixel(context->state.brush, &brushPixel)) {
        // Without a pen the fill ends one pixel short on the right and at the bottom.
        const CRect inside = pen ? CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1)
                                 : CRect(r.left, r.top, r.right - 1, r.bottom - 1);
        RasterFillRect(drawing.Raster(), inside, brushPixel, context->state.rop);
    }
    if (pen && r.Width() > 0 && r.Height() > 0) {
        const CPoint corners[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
        for (int i = 0; i < 4; ++i)
            RasterLine(drawing.Raster(), corners[i], corners[(i + 1) % 4], penPixel, context->state.rop);
        if (r.Width() == 1 || r.Height() == 1)
            RasterSetPixel(drawing.Raster(), r.right - 1, r.bottom - 1, penPixel, context->state.rop);
    }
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

COLORREF CDC::SetPixel(int x, int y, COLORREF color)
{
    CDrawing drawing(Find(m_hDC));
    if (!drawing.IsValid())
        return CLR_INVALID;
    const CPoint p = drawing.Device(x, y);
    if (!drawing.Raster().clip.PtInRect(p))
        return CLR_INVALID;
    const COLORREF rgb = Resolve(drawing.State(), color);
    RasterSetPixel(drawing.Raster(), p.x, p.y, PixelOf(rgb), R2_COPYPEN);
    return rgb;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    const SContext* context = Find(m_hDC);
    if (!context)
        return CLR_INVALID;
    const CPoint p = CPoint(x, y) + CSize(context->state.viewportOrg.x, context->state.viewportOrg.y);
    if (!context->state.clip.PtInRect(p))
        return CLR_INVALID;
    return ReadWindowPixel(context->hwnd, p);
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
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return nullptr;
    CRect client;
    wnd->GetClientRect(&client);
    return CreateWindowContext(hwnd, client);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    SContext* context = Find(dc);
    const SGdiObject* found = FindGdiObject(palette, EGdiKind::Palette);
    if (!context || !found || found->deleted)
        return nullptr;
    return static_cast<HPALETTE>(Select(context->state, palette, EGdiKind::Palette));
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
        RasterText(drawing.Raster(), FontOf(*context), drawing.Device(x, y), std::string_view(text, static_cast<size_t>(count)),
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
