/*
 * Keeps the process's pens, brushes, palettes, bitmaps and fonts as records in one table keyed by
 * handle value. A handle is a number whose range tells its origin: small ones are system colour
 * brushes, the next block stock objects, and the highest come from AddGdiObject; the first two
 * kinds get their record at first lookup. Selections are counted per record, and a record with
 * selections left is not freed. CGdiObject objects either own a record, which then points back to
 * them, or borrow it as the wrapper that FromHandle makes; freeing a record empties its owner
 * first.
 */
#include "platform/GdiObject.h"

#include "platform/Bitmap.h"
#include "platform/Font.h"
#include "platform/Font_p.h"
#include "platform/GdiObject_p.h"
#include "platform/SystemMetrics.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace
{
// A sysColor of -1 means that color holds the real colour; from 0 up it is an index and color is
// ignored. DeleteObject refuses a permanent record.
SGdiObject Make(EGdiKind kind, UINT style, COLORREF color, int sysColor = -1, bool permanent = false)
{
    SGdiObject object;
    object.kind = kind;
    object.style = style;
    object.color = color;
    object.sysColor = sysColor;
    object.permanent = permanent;
    return object;
}

// The largest system colour index + 1: handles up to it are the system colour brushes.
constexpr uintptr_t kSysColorHandles = COLOR_INFOBK + 2;

// Callers keep SGdiObject pointers while other records are added. That works because an
// unordered_map leaves its elements in place when it rehashes; a container that moves them would
// break it. Only erasing the record ends such a pointer.
std::unordered_map<uintptr_t, SGdiObject>& Objects()
{
    static std::unordered_map<uintptr_t, SGdiObject> objects;
    return objects;
}

// The last handle given out. AddGdiObject adds 4 before use, so the first is 0x40004, above the
// stock range that ends at 0x30100. Freed values are not reused, so a stale handle finds no
// record.
uintptr_t g_lastHandle = 0x40000;
constexpr uintptr_t kStockBase = 0x30000;
// Stock indexes lie below this; past them, the 1 x 1 bitmap that memory contexts start with,
// which no index reaches.
constexpr int kStockIndexes = 0x100;
constexpr uintptr_t kStockBitmap = kStockBase + kStockIndexes;

uintptr_t Key(HGDIOBJ object)
{
    return reinterpret_cast<uintptr_t>(object);
}

// The twenty colours a context's palette holds until the program selects its own.
std::vector<PALETTEENTRY> DefaultPaletteEntries()
{
    static const COLORREF colors[] = {
        RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128),
        RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240),
        RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),
        RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255),
    };
    std::vector<PALETTEENTRY> entries;
    for (COLORREF c : colors)
        entries.push_back(PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0});
    return entries;
}

// Stock objects come into being on first use.
SGdiObject* MakeStock(uintptr_t key)
{
    struct SStock
    {
        int index;
        EGdiKind kind;
        UINT style;
        COLORREF color;
    };
    static const SStock stock[] = {
        {WHITE_BRUSH, EGdiKind::Brush, BS_SOLID, RGB(255, 255, 255)},
        {LTGRAY_BRUSH, EGdiKind::Brush, BS_SOLID, RGB(192, 192, 192)},
        {GRAY_BRUSH, EGdiKind::Brush, BS_SOLID, RGB(128, 128, 128)},
        {DKGRAY_BRUSH, EGdiKind::Brush, BS_SOLID, RGB(64, 64, 64)},
        {BLACK_BRUSH, EGdiKind::Brush, BS_SOLID, RGB(0, 0, 0)},
        {NULL_BRUSH, EGdiKind::Brush, BS_NULL, 0},
        {WHITE_PEN, EGdiKind::Pen, PS_SOLID, RGB(255, 255, 255)},
        {BLACK_PEN, EGdiKind::Pen, PS_SOLID, RGB(0, 0, 0)},
        {NULL_PEN, EGdiKind::Pen, PS_NULL, 0},
        {DEFAULT_PALETTE, EGdiKind::Palette, 0, 0},
    };
    auto& objects = Objects();
    // One 32-bit pixel, so a row takes 4 bytes; make_unique zeroes the store.
    if (key == kStockBitmap) {
        SGdiObject object = Make(EGdiKind::Bitmap, 0, 0, -1, true);
        object.bitmap = std::make_unique<SBitmapData>();
        object.bitmap->width = 1;
        object.bitmap->height = 1;
        object.bitmap->bitsPixel = 32;
        object.bitmap->rowBytes = 4;
        object.bitmap->store = std::make_unique<uint32_t[]>(1);
        return &objects.emplace(key, std::move(object)).first->second;
    }
    // Fonts are tried first, by stock index: key 0x30005 asks for index 5. An index that is
    // neither a font nor in the table above stores nothing and gives NULL.
    if (LOGFONT font; StockFontInfo(static_cast<int>(key - kStockBase), &font)) {
        SGdiObject object = Make(EGdiKind::Font, 0, 0, -1, true);
        object.font = font;
        return &objects.emplace(key, std::move(object)).first->second;
    }
    for (const SStock& s : stock) {
        if (key != kStockBase + static_cast<uintptr_t>(s.index))
            continue;
        SGdiObject object = Make(s.kind, s.style, s.color, -1, true);
        if (s.kind == EGdiKind::Palette)
            object.entries = DefaultPaletteEntries();
        return &objects.emplace(key, std::move(object)).first->second;
    }
    return nullptr;
}

