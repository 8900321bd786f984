// The text engine: the family's design metrics and advances read from its own tables, outlines
// from the toolkit, and our own placement and scan conversion, so that every pixel follows the
// rules of Font_p.h.
#include "platform/Font_p.h"

#include "platform/TextCodec.h"

#include <QByteArray>
#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <strings.h>
#include <unordered_map>
#include <vector>

namespace
{
// Turns text bytes in a logical font into metrics, widths and pixels. Family and weight pick one
// of six cached SFace entries, loaded at first use, and Size scales its design metrics to pixels.
// Measuring and both ways of drawing share Size, Glyphs and the same rounded advances, so a
// measured width equals the drawn cell's. RasterText flattens each cached outline into edges,
// finds the covered pixels with ScanEdges and Stretches, and fills them in runs through the
// raster's clip. PaintText instead gives a QPainter the glyphs at those same pen positions.
enum class EFamily { Sans, Serif, Mono };

// Indexed by the value of EFamily, so the two orders must stay the same.
constexpr const char* kFamilyNames[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono"};

// Design metrics that stand in when a family cannot be loaded at all (those of Liberation
// Sans), so that layouts keep their sizes and nothing is drawn.
constexpr int kFallbackUnitsPerEm = 2048;
constexpr int kFallbackAscender = 1854;
// A positive distance below the baseline; ReadTables negates the table's descender to match.
constexpr int kFallbackDescender = 434;
constexpr int kFallbackAdvance = 1139;

// A glyph's outline in design units, y downwards from the baseline: contours of points, each
// cubic kept as its three control points after the start.
struct SOutline
{
    enum EStep { Move, Line, Cubic };
    struct SStep
    {
        EStep kind;
        // A Move or Line uses index 0 alone and leaves the rest zero; a Cubic holds its two
        // control points and then its end.
        double x[3];
        double y[3];
    };
    std::vector<SStep> steps;
};

// Big-endian, as font tables are. Gives -1 when the two bytes do not both lie inside the table,
// which no real value can equal, so callers can test the sign. An empty table ends up here too.
int ReadU16(const QByteArray& table, int offset)
{
    if (offset < 0 || offset + 2 > table.size())
        return -1;
    return (static_cast<unsigned char>(table[offset]) << 8) | static_cast<unsigned char>(table[offset + 1]);
}

// Two's complement by hand: 0xFE4E is 65102 and becomes -434. The -1 for a missing value passes
// through and looks like a real -1, so a caller needs another check to tell them apart.
int ReadS16(const QByteArray& table, int offset)
{
    const int value = ReadU16(table, offset);
    return value >= 0x8000 ? value - 0x10000 : value;
}

struct SFace
{
    QRawFont raw;                 // at units per em as its pixel size: outlines in design units
    CString name;
    LONG weight = FW_NORMAL;
    int unitsPerEm = kFallbackUnitsPerEm;
    int ascender = kFallbackAscender;
    int descender = kFallbackDescender;
    int averageWidth = kFallbackAdvance;
    int maxAdvance = kFallbackAdvance;
    std::vector<int> advances;    // hmtx: per glyph, the last one standing for those after it
    // Filled by Outline as glyphs are first drawn. Outlines do not depend on the pixel size, so
    // fonts of all heights share them.
    std::unordered_map<quint32, SOutline> outlines;

    int Advance(quint32 glyph) const
    {
        // Without a metrics table each glyph gets the same width. Otherwise a glyph past the end
        // takes the last entry: with 3 advances, glyph 10 reads entry 2.
        if (advances.empty())
            return kFallbackAdvance;
        return advances[std::min<size_t>(glyph, advances.size() - 1)];
    }

    // Converts the glyph's path on first request and answers from the map afterwards. A glyph
    // without a shape, such as a space, is kept as an empty outline and not looked up again. The
    // reference stays good while more glyphs are added, because an unordered_map does not move its
    // elements.
    const SOutline& Outline(quint32 glyph)
    {
        auto it = outlines.find(glyph);
        if (it != outlines.end())
            return it->second;
        SOutline outline;
        if (raw.isValid()) {
            const QPainterPath path = raw.pathForGlyph(glyph);
            for (int i = 0; i < path.elementCount(); ++i) {
                const QPainterPath::Element e = path.elementAt(i);
                // Qt stores a cubic as three consecutive elements: the first control point, marked
                // as the curve, then the second and the end. All three are taken here, so the
                // index skips two more.
                if (e.isCurveTo() && i + 2 < path.elementCount()) {
                    const QPainterPath::Element c2 = path.elementAt(i + 1);
                    const QPainterPath::Element end = path.elementAt(i + 2);
                    outline.steps.push_back({SOutline::Cubic, {e.x, c2.x, end.x}, {e.y, c2.y, end.y}});
                    i += 2;
                } else {
                    outline.steps.push_back({e.isMoveTo() ? SOutline::Move : SOutline::Line, {e.x, 0, 0}, {e.y, 0, 0}});
                }
            }
        }
        return outlines.emplace(glyph, std::move(outline)).first->second;
    }
};

void ReadTables(SFace& face)
{
    const QByteArray head = face.raw.fontTable("head");
    const QByteArray hhea = face.raw.fontTable("hhea");
    const QByteArray hmtx = face.raw.fontTable("hmtx");
    const QByteArray os2 = face.raw.fontTable("OS/2");
    const int unitsPerEm = ReadU16(head, 18);
    const int ascender = ReadS16(hhea, 4);
    const int descender = ReadS16(hhea, 6);
    const int metricCount = ReadU16(hhea, 34);
    // A hhea table too short for the descender is also too short for the count at 34, so the -1 of
    // a failed read cannot pass as a real descender. Each hmtx record takes four bytes, the
    // advance in the first two, hence the size test.
    if (unitsPerEm <= 0 || ascender <= 0 || descender >= 0 || metricCount <= 0 || hmtx.size() < 4 * metricCount)
        return;
    face.unitsPerEm = unitsPerEm;
    face.ascender = ascender;
    face.descender = -descender;
    face.maxAdvance = std::max(0, ReadU16(hhea, 10));
    face.advances.resize(static_cast<size_t>(metricCount));
    for (int i = 0; i < metricCount; ++i)
        face.advances[static_cast<size_t>(i)] = ReadU16(hmtx, 4 * i);
    const int average = ReadS16(os2, 2);
    // Without a usable average the width of glyph 0 stands in, so the advances must be filled
    // before this.
    face.averageWidth = average > 0 ? average : face.Advance(0);
}

// Gives a usable face even when nothing loads: the metrics are then the defaults, the name is
// empty and the weight is the one asked for.
SFace LoadFace(EFamily family, bool bold)
{
    SFace face;
    const char* name = kFamilyNames[static_cast<int>(family)];
    face.weight = bold ? FW_BOLD : FW_NORMAL;
    QFont font(QString::fromLatin1(name));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Glyph indexes and outlines must come from this one font, since its own tables supply the
    // advances, and unhinted, since they are scaled later.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(kFallbackUnitsPerEm);
    face.raw = QRawFont::fromFont(font);
    if (!face.raw.isValid())
        return face;
    face.name = CString(face.raw.familyName().toUtf8().constData());
    // What was really loaded, which may differ from the request when another font stands in.
    face.weight = face.raw.weight() >= QFont::DemiBold ? FW_BOLD : FW_NORMAL;
    ReadTables(face);
    // One pixel per design unit from here on, which makes the paths read by Outline come out in
    // design units. The size set above was a guess made before the head table was read.
    face.raw.setPixelSize(face.unitsPerEm);
    return face;
}

// The face name counts only when it is Arial, in any letter case, and then beats the family bits.
// Any other name is ignored: "Courier" with FF_DONTCARE gives Sans, with FF_MODERN Mono.
EFamily FamilyOf(const LOGFONT& font)
{
    if (strcasecmp(font.lfFaceName, "Arial") == 0)
        return EFamily::Sans;
    switch (font.lfPitchAndFamily & kFontFamilyMask) {
    case FF_ROMAN:
        return EFamily::Serif;
    case FF_MODERN:
        return EFamily::Mono;
    default:
        return EFamily::Sans;
    }
}

SFace& FaceOf(const LOGFONT& font)
{
    // Two slots per family, normal then bold: bold Mono is 2 * 2 + 1 = 5. A face that failed to
    // load fills its slot as well, so loading is not tried again. Entries are never removed, so
    // the pointer kept in SSized stays valid.
    static std::array<std::unique_ptr<SFace>, 6> faces;
    const EFamily family = FamilyOf(font);
    const bool bold = font.lfWeight >= FW_SEMIBOLD;
    std::unique_ptr<SFace>& face = faces[static_cast<size_t>(family) * 2 + (bold ? 1 : 0)];
    if (!face)
        face = std::make_unique<SFace>(LoadFace(family, bold));
    return *face;
}

// round(value / divisor) for value >= 0, divisor > 0, halves up.
int64_t RoundDiv(int64_t value, int64_t divisor)
{
    // Doubling both sides keeps the half exact for odd divisors too: 5 / 2 gives 12 / 4 = 3, and 4
    // / 3 gives 11 / 6 = 1.
    return (2 * value + divisor) / (2 * divisor);
}

// A font at its size: what the metrics rules give.
struct SSized
{
    SFace* face = nullptr;
    int pixelSize = 0;
    LONG ascent = 0;
    LONG descent = 0;
    bool turned = false;

    LONG Height() const { return ascent + descent; }
    // Rounded per glyph, not per text, so each pen position is a whole pixel. An advance of 1139
    // in 2048 units at 14 pixels is 7.79 and becomes 8.
    LONG Advance(quint32 glyph) const
    {
        return static_cast<LONG>(RoundDiv(static_cast<int64_t>(face->Advance(glyph)) * pixelSize, face->unitsPerEm));
    }
};

// Turns the logical height into ascent, descent and pixels per em by the sign of the height.
// Measuring and drawing both start here, which keeps them in agreement.
SSized Size(const LOGFONT& font)
{
    SSized sized;
    sized.face = &FaceOf(font);
    const SFace& face = *sized.face;
    // Any other escapement, 450 for example, is drawn level.
    sized.turned = font.lfEscapement == kFontEscapementUp;
    const int64_t designCell = static_cast<int64_t>(face.ascender) + face.descender;
    // Widened before the sign is changed below, so that even the lowest LONG can be negated, and
    // bounded so that the products stay small.
    int64_t height = std::clamp<int64_t>(font.lfHeight, -kFontMaxHeight, kFontMaxHeight);
    if (height == 0) {
        LOGFONT standard;
        StockFontInfo(SYSTEM_FONT, &standard);
        height = standard.lfHeight;
    }
    if (height < 0) {
        // A character height is the em itself, and the cell follows from it. With ascender 1854,
        // descender 434 and 2048 units, a height of -11 gives ascent 10 and descent 2, a cell of
        // 12.
        const int64_t p = -height;
        sized.pixelSize = static_cast<int>(p);
        sized.ascent = static_cast<LONG>(RoundDiv(p * face.ascender, face.unitsPerEm));
        sized.descent = static_cast<LONG>(RoundDiv(p * face.descender, face.unitsPerEm));
    } else {
        sized.ascent = static_cast<LONG>(RoundDiv(height * face.ascender, designCell));
        // Taken as the remainder, not rounded by itself, so that ascent and descent add up to
        // exactly the height asked for. With the same metrics, 16 gives ascent 13, descent 3 and
        // 14 pixels per em.
        sized.descent = static_cast<LONG>(height) - sized.ascent;
        sized.pixelSize = static_cast<int>(RoundDiv(height * face.unitsPerEm, designCell));
    }
    return sized;
}

// The glyphs of the text: bytes become display text as everywhere at the toolkit boundary.
QList<quint32> Glyphs(const SFace& face, std::string_view bytes)
{
    if (bytes.empty())
        return {};
    const std::string utf8 = ToDisplayUtf8(bytes);
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (face.raw.isValid())
        return face.raw.glyphIndexesForString(text);
    // Without the family: one empty glyph per character.
    return QList<quint32>(static_cast<qsizetype>(text.toUcs4().size()), 0);
}

LONG Saturate(int64_t value)
{
    return static_cast<LONG>(std::clamp<int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Adds the rounded advances in 64 bits, just as the drawing code moves its pen; a different sum
// here would put the cell's edge away from the last glyph.
int64_t CellWidth(const SSized& sized, const QList<quint32>& glyphs)
{
    int64_t width = 0;
    for (const quint32 glyph : glyphs)
        width += sized.Advance(glyph);
    return width;
}

// Directed from the first point to the second; Stretches takes the winding sign from that
// direction.
struct SEdge
{
    double x0, y0, x1, y1;
};

// The outline at pen position pen (cell coordinates, baseline at the ascent) as straight
// edges. Cubics are cut into pieces of about a pixel, at most kMaxPieces.
void Flatten(const SOutline& outline, double scale, double pen, double baseline, std::vector<SEdge>& edges,
             CRect* bounds)
{
    constexpr int kMaxPieces = 64;
    edges.clear();
    double startX = 0, startY = 0, x = 0, y = 0;
    bool open = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    const auto extend = [&](double nx, double ny) {
        left = any ? std::min(left, nx) : nx;
        right = any ? std::max(right, nx) : nx;
        top = any ? std::min(top, ny) : ny;
        bottom = any ? std::max(bottom, ny) : ny;
        any = true;
    };
    // Draws from the current point and moves it there, so the start of an edge is always the end
    // of the one before, or the last Move.
    const auto add = [&](double nx, double ny) {
        edges.push_back({x, y, nx, ny});
        x = nx;
        y = ny;
        extend(nx, ny);
    };
    // The winding rule needs closed contours: a gap would leave a line with an unmatched crossing.
    // Nothing is added when the contour already ends at its start.
    const auto close = [&] {
        if (open && (x != startX || y != startY))
            add(startX, startY);
        open = false;
    };
    for (const SOutline::SStep& step : outline.steps) {
        const double px = pen + step.x[0] * scale;
        const double py = baseline + step.y[0] * scale;
        if (step.kind == SOutline::Move) {
            // Must run before the start and current point change, as it joins the old ones.
            close();
            startX = x = px;
            startY = y = py;
            open = true;
            extend(px, py);
        } else if (step.kind == SOutline::Line) {
            add(px, py);
        } else {
            // Copied because add moves x and y with each piece, while the formula needs the
            // curve's start throughout.
            const double x0 = x, y0 = y;
            const double x1 = px, y1 = py;
            const double x2 = pen + step.x[1] * scale, y2 = baseline + step.y[1] * scale;
            const double x3 = pen + step.x[2] * scale, y3 = baseline + step.y[2] * scale;
            // The path through the control points is never shorter than the curve, so this bounds
            // its length: 10.3 pixels are cut into 11 pieces. A degenerate curve of length 0 still
            // gets one piece.
            const double length = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) + std::hypot(x3 - x2, y3 - y2);
            const int pieces = std::clamp(static_cast<int>(std::ceil(length)), 1, kMaxPieces);
            for (int i = 1; i <= pieces; ++i) {
                const double t = static_cast<double>(i) / pieces;
                const double u = 1 - t;
                add(u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                    u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
            }
        }
    }
    // The last contour has no Move after it to close it.
    close();
    // The pixels whose centres can lie inside.
    *bounds = any ? CRect(Saturate(static_cast<int64_t>(std::floor(left))), Saturate(static_cast<int64_t>(std::floor(top))),
                          Saturate(static_cast<int64_t>(std::ceil(right)) + 1), Saturate(static_cast<int64_t>(std::ceil(bottom)) + 1))
                  : CRect();
}

// Calls inside(a, b) for each stretch [a, b) of the line across at c (rows: y = c; columns:
// x = c) that lies inside the edges by the non-zero winding rule.
template <class Inside>
void Stretches(const std::vector<SEdge>& edges, double c, bool columns, Inside inside)
{
    struct SCrossing
    {
        double at;
        int winding;
    };
    // Kept between calls to save allocations, so inside must not call Stretches itself: that would
    // overwrite the list being walked.
    thread_local std::vector<SCrossing> crossings;
    crossings.clear();
    for (const SEdge& e : edges) {
        // a runs along the scanned line and b across it, which lets the same code serve rows and
        // columns.
        const double a0 = columns ? e.y0 : e.x0, b0 = columns ? e.x0 : e.y0;
        const double a1 = columns ? e.y1 : e.x1, b1 = columns ? e.x1 : e.y1;
        // An edge counts from one end, not the other, so a vertex is crossed once.
        if ((b0 <= c) == (b1 <= c))
            continue;
        // The ends lie on different sides of c, so b1 - b0 is not zero. The sign records which way
        // the edge passes.
        crossings.push_back({a0 + (c - b0) * (a1 - a0) / (b1 - b0), b1 > b0 ? 1 : -1});
    }
    std::sort(crossings.begin(), crossings.end(), [](const SCrossing& a, const SCrossing& b) { return a.at < b.at; });
    int winding = 0;
    // Each crossing changes the winding for the stretch up to the next one. Two overlapping
    // contours of the same direction crossing at 1, 3, 5 and 8 give windings 1, 2, 1, 0: three
    // touching stretches from 1 to 8, with no hole where they overlap.
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].winding;
        if (winding != 0)
            inside(crossings[i].at, crossings[i + 1].at);
    }
}

// Calls span(v, from, to) for the runs of pixels the edges set within limit: those whose
// centre lies inside, and where a stroke is too thin to hold a centre across a row or a
// column, the pixel at its middle, so that thin strokes never vanish.
template <class Span>
void ScanEdges(const std::vector<SEdge>& edges, const CRect& limit, Span span)
{
    const int64_t width = limit.Width();
    thread_local std::vector<unsigned char> mask;
    // Both passes gather here before anything is drawn, so a pixel found twice is filled once and
    // runs come out whole. The limit must not be empty. The buffer is shared between calls on a
    // thread, so span must not start another scan.
    mask.assign(static_cast<size_t>(width * limit.Height()), 0);
    // The middle pixel of a thin stretch can fall outside the limit, so the bounds are tested
    // here.
    const auto set = [&](int64_t u, int64_t v) {
        if (u >= limit.left && u < limit.right && v >= limit.top && v < limit.bottom)
            mask[static_cast<size_t>((v - limit.top) * width + (u - limit.left))] = 1;
    };
    // Rows first, which set all pixels whose centre is inside; columns then add only what is too
    // thin vertically, such as a flat bar lying between two rows of centres.
    for (int pass = 0; pass < 2; ++pass) {
        const bool columns = pass == 1;
        const LONG first = columns ? limit.left : limit.top;
        const LONG last = columns ? limit.right : limit.bottom;
        for (LONG line = first; line < last; ++line) {
            Stretches(edges, line + 0.5, columns, [&](double a, double b) {
                // Pixels whose centre p + 0.5 lies in [a, b).
                const int64_t from = static_cast<int64_t>(std::ceil(a - 0.5));
                const int64_t to = static_cast<int64_t>(std::ceil(b - 0.5));
                // A stretch from 2.3 to 4.6 gives 2 to 5, the pixels 2, 3 and 4. One from 2.6 to
                // 3.2 gives 3 to 3 and holds no centre, so the pixel at its middle, 2.9, is set:
                // pixel 2.
                if (from >= to) {
                    const int64_t middle = static_cast<int64_t>(std::floor((a + b) / 2));
                    columns ? set(line, middle) : set(middle, line);
                } else if (!columns) {
                    for (int64_t u = std::max<int64_t>(from, limit.left); u < std::min<int64_t>(to, limit.right); ++u)
                        set(u, line);
                }
            });
        }
    }
    for (LONG v = limit.top; v < limit.bottom; ++v) {
        const unsigned char* row = &mask[static_cast<size_t>((v - limit.top) * width)];
        for (int64_t u = 0; u < width;) {
            if (!row[u]) {
                ++u;
                continue;
            }
            const int64_t start = u;
            while (u < width && row[u])
                ++u;
            span(v, static_cast<LONG>(limit.left + start), static_cast<LONG>(limit.left + u));
        }
    }
}
} // namespace

void UseControlFont(QWidget* widget)
{
    LOGFONT control;
    StockFontInfo(DEFAULT_GUI_FONT, &control);
    // Uses the engine's pixels per em rather than the logical height, which may be a cell height
    // or negative.
    const SSized sized = Size(control);
    QFont font(QString::fromUtf8(sized.face->name.GetString()));
    font.setPixelSize(sized.pixelSize);
    widget->setFont(font);
}

void FontTextMetrics(const LOGFONT& font, TEXTMETRIC* metrics)
{
    const SSized sized = Size(font);
    const SFace& face = *sized.face;
    *metrics = TEXTMETRIC();
    metrics->tmAscent = sized.ascent;
    metrics->tmDescent = sized.descent;
    metrics->tmHeight = sized.Height();
    // The part of the cell beyond the em: a 16-pixel cell with 14 pixels per em has 2.
    metrics->tmInternalLeading = sized.Height() - sized.pixelSize;
    metrics->tmAveCharWidth = static_cast<LONG>(RoundDiv(static_cast<int64_t>(face.averageWidth) * sized.pixelSize, face.unitsPerEm));
    metrics->tmMaxCharWidth = static_cast<LONG>(RoundDiv(static_cast<int64_t>(face.maxAdvance) * sized.pixelSize, face.unitsPerEm));
    metrics->tmWeight = face.weight;
}

// Loads the face if it has not been used yet, since the name is known only after that.
CString FontFaceName(const LOGFONT& font)
{
    return FaceOf(font).name;
}

LONG FontTextWidth(const LOGFONT& font, std::string_view bytes)
{
    const SSized sized = Size(font);
    return Saturate(CellWidth(sized, Glyphs(*sized.face, bytes)));
}

void RasterText(SRaster& raster, const LOGFONT& font, CPoint origin, std::string_view bytes, uint32_t textPixel,
                const uint32_t* background)
{
    if (!raster.IsValid())
        return;
    const SSized sized = Size(font);
    SFace& face = *sized.face;
    const QList<quint32> glyphs = Glyphs(face, bytes);
    const int64_t width = CellWidth(sized, glyphs);
    const int64_t height = sized.Height();
    const int64_t ox = origin.x;
    const int64_t oy = origin.y;
    // Cell pixel (u, v) is device pixel (ox + u, oy + v), turned (ox + v, oy - 1 - u). What of
    // the cell the clip shows, in cell coordinates:
    const CRect& clip = raster.clip;
    int64_t left, top, right, bottom;
    // Turned, the cell's columns run up the device's rows, so top and bottom swap roles. With the
    // origin at y = 100, a clip over rows 20 to 60 shows columns 40 to 80: row 59 is column 40.
    if (sized.turned) {
        left = oy - clip.bottom;
        right = oy - clip.top;
        top = clip.left - ox;
        bottom = clip.right - ox;
    } else {
        left = clip.left - ox;
        right = clip.right - ox;
        top = clip.top - oy;
        bottom = clip.bottom - oy;
    }
    // Cutting to the cell as well keeps parts of glyphs that overhang it from being drawn.
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    if (left >= right || top >= bottom)
        return;
    const CRect visible(static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom));
    // Fills the run [from, to) of cell row v. Turned, it becomes a column one pixel wide: with the
    // origin at y = 100, columns 3 and 4 are rows 96 and 95, the rectangle from 95 to 97.
    const auto fill = [&](LONG v, LONG from, LONG to, uint32_t pixel) {
        if (sized.turned)
            RasterFillRect(raster, CRect(Saturate(ox + v), Saturate(oy - to), Saturate(ox + v + 1), Saturate(oy - from)), pixel, R2_COPYPEN);
        else
            RasterFillRect(raster, CRect(Saturate(ox + from), Saturate(oy + v), Saturate(ox + to), Saturate(oy + v + 1)), pixel, R2_COPYPEN);
    };
    // Comes before the glyphs, which would otherwise be covered. With no background the pixels
    // between the strokes stay as they were.
    if (background) {
        for (LONG v = visible.top; v < visible.bottom; ++v)
            fill(v, visible.left, visible.right, *background);
    }
    const double scale = static_cast<double>(sized.pixelSize) / face.unitsPerEm;
    std::vector<SEdge> edges;
    int64_t pen = 0;
    for (const quint32 glyph : glyphs) {
        const int64_t advance = sized.Advance(glyph);
        const int64_t at = pen;
        // Moved on before any skip below, so that a space or a glyph outside the visible part
        // still takes up its width.
        pen += advance;
        if (at >= visible.right)
            break;
        const SOutline& outline = face.Outline(glyph);
        if (outline.steps.empty())
            continue;
        CRect bounds;
        Flatten(outline, scale, static_cast<double>(at), sized.ascent, edges, &bounds);
        CRect limit;
        // Also keeps ScanEdges from being called with an empty limit. The edges themselves are not
        // cut, since the winding on a line depends on those to its left too.
        if (!limit.IntersectRect(bounds, visible))
            continue;
        ScanEdges(edges, limit, [&](LONG v, LONG from, LONG to) { fill(v, from, to, textPixel); });
    }
}

