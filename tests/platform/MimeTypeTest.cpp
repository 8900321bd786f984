// The desktop's MIME database through the layer: by content where the name says nothing, by
// name otherwise.
#include "platform/ImageCapture.h"
#include "platform/MimeType.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PlatformTest.h"

#include <vector>

namespace
{
TEST(MimeTypeTest, FilesAreKnownByContentAndByName)
{
    const std::vector<DWORD> pixels(4, 0xFF102030u);
    ASSERT_TRUE(WriteArgbPng(2, 2, pixels.data(), "picture-without-extension"));
    WriteFileBytes("notes.txt", "a few words\n");
    EXPECT_EQ(GetFileMimeType("picture-without-extension"), "image/png");
    EXPECT_EQ(GetFileMimeType("notes.txt"), "text/plain");
}
} // namespace