// The key comes by value because RemoveObjectSelection passes the one inside the entry that is
// erased here. The owner loses its handle first, so it does not keep one whose record is gone.
void Free(uintptr_t key)
{
    auto& objects = Objects();
    const auto it = objects.find(key);
    if (it == objects.end())
        return;
    if (it->second.owner)
        it->second.owner->m_hObject = nullptr;
    // The wrapper goes after the entry, so that its destructor finds nothing left to delete.
    const std::unique_ptr<CGdiObject> wrapper = std::move(it->second.wrapper);
    objects.erase(it);
}
} // namespace

// A lookup can add a record: system colour brushes and stock objects are made here when first
// asked for. The pointer stays good until the object is freed. NULL and unknown handles give NULL.
SGdiObject* FindGdiObject(HGDIOBJ object)
{
    const uintptr_t key = Key(object);
    if (key == 0)
        return nullptr;
    auto& objects = Objects();
    auto it = objects.find(key);
    if (it != objects.end())
        return &it->second;
    // The handle is the colour index plus 1, so handle 6 is the brush of system colour 5.
    if (key < kSysColorHandles)
        return &objects.emplace(key, Make(EGdiKind::Brush, BS_SOLID, 0, static_cast<int>(key) - 1, true)).first->second;
    if (key >= kStockBase && key <= kStockBitmap)
        return MakeStock(key);
    return nullptr;
}

SGdiObject* FindGdiObject(HGDIOBJ object, EGdiKind kind)
{
    SGdiObject* found = FindGdiObject(object);
    return found && found->kind == kind ? found : nullptr;
}

HGDIOBJ AddGdiObject(SGdiObject object)
{
    g_lastHandle += 4;
    Objects().emplace(g_lastHandle, std::move(object));
    return reinterpret_cast<HGDIOBJ>(g_lastHandle);
}

HBITMAP StockBitmap()
{
    return reinterpret_cast<HBITMAP>(kStockBitmap);
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    // Dotted pens only as the cosmetic pen of width 0, the one kind drawn dotted.
    const bool dot = style == PS_DOT && width == 0;
    // A dotted pen of width 1 fails, one of width 0 passes. Solid and null pens take widths from 0
    // to kMaxPenWidth; a null pen is stored with width 0 whatever was asked.
    if (!dot && ((style != PS_SOLID && style != PS_NULL) || width < 0 || width > kMaxPenWidth))
        return nullptr;
    SGdiObject pen = Make(EGdiKind::Pen, static_cast<UINT>(style), color);
    pen.width = style == PS_NULL ? 0 : width;
    return static_cast<HPEN>(AddGdiObject(std::move(pen)));
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    return static_cast<HBRUSH>(AddGdiObject(Make(EGdiKind::Brush, BS_SOLID, color)));
}

// Takes only monochrome bitmaps and at most their top left 8 x 8 pixels: with one bit a pixel, the
// first byte of a row holds 8 of them. The bytes are copied, so the bitmap may be deleted
// afterwards.
HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    const SGdiObject* source = FindGdiObject(bitmap, EGdiKind::Bitmap);
    if (!source || source->bitmap->bitsPixel != 1)
        return nullptr;
    const SBitmapData& data = *source->bitmap;
    SGdiObject brush = Make(EGdiKind::Brush, BS_PATTERN, 0);
    brush.patternWidth = std::min(data.width, 8);
    brush.patternHeight = std::min(data.height, 8);
    for (int y = 0; y < brush.patternHeight; ++y)
        brush.pattern[y] = data.Row(y)[0];
    return static_cast<HBRUSH>(AddGdiObject(std::move(brush)));
}

