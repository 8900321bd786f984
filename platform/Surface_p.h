// The widget of a window that the layer draws itself: it keeps the persistent surface of the
// window's client area, which every paint and client context draws on, and its paint event only
// presents that surface (and a child's non-client frame). A child's surface covers only the part
// of its client area inside its top-level window's client area (Wnd.h), so a huge child costs no
// more than the window it shows in. Private to platform .cpp files.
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

    // Pixels 0xAARRGGBB of the covered part, its pixel (0, 0) at the cover's top-left corner; a
    // window without background brush starts transparent.
    QImage& Image() { return m_image; }
    // The part of the client area the surface holds, in client coordinates.
    const CRect& Cover() const { return m_cover; }
    // Keeps the pixels the old and new cover share; new ones are transparent. Pixels that
    // cannot be had leave the image null (nothing drawn, nothing shown) until the next change.
    void SetCover(const CRect& cover);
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
    CRect m_cover;
    CRect m_frame;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    bool m_drawFrame = false;
    QString m_title;
    bool m_activeCaption = false;
};
