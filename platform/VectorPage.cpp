/*
 * Runs a print job through one QPainter, on either a PDF writer or a printer queue, and turns
 * pixel-based shapes into Qt's continuous coordinates. Open chooses and sets up the output, Begin
 * starts the painter on it, and End or Abort stops it; drawing calls do nothing while the painter
 * is inactive. Outlines of all kinds come down to single segments, which are shifted so that they
 * cover the same pixels a raster line would. PDF output passes through a device into a file that
 * is committed only after the painter has ended well.
 */
#include "platform/VectorPage_p.h"

#include "platform/AtomicFile.h"
#include "platform/Font_p.h"
#include "platform/Printer_p.h"
#include "platform/QtText_p.h"

#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <vector>

namespace
{
// Red is read from bits 16 to 23, the reverse of a COLORREF's order, so a COLORREF must be
// converted before it gets here. The top byte is masked off.
QColor ColorOf(uint32_t pixel)
{
    return QColor::fromRgb(pixel & 0x00FFFFFFu);
}

// The brush as Qt paints it: a colour, or its pattern as a tile anchored at the brush origin.
QBrush BrushOf(const SBrushPaint& paint)
{
    if (!paint.pattern)
        return QBrush(ColorOf(paint.solid));
    QImage tile(paint.patternWidth, paint.patternHeight, QImage::Format_RGB32);
    // The tile is sampled from the origin on, and the brush's transform then moves it there. With
    // origin.x 3, tile column 0 holds the pattern at x 3 and is painted at device x 3.
    for (int y = 0; y < paint.patternHeight; ++y)
        for (int x = 0; x < paint.patternWidth; ++x)
            tile.setPixel(x, y, 0xFF000000u | paint.At(x + paint.origin.x, y + paint.origin.y));
    QBrush brush(tile);
    brush.setTransform(QTransform::fromTranslate(paint.origin.x, paint.origin.y));
    return brush;
}

// A line through whole coordinates would run along the edge between pixels; pixel 7 has its centre
// at 7.5.
QPointF PixelCentre(SPoint64 p)
{
    return QPointF(static_cast<double>(p.x) + 0.5, static_cast<double>(p.y) + 0.5);
}

// The PDF engine writes through this into the job's new file: nothing reaches the target
// before the job ends, and then all of it or nothing.
class CAtomicDevice : public QIODevice
{
public:
    explicit CAtomicDevice(CAtomicFile& file) : m_file(file) {}
    // Declared sequential because the file is only appended to, with no seeking back.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // A write counts in full or as an error; no partial count is reported.
        return m_file.Write(data, static_cast<size_t>(size)) ? size : -1;
    }

private:
    CAtomicFile& m_file;
};
} // namespace

// Open fills either pdf or queue, and the other stays null. The order of the members matters, as
// they are destroyed in reverse: the painter goes before the output it paints on, the writer
// before its device, and the device before the file it refers to.
struct CVectorPage::SImpl
{
    SPrinterSettings printer;
    // The PDF file of the running job, the device the writer writes it through, the writer.
    CAtomicFile file;
    CAtomicDevice device{file};
    EFileFailure failure = EFileFailure::None;
    std::unique_ptr<QPdfWriter> pdf;
    std::unique_ptr<QPrinter> queue;
    QPainter painter;
    CSize size;
    CRect clip;
    // Whether clip has been given to the painter in this job.
    bool clipSet = false;

    QPagedPaintDevice* Device() const
    {
        return pdf ? static_cast<QPagedPaintDevice*>(pdf.get()) : static_cast<QPagedPaintDevice*>(queue.get());
    }
    // The painter's state is the job's state: there is no separate flag to keep in step.
    bool Active() const { return painter.isActive(); }

