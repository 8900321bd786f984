// Test support: the pixels of bitmaps as RGB colours, and image files written and read as
// such, so that tests compare pictures without a toolkit of their own.
#pragma once

#include "platform/Handles.h"
#include "platform/Types.h"

#include <cstddef>
#include <vector>

struct SRgbImage
{
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;    // rows from the top, RGB(r, g, b)

    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    bool operator==(const SRgbImage&) const = default;
};

// A bitmap of any depth, upright; empty for an unknown handle.
SRgbImage GetBitmapRgb(HBITMAP bitmap);
// PNG file of the pixels; FALSE when it cannot be written.
BOOL WriteRgbPng(const SRgbImage& image, const char* path);
// A PNG file of ARGB pixels (0xAARRGGBB, rows from the top) with their transparency, and one
// read back as such; FALSE when it cannot be written or read.
BOOL WriteArgbPng(int width, int height, const DWORD* pixels, const char* path);
BOOL ReadImageArgb(const char* path, int* width, int* height, std::vector<DWORD>* pixels);
// A BMP or PNG file decoded; FALSE when it cannot be read.
BOOL ReadImageRgb(const char* path, SRgbImage* image);
