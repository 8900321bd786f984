/*
 * Turns an error sign drawn as text into a 32 x 32 pixel image and registers it as an icon. Each
 * character of the drawing is one pixel, and its letter selects the colour. The picture can be
 * changed by editing the rows alone, as long as their size stays the same.
 */
#include "app/resources/Resources.h"

#include "platform/Icon.h"

#include <array>
#include <cstddef>

namespace
{
// The error sign: a red disc with a dark rim and a white cross. '.' is transparent.
constexpr std::array<const char*, 32> kErrorSign = {
        "................................",
        "...........DDDDDDDDDD...........",
        ".........DDDDRRRRRRDDDD.........",
        ".......DDDRRRRRRRRRRRRDDD.......",
        "......DDRRRRRRRRRRRRRRRRDD......",
        ".....DDRRRRRRRRRRRRRRRRRRDD.....",
        "....DDRRRRRRRRRRRRRRRRRRRRDD....",
        "...DDRRRRRRRRRRRRRRRRRRRRRRDD...",
        "...DRRRRWWWRRRRRRRRRRWWWRRRRD...",
        "..DDRRRRWWWWRRRRRRRRWWWWRRRRDD..",
        "..DRRRRRWWWWWRRRRRRWWWWWRRRRRD..",
        ".DDRRRRRRWWWWWRRRRWWWWWRRRRRRDD.",
        ".DDRRRRRRRWWWWWRRWWWWWRRRRRRRDD.",
        ".DRRRRRRRRRWWWWWWWWWWRRRRRRRRRD.",
        ".DRRRRRRRRRRWWWWWWWWRRRRRRRRRRD.",
        ".DRRRRRRRRRRRWWWWWWRRRRRRRRRRRD.",
        ".DRRRRRRRRRRRWWWWWWRRRRRRRRRRRD.",
        ".DRRRRRRRRRRWWWWWWWWRRRRRRRRRRD.",
        ".DRRRRRRRRRWWWWWWWWWWRRRRRRRRRD.",
        ".DDRRRRRRRWWWWWRRWWWWWRRRRRRRDD.",
        ".DDRRRRRRWWWWWRRRRWWWWWRRRRRRDD.",
        "..DRRRRRWWWWWRRRRRRWWWWWRRRRRD..",
        "..DDRRRRWWWWRRRRRRRRWWWWRRRRDD..",
        "...DRRRRWWWRRRRRRRRRRWWWRRRRD...",
        "...DDRRRRRRRRRRRRRRRRRRRRRRDD...",
        "....DDRRRRRRRRRRRRRRRRRRRRDD....",
        ".....DDRRRRRRRRRRRRRRRRRRDD.....",
        "......DDRRRRRRRRRRRRRRRRDD......",
        ".......DDDRRRRRRRRRRRRDDD.......",
        ".........DDDDRRRRRRDDDD.........",
        "...........DDDDDDDDDD...........",
        "................................",
};

// Colours are alpha, red, green, blue from the top byte down, so 0xFFD42020 is an opaque red. Any
// other character, not only '.', becomes fully transparent.
DWORD ColourOf(char c)
{
    switch (c) {
    case 'D':
        return 0xFF8C1010;
    case 'R':
        return 0xFFD42020;
    case 'W':
        return 0xFFFFFFFF;
    default:
        return 0x00000000;
    }
}
} // namespace

void RegisterErrorIcon()
{
    std::array<DWORD, 32 * 32> pixels{};
    // Pixels are stored row by row: row 8, column 8 is a 'W' and lands as white at 8 * 32 + 8 =
    // 264. Each row must have 32 characters, since the inner loop does not check its length.
    for (std::size_t y = 0; y < kErrorSign.size(); ++y)
        for (std::size_t x = 0; x < 32; ++x)
            pixels[y * 32 + x] = ColourOf(kErrorSign[y][x]);
    RegisterIcon(kErrorIconId, 32, 32, pixels.data());
}
