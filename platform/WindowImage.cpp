#include "platform/WindowImage.h"

#include "platform/Dc.h"
#include "platform/Dispatcher_p.h"
#include "platform/QtText_p.h"
#include "platform/Wnd.h"
#include "platform/Wnd_p.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

CWindowImage::CWindowImage(CWnd* wnd)
{
    const HWND hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
    SettleOwedDrawingAbove(hwnd);
    SettleOwedDrawingBelow(hwnd);
    QWidget* widget = WidgetOfWindow(hwnd);
    if (!widget)
        return;
    // Laid out as shown, even while the window is hidden.
    widget->ensurePolished();
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    m_width = image.width();
    m_height = image.height();
    m_pixels.resize(static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
    for (int y = 0; y < m_height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < m_width; ++x)
            m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] = row[x];
    }
}

COLORREF CWindowImage::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return CLR_INVALID;
    const DWORD argb = m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb));
}

BOOL CWindowImage::SavePng(const CString& path) const
{
    if (IsEmpty())
        return FALSE;
    QImage image(m_width, m_height, QImage::Format_ARGB32);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            image.setPixel(x, y, m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)]);
    return image.save(ToQString(path), "PNG") ? TRUE : FALSE;
}

namespace
{
// How long a picture of the screen waits at most for the display to show the shown windows, then
// for the window manager to frame them, then to place them.
constexpr int kExposeWaitMs = 1000;
constexpr int kExposePollMs = 10;

// The shown windows that are not on the display yet.
std::vector<QPointer<QWindow>> ShownWindowsNotOnDisplay()
{
    std::vector<QPointer<QWindow>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        QWindow* window = widget->windowHandle();
        if (widget->isVisible() && window && !window->isExposed())
            windows.emplace_back(window);
    }
    return windows;
}

// The window of ours whose widget the Qt window shows; none for Qt's own windows.
HWND WindowOfQtWindow(const QWindow* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return WindowAtWidget(widget);
    }
    return nullptr;
}

// What the window manager of an X display reports of the frames it puts around the windows it
// manages (their extents, _NET_FRAME_EXTENTS): a window counts as framed once Qt's frame
// margins are those extents.
class CFrameReports
{
public:
    CFrameReports()
    {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        m_connection = x11 ? x11->connection() : nullptr;
        if (!m_connection)
            return;
        m_extents = Atom("_NET_FRAME_EXTENTS");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen ? screen->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
        // A window manager names what it reports on the root window; none does without one.
        const std::vector<uint32_t> supported = screen ? Values(m_root, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM) : std::vector<uint32_t>();
        m_reported = m_extents != XCB_ATOM_NONE && std::find(supported.begin(), supported.end(), m_extents) != supported.end();
    }

    bool Reported() const { return m_reported; }

    // Whether the window still waits for its frame: shown, a kind a window manager frames, and
    // Qt does not have the extents the window manager reported (or it has reported none yet).
    bool Awaits(const QWindow* window) const
    {
        if (!Framed(window))
            return false;
        const std::vector<uint32_t> extents = Values(static_cast<xcb_window_t>(window->winId()), m_extents, XCB_ATOM_CARDINAL);
        if (extents.size() != 4)
            return true;
        // Reported as left, right, top, bottom.
        const QMargins reported(static_cast<int>(extents[0]), static_cast<int>(extents[2]), static_cast<int>(extents[1]),
                                static_cast<int>(extents[3]));
        return window->frameMargins() != reported;
    }

    // Whether the window still waits for its place: a window manager may put a window it maps
    // where it likes first and only then take the place the program gave it. The window is in
    // place once the display has its client area at the program's origin, and Qt has it there.
    bool AwaitsPlace(const QWindow* window, const QPoint& placed) const
    {
        if (!Framed(window))
            return false;
        if (m_root == XCB_WINDOW_NONE)
            return false;
        const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
        xcb_translate_coordinates_reply_t* reply =
            xcb_translate_coordinates_reply(m_connection, xcb_translate_coordinates(m_connection, id, m_root, 0, 0), nullptr);
        if (!reply)
            return false;
        const qreal ratio = window->devicePixelRatio();
        const QPoint shown(qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio));
        std::free(reply);
        return shown != placed || window->geometry().topLeft() != placed;
    }

