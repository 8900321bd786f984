// The widget of a window that the layer draws itself: it keeps the persistent surface of the
// window's client area, which every paint and client context draws on, and its paint event only
// presents that surface (and a child's non-client frame). Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"
#include "platform/Types.h"

#include <QImage>
#include <QWidget>

class CSurfaceWidget : public QWidget
{
public:
    CSurfaceWidget(QWidget* parent, Qt::WindowFlags flags);

    // Pixels 0xAARRGGBB; a window without background brush starts transparent.
    QImage& Image() { return m_image; }
    // Keeps the pixels that still fit; new ones are transparent.
    void ResizeSurface(int cx, int cy);
    // The frame around the client area: widths and style (only children draw one).
    void SetFrame(const CRect& widths, DWORD style, DWORD exStyle, bool drawn);
    // Shows the client rectangle's pixels on the screen (later, through Qt's repaint).
    void Present(const CRect& clientRect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    CRect m_frame;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    bool m_drawFrame = false;
};
