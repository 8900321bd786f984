// The device-independent bitmap: copies of bitmaps of every depth, their palettes, the ".bmp"
// file byte by byte and decoded back, drawing, and saving that fails without harm.
#include "platform/Dc.h"
#include "platform/ImageCapture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/app/TessaroTest.h"
#include "views/Dib.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Reads a little-endian number of up to four bytes, highest byte first: 36 04 00 00 gives 0x0436 =
// 1078. The cast to uint8_t matters because a char of 0x80 or more could be negative and would
// fill the upper bits. The range is not checked, so the caller makes sure that the bytes are
// there.
uint32_t Le(const std::string& bytes, size_t at, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

// A DIB section of the depth with a colour table of `used` entries (0: the depth's), entry i
// (i, 2i, 3i); height negative for top-down rows.
struct SSource
{
    SSource(int width, int height, int depth, int used = 0)
    {
        info.header.biWidth = width;
        info.header.biHeight = height;
        info.header.biBitCount = static_cast<WORD>(depth);
        info.header.biClrUsed = static_cast<DWORD>(used);
        // RGBQUAD begins with blue, so 3i is blue, 2i green and i red. Values wrap at 256: entry
        // 100 has a blue of 300 - 256 = 44.
        for (int i = 0; i < 256; ++i)
            info.colors[i] = RGBQUAD{static_cast<BYTE>(3 * i), static_cast<BYTE>(2 * i), static_cast<BYTE>(i), 0};
        bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        EXPECT_NE(bitmap, nullptr);
        rowBytes = DibRowBytes(width, depth);
        // A negative height only marks the row order, so the size uses its absolute value.
        size = static_cast<size_t>(rowBytes) * static_cast<size_t>(height < 0 ? -height : height);
    }
    // Deleting the bitmap also frees the pixel memory that `bits` points to.
    ~SSource() { DeleteObject(bitmap); }
    uint8_t* Bytes() { return static_cast<uint8_t*>(bits); }

    // The table must follow the header directly, because the pair is passed as a BITMAPINFO.
    struct
    {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    int rowBytes = 0;
    size_t size = 0;
};

// A memory context holding a 32-bit bitmap of w x h, every pixel `fill`.
struct SCanvas
{
    SCanvas(int w, int h, COLORREF fill)
    {
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        EXPECT_TRUE(bitmap.CreateCompatibleBitmap(&dc, w, h));
        old = dc.SelectObject(&bitmap);
        const CRect all(0, 0, w, h);
        dc.FillSolidRect(&all, fill);
    }
    ~SCanvas() { Release(); }
    // Puts the context's first bitmap back, so that this one can be copied by a CDib or deleted.
    // Clearing `old` makes a second call, such as the destructor's, do nothing.
    void Release()
    {
        if (old)
            dc.SelectObject(old);
        old = nullptr;
    }
    SRgbImage Image() const { return GetBitmapRgb(bitmap); }

    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};

// Copies the entries out of the palette; no palette gives an empty list, just as one without
// entries would.
std::vector<PALETTEENTRY> EntriesOf(CPalette* palette)
{
    std::vector<PALETTEENTRY> entries(palette ? palette->GetEntryCount() : 0);
    if (palette)
        palette->GetPaletteEntries(0, static_cast<UINT>(entries.size()), entries.data());
    return entries;
}

class DibTest : public TessaroTest
{
protected:
    std::string File(const char* name) { return std::string(Environment().GetWorkFolder().GetString()) + "/" + name; }
    // Names come in whatever order the system returns them, so the tests only compare folders with
    // at most one file. A folder that cannot be opened counts as empty.
    std::vector<std::string> FolderEntries()
    {
        std::vector<std::string> names;
        DIR* dir = ::opendir(Environment().GetWorkFolder().GetString());
        while (dirent* e = dir ? ::readdir(dir) : nullptr) {
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        }
        if (dir)
            ::closedir(dir);
        return names;
    }
};

TEST_F(DibTest, AnEightBitFileHoldsHeaderTableAndRows)
{
    SSource source(100, 50, 8);
    // Seven is odd, so the bytes run through all 256 values. Neighbouring rows differ as well,
    // which would reveal rows in the wrong order.
    for (size_t i = 0; i < source.size; ++i)
        source.Bytes()[i] = static_cast<uint8_t>(i * 7);
    CDib dib;
    ASSERT_TRUE(dib.CreateFromBitmap(source.bitmap, nullptr));
    EXPECT_EQ(dib.GetColorCount(), 256);
    EXPECT_EQ(dib.GetImageBytes(), 5000u);
    ASSERT_TRUE(dib.SaveBmp(File("eight.bmp").c_str()));

    const std::string bytes = ReadFileBytes(File("eight.bmp")).value_or("");
    // 14 + 40 bytes of headers, 256 * 4 = 1024 of table and 100 * 50 = 5000 of pixels.
    ASSERT_EQ(bytes.size(), 6078u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    struct Field
    {
        size_t at;
        int size;
        uint32_t value;
    };
    // Offset, length and value. The pixels start at 54 + 1024 = 1078, and the height of 50 is
    // positive, for rows stored from the bottom up.
    const Field fields[] = {{2, 4, 6078}, {6, 4, 0},  {10, 4, 1078}, {14, 4, 40}, {18, 4, 100}, {22, 4, 50},
                            {26, 2, 1},   {28, 2, 8}, {30, 4, 0},    {34, 4, 5000}, {38, 4, 0}, {42, 4, 0},
                            {46, 4, 0},   {50, 4, 0}};
    for (const Field& f : fields)
        EXPECT_EQ(Le(bytes, f.at, f.size), f.value) << "offset " << f.at;
    for (int i = 0; i < 256; ++i) {
        const size_t at = 54 + 4 * static_cast<size_t>(i);
        // Blue is the lowest byte. Entry 100 is blue 44, green 200, red 100, read as 0x0064C82C.
        ASSERT_EQ(Le(bytes, at, 4), static_cast<uint32_t>((3 * i) & 0xFF) | ((2 * i) & 0xFF) << 8 | (i << 16)) << i;
    }
    // The source also stores its bottom row first, so the file holds its bytes unchanged.
    EXPECT_EQ(bytes.substr(1078), std::string(reinterpret_cast<const char*>(source.bits), source.size));

    SRgbImage decoded;
    ASSERT_TRUE(ReadImageRgb(File("eight.bmp").c_str(), &decoded));
    EXPECT_EQ(decoded, GetBitmapRgb(source.bitmap));
}

TEST_F(DibTest, TwentyFourBitRowsArePaddedAndWrittenBottomRowFirst)
{
    SSource narrow(3, 2, 24);
    // Fills the padding as well, so the zeros expected in the file cannot simply have been copied
    // from the source.
    std::memset(narrow.bits, 0xAB, narrow.size);
    CDib dib;
    ASSERT_TRUE(dib.CreateFromBitmap(narrow.bitmap, nullptr));
    EXPECT_EQ(dib.GetColorCount(), 0);
    ASSERT_TRUE(dib.SaveBmp(File("narrow.bmp").c_str()));
    const std::string bytes = ReadFileBytes(File("narrow.bmp")).value_or("");
    // Three pixels take 9 bytes, padded to 12; two rows make 24, after 54 bytes of headers.
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(Le(bytes, 10, 4), 54u);
    EXPECT_EQ(Le(bytes, 34, 4), 24u);
    for (size_t row = 0; row < 2; ++row) {
        EXPECT_EQ(bytes.substr(54 + 12 * row, 9), std::string(9, '\xAB'));
        EXPECT_EQ(bytes.substr(63 + 12 * row, 3), std::string(3, '\0'));
    }

    // A top-down source: the file's first row is the bottom one, each pixel blue, green, red.
    SSource square(2, -2, 24);
    // Two pixels are 6 bytes, and two of padding fill the row up to 8.
    const uint8_t top[] = {1, 2, 3, 4, 5, 6, 0, 0};
    const uint8_t bottom[] = {7, 8, 9, 10, 11, 12, 0, 0};
    std::memcpy(square.Bytes(), top, 8);
    std::memcpy(square.Bytes() + 8, bottom, 8);
    ASSERT_TRUE(dib.CreateFromBitmap(square.bitmap, nullptr));
    ASSERT_TRUE(dib.SaveBmp(File("square.bmp").c_str()));
    const std::string squareBytes = ReadFileBytes(File("square.bmp")).value_or("");
    ASSERT_EQ(squareBytes.size(), 70u);
    EXPECT_EQ(Le(squareBytes, 22, 4), 2u);   // positive height: bottom-up
    EXPECT_EQ(squareBytes.substr(54), std::string(reinterpret_cast<const char*>(bottom), 8) +
                                          std::string(reinterpret_cast<const char*>(top), 8));
    SRgbImage decoded;
    ASSERT_TRUE(ReadImageRgb(File("square.bmp").c_str(), &decoded));
    // The stored bytes 1, 2, 3 are blue, green and red, hence the reversed order here.
    EXPECT_EQ(decoded.At(0, 0), RGB(3, 2, 1));
    EXPECT_EQ(decoded.At(1, 1), RGB(12, 11, 10));
}

TEST_F(DibTest, SmallDepthsCarryTablesOfTheirSizePaddedWithZeros)
{
    struct Case
    {
        int depth;
        int used;
        size_t entries;
    };
    // Depth, entries declared by the source, and entries expected in the file. The last follows
    // from the depth alone: 2, 16 or 256.
    const Case cases[] = {{1, 0, 2}, {4, 0, 16}, {4, 3, 16}, {8, 5, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.depth << " bits, " << c.used << " used");
        SSource source(9, 3, c.depth, c.used);
        CDib dib;
        ASSERT_TRUE(dib.CreateFromBitmap(source.bitmap, nullptr));
        ASSERT_TRUE(dib.SaveBmp(File("small.bmp").c_str()));
        const std::string bytes = ReadFileBytes(File("small.bmp")).value_or("");
        const size_t pixels = 54 + 4 * c.entries;
        // Nine pixels at 4 bits need 5 bytes, padded to 8. With 16 entries the file has 54 + 64 +
        // 3 * 8 = 142 bytes.
        ASSERT_EQ(bytes.size(), pixels + static_cast<size_t>(source.rowBytes) * 3);
        EXPECT_EQ(Le(bytes, 10, 4), pixels);
        EXPECT_EQ(Le(bytes, 46, 4), 0u);     // colours used: the whole table
        // Zero used entries means that the source's whole table counts.
        const size_t filled = c.used ? static_cast<size_t>(c.used) : c.entries;
        for (size_t i = 0; i < c.entries; ++i) {
            // No masking is needed here: the highest filled entry is 15, whose blue is 45. Entries
            // past the filled ones must be zero and not left over from the source's longer array.
            const uint32_t expected = i < filled ? static_cast<uint32_t>((3 * i) | (2 * i) << 8 | i << 16) : 0u;
            EXPECT_EQ(Le(bytes, 54 + 4 * i, 4), expected) << i;
        }
    }
}

TEST_F(DibTest, ABitmapDrawnWithALargePaletteSavesAndDecodesBackEqual)
{
    // LOGPALETTE already contains one entry, so room for 1023 more makes 1024.
    std::vector<unsigned char> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * 1023);
    auto* record = reinterpret_cast<LOGPALETTE*>(storage.data());
    record->palVersion = kLogPaletteVersion;
    record->palNumEntries = 1024;
    for (int i = 0; i < 1024; ++i)
        record->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i >> 2), static_cast<BYTE>(255 - i / 4), 0};
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(record));

    SCanvas canvas(37, 29, RGB(9, 9, 9));
    CPalette* old = canvas.dc.SelectPalette(&palette, FALSE);
    // Since y stays below 29, x * 29 + y runs from 0 to 1072 without repeating. All 1024 palette
    // entries are therefore used, and the last 49 pixels start over.
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x)
            canvas.dc.SetPixel(x, y, PALETTEINDEX(static_cast<WORD>((x * 29 + y) % 1024)));
    // The palette is taken out of the context again before it is used elsewhere.
    canvas.dc.SelectPalette(old, FALSE);
    const SRgbImage drawn = canvas.Image();
    // A bitmap still selected into a context cannot be copied, so it is let go after its image was
    // taken.
    canvas.Release();

    CDib dib;
    ASSERT_TRUE(dib.CreateFromBitmap(canvas.bitmap, &palette));
    EXPECT_EQ(dib.GetBitsPerPixel(), 32);
    EXPECT_EQ(dib.GetPalette(), nullptr);    // over 256 entries: refused
    ASSERT_TRUE(dib.SaveBmp(File("drawn.bmp").c_str()));
    const std::string bytes = ReadFileBytes(File("drawn.bmp")).value_or("");
    // Rows of 37 * 4 = 148 bytes need no padding, and at 32 bits there is no table.
    EXPECT_EQ(bytes.size(), 54u + 37u * 29u * 4u);
    SRgbImage decoded;
    ASSERT_TRUE(ReadImageRgb(File("drawn.bmp").c_str(), &decoded));
    EXPECT_EQ(decoded, drawn);

    // Drawn at twice its size: every pixel a 2 x 2 block, the rest untouched.
    SCanvas target(2 * 37 + 8, 2 * 29 + 8, RGB(1, 2, 3));
    // The result is the number of source rows, 29, not the 58 rows covered on the target.
    EXPECT_EQ(dib.Draw(&target.dc, 5, 5, 2 * 37, 2 * 29, FALSE), 29);
    const SRgbImage image = target.Image();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const bool inside = x >= 5 && x < 5 + 2 * 37 && y >= 5 && y < 5 + 2 * 29;
            // Target pixels 5 and 6 both fall on source pixel 0, 7 and 8 on 1, and so on.
            ASSERT_EQ(image.At(x, y), inside ? drawn.At((x - 5) / 2, (y - 5) / 2) : RGB(1, 2, 3)) << x << "," << y;
        }
    }
    // Drawing may change the stretch mode but must put back the context's default.
    EXPECT_EQ(target.dc.GetStretchBltMode(), BLACKONWHITE);
}

