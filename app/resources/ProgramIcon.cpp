// The program's icon (id 128): a cantilever's tip above a scanned surface, drawn on a 32 x 32
// design grid at any size, so the desktop's sizes come from the same picture.
#include "app/resources/CommandIds.h"
#include "app/resources/Resources.h"
#include "platform/Icon.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::vector<DWORD> DrawProgramIcon(int size)
{
    std::vector<DWORD> pixels(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
    // Each pixel takes the colour of the design point under its centre.
    const double step = 32.0 / size;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            const double x = (px + 0.5) * step - 0.5;
            const double y = (py + 0.5) * step - 0.5;
            DWORD argb = 0;
            // A rounded dark-blue tile.
            const double dx = std::max({3.0 - x, x - 28.0, 0.0});
            const double dy = std::max({3.0 - y, y - 28.0, 0.0});
            if (dx * dx + dy * dy <= 9.0)
                argb = 0xFF1A3A8Au;
            // The surface: a wavy band of warm colours along the bottom. Up to the design size
            // on its grid; larger icons follow the smooth curves the grid stands for.
            const bool smooth = size > 32;
            const int gx = static_cast<int>(std::lround(x));
            const int gy = static_cast<int>(std::lround(y));
            if (x >= 2.5 && x < 28.5) {
                const double wave = 2.0 * std::sin((smooth ? x : gx) * 0.55);
                const double top = 22 + (smooth ? wave : static_cast<double>(std::lround(wave)));
                if (y >= top - 0.5 && y < 28.5)
                    argb = y < top + (smooth ? 0.75 : 0.5) ? 0xFFFFD040u : 0xFFC06010u;
            }
            // The cantilever and its tip, just above the surface.
            if (x >= 3.5 && x < 19.5 && y >= 5.5 && y < 8.5)
                argb = 0xFFE0E0E0u;
            if (smooth) {
                if (y >= 8.5 && y < 17.5 && std::abs(x - 17.5) <= (17.5 - y) / 3 + 1.0)
                    argb = 0xFFFFFFFFu;
            }
            else if (gy >= 9 && gy < 18 && gx >= 17 - (17 - gy) / 3 && gx <= 19 + (17 - gy) / 3 - 2) {
                argb = 0xFFFFFFFFu;
            }
            pixels[static_cast<size_t>(py) * static_cast<size_t>(size) + static_cast<size_t>(px)] = argb;
        }
    }
    return pixels;
}

void RegisterProgramIcon()
{
    constexpr int kSize = 32;
    const std::vector<DWORD> pixels = DrawProgramIcon(kSize);
    RegisterIcon(kMainFrameResource, kSize, kSize, pixels.data());
}
