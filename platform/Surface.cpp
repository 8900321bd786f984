#include "platform/Surface_p.h"

#include "platform/SystemMetrics.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cstdint>

namespace
{
QColor ColorOf(int sysColor)
{
    const COLORREF c = GetSysColor(sysColor);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

uint64_t g_surfaceByteLimit = 0;   // 0: as much as the system gives

// The pixels of a surface, or the null image when they cannot be had.
QImage NewSurfaceImage(int width, int height)
{
    const uint64_t bytes = uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (g_surfaceByteLimit != 0 && bytes > g_surfaceByteLimit)
        return QImage();
    return QImage(width, height, QImage::Format_ARGB32);
}
} // namespace

void SetSurfaceByteLimit(uint64_t bytes)
{
    g_surfaceByteLimit = bytes;
}

CSurfaceWidget::CSurfaceWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void CSurfaceWidget::SetCover(const CRect& wanted)
{
    const CRect cover = wanted.IsRectEmpty() ? CRect() : wanted;
    if (cover == m_cover)
        return;
    QImage moved = NewSurfaceImage(cover.Width(), cover.Height());
    if (moved.isNull() && !cover.IsRectEmpty()) {
        // No memory for it: the window draws nowhere and shows nothing until its cover
        // changes again (it is resized) and asks anew.
        m_image = QImage();
        m_cover = cover;
        return;
    }
    moved.fill(0);
    CRect kept;
    if (!m_image.isNull() && kept.IntersectRect(cover, m_cover)) {
        for (LONG y = kept.top; y < kept.bottom; ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(m_image.constScanLine(y - m_cover.top));
            auto* to = reinterpret_cast<uint32_t*>(moved.scanLine(y - cover.top));
            std::copy_n(from + (kept.left - m_cover.left), kept.Width(), to + (kept.left - cover.left));
        }
    }
    m_image = std::move(moved);
    m_cover = cover;
}

void CSurfaceWidget::SetFrame(const CRect& widths, DWORD style, DWORD exStyle, bool drawn)
{
    m_frame = widths;
    m_style = style;
    m_exStyle = exStyle;
    m_drawFrame = drawn;
    update();
}

void CSurfaceWidget::Present(const CRect& r)
{
    // A top-level widget is the client area alone; only a child draws its frame around it.
    const int dx = m_drawFrame ? m_frame.left : 0;
    const int dy = m_drawFrame ? m_frame.top : 0;
    if (!r.IsRectEmpty())
        update(QRect(r.left + dx, r.top + dy, r.Width(), r.Height()));
}

void CSurfaceWidget::SetCaption(const QString& title, bool active)
{
    if (title == m_title && active == m_activeCaption)
        return;
    m_title = title;
    m_activeCaption = active;
    update(QRect(0, 0, width(), m_frame.top));
}

void CSurfaceWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (!m_image.isNull()) {
        // Every pixel is opaque or fully transparent (0), so the same bits read as
        // premultiplied alpha: the toolkit then composes them without converting the picture.
        const QImage premultiplied(m_image.constBits(), m_image.width(), m_image.height(), m_image.bytesPerLine(),
                                   QImage::Format_ARGB32_Premultiplied);
        painter.drawImage((m_drawFrame ? m_frame.left : 0) + m_cover.left,
                          (m_drawFrame ? m_frame.top : 0) + m_cover.top, premultiplied);
    }
    if (!m_drawFrame || (m_frame.left == 0 && m_frame.top == 0))
        return;
    // The frame as the system draws it: a 1 px line for WS_BORDER, a sunken 2 px edge for the
    // client edge, face-coloured bands for thicker frames.
    QRect outer = rect();
    auto line = [&](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    };
    int left = m_frame.left;
    if (m_exStyle & WS_EX_CLIENTEDGE)
        left -= 2;
    for (int i = 0; i < left; ++i) {
        if ((m_style & WS_BORDER) && !(m_style & WS_DLGFRAME) && !(m_style & WS_THICKFRAME) && i == 0)
            line(outer, ColorOf(COLOR_WINDOWFRAME), ColorOf(COLOR_WINDOWFRAME));
        else
            line(outer, ColorOf(COLOR_BTNFACE), ColorOf(COLOR_BTNFACE));
        outer.adjust(1, 1, -1, -1);
    }
    if (m_exStyle & WS_EX_CLIENTEDGE) {
        line(outer, ColorOf(COLOR_BTNSHADOW), ColorOf(COLOR_BTNHIGHLIGHT));
        outer.adjust(1, 1, -1, -1);
        line(outer, ColorOf(COLOR_3DDKSHADOW), ColorOf(COLOR_3DLIGHT));
    }
    if ((m_style & WS_CAPTION) != WS_CAPTION)
        return;
    // The caption band between the frame and the client area: title and the three boxes.
    const int captionHeight = GetSystemMetrics(SM_CYCAPTION);
    const QRect band(left, m_frame.top - captionHeight, width() - left - m_frame.right, captionHeight - 1);
    painter.fillRect(QRect(band.left(), band.bottom() + 1, band.width(), 1), ColorOf(COLOR_BTNFACE));
    painter.fillRect(band, ColorOf(m_activeCaption ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    const QRect boxes = CaptionBoxes(band);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(ColorOf(m_activeCaption ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    painter.drawText(QRect(band.left() + 4, band.top(), boxes.left() - band.left() - 6, band.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_title);
    for (int i = 0; i < 3; ++i) {
        const QRect box(boxes.left() + i * (kCaptionBoxWidth + 2), boxes.top(), kCaptionBoxWidth, boxes.height());
        painter.fillRect(box, ColorOf(COLOR_BTNFACE));
        line(box, ColorOf(COLOR_BTNHIGHLIGHT), ColorOf(COLOR_3DDKSHADOW));
        painter.setPen(ColorOf(COLOR_BTNTEXT));
        const QPoint c = box.center();
        if (i == 0) {            // minimise
            painter.fillRect(QRect(c.x() - 3, c.y() + 2, 6, 2), ColorOf(COLOR_BTNTEXT));
        } else if (i == 1) {     // maximise
            painter.drawRect(QRect(c.x() - 4, c.y() - 4, 8, 7));
            painter.fillRect(QRect(c.x() - 4, c.y() - 4, 9, 2), ColorOf(COLOR_BTNTEXT));
        } else {                 // close
            painter.drawLine(c.x() - 3, c.y() - 3, c.x() + 3, c.y() + 3);
            painter.drawLine(c.x() - 3, c.y() + 3, c.x() + 3, c.y() - 3);
        }
    }
}

QRect CaptionBoxes(const QRect& band)
{
    const int height = band.height() - 4;
    const int width = 3 * kCaptionBoxWidth + 4;
    return QRect(band.right() - 2 - width + 1, band.top() + 2, width, height);
}