TEST_F(DibTest, WithoutAPaletteTheHalftonePaletteIsMade)
{
    SSource source(4, 4, 8);
    CDib dib;
    ASSERT_TRUE(dib.CreateFromBitmap(source.bitmap, nullptr));
    const std::vector<PALETTEENTRY> e = EntriesOf(dib.GetPalette());
    ASSERT_EQ(e.size(), 256u);
    const auto rgb = [](const PALETTEENTRY& p) { return RGB(p.peRed, p.peGreen, p.peBlue); };
    EXPECT_EQ(rgb(e[1]), RGB(255, 255, 255));
    EXPECT_EQ(rgb(e[15]), RGB(192, 192, 192));
    // From 16 to 231 the entries form a cube of six steps of 51 per colour, at 16 + red + 6 *
    // green + 36 * blue. So 21 is full red, 22 the first green step, and 231 = 16 + 5 + 30 + 180
    // is white.
    EXPECT_EQ(rgb(e[16]), RGB(0, 0, 0));
    EXPECT_EQ(rgb(e[17]), RGB(51, 0, 0));
    EXPECT_EQ(rgb(e[21]), RGB(255, 0, 0));
    EXPECT_EQ(rgb(e[22]), RGB(0, 51, 0));
    EXPECT_EQ(rgb(e[231]), RGB(255, 255, 255));
    // The last 24 entries, 232 to 255. The steps are 11 with a few of 12, so the values are listed
    // and not computed.
    const int greys[] = {0, 11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121, 133, 144, 155, 166, 177, 188, 199, 210, 221, 232, 243, 255};
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(rgb(e[232 + static_cast<size_t>(k)]), RGB(greys[k], greys[k], greys[k])) << k;

    // A one-bit source gets two entries; 0 entries ask for all 256.
    SSource mono(8, 2, 1);
    ASSERT_TRUE(dib.CreateFromBitmap(mono.bitmap, nullptr));
    EXPECT_EQ(EntriesOf(dib.GetPalette()).size(), 2u);
    CPalette halftone;
    ASSERT_TRUE(CDib::MakeHalftonePalette(halftone, 0));
    EXPECT_EQ(halftone.GetEntryCount(), 256u);
}

