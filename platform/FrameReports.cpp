/*
 * Asks the X display, over Qt's own xcb connection, what frame and place the window manager has
 * given a window, and passes the news on to the window layer. FollowFrameReports puts an event
 * filter on the application. The filter only picks out map, configure and property notices and
 * queues a call with the window's id. That call later finds the widget anew, since it may be gone
 * by then, and reads the state of that moment through CFrameReports instead of trusting the
 * notice. The follower and the application it serves are kept together, so a new application needs
 * FollowFrameReports again.
 */
#include "platform/FrameReports_p.h"

#include "platform/Wnd_p.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace
{
// Null without an application or on a platform other than X11. The connection belongs to Qt and is
// not closed here.
xcb_connection_t* DisplayConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Shown, and a kind of window that a window manager frames and places.
bool Framed(const QWindow* window)
{
    if (!window || !window->isVisible() || !window->isExposed())
        return false;
    const Qt::WindowType type = window->type();
    return (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) &&
           !(window->flags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint));
}
} // namespace

CFrameReports::CFrameReports()
{
    m_connection = DisplayConnection();
    // Atom and Values use the connection unchecked, so nothing may be asked without one; root,
    // atom and flag then keep their zero defaults.
    if (!m_connection)
        return;
    m_extents = Atom("_NET_FRAME_EXTENTS");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen ? screen->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    // A window manager names what it reports on the root window; none does without one.
    const std::vector<uint32_t> supported = screen ? Values(m_root, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM) : std::vector<uint32_t>();
    m_reported = m_extents != XCB_ATOM_NONE && std::find(supported.begin(), supported.end(), m_extents) != supported.end();
}

std::optional<CRect> CFrameReports::Extents(const QWindow* window) const
{
    // Without the handle test, winId() would create the native window as a side effect of a mere
    // question.
    if (!m_connection || !window || !window->handle())
        return std::nullopt;
    const std::vector<uint32_t> extents = Values(static_cast<xcb_window_t>(window->winId()), m_extents, XCB_ATOM_CARDINAL);
    // A missing property, another type and a failed request all come as an empty list and end
    // here. The values 1, 2, 30, 4 become CRect(1, 30, 2, 4): four widths, not the corners of a
    // rectangle.
    if (extents.size() != 4)
        return std::nullopt;
    // Reported as left, right, top, bottom.
    return CRect(static_cast<LONG>(extents[0]), static_cast<LONG>(extents[2]), static_cast<LONG>(extents[1]),
                 static_cast<LONG>(extents[3]));
}

bool CFrameReports::Awaits(const QWindow* window) const
{
    if (!Framed(window))
        return false;
    const std::optional<CRect> extents = Extents(window);
    if (!extents)
        return true;
    const QMargins reported(extents->left, extents->top, extents->right, extents->bottom);
    if (window->frameMargins() != reported)
        return true;
    const SWndState* state = WindowState(WindowOfQtWindow(window));
    // A window without a state of ours, such as one of Qt's own, does not wait on the window
    // layer.
    return state && state->frame != *extents;
}

bool CFrameReports::AwaitsPlace(const QWindow* window, const QPoint& placed) const
{
    if (!Framed(window))
        return false;
    // Covers a missing connection too, as the constructor then leaves the root at zero.
    if (m_root == XCB_WINDOW_NONE)
        return false;
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    // Translated to the root, because a window manager may put the window inside its frame window,
    // and its own x and y would then count from there. The call blocks until the display answers.
    xcb_translate_coordinates_reply_t* reply =
        xcb_translate_coordinates_reply(m_connection, xcb_translate_coordinates(m_connection, id, m_root, 0, 0), nullptr);
    if (!reply)
        return false;
    // The display counts in device pixels, Qt in its scaled units: at a ratio of 2, 300 becomes
    // 150.
    const qreal ratio = window->devicePixelRatio();
    const QPoint shown(qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio));
    std::free(reply);
    // The size too: a window manager may answer an earlier size after it has the place.
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, id), nullptr);
    if (!geometry)
        return false;
    const QSize size(qRound(geometry->width / ratio), qRound(geometry->height / ratio));
    std::free(geometry);
    // One disagreement is enough to wait: with the display at the placed (100, 50) but Qt still at
    // (0, 0), the window is not in place yet.
    return shown != placed || window->geometry().topLeft() != placed || size != window->geometry().size();
}

void CFrameReports::Withdraw(uint32_t window) const
{
    if (!m_connection || m_root == XCB_WINDOW_NONE)
        return;
    xcb_unmap_window(m_connection, window);
    // The display sends no notice of its own for a window already unmapped, so the window manager
    // is told by this one in any case.
    xcb_unmap_notify_event_t notice = {};
    notice.response_type = XCB_UNMAP_NOTIFY;
    notice.event = m_root;
    notice.window = window;
    notice.from_configure = 0;
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&notice));
    // No reply is awaited here, so without the flush the requests could stay in xcb's buffer.
    xcb_flush(m_connection);
}