    // One segment of a pen: a thin line through the pixel centres that starts at the first
    // pixel's edge and stops short of the last one, or a wide pen's squares from end to end.
    void Segment(SPoint64 a, SPoint64 b, const SPenStroke& pen, uint32_t pixel, bool dashed)
    {
        // A thin line between equal points covers no pixel, and would divide by a zero length
        // further down.
        if (a.x == b.x && a.y == b.y && pen.width < 2)
            return;
        QPen qpen(ColorOf(pixel));
        if (pen.width >= 2) {
            // The w x w square of every pixel lies w / 2 above and left of it.
            const double shift = pen.width / 2.0 - pen.width / 2;
            qpen.setWidthF(pen.width);
            // Square caps reach half the width past both ends, which covers the whole squares of
            // the end pixels.
            qpen.setCapStyle(Qt::SquareCap);
            painter.setPen(qpen);
            // For width 3 the shift is 1.5 - 1 = 0.5, as the square from x - 1 to x + 2 is centred
            // on x + 0.5. For width 4 it is 0: the square from x - 2 to x + 2 is centred on x
            // itself.
            const QPointF offset(shift, shift);
            painter.drawLine(QPointF(a.x, a.y) + offset, QPointF(b.x, b.y) + offset);
            return;
        }
        qpen.setWidthF(1.0);
        qpen.setCapStyle(Qt::FlatCap);
        // Qt counts dashes in pen widths, so the width of 1 makes these 3 pixels on and 3 off.
        // Each call starts the pattern afresh.
        if (dashed)
            qpen.setDashPattern({3.0, 3.0});
        painter.setPen(qpen);
        const QPointF from = PixelCentre(a);
        const QPointF to = PixelCentre(b);
        const QPointF d = to - from;
        const double length = std::max(std::abs(d.x()), std::abs(d.y()));
        // Half a pixel back along the major axis at both ends.
        const QPointF half = d / (2.0 * length);
        // From (0, 0) to (4, 2) half is (0.5, 0.25), so the line runs from (0, 0.25) to (4, 2.25):
        // columns 0 to 3 are covered and column 4 is left to the next segment.
        painter.drawLine(from - half, to - half);
    }

    void Stroke(SPoint64 a, SPoint64 b, const SPenStroke& pen)
    {
        // The gap colour goes down first as a solid line, and the dashes are drawn over it.
        // Without a gap colour the page shows between the dashes.
        if (pen.dotted && pen.gap)
            Segment(a, b, pen, *pen.gap, false);
        Segment(a, b, pen, pen.pixel, pen.dotted);
    }
};

CVectorPage::CVectorPage(std::unique_ptr<SImpl> impl) : m(std::move(impl)) {}

// A job still running is given up rather than finished, while the painter and its output still
// exist.
CVectorPage::~CVectorPage()
{
    if (m->Active())
        Abort();
}

// On failure the result is null and error, which may be null, receives the reason. No file is
// opened here; that waits for Begin.
std::unique_ptr<CVectorPage> CVectorPage::Open(const SPrinterSettings& printer, CString* error)
{
    auto impl = std::make_unique<SImpl>();
    impl->printer = printer;
    const QPageLayout layout = QtPageLayout(printer);
    if (printer.IsPdf()) {
        if (printer.outputFile.IsEmpty()) {
            if (error)
                *error = "No file to print to";
            return nullptr;
        }
        impl->pdf = std::make_unique<QPdfWriter>(&impl->device);
        impl->pdf->setResolution(kPrinterDpi);
        impl->pdf->setPageLayout(layout);
        impl->pdf->setCreator("Tessaro");
    } else {
        if (QPrinterInfo::printerInfo(ToQString(printer.queue)).isNull()) {
            if (error)
                *error = "No printer named " + printer.queue;
            return nullptr;
        }
        impl->queue = std::make_unique<QPrinter>(QPrinter::HighResolution);
        impl->queue->setPrinterName(ToQString(printer.queue));
        impl->queue->setResolution(kPrinterDpi);
        // Puts the origin at the corner of the paper instead of the corner of the printable area.
        impl->queue->setFullPage(true);
        impl->queue->setPageLayout(layout);
    }
    // Uses the resolution set on the output, so that one unit of the painter is one pixel of this
    // size.
    impl->size = PageSizePixels(printer, kPrinterDpi);
    impl->clip = CRect(0, 0, impl->size.cx, impl->size.cy);
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<CVectorPage>(new CVectorPage(std::move(impl)));
}

