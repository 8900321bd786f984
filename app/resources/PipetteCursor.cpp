/*
 * Registers the colour picker's mouse cursor and supplies the general routine that turns any 32 x
 * 32 text picture into a cursor. The pipette's rows and its hot spot go to that routine, which
 * maps each character to an ARGB pixel and enters the result under the given id. The routine is
 * declared in the shared header, so other cursors can be drawn with the same letters.
 */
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
// Column 0 of the bottom row, which is the outermost black pixel of the tip. If the drawing is
// moved, this point has to move with it, or the colour is picked beside the visible tip.
constexpr CPoint kHotSpot(0, 31);
} // namespace

void RegisterPipetteCursor()
{
    RegisterCursorPicture(kPipetteCursorId, kPipette.data(), kHotSpot);
}

// The bare pointer carries no length, so the caller must supply 32 rows of at least 32 characters
// each.
void RegisterCursorPicture(UINT resourceId, const char* const* rows, CPoint hotSpot)
{
    constexpr std::size_t kSide = 32;
    const auto colourOf = [](char c) -> DWORD {
        switch (c) {
        case 'K':
            return 0xFF000000;
        case 'W':
            return 0xFFFFFFFF;
        case 'B':
            return 0xFF3050C0;
        // Any other character becomes transparent, '.' included.
        default:
            return 0x00000000;
        }
    };
    std::array<DWORD, kSide * kSide> pixels{};
    // Rows run from the top, without padding: the 'K' in row 1, column 23 of the pipette becomes
    // pixel 1 * 32 + 23 = 55.
    for (std::size_t y = 0; y < kSide; ++y)
        for (std::size_t x = 0; x < kSide; ++x)
            pixels[y * kSide + x] = colourOf(rows[y][x]);
    RegisterCursor(resourceId, static_cast<int>(kSide), static_cast<int>(kSide), pixels.data(), hotSpot);
}