TEST_F(DibTest, APaletteSetsTheColourTable)
{
    SSource source(4, 2, 8);
    CDib dib;
    ASSERT_TRUE(dib.CreateFromBitmap(source.bitmap, nullptr));
    // One entry is part of LOGPALETTE, two more make room for the three set below.
    std::vector<unsigned char> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * 2);
    auto* record = reinterpret_cast<LOGPALETTE*>(storage.data());
    record->palNumEntries = 3;
    record->palPalEntry[0] = PALETTEENTRY{200, 100, 50, 0};
    record->palPalEntry[1] = PALETTEENTRY{1, 2, 3, 0};
    record->palPalEntry[2] = PALETTEENTRY{4, 5, 6, 0};
    EXPECT_TRUE(dib.SetPalette(record));
    EXPECT_EQ(dib.GetColorTable()[0].rgbRed, 200);
    EXPECT_EQ(dib.GetColorTable()[0].rgbBlue, 50);
    EXPECT_EQ(dib.GetColorTable()[3].rgbRed, 3);     // the rest as it was
    ASSERT_TRUE(dib.SaveBmp(File("table.bmp").c_str()));
    // The bytes 32 64 C8 00 are blue 50, green 100 and red 200. The 60 zero bytes stand in for an
    // unreadable file, so that the read at offset 54 stays within the string.
    EXPECT_EQ(Le(ReadFileBytes(File("table.bmp")).value_or(std::string(60, '\0')), 54, 4), 0x00C86432u);
    EXPECT_EQ(EntriesOf(dib.GetPalette()).size(), 3u);

    // Refused records leave the palette of the colour table.
    record->palNumEntries = 0;
    EXPECT_FALSE(dib.SetPalette(record));
    const std::vector<PALETTEENTRY> fromTable = EntriesOf(dib.GetPalette());
    // 256 entries and not 3: the refused record made the palette come from the whole colour table.
    ASSERT_EQ(fromTable.size(), 256u);
    // The table keeps what the accepted record wrote into it; entry 5 was beyond that record and
    // still has the source's blue of 3 * 5 = 15.
    EXPECT_EQ(fromTable[0].peRed, 200);
    EXPECT_EQ(fromTable[5].peBlue, 15);
    EXPECT_FALSE(dib.SetPaletteFrom(nullptr));
    // A refused source palette leaves none at all, unlike a refused record.
    EXPECT_EQ(dib.GetPalette(), nullptr);
}

