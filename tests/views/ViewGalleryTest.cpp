// The view gallery runs offscreen into a temporary folder: every scene's PNG decodes at its
// window's size.
#include "platform/ImageCapture.h"
#include "tests/demo/ViewScenes.h"
#include "tests/support/app/TessaroTest.h"

#include <string>

namespace
{
// Runs the view and the tool gallery into the environment's work folder and reads the pictures
// back, so a scene passes only if its file exists, decodes and has the width reported for its
// window.
class ViewGalleryTest : public TessaroTest
{
};

TEST_F(ViewGalleryTest, EverySceneIsWrittenAndDecodesAtItsSize)
{
    const std::string folder(Environment().GetWorkFolder());
    const std::vector<SGalleryShot> shots = RunViewGallery(folder);
    // The count is exact, so a scene added or dropped has to be changed here too; without it an
    // empty list would pass the loop.
    ASSERT_EQ(shots.size(), 21u);
    for (const SGalleryShot& shot : shots) {
        SRgbImage image;
        ASSERT_TRUE(ReadImageRgb((folder + "/" + shot.file).c_str(), &image)) << shot.file;
        EXPECT_EQ(image.width, shot.width) << shot.file;
        EXPECT_EQ(image.height, shot.height) << shot.file;
        EXPECT_GT(image.width, 250) << shot.file;
    }
}
TEST_F(ViewGalleryTest, EveryToolSceneIsWritten)
{
    const std::string folder(Environment().GetWorkFolder());
    const std::vector<SGalleryShot> shots = RunToolGallery(folder);
    ASSERT_EQ(shots.size(), 13u);
    for (const SGalleryShot& shot : shots) {
        SRgbImage image;
        ASSERT_TRUE(ReadImageRgb((folder + "/" + shot.file).c_str(), &image)) << shot.file;
        // Only the width is compared here, not the height.
        EXPECT_EQ(image.width, shot.width) << shot.file;
    }
}
} // namespace
