#include "platform/GdiObject.h"

#include "platform/GdiObject_p.h"
#include "platform/Font.h"
#include "platform/Font_p.h"
#include "platform/SystemMetrics.h"

#include <memory>
#include <unordered_map>

namespace
{
enum class EKind { Pen, Brush, Font };

struct SObject
{
    EKind kind = EKind::Pen;
    UINT style = 0;
    COLORREF color = 0;
    int sysColor = -1;         // a system colour brush: its index
    LOGFONT font;              // a font: what it was made with
    bool permanent = false;    // stock and system colour objects
    int selections = 0;
    CGdiObject* owner = nullptr;                 // the program's object holding the handle
    std::unique_ptr<CGdiObject> wrapper;         // the layer's wrapper for FromHandle
};

SObject Make(EKind kind, UINT style, COLORREF color, int sysColor = -1, bool permanent = false)
{
    SObject object;
    object.kind = kind;
    object.style = style;
    object.color = color;
    object.sysColor = sysColor;
    object.permanent = permanent;
    return object;
}

// The largest system colour index + 1: handles up to it are the system colour brushes.
constexpr uintptr_t kSysColorHandles = COLOR_INFOBK + 2;

std::unordered_map<uintptr_t, SObject>& Objects()
{
    static std::unordered_map<uintptr_t, SObject> objects;
    return objects;
}

uintptr_t g_lastHandle = 0x40000;
constexpr uintptr_t kStockBase = 0x30000;

uintptr_t Key(HGDIOBJ object)
{
    return reinterpret_cast<uintptr_t>(object);
}

SObject* Find(HGDIOBJ object)
{
    const uintptr_t key = Key(object);
    if (key == 0)
        return nullptr;
    auto& objects = Objects();
    auto it = objects.find(key);
    if (it != objects.end())
        return &it->second;
    if (key < kSysColorHandles) {
        // System colour brushes come into being on first use.
        return &objects.emplace(key, Make(EKind::Brush, BS_SOLID, 0, static_cast<int>(key) - 1, true)).first->second;
    }
    if (LOGFONT font; key >= kStockBase && key <= kStockBase + DEFAULT_GUI_FONT &&
                      StockFontInfo(static_cast<int>(key - kStockBase), &font)) {
        SObject stock = Make(EKind::Font, 0, 0, -1, true);
        stock.font = font;
        return &objects.emplace(key, std::move(stock)).first->second;
    }
    if (key >= kStockBase && key <= kStockBase + NULL_PEN) {
        struct SStock
        {
            EKind kind;
            UINT style;
            COLORREF color;
        };
        static const SStock stock[] = {
            {EKind::Brush, BS_SOLID, RGB(255, 255, 255)}, {EKind::Brush, BS_SOLID, RGB(192, 192, 192)},
            {EKind::Brush, BS_SOLID, RGB(128, 128, 128)}, {EKind::Brush, BS_SOLID, RGB(64, 64, 64)},
            {EKind::Brush, BS_SOLID, RGB(0, 0, 0)},       {EKind::Brush, BS_NULL, 0},
            {EKind::Pen, PS_SOLID, RGB(255, 255, 255)},   {EKind::Pen, PS_SOLID, RGB(0, 0, 0)},
            {EKind::Pen, PS_NULL, 0},
        };
        const SStock& s = stock[key - kStockBase];
        return &objects.emplace(key, Make(s.kind, s.style, s.color, -1, true)).first->second;
    }
    return nullptr;
}

HGDIOBJ NewObject(EKind kind, UINT style, COLORREF color)
{
    g_lastHandle += 4;
    Objects().emplace(g_lastHandle, Make(kind, style, color));
    return reinterpret_cast<HGDIOBJ>(g_lastHandle);
}
} // namespace

HPEN CreatePen(int style, int width, COLORREF color)
{
    // Dotted pens only as the cosmetic pen of width 0, the one kind drawn dotted.
    const bool dot = style == PS_DOT && width == 0;
    if (!dot && ((style != PS_SOLID && style != PS_NULL) || width < 0 || width > 1))
        return nullptr;
    return static_cast<HPEN>(NewObject(EKind::Pen, static_cast<UINT>(style), color));
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    return static_cast<HBRUSH>(NewObject(EKind::Brush, BS_SOLID, color));
}