TEST_F(DibTest, EmptyOrRefusedDibsDrawAndSaveNothing)
{
    CDib dib;
    SCanvas target(4, 4, RGB(1, 2, 3));
    EXPECT_EQ(dib.Draw(&target.dc, 0, 0, 4, 4, FALSE), 0);
    EXPECT_FALSE(dib.SaveBmp(File("empty.bmp").c_str()));
    EXPECT_FALSE(dib.SaveBmp(""));
    EXPECT_FALSE(dib.CreateFromBitmap(nullptr, nullptr));
    EXPECT_FALSE(dib.CreatePaletteFromColorTable());

    // A bitmap that sits in another context cannot be copied.
    EXPECT_FALSE(dib.CreateFromBitmap(target.bitmap, nullptr));
    EXPECT_TRUE(dib.IsEmpty());
    target.Release();
    // The same bitmap can be copied once it is out of the context, so the refusal above came from
    // the selection.
    ASSERT_TRUE(dib.CreateFromBitmap(target.bitmap, nullptr));
    EXPECT_FALSE(dib.SaveBmp(File("missing/folder.bmp").c_str()));
    // None of the failed saves may leave a file, not even a partial one.
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(DibTest, AWriteThatFailsLeavesTheOldFileAndNoTemporary)
{
    SCanvas canvas(64, 64, RGB(10, 20, 30));
    // The bitmap must be out of the context before it can be copied.
    canvas.Release();
    CDib dib;
    ASSERT_TRUE(dib.CreateFromBitmap(canvas.bitmap, nullptr));
    const std::string target = File("old.bmp");
    const std::string old = "an earlier export";
    WriteFileBytes(target, old);

    // The file may not grow past 4096 bytes; the signal is ignored, so the write fails instead.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The limit is set in a child process, so the test program's own files are not affected. The
    // child leaves with _exit, which skips the destructors and exit handlers it inherited.
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // The export needs 54 + 64 * 64 * 4 = 16438 bytes, so it passes the limit partway through.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(dib.SaveBmp(target.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so the next check needs a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    // The child returns 0 when SaveBmp reported the failure.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "SaveBmp reported success";
    EXPECT_EQ(ReadFileBytes(target).value_or(""), old);
    // The old file must be the only one left; a temporary file of the failed write would appear
    // here.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"old.bmp"}));

    // Without the limit the same export replaces it.
    ASSERT_TRUE(dib.SaveBmp(target.c_str()));
    EXPECT_EQ(ReadFileBytes(target).value_or("").size(), 54u + 64u * 64u * 4u);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"old.bmp"}));
}
} // namespace
