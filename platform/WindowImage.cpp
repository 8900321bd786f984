#include "platform/WindowImage.h"

#include "platform/Dc.h"
#include "platform/Dispatcher_p.h"
#include "platform/FrameReports_p.h"
#include "platform/QtText_p.h"
#include "platform/Wnd.h"
#include "platform/Wnd_p.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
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

// The shown top-level windows, and of them those not on the display yet.
std::vector<QPointer<QWindow>> ShownWindows(bool notOnDisplayOnly)
{
    std::vector<QPointer<QWindow>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        QWindow* window = widget->windowHandle();
        if (widget->isVisible() && window && (!notOnDisplayOnly || !window->isExposed()))
            windows.emplace_back(window);
    }
    return windows;
}
} // namespace

// A window shown since Qt last ran is not on the display yet: Qt's own events run until the
// display has it, none of ours meanwhile. Qt counts a window as shown once it is mapped; where a
// window manager frames the windows, every shown window is waited for further until the window
// manager has reported its frame and Qt and the window layer have it (a window on the display
// may be framed later). Then every shown window is waited for until it is where the program put
// it: a window the window manager first put where it liked and the program moved since, while
// already on the display, is still on its way there.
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
    if (!ShownWindows(true).empty())
        runQtEventsWhile([] { return !ShownWindows(true).empty(); });
    const CFrameReports frames;
    if (!frames.Reported())
        return;
    const auto anyOf = [](const std::vector<QPointer<QWindow>>& windows, const auto& awaits) {
        return std::any_of(windows.begin(), windows.end(), [&](const QPointer<QWindow>& window) { return window && awaits(window); });
    };
    const std::vector<QPointer<QWindow>> all = ShownWindows(false);
    runQtEventsWhile([&] { return anyOf(all, [&](const QWindow* window) { return frames.Awaits(window); }); });
    runQtEventsWhile([&] {
        return anyOf(all, [&](const QWindow* window) {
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

BOOL IsFrameReported(CWnd* wnd)
{
    const SWndState* s = wnd ? WindowState(wnd->GetSafeHwnd()) : nullptr;
    return s && s->reportedFrame ? TRUE : FALSE;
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
