// Handle types of the platform layer's objects besides windows. Each is an opaque number; the
// layer keeps the object behind it. Handles of icons, cursors and stock objects live for the
// whole run; the others until they are deleted.
#pragma once

struct HDC__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HPEN__;
struct HFONT__;
struct HACCEL__;
struct HPALETTE__;
struct HBITMAP__;

using HDC = HDC__*;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HPEN = HPEN__*;
using HFONT = HFONT__*;
using HACCEL = HACCEL__*;
using HPALETTE = HPALETTE__*;
using HBITMAP = HBITMAP__*;
// Any drawing object (pen, brush, font, palette, bitmap); their handles convert to it.
using HGDIOBJ = void*;
