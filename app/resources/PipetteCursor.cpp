#include "app/resources/Resources.h"

#include "platform/Cursor.h"

#include <array>
#include <cstddef>

namespace
{
// The pipette that picks a colour: a glass tube with its tip at the bottom left (the hot spot)
// and a rubber bulb at the top right. '.' is transparent.
constexpr std::array<const char*, 32> kPipette = {
        "................................",
        ".......................KKKKK....",
        "......................KBBBBBK...",
        ".....................KBBBBBBBK..",
        "....................KBBBBBBBBBK.",
        "....................KBBBBBBBBBK.",
        "....................KBBBBBBBBBK.",
        "....................KBBBBBBBBBK.",
        "................KK..KBBBBBBBBBK.",
        "................KKK..KBBBBBBBK..",
        ".................KKKK.KBBBBBK...",
        ".................KKKKK.KKKKK....",
        "................KWWKKK..........",
        "...............KWWWWKKK.........",
        "..............KWWWWWKKKK........",
        ".............KWWWWWK..KK........",
        "............KWWWWWK.............",
        "...........KWWWWWK..............",
        "..........KWWWWWK...............",
        ".........KWWWWWK................",
        "........KWWWWWK.................",
        ".......KWWWWWK..................",
        "......KWWWWWK...................",
        ".....KWWWWWK....................",
        "....KWWWWWK.....................",
        "...KWWWWWK......................",
        "..KWWWWWK.......................",
        ".KWWWWWK........................",
        ".KKKWWK.........................",
        ".KKKWK..........................",
        "KKKKK...........................",
        "KK..............................",
};
constexpr CPoint kHotSpot(0, 31);

DWORD ColourOf(char c)
{
    switch (c) {
    case 'K':
        return 0xFF000000;
    case 'W':
        return 0xFFFFFFFF;
    case 'B':
        return 0xFF3050C0;
    default:
        return 0x00000000;
    }
}
} // namespace

void RegisterPipetteCursor()
{
    std::array<DWORD, 32 * 32> pixels{};
    for (std::size_t y = 0; y < kPipette.size(); ++y)
        for (std::size_t x = 0; x < 32; ++x)
            pixels[y * 32 + x] = ColourOf(kPipette[y][x]);
    RegisterCursor(kPipetteCursorId, 32, 32, pixels.data(), kHotSpot);
}
