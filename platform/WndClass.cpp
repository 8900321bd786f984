/*
 * Keeps the process-wide table of window classes and the fixed table of standard cursors. Public
 * look-ups and registrations first make sure the built-in classes are present, then search the
 * table by name without regard to case. Entries are only appended, so record pointers and name
 * strings handed out earlier remain usable. Cursor handles are addresses within the cursor table,
 * which lets a handle be turned back into a Qt shape.
 */
#include "platform/WndClass.h"

#include "platform/WndClass_p.h"
#include "platform/Wnd.h"

#include <cassert>
#include <cstdio>
#include <deque>

namespace
{
// Records never move, so names handed out stay valid.
std::deque<SWndClass>& Classes()
{
    static std::deque<SWndClass> classes;
    return classes;
}

SWndClass* Find(const char* name)
{
    for (SWndClass& c : Classes())
        if (c.name.CompareNoCase(name) == 0)
            return &c;
    return nullptr;
}

const char* const kDefaultClassName = "PlatformWnd";

void EnsureBuiltIns()
{
    static bool done = false;
    if (done)
        return;
    // Set before the registrations, so a look-up made by one of them returns at once instead of
    // registering everything again.
    done = true;
    SWndClass plain;
    plain.name = kDefaultClassName;
    plain.style = CS_DBLCLKS;
    plain.cursor = LoadStandardCursor(IDC_ARROW);
    Classes().push_back(plain);
    RegisterButtonClass();
    RegisterEditClass();
    RegisterStaticClass();
    RegisterComboBoxClass();
    RegisterListBoxClass();
    RegisterProgressClass();
    RegisterDialogClass();
    RegisterScrollBarClass();
}

struct SCursor
{
    UINT id;
    Qt::CursorShape shape;
};

// Cursor handles point at these entries.
const SCursor kCursors[] = {
    {IDC_ARROW, Qt::ArrowCursor},       {IDC_IBEAM, Qt::IBeamCursor},     {IDC_WAIT, Qt::WaitCursor},
    {IDC_CROSS, Qt::CrossCursor},       {IDC_UPARROW, Qt::UpArrowCursor}, {IDC_SIZENWSE, Qt::SizeFDiagCursor},
    {IDC_SIZENESW, Qt::SizeBDiagCursor}, {IDC_SIZEWE, Qt::SizeHorCursor}, {IDC_SIZENS, Qt::SizeVerCursor},
    {IDC_SIZEALL, Qt::SizeAllCursor},   {IDC_NO, Qt::ForbiddenCursor},    {IDC_HAND, Qt::PointingHandCursor},
};
} // namespace

const SWndClass* FindWndClass(const char* name)
{
    EnsureBuiltIns();
    if (!name || !*name)
        name = kDefaultClassName;
    return Find(name);
}

void RegisterBuiltInClass(const SWndClass& record)
{
    // Find returns the first match, so a second record under the same name would never be reached.
    assert(!Find(record.name));
    Classes().push_back(record);
}

BOOL RegisterClass(const WNDCLASS* wndClass)
{
    EnsureBuiltIns();
    // The duplicate test ignores case and covers the built-ins: "PLATFORMWND" is refused because
    // the default class has that name.
    if (!wndClass || !wndClass->lpszClassName || !*wndClass->lpszClassName || Find(wndClass->lpszClassName))
        return FALSE;
    SWndClass record;
    record.name = wndClass->lpszClassName;
    record.style = wndClass->style;
    record.proc = wndClass->lpfnWndProc;
    // Negative extra sizes count as none: -4 is stored as 0.
    record.clsExtra = wndClass->cbClsExtra > 0 ? wndClass->cbClsExtra : 0;
    record.wndExtra = wndClass->cbWndExtra > 0 ? wndClass->cbWndExtra : 0;
    record.icon = wndClass->hIcon;
    record.cursor = wndClass->hCursor;
    record.brush = wndClass->hbrBackground;
    Classes().push_back(record);
    return TRUE;
}

BOOL GetClassInfo(const char* className, WNDCLASS* wndClass)
{
    // A NULL or empty name yields the default class, reported under its real name. On failure the
    // caller's structure is left untouched.
    const SWndClass* c = FindWndClass(className);
    if (!c || !wndClass)
        return FALSE;
    wndClass->style = c->style;
    wndClass->lpfnWndProc = c->proc ? c->proc : &DefWindowProc;
    wndClass->cbClsExtra = c->clsExtra;
    wndClass->cbWndExtra = c->wndExtra;
    wndClass->hIcon = c->icon;
    wndClass->hCursor = c->cursor;
    wndClass->hbrBackground = c->brush;
    wndClass->lpszClassName = c->name.GetString();
    return TRUE;
}

const char* RegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    char name[96];
    // Style 8 with three null handles gives "Wnd:8:0:0:0"; a second call with the same values
    // finds that record and registers nothing.
    std::snprintf(name, sizeof name, "Wnd:%x:%lx:%lx:%lx", classStyle,
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(cursor)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(background)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(icon)));
    EnsureBuiltIns();
    if (const SWndClass* existing = Find(name))
        return existing->name.GetString();
    WNDCLASS wc;
    wc.style = classStyle;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    RegisterClass(&wc);
    // Returns the table's copy of the name, since the local buffer ends with this call.
    return Find(name)->name.GetString();
}

HCURSOR LoadStandardCursor(UINT id)
{
    for (const SCursor& c : kCursors)
        if (c.id == id)
            return reinterpret_cast<HCURSOR>(const_cast<SCursor*>(&c));
    return nullptr;
}

Qt::CursorShape CursorShapeOf(HCURSOR cursor)
{
    // Compares addresses without dereferencing the handle, so NULL or a handle from elsewhere
    // falls through to the arrow.
    for (const SCursor& c : kCursors)
        if (reinterpret_cast<HCURSOR>(const_cast<SCursor*>(&c)) == cursor)
            return c.shape;
    return Qt::ArrowCursor;
}
