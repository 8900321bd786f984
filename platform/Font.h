// Fonts: a drawing object like pens and brushes, selected into a context for its text. Only what
// decides the glyphs is kept: the height, a turn of 0 or 90 degrees, normal or bold, and the face
// or family, which pick one of three families: Liberation Sans ("Arial", the swiss family and
// every other face), Liberation Serif (roman) and Liberation Mono (modern). Metrics come from the
// family's design metrics, so text measures the same on every machine (see CDC::GetTextMetrics).
#pragma once

#include "platform/GdiObject.h"
#include "platform/Handles.h"
#include "platform/Types.h"

// Weights (below 600 draw normal, from 600 bold)
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;

// Pitch and family: the pitch in the low four bits, the family in the high ones.
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;
constexpr BYTE kFontFamilyMask = 0xF0;

// Character sets and precisions: accepted and kept, never acted on.
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;

// The only turn drawn: text running upwards (tenths of a degree).
constexpr int kFontEscapementUp = 900;
// Heights beyond this many pixels either way are refused.
constexpr int kFontMaxHeight = 32767;
constexpr int LF_FACESIZE = 32;

// Stock fonts: the default font of every context (Liberation Sans, 16-pixel cell) and the fixed
// font of dialog controls (Liberation Sans, 11 pixels per em).
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

struct LOGFONT
{
    LONG lfHeight = 0;           // > 0 the cell, < 0 the character height (pixels per em), 0 the default cell
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};  // NUL-terminated; longer faces are cut
};

// NULL for a height beyond kFontMaxHeight. A face longer than LF_FACESIZE - 1 bytes is cut.
HFONT CreateFontIndirect(const LOGFONT* font);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* face);
// What a font was made with; FALSE for anything but a font.
BOOL GetFontInfo(HFONT font, LOGFONT* info);

class CFont : public CGdiObject
{
public:
    CFont() = default;
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, const char* face);
    BOOL CreateFontIndirect(const LOGFONT* font);
    BOOL CreateStockObject(int index);       // borrows a stock font (never deleted)
    int GetLogFont(LOGFONT* info) const;     // the size of LOGFONT, 0 without a font
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT font) { return static_cast<CFont*>(CGdiObject::FromHandle(font)); }
};