CSize CVectorPage::Size() const
{
    return m->size;
}

// The order is fixed: file, then device, then painter, since the PDF engine needs an open device
// when the painter begins. A second Begin during a job is refused and leaves that job alone.
bool CVectorPage::Begin(const char* docName)
{
    if (m->Active())
        return false;
    m->failure = EFileFailure::None;
    if (m->pdf) {
        m->pdf->setTitle(ToQString(docName));
        if (!m->file.Begin(m->printer.outputFile)) {
            m->failure = m->file.GetFailure();
            return false;
        }
        m->device.open(QIODevice::WriteOnly);
    } else {
        m->queue->setDocName(ToQString(docName));
    }
    if (!m->painter.begin(m->Device())) {
        m->device.close();
        m->file.Abort();
        return false;
    }
    m->painter.setRenderHint(QPainter::Antialiasing, false);
    m->painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Without this hint Qt may store images in a PDF as JPEG.
    m->painter.setRenderHint(QPainter::LosslessImageRendering, true);
    // A newly begun painter has no clip, so the first SetClip must reach it even if the rectangle
    // equals the stored one.
    m->clipSet = false;
    return true;
}

// Begin already provides the first page, so this is called between pages and not before the first.
bool CVectorPage::NewPage()
{
    return m->Active() && m->Device()->newPage();
}

bool CVectorPage::End()
{
    if (!m->Active())
        return false;
    // Ending the painter makes the engine write the rest of the document, so it must come before
    // the device is closed and the file committed.
    const bool ended = m->painter.end();
    if (!m->pdf)
        return ended;
    m->device.close();
    if (ended && m->file.Commit())
        return true;
    m->failure = m->file.GetFailure();
    m->file.Abort();
    return false;
}

// The queue is aborted while the painter is still active, because ending the painter first would
// complete the job and send it to print.
void CVectorPage::Abort()
{
    if (m->queue && m->Active())
        m->queue->abort();
    if (m->Active())
        m->painter.end();
    if (m->pdf) {
        m->device.close();
        m->file.Abort();
    }
}

CString CVectorPage::FailureText() const
{
    return FileFailureText(m->failure, m->file.GetFailurePath(m->printer.outputFile));
}

void CVectorPage::SetClip(const CRect& clip)
{
    if (!m->Active() || (m->clipSet && clip == m->clip))
        return;
    m->clip = clip;
    m->clipSet = true;
    // A rectangle with swapped edges becomes a clip of zero size.
    m->painter.setClipRect(QRect(clip.left, clip.top, std::max<LONG>(0, clip.Width()), std::max<LONG>(0, clip.Height())));
}

void CVectorPage::FillRect(const CRect& rect, const SBrushPaint& brush)
{
    if (!m->Active() || rect.IsRectEmpty())
        return;
    // The pattern's anchor is already in the brush's transform; a painter origin other than zero
    // would shift it a second time.
    if (brush.pattern)
        m->painter.setBrushOrigin(0, 0);
    m->painter.fillRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()), BrushOf(brush));
}

void CVectorPage::Line(SPoint64 a, SPoint64 b, const SPenStroke& pen)
{
    if (m->Active())
        m->Stroke(a, b, pen);
}

// Thin segments leave out their last pixel, so each inner corner is drawn by the segment that
// starts there, and an open line's final point stays unpainted.
void CVectorPage::Polyline(const SPoint64* points, int count, bool closed, const SPenStroke& pen)
{
    if (!m->Active() || count < 2)
        return;
    for (int i = 1; i < count; ++i)
        m->Stroke(points[i - 1], points[i], pen);
    if (closed)
        m->Stroke(points[count - 1], points[0], pen);
}