private:
    // Shown, and a kind of window that a window manager frames and places.
    static bool Framed(const QWindow* window)
    {
        if (!window || !window->isVisible() || !window->isExposed())
            return false;
        const Qt::WindowType type = window->type();
        return (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) &&
               !(window->flags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint));
    }

    xcb_atom_t Atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    // The 32-bit values of a window's property of the type; none when it has no such property.
    std::vector<uint32_t> Values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        std::vector<uint32_t> values;
        if (property == XCB_ATOM_NONE)
            return values;
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1024), nullptr);
        if (reply && reply->type == type && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_extents = XCB_ATOM_NONE;
    bool m_reported = false;
};
} // namespace

// A window shown since Qt last ran is not on the display yet: Qt's own events run until the
// display has it, none of ours meanwhile. Qt counts a window as shown once it is mapped; where a
// window manager frames the windows, one that had to be waited for is waited for further until
// the window manager has reported its frame and Qt has it, and then until it is where the
// program put it.
void WaitForShownWindowsOnDisplay()
{
    const CDispatchHold hold;
    // Qt's events run while the condition holds, for kExposeWaitMs at most.
    const auto runQtEventsWhile = [](const auto& condition) {
        QElapsedTimer waited;
        waited.start();
        while (condition() && waited.elapsed() < kExposeWaitMs) {
            QTimer poll;
            poll.setSingleShot(true);
            poll.start(kExposePollMs);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    };
    const std::vector<QPointer<QWindow>> shown = ShownWindowsNotOnDisplay();
    if (shown.empty())
        return;
    runQtEventsWhile([] { return !ShownWindowsNotOnDisplay().empty(); });
    const CFrameReports frames;
    if (!frames.Reported())
        return;
    const auto anyShown = [&](const auto& awaits) {
        return std::any_of(shown.begin(), shown.end(), [&](const QPointer<QWindow>& window) { return window && awaits(window); });
    };
    runQtEventsWhile([&] { return anyShown([&](const QWindow* window) { return frames.Awaits(window); }); });
    runQtEventsWhile([&] {
        return anyShown([&](const QWindow* window) {
            const HWND hwnd = WindowOfQtWindow(window);
            const CPoint origin = hwnd ? ClientOrigin(hwnd) : CPoint();
            return hwnd && frames.AwaitsPlace(window, QPoint(origin.x, origin.y));
        });
    });
}

BOOL GetFrameRectOnScreen(CWnd* wnd, CRect* rect)
{
    const HWND hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
    if (!hwnd || !rect)
        return FALSE;
    WaitForShownWindowsOnDisplay();
    wnd->GetWindowRect(rect);
    const QWidget* widget = WidgetOfWindow(hwnd);
    const QWindow* window = widget && widget->isWindow() ? widget->windowHandle() : nullptr;
    if (window && window->isExposed()) {
        // The window's own rectangle on the display, which the window manager may have moved,
        // with the frame it reports.
        const QRect frame = window->frameGeometry();
        rect->UnionRect(CRect(*rect), CRect(frame.x(), frame.y(), frame.x() + frame.width(), frame.y() + frame.height()));
    }
    return TRUE;
}

BOOL SaveScreenPng(const CString& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return FALSE;
    WaitForShownWindowsOnDisplay();
    // The grab reads the display, which holds what the windows last presented: each shown
    // window presents its current content first.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const QWindow* window = widget->windowHandle();
        if (widget->isVisible() && window && window->isExposed())
            widget->repaint();
    }
    const QPixmap shot = screen->grabWindow(0);
    // Some platforms answer with the one window that covers the screen, or nothing.
    const QSize expected = screen->geometry().size() * screen->devicePixelRatio();
    if (shot.isNull() || shot.size() != expected)
        return FALSE;
    return shot.save(ToQString(path), "PNG") ? TRUE : FALSE;
}
