// Font internals: the stock fonts and the text engine behind CDC's text. Private to platform
// .cpp files.
//
// The engine's rules, so that text is the same on every machine and measures what it draws:
// metrics from the family's design ascender A, descender D and units per em U (a cell height h
// gives ascent round(h·A/(A + D)) and pixels per em round(h·U/(A + D)); a character height p
// gives ascent round(p·A/U) and descent round(p·D/U)); each character advances by its design
// advance at the pixel size, rounded, without kerning or hinting; a text's cell is the sum of
// its advances by the cell height. Glyphs sit at whole pixels on the baseline (the cell's top +
// ascent) and set a pixel when its centre lies inside the outline (non-zero winding), in the
// text colour, never beyond the cell.
#pragma once

#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/Raster_p.h"

#include <cstdint>
#include <string_view>

class QPainter;
class QWidget;

// What a stock font (SYSTEM_FONT, DEFAULT_GUI_FONT) is made of; false for other indexes.
bool StockFontInfo(int index, LOGFONT* info);

// Shows a Qt-driven control in the controls' font (DEFAULT_GUI_FONT), the one its contexts
// measure with.
void UseControlFont(QWidget* widget);

// The font's metrics in pixels.
void FontTextMetrics(const LOGFONT& font, TEXTMETRIC* metrics);
// The family the font draws with ("Liberation Sans", ...): when the family is missing, the name
// of what stands in for it, or empty when nothing does (then no glyph is drawn).
CString FontFaceName(const LOGFONT& font);
// The width of the text's cell; bytes become characters as at the toolkit boundary.
LONG FontTextWidth(const LOGFONT& font, std::string_view bytes);
// Draws the text with its cell's top-left at origin (device coordinates), or, for a font turned
// by kFontEscapementUp, running upwards from origin with the cell to its right. A background
// fills the (turned) cell first.
void RasterText(SRaster& raster, const LOGFONT& font, CPoint origin, std::string_view bytes, uint32_t textPixel,
                const uint32_t* background);
// The same text as vector glyphs on a painter in device pixels: the family's outlines at the
// pixel size, each glyph at the engine's own advance from the cell's left, on the baseline.
void PaintText(QPainter& painter, const LOGFONT& font, CPoint origin, std::string_view bytes, uint32_t textPixel,
               const uint32_t* background);
