/*
 * Describes fonts as LOGFONT records and turns them into font objects through CreateFontIndirect.
 * The free CreateFont packs its arguments into such a record, while StockFontInfo supplies the
 * records of the two stock fonts known here. The CFont methods that create a font first give up
 * the object held and then attach the new handle, so one CFont can be set up repeatedly.
 */
#include "platform/Font.h"

#include "platform/Font_p.h"

#include <cstring>

namespace
{
LOGFONT MakeLogFont(int height, int escapement, int weight, BYTE pitchAndFamily, const char* face)
{
    LOGFONT font;
    font.lfHeight = height;
    font.lfEscapement = escapement;
    font.lfOrientation = escapement;
    font.lfWeight = weight;
    font.lfPitchAndFamily = pitchAndFamily;
    // A longer face name is cut to LF_FACESIZE - 1 characters, and a NULL face leaves lfFaceName
    // untouched.
    if (face)
        std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return font;
}

// The cell the layouts of the system's windows are made for.
constexpr int kDefaultFontCell = 16;
// The dialog font ("MS Sans Serif" 8) at the dialog base units of SystemMetrics.h.
constexpr int kControlFontPixels = 11;
} // namespace

// The sign of the height matters: 16 is the height of the whole cell, while -11 asks for a
// character height of 11 without the internal leading. For an unknown index the result is false
// and info is not written; a NULL info only asks whether the index is known.
bool StockFontInfo(int index, LOGFONT* info)
{
    LOGFONT font;
    if (index == SYSTEM_FONT)
        font = MakeLogFont(kDefaultFontCell, 0, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "Liberation Sans");
    else if (index == DEFAULT_GUI_FONT)
        font = MakeLogFont(-kControlFontPixels, 0, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    else
        return false;
    if (info)
        *info = font;
    return true;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* face)
{
    LOGFONT font = MakeLogFont(height, escapement, weight, static_cast<BYTE>(pitchAndFamily), face);
    font.lfWidth = width;
    // MakeLogFont has set the orientation to the escapement, so the caller's own value has to be
    // stored after it.
    font.lfOrientation = orientation;
    font.lfItalic = static_cast<BYTE>(italic);
    font.lfUnderline = static_cast<BYTE>(underline);
    font.lfStrikeOut = static_cast<BYTE>(strikeOut);
    font.lfCharSet = static_cast<BYTE>(charSet);
    font.lfOutPrecision = static_cast<BYTE>(outPrecision);
    font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    font.lfQuality = static_cast<BYTE>(quality);
    return CreateFontIndirect(&font);
}

// CFont

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const char* face)
{
    DeleteObject();
    return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                               outPrecision, clipPrecision, quality, pitchAndFamily, face));
}

BOOL CFont::CreateFontIndirect(const LOGFONT* font)
{
    DeleteObject();
    return Attach(::CreateFontIndirect(font));
}

BOOL CFont::CreateStockObject(int index)
{
    // The index is checked before DeleteObject, so an unknown one leaves the font held so far in
    // place.
    if (!StockFontInfo(index, nullptr))
        return FALSE;
    DeleteObject();
    return Attach(GetStockObject(index));
}

int CFont::GetLogFont(LOGFONT* info) const
{
    // Success is reported as the size of a LOGFONT, not as 1; a NULL info or a failed lookup gives
    // 0.
    return info && GetFontInfo(static_cast<HFONT>(m_hObject), info) ? static_cast<int>(sizeof(LOGFONT)) : 0;
}