HGDIOBJ GetStockObject(int index)
{
    if ((index < WHITE_BRUSH || index > NULL_PEN) && !StockFontInfo(index, nullptr))
        return nullptr;
    return reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(index));
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index > COLOR_INFOBK)
        return nullptr;
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index) + 1);
}

BOOL DeleteObject(HGDIOBJ object)
{
    SObject* found = Find(object);
    if (!found || found->permanent || found->selections > 0)
        return FALSE;
    if (found->owner)
        found->owner->m_hObject = nullptr;
    const std::unique_ptr<CGdiObject> wrapper = std::move(found->wrapper);
    Objects().erase(Key(object));
    return TRUE;
}

HFONT CreateFontIndirect(const LOGFONT* font)
{
    if (!font || font->lfHeight < -kFontMaxHeight || font->lfHeight > kFontMaxHeight)
        return nullptr;
    const HGDIOBJ object = NewObject(EKind::Font, 0, 0);
    SObject& made = Objects().at(Key(object));
    made.font = *font;
    made.font.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(object);
}

BOOL GetFontInfo(HFONT font, LOGFONT* info)
{
    const SObject* found = Find(font);
    if (!found || found->kind != EKind::Font)
        return FALSE;
    if (info)
        *info = found->font;
    return TRUE;
}

BOOL GetPenInfo(HPEN pen, LOGPEN* info)
{
    const SObject* found = Find(pen);
    if (!found || found->kind != EKind::Pen)
        return FALSE;
    if (info) {
        info->lopnStyle = found->style;
        info->lopnWidth = found->style == PS_NULL ? 0 : 1;
        info->lopnColor = found->color;
    }
    return TRUE;
}

BOOL GetBrushInfo(HBRUSH brush, LOGBRUSH* info)
{
    const SObject* found = Find(brush);
    if (!found || found->kind != EKind::Brush)
        return FALSE;
    if (info) {
        info->lbStyle = found->style;
        info->lbColor = found->sysColor >= 0 ? GetSysColor(found->sysColor) : found->color;
    }
    return TRUE;
}

void AddObjectSelection(HGDIOBJ object)
{
    if (SObject* found = Find(object))
        ++found->selections;
}

void RemoveObjectSelection(HGDIOBJ object)
{
    if (SObject* found = Find(object); found && found->selections > 0)
        --found->selections;
}

// CGdiObject

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    SObject* found = Find(object);
    if (m_hObject || !found || found->owner)
        return FALSE;
    m_hObject = object;
    if (!found->permanent)
        found->owner = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    if (SObject* found = Find(m_hObject); found && found->owner == this)
        found->owner = nullptr;
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject || m_borrowed) {
        m_hObject = nullptr;
        return FALSE;
    }
    SObject* found = Find(m_hObject);
    if (found && found->owner == this && !found->permanent) {
        if (::DeleteObject(m_hObject))
            return TRUE;
        // Still selected somewhere: the layer keeps it, without owner, until that ends.
        found->owner = nullptr;
    }
    m_hObject = nullptr;
    return FALSE;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object)
{
    SObject* found = Find(object);
    if (!found)
        return nullptr;
    if (found->owner)
        return found->owner;
    if (!found->wrapper) {
        if (found->kind == EKind::Pen)
            found->wrapper = std::make_unique<CPen>();
        else if (found->kind == EKind::Font)
            found->wrapper = std::make_unique<CFont>();
        else
            found->wrapper = std::make_unique<CBrush>();
        // A wrapper borrows the handle: it is no owner, so it never deletes the object.
        found->wrapper->m_hObject = object;
        found->wrapper->m_borrowed = true;
    }
    return found->wrapper.get();
}

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    DeleteObject();
    return Attach(::CreatePen(style, width, color));
}

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    DeleteObject();
    return Attach(::CreateSolidBrush(color));
}

BOOL CBrush::CreateStockObject(int index)
{
    HGDIOBJ stock = GetStockObject(index);
    if (!stock || !GetBrushInfo(static_cast<HBRUSH>(stock), nullptr))
        return FALSE;
    DeleteObject();
    return Attach(stock);
}
