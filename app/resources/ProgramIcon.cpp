// The program's icon (id 128, 32 x 32): a cantilever's tip above a scanned surface.
#include "app/resources/CommandIds.h"
#include "app/resources/Resources.h"
#include "platform/Icon.h"

#include <algorithm>
#include <cmath>
#include <vector>

void RegisterProgramIcon()
{
    constexpr int kSize = 32;
    std::vector<DWORD> pixels(kSize * kSize, 0);
    const auto put = [&](int x, int y, DWORD argb) {
        if (x >= 0 && x < kSize && y >= 0 && y < kSize)
            pixels[static_cast<size_t>(y * kSize + x)] = argb;
    };
    // A rounded dark-blue tile.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int dx = std::max({3 - x, x - 28, 0});
            const int dy = std::max({3 - y, y - 28, 0});
            if (dx * dx + dy * dy <= 9)
                put(x, y, 0xFF1A3A8Au);
        }
    // The surface: a wavy band of warm colours along the bottom.
    for (int x = 3; x < 29; ++x) {
        const int top = 22 + static_cast<int>(std::lround(2.0 * std::sin(x * 0.55)));
        for (int y = top; y < 29; ++y)
            put(x, y, y == top ? 0xFFFFD040u : 0xFFC06010u);
    }
    // The cantilever and its tip, just above the surface.
    for (int x = 4; x < 20; ++x)
        for (int y = 6; y < 9; ++y)
            put(x, y, 0xFFE0E0E0u);
    for (int y = 9; y < 18; ++y)
        for (int x = 17 - (17 - y) / 3; x <= 19 + (17 - y) / 3 - 2; ++x)
            put(x, y, 0xFFFFFFFFu);
    RegisterIcon(kMainFrameResource, kSize, kSize, pixels.data());
}
