// The widget of a window that the layer draws itself: it keeps the persistent surface of the
// window's client area, which every paint and client context draws on, and its paint event only
// presents that surface (and a child's non-client frame). Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"
#include "platform/Types.h"

#include <QImage>
#include <QWidget>

// The three boxes (minimise, maximise, close) of a drawn caption band, each this wide, in a row
// at its right end.
constexpr int kCaptionBoxWidth = 16;
QRect CaptionBoxes(const QRect& band);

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
    // A child with a caption: its title and whether it is drawn active.
    void SetCaption(const QString& title, bool active);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    CRect m_frame;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    bool m_drawFrame = false;
    QString m_title;
    bool m_activeCaption = false;
};