uint32_t CFrameReports::Atom(const char* name) const
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<uint32_t> CFrameReports::Values(uint32_t window, uint32_t property, uint32_t type) const
{
    std::vector<uint32_t> values;
    if (property == XCB_ATOM_NONE)
        return values;
    // The limit of 1024 counts 32-bit units, so at most 4096 bytes are read.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1024), nullptr);
    if (reply && reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 16 bytes give four values.
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

HWND WindowOfQtWindow(const QWindow* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The window must not be null: a widget without a native window has a null handle as well
        // and would match.
        if (widget->windowHandle() == window)
            return WindowAtWidget(widget);
    }
    return nullptr;
}

namespace
{
// Sees the display's notices of changed window properties; a new frame report of one of our
// windows is taken from the event loop, outside the display's event handling.
class CFrameFollower : public QAbstractNativeEventFilter
{
public:
    // Returns false on every path, so Qt still handles each event. The message is valid only
    // during this call, hence the copied id.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client; masked off, a configure notice the
        // window manager sends itself (22 + 128 = 150) counts as 22 too.
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            const xcb_window_t id = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
            QMetaObject::invokeMethod(qApp, [this, id] { KeepHidden(id); }, Qt::QueuedConnection);
            return false;
        }
        if ((event->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY) {
            // Qt passes on no news when the display tells of a window where Qt has it already
            // (a place asked for again): whether it is there now is asked once Qt has handed on
            // what came before.
            const xcb_window_t id = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
            QMetaObject::invokeMethod(qApp, [this, id] { CheckPlace(id); }, Qt::QueuedConnection);
            return false;
        }
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notice->atom != m_extentsAtom || notice->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        const xcb_window_t id = notice->window;
        QMetaObject::invokeMethod(qApp, [this, id] { Take(id); }, Qt::QueuedConnection);
        return false;
    }

    // The frame as the window manager reports it now: a later report may have come meanwhile.
    void Take(xcb_window_t id) const
    {
        const auto [widget, hwnd] = Ours(id);
        if (const std::optional<CRect> extents = hwnd ? m_reports.Extents(widget->windowHandle()) : std::nullopt)
            WindowFrameReported(hwnd, *extents);
    }

    // A window the program hid stays hidden, also where the window manager maps it late.
    void KeepHidden(xcb_window_t id) const
    {
        const auto [widget, hwnd] = Ours(id);
        const SWndState* state = hwnd ? WindowState(hwnd) : nullptr;
        // Both the window layer and Qt must have it hidden; if either shows it, the map stands.
        if (state && !state->visible && !widget->isVisible())
            m_reports.Withdraw(id);
    }

    // Where the display has a window that waits for its place now.
    void CheckPlace(xcb_window_t id) const
    {
        const auto [widget, hwnd] = Ours(id);
        if (!hwnd)
            return;
        const QWindow* window = widget->windowHandle();
        // AwaitsPlace is also false for a window not shown or exposed, which would be taken below
        // as being in place.
        if (!window || !window->isVisible() || !window->isExposed())
            return;
        if (const std::optional<CPoint> origin = AwaitedClientOrigin(hwnd);
            origin && !m_reports.AwaitsPlace(window, QPoint(origin->x, origin->y)))
            WindowPlaceShown(hwnd);
    }

    bool Reported() const { return m_reports.Reported(); }

private:
    // The top-level widget of ours that the display's window shows, and its window.
    static std::pair<QWidget*, HWND> Ours(xcb_window_t id)
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->internalWinId() == id)
                return {widget, WindowAtWidget(widget)};
        return {nullptr, nullptr};
    }

    const CFrameReports m_reports;
    // Declared after m_reports, from which it is initialised.
    const xcb_atom_t m_extentsAtom = m_reports.ExtentsAtom();
};

QPointer<QCoreApplication> g_followedApp;
std::unique_ptr<CFrameFollower> g_follower;
std::optional<bool> g_followedOverride;
} // namespace

bool FrameReportsFollowed()
{
    if (g_followedOverride)
        return *g_followedOverride;
    // Without an application both pointers are null and equal, so g_followedApp is tested by
    // itself first.
    return g_follower && g_followedApp && g_followedApp == QCoreApplication::instance() && g_follower->Reported();
}

void SetFrameReportsFollowedOverride(std::optional<bool> followed)
{
    g_followedOverride = followed;
}

void FollowFrameReports()
{
    if (g_follower && g_followedApp == QCoreApplication::instance())
        return;
    // A connection implies an application, so the instance used below is not null.
    if (!DisplayConnection())
        return;
    g_follower = std::make_unique<CFrameFollower>();
    g_followedApp = QCoreApplication::instance();
    g_followedApp->installNativeEventFilter(g_follower.get());
}