HGDIOBJ GetStockObject(int index)
{
    const HGDIOBJ object = reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(index));
    // The range test must come before the lookup: index 0x100 would otherwise reach the stock
    // bitmap.
    if (index < 0 || index >= kStockIndexes || !FindGdiObject(object))
        return nullptr;
    return object;
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index > COLOR_INFOBK)
        return nullptr;
    // Plus 1, because index 0 would otherwise give the NULL handle.
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index) + 1);
}

// Fails on an object that is selected, permanent or already waiting for its last deselection. On
// success Free also clears the handle in the owning CGdiObject, if there is one.
BOOL DeleteObject(HGDIOBJ object)
{
    SGdiObject* found = FindGdiObject(object);
    if (!found || found->permanent || found->deleted || found->selections > 0)
        return FALSE;
    Free(Key(object));
    return TRUE;
}

HFONT CreateFontIndirect(const LOGFONT* font)
{
    if (!font || font->lfHeight < -kFontMaxHeight || font->lfHeight > kFontMaxHeight)
        return nullptr;
    SGdiObject made = Make(EGdiKind::Font, 0, 0);
    made.font = *font;
    // The caller's face name may fill the whole array; the forced zero at its end keeps it a
    // terminated string.
    made.font.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(AddGdiObject(std::move(made)));
}

BOOL GetFontInfo(HFONT font, LOGFONT* info)
{
    const SGdiObject* found = FindGdiObject(font, EGdiKind::Font);
    if (!found)
        return FALSE;
    if (info)
        *info = found->font;
    return TRUE;
}

// Returns the number of bytes of the record for the object's kind. Without a buffer it only tells
// the size; a buffer that is too small gets nothing and the result is 0.
int GetObject(HGDIOBJ object, int size, void* buffer)
{
    const SGdiObject* found = FindGdiObject(object);
    if (!found)
        return 0;
    auto put = [&](const auto& record) {
        const int needed = static_cast<int>(sizeof record);
        if (!buffer)
            return needed;
        if (size < needed)
            return 0;
        std::memcpy(buffer, &record, sizeof record);
        return needed;
    };
    switch (found->kind) {
    case EGdiKind::Bitmap: {
        const SBitmapData& data = *found->bitmap;
        BITMAP info;
        info.bmWidth = data.width;
        info.bmHeight = data.height;
        info.bmWidthBytes = data.rowBytes;
        info.bmPlanes = 1;
        info.bmBitsPixel = static_cast<WORD>(data.bitsPixel);
        // Only a DIB section shows its pixel memory; other bitmaps report NULL.
        info.bmBits = data.dibSection ? data.Bytes() : nullptr;
        return put(info);
    }
    case EGdiKind::Palette:
        // For a palette the record is just the number of its entries as a WORD: the default
        // palette gives 20 and the size 2.
        return put(static_cast<WORD>(found->entries.size()));
    case EGdiKind::Pen: {
        LOGPEN info;
        GetPenInfo(static_cast<HPEN>(object), &info);
        return put(info);
    }
    case EGdiKind::Brush: {
        LOGBRUSH info;
        GetBrushInfo(static_cast<HBRUSH>(object), &info);
        return put(info);
    }
    case EGdiKind::Font:
        return put(found->font);
    }
    return 0;
}

BOOL GetPenInfo(HPEN pen, LOGPEN* info)
{
    const SGdiObject* found = FindGdiObject(pen, EGdiKind::Pen);
    if (!found)
        return FALSE;
    if (info) {
        info->lopnStyle = found->style;
        info->lopnWidth = found->width;
        info->lopnColor = found->color;
    }
    return TRUE;
}

BOOL GetBrushInfo(HBRUSH brush, LOGBRUSH* info)
{
    const SGdiObject* found = FindGdiObject(brush, EGdiKind::Brush);
    if (!found)
        return FALSE;
    if (info) {
        info->lbStyle = found->style;
        // A system colour brush stores the index, so its colour is looked up at each call. With a
        // NULL info the function only tests that the handle is a brush.
        info->lbColor = found->sysColor >= 0 ? GetSysColor(found->sysColor) : found->color;
    }
    return TRUE;
}