void PaintText(QPainter& painter, const LOGFONT& font, CPoint origin, std::string_view bytes, uint32_t textPixel,
               const uint32_t* background)
{
    const SSized sized = Size(font);
    SFace& face = *sized.face;
    const QList<quint32> glyphs = Glyphs(face, bytes);
    const int64_t width = CellWidth(sized, glyphs);
    painter.save();
    painter.translate(origin.x, origin.y);
    if (sized.turned) {
        // Cell pixel (u, v) lies at (v, -1 - u) from the origin.
        painter.rotate(-90);
        painter.translate(1, 0);
    }
    if (background)
        painter.fillRect(QRectF(0, 0, static_cast<double>(width), sized.Height()), QColor::fromRgb(*background & 0x00FFFFFFu));
    if (face.raw.isValid() && !glyphs.isEmpty()) {
        // A copy, because the cached face must stay at units per em as its pixel size for Outline.
        QRawFont raw = face.raw;
        raw.setPixelSize(sized.pixelSize);
        QList<QPointF> positions;
        positions.reserve(glyphs.size());
        int64_t pen = 0;
        for (const quint32 glyph : glyphs) {
            // Positions are given explicitly, so the painter does not place glyphs by advances of
            // its own.
            positions.push_back(QPointF(static_cast<double>(pen), sized.ascent));
            pen += sized.Advance(glyph);
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter.setPen(QColor::fromRgb(textPixel & 0x00FFFFFFu));
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    // Gives the caller back its transform and pen.
    painter.restore();
}
