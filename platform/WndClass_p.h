// The class table behind WndClass.h. Private to platform .cpp files.
#pragma once

#include "platform/String.h"
#include "platform/WndClass.h"

#include <QtGlobal>
#include <Qt>

class CWnd;
class QWidget;

// How the layer makes a window of a class: the Qt widget (NULL maker: a surface widget of our
// own drawing) and the object of a window that the layer creates (NULL maker: a plain CWnd).
struct SWndClass
{
    CString name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH brush = nullptr;
    QWidget* (*makeWidget)(HWND hwnd, DWORD style, DWORD exStyle, QWidget* parent, Qt::WindowFlags flags) = nullptr;
    CWnd* (*makeWrapper)() = nullptr;
    int fixedHeight = 0;     // windows of the class are this high, whatever they are made with
    // Called when an object of the program takes a window of the class over (SubclassWindow).
    void (*onSubclass)(HWND hwnd) = nullptr;
};

// NULL for an unknown class; NULL or "" is the default class.
const SWndClass* FindWndClass(const char* name);
// Registers one of the layer's own classes; the record is copied.
void RegisterBuiltInClass(const SWndClass& record);

// The name of the dialog class (Dialog.cpp).
extern const char* const kDialogClassName;

// Each control file registers its classes (called once, before the first look-up).
void RegisterButtonClass();
void RegisterEditClass();
void RegisterStaticClass();
void RegisterComboBoxClass();
void RegisterListBoxClass();
void RegisterProgressClass();
void RegisterDialogClass();
void RegisterScrollBarClass();

// The cursor shape of a cursor handle.
Qt::CursorShape CursorShapeOf(HCURSOR cursor);
