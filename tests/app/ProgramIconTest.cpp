// The program's icon at the desktop's sizes: one picture, its parts where the 32-pixel design
// puts them, transparent outside the rounded tile.
#include "app/resources/Resources.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(ProgramIconTest, EverySizeShowsTheSamePicture)
{
    for (int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        const std::vector<DWORD> icon = DrawProgramIcon(size);
        ASSERT_EQ(icon.size(), static_cast<size_t>(size * size));
        auto at = [&](double x, double y) {
            return icon[static_cast<size_t>(static_cast<int>(y * size / 32) * size + static_cast<int>(x * size / 32))];
        };
        // Design points well inside each part: a corner, the tile, the cantilever, the tip, the
        // surface below.
        EXPECT_EQ(at(0.2, 0.2), 0u);
        EXPECT_EQ(at(25.5, 12.5), 0xFF1A3A8Au);
        EXPECT_EQ(at(8.5, 7.5), 0xFFE0E0E0u);
        EXPECT_EQ(at(17.2, 11.8), 0xFFFFFFFFu);
        EXPECT_EQ(at(10.5, 27.5), 0xFFC06010u);
    }
}
} // namespace