void CVectorPage::Polygon(const SPoint64* points, int count, const SBrushPaint* brush, const SPenStroke* pen)
{
    if (!m->Active() || count < 2)
        return;
    // The fill comes first so that the outline lies over its edge. Both follow the pixel centres,
    // and a null brush or pen skips its part.
    if (brush) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.moveTo(PixelCentre(points[0]));
        for (int i = 1; i < count; ++i)
            path.lineTo(PixelCentre(points[i]));
        path.closeSubpath();
        m->painter.fillPath(path, BrushOf(*brush));
    }
    if (pen)
        Polyline(points, count, true, *pen);
}

void CVectorPage::Rectangle(int64_t left, int64_t top, int64_t right, int64_t bottom, const SBrushPaint* brush,
                            const SPenStroke* pen)
{
    if (!m->Active())
        return;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // Also keeps right - 1 and bottom - 1 from falling before left and top.
    if (right - left < 1 || bottom - top < 1)
        return;
    // The coordinates have 64 bits and CRect 32: values out of range stop at the limit instead of
    // wrapping round.
    const auto clamp = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (brush) {
        // The inside one pixel in from the outline; without a pen one pixel short on the right
        // and at the bottom.
        const int64_t in = pen ? 1 : 0;
        // For left 0 and right 10, a pen gives a fill from 1 to 9 inside an outline on columns 0
        // and 9; without a pen the fill runs from 0 to 9, that is columns 0 to 8.
        FillRect(CRect(clamp(left + in), clamp(top + in), clamp(right - 1), clamp(bottom - 1)), *brush);
    }
    if (pen) {
        const SPoint64 corners[4] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
        Polyline(corners, 4, true, *pen);
    }
}

void CVectorPage::Text(const LOGFONT& font, CPoint origin, std::string_view bytes, uint32_t textPixel,
                       const uint32_t* background)
{
    if (m->Active())
        PaintText(m->painter, font, origin, bytes, textPixel, background);
}

void CVectorPage::Image(const SPixelRows& source, int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t x, int64_t y,
                        int64_t w, int64_t h)
{
    if (!m->Active() || sw <= 0 || sh <= 0 || w <= 0 || h <= 0)
        return;
    // Cuts the wanted source rectangle down to the pixels that exist, so that ReadPixel is not
    // asked for any outside.
    const int64_t left = std::max<int64_t>(sx, 0), top = std::max<int64_t>(sy, 0);
    const int64_t right = std::min<int64_t>(sx + sw, source.width), bottom = std::min<int64_t>(sy + sh, source.height);
    if (left >= right || top >= bottom)
        return;
    QImage image(static_cast<int>(right - left), static_cast<int>(bottom - top), QImage::Format_RGB32);
    for (int64_t row = top; row < bottom; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(row - top)));
        for (int64_t column = left; column < right; ++column)
            line[column - left] = 0xFF000000u | ReadPixel(source, static_cast<int>(column), static_cast<int>(row));
    }
    // The part of the target that shows the source's pixels.
    const double scaleX = static_cast<double>(w) / static_cast<double>(sw);
    const double scaleY = static_cast<double>(h) / static_cast<double>(sh);
    // The target is cut in the same proportion. With sx -10, sw 100, x 0, w 200 and a source 50
    // wide, the scale is 2 and source columns 0 to 49 land on 20 to 120.
    const QRectF target(static_cast<double>(x) + static_cast<double>(left - sx) * scaleX,
                        static_cast<double>(y) + static_cast<double>(top - sy) * scaleY,
                        static_cast<double>(right - left) * scaleX, static_cast<double>(bottom - top) * scaleY);
    m->painter.drawImage(target, image);
}
