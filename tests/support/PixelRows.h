// A small surface's pixels as rows of letters, for tests that compare a drawing with a picture
// written out in the test.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <string>
#include <vector>

// Row y, from the top, holds letter(pixel(x, y)) for x from the left.
inline std::vector<std::string> PixelRows(int width, int height, const std::function<COLORREF(int x, int y)>& pixel,
                                          const std::function<char(COLORREF)>& letter)
{
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += letter(pixel(x, y));
        rows.push_back(row);
    }
    return rows;
}
