/*
 * Draws the panels' arrow and warning icons from text pictures and registers them by resource id.
 * Each picture is 32 strings of 32 characters, and each character is turned into one ARGB pixel on
 * the way into a buffer that goes to the icon registry. The down arrow has no picture of its own:
 * it is the up arrow read from the last row to the first, so an edit to that table changes both
 * buttons.
 */
#include "app/resources/Resources.h"

#include "platform/Icon.h"

#include <array>
#include <cstddef>

namespace
{
using CPixelTable = std::array<const char*, 32>;

// The arrow of the Up button; the Down button shows it upside down. '.' is transparent.
constexpr CPixelTable kArrowUp = {
        "................................",
        "................................",
        "................................",
        "...............KK...............",
        "..............KKKK..............",
        ".............KKKKKK.............",
        "............KKKKKKKK............",
        "...........KKKKKKKKKK...........",
        "..........KKKKKKKKKKKK..........",
        ".........KKKKKKKKKKKKKK.........",
        "........KKKKKKKKKKKKKKKK........",
        ".......KKKKKKKKKKKKKKKKKK.......",
        "......KKKKKKKKKKKKKKKKKKKK......",
        ".....KKKKKKKKKKKKKKKKKKKKKK.....",
        "....KKKKKKKKKKKKKKKKKKKKKKKK....",
        "...KKKKKKKKKKKKKKKKKKKKKKKKKK...",
        "..KKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
        ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.",
        "...........KKKKKKKKKK...........",
        "...........KKKKKKKKKK...........",
        "...........KKKKKKKKKK...........",
        "...........KKKKKKKKKK...........",
        "...........KKKKKKKKKK...........",
        "...........KKKKKKKKKK...........",
        "...........KKKKKKKKKK...........",
        "...........KKKKKKKKKK...........",
        "...........KKKKKKKKKK...........",
        "...........KKKKKKKKKK...........",
        "...........KKKKKKKKKK...........",
        "................................",
        "................................",
        "................................",
};

// The warning sign: a yellow triangle with a dark rim and a black "!".
constexpr CPixelTable kWarningSign = {
        "................................",
        "................................",
        "...............DD...............",
        "...............DD...............",
        "..............DDDD..............",
        "..............DDDD..............",
        ".............DDYYDD.............",
        ".............DDYYDD.............",
        "............DDYYYYDD............",
        "............DDYYYYDD............",
        "...........DDYKKKKYDD...........",
        "...........DDYKKKKYDD...........",
        "..........DDYYKKKKYYDD..........",
        ".........DDYYYKKKKYYYDD.........",
        ".........DDYYYKKKKYYYDD.........",
        "........DDYYYYKKKKYYYYDD........",
        "........DDYYYYKKKKYYYYDD........",
        ".......DDYYYYYKKKKYYYYYDD.......",
        ".......DDYYYYYYKKYYYYYYDD.......",
        "......DDYYYYYYYKKYYYYYYYDD......",
        "......DDYYYYYYYKKYYYYYYYDD......",
        ".....DDYYYYYYYYKKYYYYYYYYDD.....",
        "....DDYYYYYYYYYYYYYYYYYYYYDD....",
        "....DDYYYYYYYYYYYYYYYYYYYYDD....",
        "...DDYYYYYYYYYKKKKYYYYYYYYYDD...",
        "...DDYYYYYYYYYKKKKYYYYYYYYYDD...",
        "..DDYYYYYYYYYYYYYYYYYYYYYYYYDD..",
        "..DDYYYYYYYYYYYYYYYYYYYYYYYYDD..",
        ".DDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.",
        ".DDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.",
        "................................",
        "................................",
};

// The top byte of each value is the alpha: 0xFF is opaque and 0x00 lets the button's face show
// through.
DWORD ColourOf(char c)
{
    switch (c) {
    case 'K':
        return 0xFF000000;
    case 'D':
        return 0xFF5A4A00;
    case 'Y':
        return 0xFFFFD800;
    // Takes in the '.' and also any letter without a case above, so a mistyped letter shows up as
    // a hole in the icon and not as an error. A new colour needs its case here before a table uses
    // it.
    default:
        return 0x00000000;
    }
}

// Rows top down, or bottom up when flipped.
void Register(UINT id, const CPixelTable& table, bool flipped)
{
    // The size is fixed by the 32 x 32 tables. A row missing from a table would be a null pointer
    // and a row shorter than 32 characters would be read past its end, so both dimensions must be
    // kept when a picture is edited.
    std::array<DWORD, 32 * 32> pixels{};
    for (std::size_t y = 0; y < table.size(); ++y) {
        // When flipped, row y is taken from row 31 - y: the arrow's tip, in row 3 of the table,
        // lands in row 28. Only the rows are reversed, the columns keep their order.
        const char* row = table[flipped ? table.size() - 1 - y : y];
        for (std::size_t x = 0; x < 32; ++x)
            pixels[y * 32 + x] = ColourOf(row[x]);
    }
    RegisterIcon(id, 32, 32, pixels.data());
}
} // namespace

// Both arrows pass the same table and differ only in the flag.
void RegisterPanelIcons()
{
    Register(kArrowUpIconId, kArrowUp, false);
    Register(kArrowDownIconId, kArrowUp, true);
    Register(kWarningIconId, kWarningSign, false);
}
