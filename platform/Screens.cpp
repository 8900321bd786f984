#include "platform/Screens.h"

#include "platform/Messages.h"
#include "platform/SystemMetrics.h"
#include "platform/SystemMetrics_p.h"
#include "platform/Wnd.h"
#include "platform/Wnd_p.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>
#include <utility>

namespace
{
std::vector<CRect> g_areas;

constexpr int64_t kIntMin = std::numeric_limits<LONG>::min();
constexpr int64_t kIntMax = std::numeric_limits<LONG>::max();

// An axis of a rectangle: [low, high).
struct SSpan
{
    int64_t low;
    int64_t high;

    int64_t Length() const { return high - low; }
    int64_t Overlap(SSpan o) const { return std::max<int64_t>(0, std::min(high, o.high) - std::max(low, o.low)); }
    // How far apart the spans are; 0 when they touch or overlap.
    int64_t Gap(SSpan o) const { return std::max<int64_t>({0, o.low - high, low - o.high}); }
};

SSpan Horizontal(const CRect& r) { return {r.left, r.right}; }
SSpan Vertical(const CRect& r) { return {r.top, r.bottom}; }

// The window's span on one axis within the area's: the length held to the area and to the
// minimum; the window moves only when it must (moved) or when its length was held, as far as
// it takes to lie on the area.
SSpan Fit(SSpan window, SSpan area, int64_t minimum, bool moved)
{
    const int64_t stored = std::max<int64_t>(0, window.Length());
    const int64_t length = std::max(std::min(stored, area.Length()), minimum);
    int64_t low = window.low;
    if (moved || length != stored)
        low = std::max(area.low, std::min(low, area.high - length));
    return {low, low + length};
}

// A span of any size as int edges whose difference is an int too: the length is kept first.
std::pair<LONG, LONG> ToEdges(SSpan span)
{
    const int64_t length = std::clamp<int64_t>(span.Length(), 0, kIntMax);
    const int64_t low = std::clamp(span.low, kIntMin, kIntMax - length);
    return {static_cast<LONG>(low), static_cast<LONG>(low + length)};
}

// The area that holds most of the part (x, y) shown; where none holds any of it, the one nearest
// to the whole (wholeX, wholeY), and moved is set. Null only without areas.
const CRect* ScreenHolding(SSpan x, SSpan y, SSpan wholeX, SSpan wholeY, const std::vector<CRect>& areas,
                           bool* moved)
{
    const CRect* screen = nullptr;
    int64_t most = 0;
    for (const CRect& area : areas) {
        const int64_t shown = x.Overlap(Horizontal(area)) * y.Overlap(Vertical(area));
        if (shown > most) {
            most = shown;
            screen = &area;
        }
    }
    *moved = screen == nullptr;
    if (*moved) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const CRect& area : areas) {
            const double dx = static_cast<double>(wholeX.Gap(Horizontal(area)));
            const double dy = static_cast<double>(wholeY.Gap(Vertical(area)));
            if (dx * dx + dy * dy < nearest) {
                nearest = dx * dx + dy * dy;
                screen = &area;
            }
        }
    }
    return screen;
}

CRect ToRect(SSpan x, SSpan y)
{
    const auto [left, right] = ToEdges(x);
    const auto [top, bottom] = ToEdges(y);
    return CRect(left, top, right, bottom);
}
} // namespace

std::vector<CRect> GetScreenAreas()
{
    if (!g_areas.empty())
        return g_areas;
    if (const CSize forced = ScreenSizeOverride(); forced.cx > 0)
        return {CRect(CPoint(0, 0), forced)};
    std::vector<CRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        const CRect area(a.x(), a.y(), a.x() + a.width(), a.y() + a.height());
        if (area.IsRectEmpty())
            continue;
        if (screen == primary)
            areas.insert(areas.begin(), area);
        else
            areas.push_back(area);
    }
    return areas;
}

void SetScreenAreasOverride(std::vector<CRect> areas)
{
    std::erase_if(areas, [](const CRect& r) { return r.IsRectEmpty(); });
    g_areas = std::move(areas);
}

CRect PlaceOnScreen(const SStoredPlace& place, LONG titleHeight, CSize minimum)
{
    const SSpan x{place.left, place.right};
    const SSpan y{place.top, place.bottom};
    const std::vector<CRect> areas = GetScreenAreas();
    if (areas.empty())
        return ToRect(x, y);

    // The title bar: the window's top rows (all of it when it has none).
    const int64_t width = std::max<int64_t>(0, x.Length());
    const int64_t height = std::max<int64_t>(0, y.Length());
    const SSpan title{y.low, y.low + (titleHeight > 0 ? std::min<int64_t>(titleHeight, height) : height)};
    // On a screen: the one that holds most of the title bar. Else the nearest to the window.
    bool moved = false;
    const CRect* screen = ScreenHolding({x.low, x.low + width}, title, x, y, areas, &moved);
    return ToRect(Fit(x, Horizontal(*screen), std::max<LONG>(0, minimum.cx), moved),
                  Fit(y, Vertical(*screen), std::max<LONG>(0, minimum.cy), moved));
}

CRect PlaceOnScreen(CWnd* wnd, const SStoredPlace& place)
{
    LONG titleHeight = 0;
    CSize minimum;
    if (wnd && wnd->GetSafeHwnd()) {
        if ((wnd->GetStyle() & WS_CAPTION) == WS_CAPTION) {
            CRect window;
            wnd->GetWindowRect(&window);
            CPoint client(0, 0);
            wnd->ClientToScreen(&client);
            titleHeight = std::max<LONG>(1, client.y - window.top);
        }
        minimum = MinimumWindowSize(wnd->GetSafeHwnd());
    }
    return PlaceOnScreen(place, titleHeight, minimum);
}

CRect GetScreenAreaOf(const CRect& window)
{
    const std::vector<CRect> areas = GetScreenAreas();
    if (areas.empty())
        return CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const SSpan x{window.left, std::max<int64_t>(window.left, window.right)};
    const SSpan y{window.top, std::max<int64_t>(window.top, window.bottom)};
    bool moved = false;
    return *ScreenHolding(x, y, x, y, areas, &moved);
}
