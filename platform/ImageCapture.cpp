/*
 * Moves pictures between bitmaps, plain pixel vectors and image files, with QImage encoding and
 * decoding the files. COLORREF and Qt's pixels order their channels differently, so RGB colours
 * are taken apart and rebuilt, while ARGB pixels pass through unchanged. In the vectors, rows
 * follow each other without padding, pixel (x, y) lying at y * width + x.
 */
#include "platform/ImageCapture.h"

#include "platform/GdiObject_p.h"
#include "platform/QtText_p.h"

#include <QImage>

SRgbImage GetBitmapRgb(HBITMAP bitmap)
{
    SRgbImage image;
    // Asking for the kind makes a pen's or brush's handle give the empty image too.
    SGdiObject* found = FindGdiObject(bitmap, EGdiKind::Bitmap);
    if (!found)
        return image;
    const SPixelRows rows = BitmapRows(*found->bitmap);
    image.width = rows.width;
    image.height = rows.height;
    image.pixels.reserve(static_cast<size_t>(rows.width) * static_cast<size_t>(rows.height));
    for (int y = 0; y < rows.height; ++y) {
        for (int x = 0; x < rows.width; ++x) {
            // Red sits in bits 16 to 23: 0x112233 becomes RGB(0x11, 0x22, 0x33), and the casts cut
            // off the higher bits.
            const uint32_t pixel = ReadPixel(rows, x, y);
            image.pixels.push_back(RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8),
                                       static_cast<BYTE>(pixel)));
        }
    }
    return image;
}

BOOL WriteRgbPng(const SRgbImage& image, const char* path)
{
    // The pixels must number width * height, as At indexes without a check.
    if (!path || image.width <= 0 || image.height <= 0)
        return FALSE;
    QImage out(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const COLORREF c = image.At(x, y);
            out.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    }
    // Naming the format makes the file a PNG whatever the path's extension.
    return out.save(ToQString(CString(path)), "PNG") ? TRUE : FALSE;
}

BOOL WriteArgbPng(int width, int height, const DWORD* pixels, const char* path)
{
    if (!path || !pixels || width <= 0 || height <= 0)
        return FALSE;
    // This format is not premultiplied, so a transparent pixel keeps its exact colour values.
    QImage out(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.setPixel(x, y, pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
    return out.save(ToQString(CString(path)), "PNG") ? TRUE : FALSE;
}

BOOL ReadImageArgb(const char* path, int* width, int* height, std::vector<DWORD>* pixels)
{
    QImage in;
    // The pointers are tested before the load, and the outputs are written only after it succeeds.
    if (!path || !width || !height || !pixels || !in.load(ToQString(CString(path))))
        return FALSE;
    in = in.convertToFormat(QImage::Format_ARGB32);
    *width = in.width();
    *height = in.height();
    pixels->clear();
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x)
            pixels->push_back(in.pixel(x, y));
    return TRUE;
}

BOOL ReadImageRgb(const char* path, SRgbImage* image)
{
    if (!path || !image)
        return FALSE;
    QImage in;
    if (!in.load(ToQString(CString(path))))
        return FALSE;
    in = in.convertToFormat(QImage::Format_RGB32);
    // Reached only after a successful load, so on FALSE the caller's image is unchanged.
    image->width = in.width();
    image->height = in.height();
    image->pixels.clear();
    for (int y = 0; y < in.height(); ++y) {
        for (int x = 0; x < in.width(); ++x) {
            const QRgb c = in.pixel(x, y);
            image->pixels.push_back(RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)),
                                        static_cast<BYTE>(qBlue(c))));
        }
    }
    return TRUE;
}
