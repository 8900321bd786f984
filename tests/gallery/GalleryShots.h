// Where the galleries write their pictures and how a written picture is checked: the folder
// named by TESSARO_SCREENSHOT_DIR (default: "screenshots" in the test's working folder), made
// when missing; a picture must be there and hold more than an empty image.
#pragma once

#include "platform/Folders.h"
#include "platform/String.h"
#include "platform/WindowImage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

inline CString GalleryFolder()
{
    const char* folder = std::getenv("TESSARO_SCREENSHOT_DIR");
    const CString path = folder && *folder ? CString(folder) : GetAbsolutePath("screenshots");
    EXPECT_TRUE(CreateFolderPath(path)) << path.GetString();
    return path;
}

inline void ExpectShotFile(const CString& path, const char* name, long minimumBytes = 1000)
{
    struct stat info = {};
    ASSERT_EQ(::stat(path.GetString(), &info), 0) << name;
    EXPECT_GT(info.st_size, minimumBytes) << name;
}

// The window's picture written as folder/name.png, and checked.
inline void SaveWindowShot(CWnd* window, const CString& folder, const char* name)
{
    const CWindowImage image(window);
    ASSERT_FALSE(image.IsEmpty()) << name;
    const CString path = folder + "/" + name + ".png";
    ASSERT_TRUE(image.SavePng(path)) << path.GetString();
    ExpectShotFile(path, name);
}