// Each call needs its RemoveObjectSelection; while the count is above 0, DeleteObject fails.
void AddObjectSelection(HGDIOBJ object)
{
    if (SGdiObject* found = FindGdiObject(object))
        ++found->selections;
}

void RemoveObjectSelection(HGDIOBJ object)
{
    // Searches the table itself, since FindGdiObject would create a missing system or stock record
    // just to find its count at 0.
    const auto it = Objects().find(Key(object));
    if (it == Objects().end() || it->second.selections == 0)
        return;
    if (--it->second.selections > 0)
        return;
    if (it->second.bitmap)
        it->second.bitmap->selectedIn = nullptr;
    // The deletion that CGdiObject::DeleteObject put off happens here, at the last deselection.
    if (it->second.deleted)
        Free(it->first);
}

// CGdiObject

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

// An object takes a handle only while it holds none, and a record has at most one owner. Permanent
// objects record no owner, so several CGdiObjects can hold the same stock brush. A NULL handle
// from a failed creation gives FALSE, which the Create methods pass on.
BOOL CGdiObject::Attach(HGDIOBJ object)
{
    SGdiObject* found = FindGdiObject(object);
    if (m_hObject || !found || found->owner || found->deleted)
        return FALSE;
    m_hObject = object;
    if (!found->permanent)
        found->owner = this;
    return TRUE;
}

// The GDI object lives on without an owner; whoever takes the handle must now delete it.
HGDIOBJ CGdiObject::Detach()
{
    if (SGdiObject* found = FindGdiObject(m_hObject); found && found->owner == this)
        found->owner = nullptr;
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

// This object is empty afterwards in every case. TRUE means that the record was freed now; FALSE
// covers an empty or borrowed handle, a permanent object, and one still selected. With one
// selection left, the record is marked deleted and goes when RemoveObjectSelection brings the
// count to 0.
BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject || m_borrowed) {
        m_hObject = nullptr;
        return FALSE;
    }
    SGdiObject* found = FindGdiObject(m_hObject);
    if (found && found->owner == this && !found->permanent) {
        // On success Free has already cleared m_hObject through the owner pointer.
        if (::DeleteObject(m_hObject))
            return TRUE;
        // Still selected somewhere: it lives on, without owner, until its last deselection.
        found->owner = nullptr;
        found->deleted = true;
    }
    m_hObject = nullptr;
    return FALSE;
}

// The owner answers for its handle if there is one. Otherwise the record keeps one wrapper, made
// at the first call and returned again later, so the pointer lasts only as long as the GDI object.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ object)
{
    SGdiObject* found = FindGdiObject(object);
    if (!found)
        return nullptr;
    if (found->owner)
        return found->owner;
    if (!found->wrapper) {
        switch (found->kind) {
        case EGdiKind::Pen:
            found->wrapper = std::make_unique<CPen>();
            break;
        case EGdiKind::Brush:
            found->wrapper = std::make_unique<CBrush>();
            break;
        case EGdiKind::Palette:
            found->wrapper = std::make_unique<CPalette>();
            break;
        case EGdiKind::Bitmap:
            found->wrapper = std::make_unique<CBitmap>();
            break;
        case EGdiKind::Font:
            found->wrapper = std::make_unique<CFont>();
            break;
        }
        // A wrapper borrows the handle: it is no owner, so it never deletes the object.
        found->wrapper->m_hObject = object;
        found->wrapper->m_borrowed = true;
    }
    return found->wrapper.get();
}

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    // The old pen has to go first, as Attach refuses while a handle is held. A failed creation
    // therefore leaves the object empty.
    DeleteObject();
    return Attach(::CreatePen(style, width, color));
}

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    DeleteObject();
    return Attach(::CreateSolidBrush(color));
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap)
{
    DeleteObject();
    return bitmap ? Attach(::CreatePatternBrush(static_cast<HBITMAP>(bitmap->GetSafeHandle()))) : FALSE;
}

BOOL CBrush::CreateStockObject(int index)
{
    // The stock object is checked before the old brush is given up, so an index that is no brush,
    // such as BLACK_PEN, leaves this object unchanged.
    HGDIOBJ stock = GetStockObject(index);
    if (!stock || !GetBrushInfo(static_cast<HBRUSH>(stock), nullptr))
        return FALSE;
    DeleteObject();
    return Attach(stock);
}
