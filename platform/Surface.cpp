#include "platform/Surface_p.h"

#include "platform/SystemMetrics.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

namespace
{
QColor ColorOf(int sysColor)
{
    const COLORREF c = GetSysColor(sysColor);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
} // namespace

CSurfaceWidget::CSurfaceWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void CSurfaceWidget::ResizeSurface(int cx, int cy)
{
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    if (m_image.width() == cx && m_image.height() == cy)
        return;
    QImage resized(cx, cy, QImage::Format_ARGB32);
    resized.fill(0);
    const int w = std::min(cx, m_image.width());
    const int h = std::min(cy, m_image.height());
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(m_image.constScanLine(y)), w,
                    reinterpret_cast<uint32_t*>(resized.scanLine(y)));
    m_image = std::move(resized);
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

void CSurfaceWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(m_drawFrame ? m_frame.left : 0, m_drawFrame ? m_frame.top : 0, m_image);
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
}
