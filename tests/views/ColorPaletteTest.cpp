// The views' colour palette: its ramps, lookup-table files and their refusals, its profile
// section, and copies.
#include "core/ProfileSection.h"
#include "platform/Dc.h"
#include "platform/WndClass.h"
#include "tests/support/FileBytes.h"
#include "tests/support/app/TessaroTest.h"
#include "views/ColorPalette.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Plain ints with a defaulted comparison, so whole vectors of entries can be compared in one
// EXPECT_EQ. The flags are left out; Entries checks them.
struct RGBEntry
{
    int r, g, b;
    bool operator==(const RGBEntry&) const = default;
};

// Lets the test framework print an entry as (r,g,b) when a comparison fails.
std::ostream& operator<<(std::ostream& out, const RGBEntry& e)
{
    return out << "(" << e.r << "," << e.g << "," << e.b << ")";
}

// Reads back all entries of the underlying palette. Its size comes from the palette object itself
// and not from GetLength, so comparing the two in a test means something. Each call also checks
// the flags of every entry on the way.
std::vector<RGBEntry> Entries(const CColorPalette& palette)
{
    const CPalette* p = palette.GetPalette();
    std::vector<PALETTEENTRY> raw(p->GetEntryCount());
    p->GetPaletteEntries(0, static_cast<UINT>(raw.size()), raw.data());
    std::vector<RGBEntry> entries;
    for (const PALETTEENTRY& e : raw) {
        EXPECT_EQ(e.peFlags, PC_NOCOLLAPSE);
        entries.push_back({e.peRed, e.peGreen, e.peBlue});
    }
    return entries;
}

RGBEntry Grey(int g)
{
    return {g, g, g};
}

class ColorPaletteTest : public TessaroTest
{
protected:
    // A lookup-table file of the text, in the test's working folder.
    static CString Lut(const std::string& name, const std::string& text)
    {
        // Puts the section header in front, so the callers' texts hold only keys. The name is
        // returned to let a table of cases write its files while it is being initialised.
        WriteFileBytes(name, "[ColorLUT]\r\n" + text);
        return CString(name.c_str());
    }
};

TEST_F(ColorPaletteTest, RampsHoldTheirEntries)
{
    // Untouched, to pin down the starting state: black and white, 128 entries, hue 30.
    CColorPalette palette;
    EXPECT_EQ(palette.GetMode(), CColorPalette::kModeBW);
    EXPECT_EQ(palette.GetLength(), 128u);
    EXPECT_EQ(palette.GetColor(), 30.0);
    std::vector<RGBEntry> e = Entries(palette);
    ASSERT_EQ(e.size(), 128u);
    // The two ends of this ramp are not grey: the first entry is blue and the last red.
    EXPECT_EQ(e[0], (RGBEntry{0, 0, 255}));
    EXPECT_EQ(e[1], Grey(1));
    // The greys between the ends fit i * 256 / length - 1. With 128 entries that is 2 * 2 - 1 = 3
    // here and 126 * 2 - 1 = 251 at the upper end.
    EXPECT_EQ(e[2], Grey(3));
    EXPECT_EQ(e[3], Grey(5));
    EXPECT_EQ(e[126], Grey(251));
    EXPECT_EQ(e[127], (RGBEntry{255, 0, 0}));

    // A length out of range is limited and not refused: 1 becomes 2, which leaves just the blue
    // and red ends, and 5000 becomes 1024. Both calls still return true.
    EXPECT_TRUE(palette.SetLength(1));
    EXPECT_EQ(Entries(palette), (std::vector<RGBEntry>{{0, 0, 255}, {255, 0, 0}}));
    EXPECT_TRUE(palette.SetLength(5000));
    EXPECT_EQ(palette.GetLength(), 1024u);
    EXPECT_EQ(Entries(palette).size(), 1024u);

    EXPECT_TRUE(palette.SetLength(256));
    EXPECT_TRUE(palette.SetMode(CColorPalette::kModeColor));
    e = Entries(palette);
    ASSERT_EQ(e.size(), 256u);
    // The colour ramp has two halves: the value rises from black to the full hue, then the
    // saturation falls to a light grey. At hue 30 green is half of red, so value 1/127 gives 255 /
    // 127 = 2 and 1 after rounding down.
    EXPECT_EQ(e[0], Grey(0));
    EXPECT_EQ(e[1], (RGBEntry{2, 1, 0}));         // value 1/127
    EXPECT_EQ(e[126], (RGBEntry{252, 126, 0}));   // value 126/127
    EXPECT_EQ(e[127], (RGBEntry{252, 126, 0}));   // value 0.99 from here on, saturation falling
    // Entry 191 is 64 of 128 steps into the second half. With value 0.99 red is 252, blue half of
    // that, 126, and green three quarters, 189.
    EXPECT_EQ(e[191], (RGBEntry{252, 189, 126})); // half saturated
    EXPECT_EQ(e[255], Grey(252));

    EXPECT_TRUE(palette.SetLength(5));
    // An odd length: the first half has 5 / 2 = 2 entries, black and the full hue. Entry 2 is half
    // saturated, entry 3 has reached grey, and the one left over stays there.
    EXPECT_EQ(Entries(palette), (std::vector<RGBEntry>{Grey(0), {252, 126, 0}, {252, 189, 126}, Grey(252), Grey(252)}));
    EXPECT_TRUE(palette.SetLength(2));
    // With two entries there is no room for black, so the ramp begins at the full hue.
    EXPECT_EQ(Entries(palette), (std::vector<RGBEntry>{{252, 126, 0}, Grey(252)}));
}

TEST_F(ColorPaletteTest, HuesAreBroughtIntoOneTurn)
{
    // Starts from a fresh palette each time, so no case inherits a hue. The hue is set after the
    // mode, which makes SetColor itself rebuild the entries.
    const auto entriesAt = [](double hue) {
        CColorPalette palette;
        palette.SetLength(64);
        palette.SetMode(CColorPalette::kModeColor);
        palette.SetColor(hue);
        return std::make_pair(palette.GetColor(), Entries(palette));
    };
    // A hue as given and the one expected back: 390 - 360 = 30, -30 + 360 = 330, and 720 is two
    // full turns, so 0. Infinity and NaN have no place in a turn and become 0, while a fraction
    // such as 359.5 is kept.
    struct Case
    {
        double hue;
        double stored;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{390.0, 30.0},   {-30.0, 330.0}, {720.0, 0.0},
                          {359.5, 359.5},  {inf, 0.0},     {std::nan(""), 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        const auto [stored, entries] = entriesAt(c.hue);
        EXPECT_EQ(stored, c.stored);
        // The ramp must be built from the hue brought into range; the raw one would have to give
        // the same entries.
        EXPECT_EQ(entries, entriesAt(c.stored).second);
    }
    // A huge hue ends at once, somewhere in the turn; -30 is not black.
    const double huge = entriesAt(1e300).first;
    // Only the range is checked, since the exact remainder of 1e300 means nothing to a caller.
    EXPECT_GE(huge, 0.0);
    EXPECT_LT(huge, 360.0);
    // Entry 40 of 64 lies in the second half of the ramp, where the value is high, so black there
    // would mean the negative hue was not handled.
    EXPECT_NE(entriesAt(-30.0).second[40], Grey(0));
}

TEST_F(ColorPaletteTest, LookupTablesAreReadOrRefusedWithNothingChanged)
{
    // Three good rows shared by most cases, so that a refusal comes from the keys put in front of
    // them.
    const std::string entries3 = "LUT0=0,0,0\r\nLUT1=255,0,0\r\nLUT2=255,255,255\r\n";
    struct Case
    {
        const char* what;
        CString file;
        const char* error;                  // NULL: accepted
        std::vector<RGBEntry> expected;     // when accepted
    };
    const std::vector<RGBEntry> three = {{0, 0, 0}, {255, 0, 0}, {255, 255, 255}};
    // The count is cut to 16 bits before it is judged: 65538 - 65536 = 2 is accepted and reads two
    // rows, while 65537 becomes 1, fewer than the two entries needed. Components are cut to a
    // byte, so 256 gives 0 and -1 gives 255; a missing one is 0, blanks are ignored and a fourth
    // is dropped. An empty row counts as a missing one.
    const Case cases[] = {
        {"three entries", Lut("a.lut", "Version=1\r\nLUTType=RGB\r\nLUTEntries=3\r\n" + entries3), nullptr, three},
        {"defaults for version and type", Lut("b.lut", "LUTEntries=3\r\n" + entries3), nullptr, three},
        {"type in lower case", Lut("c.lut", "LUTType=rgb\r\nLUTEntries=3\r\n" + entries3), nullptr, three},
        {"count cut to 16 bits", Lut("d.lut", "LUTEntries=65538\r\n" + entries3), nullptr, {{0, 0, 0}, {255, 0, 0}}},
        {"components in a byte, missing ones 0", Lut("e.lut", "LUTEntries=2\r\nLUT0=256,-1\r\nLUT1= 7 , 8 ,9,10\r\n"),
         nullptr, {{0, 255, 0}, {7, 8, 9}}},
        {"one entry", Lut("f.lut", "LUTEntries=1\r\n" + entries3), "Key 'LUTEntries' is not valid.", {}},
        {"count 65537 is 1", Lut("g.lut", "LUTEntries=65537\r\n" + entries3), "Key 'LUTEntries' is not valid.", {}},
        {"no count", Lut("h.lut", entries3), "Key 'LUTEntries' is not valid.", {}},
        {"other type", Lut("i.lut", "LUTType=CMY\r\nLUTEntries=3\r\n" + entries3), "Key 'LUTType' is not valid.", {}},
        {"entry missing", Lut("j.lut", "LUTEntries=3\r\nLUT0=1,2,3\r\nLUT1=4,5,6\r\n"), "Key 'LUT2' is missing.", {}},
        {"entry empty", Lut("k.lut", "LUTEntries=3\r\nLUT0=1,2,3\r\nLUT1=\r\nLUT2=4\r\n"), "Key 'LUT1' is missing.", {}},
        {"newer version", Lut("l.lut", "Version=2\r\nLUTEntries=3\r\n" + entries3),
         "Sorry. The palette version 2 is not supported by this Tessaro software!\nPlease surf to "
         "www.veltrion.example and look for an update.",
         {}},
        {"version 0", Lut("m.lut", "Version=0\r\nLUTEntries=3\r\n" + entries3),
         "Sorry. The palette version 0 is not supported by this Tessaro software!\nPlease surf to "
         "www.veltrion.example and look for an update.",
         {}},
        {"missing file", "missing.lut", "File could not be opened!", {}},
        {"folder", ".", "File could not be opened!", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Through each way into a build: the mode, then the file name, then the length.
        CColorPalette palette;
        // None of the tables has seven entries, so a palette left unchanged cannot be mistaken for
        // one that was read.
        palette.SetLength(7);
        const std::vector<RGBEntry> before = Entries(palette);
        EXPECT_TRUE(palette.SetLUTFile(c.file));    // not built outside "LUT" mode
        EXPECT_EQ(palette.SetMode(CColorPalette::kModeLUT), c.error == nullptr);
        // Refusal concerns the entries only: mode and file name are taken over even when the call
        // returns false.
        EXPECT_EQ(palette.GetMode(), CColorPalette::kModeLUT);
        EXPECT_EQ(palette.GetLUTFile(), c.file);
        EXPECT_EQ(palette.TakeLastError(), CString(c.error ? c.error : ""));
        // Taking the error also clears it, so a second call gives an empty text.
        EXPECT_EQ(palette.TakeLastError(), CString(""));
        const std::vector<RGBEntry>& expected = c.error ? before : c.expected;
        EXPECT_EQ(Entries(palette), expected);
        EXPECT_EQ(palette.GetLength(), expected.size());
        // In this mode a new length reads the table again and does not set the length. 300 is
        // ignored when the file is good, and the call fails when it is not; either way the entry
        // count stays as it was.
        EXPECT_EQ(palette.SetLength(300), c.error == nullptr);
        EXPECT_EQ(palette.GetLength(), expected.size());
        EXPECT_EQ(Entries(palette), expected);
        EXPECT_EQ(palette.SetLUTFile(c.file), c.error == nullptr);
        EXPECT_EQ(Entries(palette), expected);
    }
}

TEST_F(ColorPaletteTest, WithoutAFileNameTheLookupTableIsTheGreyRamp)
{
    CColorPalette palette;
    palette.SetLength(4);
    EXPECT_TRUE(palette.SetMode(CColorPalette::kModeLUT));
    // No name is not an error. The greys follow the black-and-white ramp: 1 * 64 - 1 = 63 and 2 *
    // 64 - 1 = 127, between the blue and red ends.
    EXPECT_EQ(Entries(palette), (std::vector<RGBEntry>{{0, 0, 255}, Grey(63), Grey(127), {255, 0, 0}}));
}

TEST_F(ColorPaletteTest, ALargeLookupTableColoursDrawing)
{
    // 1100 rows is more than the 1024 to which SetLength limits a ramp; a table keeps its own
    // count. Red repeats every 256 rows and green counts the repeats, so each row has a colour of
    // its own.
    std::string text = "LUTEntries=1100\r\n";
    for (int i = 0; i < 1100; ++i)
        text += "LUT" + std::to_string(i) + "=" + std::to_string(i % 256) + "," + std::to_string(i / 256) + ",7\r\n";
    CColorPalette palette;
    palette.SetLUTFile(Lut("big.lut", text));
    ASSERT_TRUE(palette.SetMode(CColorPalette::kModeLUT));
    EXPECT_EQ(palette.GetLength(), 1100u);

    CWnd wnd;
    const char* cls = RegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(wnd.Create(cls, "", WS_CHILD, CRect(0, 0, 4, 4), MainWindow(), 1));
    {
        // The inner scope releases the device context before the window is destroyed below.
        CClientDC dc(&wnd);
        CPalette* old = dc.SelectPalette(palette.GetPalette(), FALSE);
        // PALETTEINDEX is looked up in the palette selected into the device context, and SetPixel
        // returns the colour it set. Entry 1099 is (75, 4, 7), as 1099 = 4 * 256 + 75.
        EXPECT_EQ(dc.SetPixel(0, 0, PALETTEINDEX(1099)), RGB(1099 % 256, 1099 / 256, 7));
        EXPECT_EQ(dc.SetPixel(1, 0, PALETTEINDEX(700)), RGB(700 % 256, 700 / 256, 7));
        // Puts the previous palette back, so the context no longer holds the one owned by the
        // CColorPalette.
        dc.SelectPalette(old, FALSE);
    }
    wnd.DestroyWindow();
}

TEST_F(ColorPaletteTest, TheProfileSectionIsWrittenAndReadBack)
{
    CColorPalette palette;
    palette.SetLength(200);
    palette.SetColor(123.7);
    palette.SetMode(CColorPalette::kModeColor);
    palette.SetLUTFile("colours.lut");
    {
        // Scoped so that the section object is gone before the file's bytes are compared.
        CProfileSection profile("ws.tqw");
        EXPECT_TRUE(palette.WriteIni(&profile, "ViewColors"));
    }
    // The hue is written as a whole number with its fraction cut off, 123.7 as 123, and no version
    // key is written.
    EXPECT_EQ(ReadFileBytes("ws.tqw").value_or(""),
              "[ViewColors]\r\nPalMode=Color\r\nPalLength=200\r\nPalColor=123\r\nPalLUT=colours.lut\r\n");

    CColorPalette read;
    CProfileSection profile("ws.tqw");
    EXPECT_TRUE(read.ReadIni(&profile, "ViewColors"));
    EXPECT_EQ(read.GetMode(), CColorPalette::kModeColor);
    EXPECT_EQ(read.GetLength(), 200u);
    EXPECT_EQ(read.GetColor(), 123.0);
    EXPECT_EQ(read.GetLUTFile(), CString("colours.lut"));
    // The fraction was lost in the file, so the source is brought to 123.0 before the two ramps
    // can be equal.
    palette.SetColor(123.0);
    EXPECT_EQ(Entries(read), Entries(palette));
}

TEST_F(ColorPaletteTest, SectionValuesAreReadWithTheirLimits)
{
    // One section and what should come of it. A key left out keeps the palette's present value;
    // lengths are limited to 2 and 1024, and hues are brought into one turn: 750 - 720 = 30, -30 +
    // 360 = 330 and 360 becomes 0.
    struct Case
    {
        const char* what;
        std::string keys;
        int mode;
        UINT length;
        double hue;
    };
    // The palette read into starts as 64 entries "B&W", hue 45, so defaults show.
    const Case cases[] = {
        {"mode without case", "PalMode=color\r\n", CColorPalette::kModeColor, 64, 45.0},
        {"unknown mode", "PalMode=Rainbow\r\nPalLength=16\r\n", CColorPalette::kModeBW, 16, 45.0},
        {"length limited high", "PalLength=9999\r\n", CColorPalette::kModeBW, 1024, 45.0},
        {"length limited low", "PalLength=-5\r\n", CColorPalette::kModeBW, 2, 45.0},
        {"hue above a turn", "PalMode=Color\r\nPalColor=750\r\n", CColorPalette::kModeColor, 64, 30.0},
        {"negative hue", "PalMode=Color\r\nPalColor=-30\r\n", CColorPalette::kModeColor, 64, 330.0},
        {"hue of 360", "PalColor=360\r\n", CColorPalette::kModeBW, 64, 0.0},
        {"version 1", "PalVer=1\r\nPalLength=3\r\n", CColorPalette::kModeBW, 3, 45.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("p.ini", "[Colours]\r\n" + c.keys);
        CProfileSection profile("p.ini");
        CColorPalette palette;
        // Length 64 and hue 45 differ from the 128 and 30 of a new palette, so a kept value can be
        // told from one reset to its default.
        palette.SetLength(64);
        palette.SetColor(45.0);
        EXPECT_TRUE(palette.ReadIni(&profile, "Colours"));
        EXPECT_EQ(palette.GetMode(), c.mode);
        EXPECT_EQ(palette.GetLength(), c.length);
        // Counts the entries themselves as well, since the length reported and the palette built
        // must agree.
        EXPECT_EQ(Entries(palette).size(), c.length);
        EXPECT_EQ(palette.GetColor(), c.hue);
    }
}

TEST_F(ColorPaletteTest, ANewerSectionIsRefusedWithNothingChanged)
{
    // Mode and length are readable here, so only the version can be the reason why neither is
    // applied.
    WriteFileBytes("p.ini", "[Colours]\r\nPalVer=2\r\nPalMode=Color\r\nPalLength=16\r\n");
    CProfileSection profile("p.ini");
    CColorPalette palette;
    const std::vector<RGBEntry> before = Entries(palette);
    EXPECT_FALSE(palette.ReadIni(&profile, "Colours"));
    EXPECT_EQ(palette.TakeLastError(), CString("Sorry. The palette version 2 for [PalVer]\nis not supproted by this "
                                               "version.\nTry www.veltrion.example to load an update."));
    EXPECT_EQ(palette.GetMode(), CColorPalette::kModeBW);
    EXPECT_EQ(Entries(palette), before);
}

TEST_F(ColorPaletteTest, ALookupTableRefusedInASectionKeepsLengthAndEntries)
{
    // Asks for 16 entries together with a table that does not exist, to show which of the values
    // survive the refusal.
    WriteFileBytes("p.ini", "[Colours]\r\nPalMode=LUT\r\nPalLength=16\r\nPalLUT=gone.lut\r\n");
    CProfileSection profile("p.ini");
    CColorPalette palette;
    const std::vector<RGBEntry> before = Entries(palette);
    EXPECT_FALSE(palette.ReadIni(&profile, "Colours"));
    EXPECT_EQ(palette.TakeLastError(), CString("File could not be opened!"));
    EXPECT_EQ(palette.GetMode(), CColorPalette::kModeLUT);
    EXPECT_EQ(palette.GetLUTFile(), CString("gone.lut"));
    // Mode and file name come from the section, but the 16 does not: the length stays in step with
    // the 128 entries that were kept.
    EXPECT_EQ(palette.GetLength(), 128u);
    EXPECT_EQ(Entries(palette), before);
}

TEST_F(ColorPaletteTest, CopiesAndAssignmentsAreIndependent)
{
    std::string text = "LUTEntries=3\r\nLUT0=1,2,3\r\nLUT1=4,5,6\r\nLUT2=7,8,9\r\n";
    CColorPalette source;
    source.SetColor(200.0);
    source.SetLUTFile(Lut("s.lut", text));
    ASSERT_TRUE(source.SetMode(CColorPalette::kModeLUT));
    source.SetLUTFile("none.lut");     // refused: the entries of s.lut stay, the error waits
    const std::vector<RGBEntry> entries = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};

    // A copy takes over the entries and settings but not the error waiting in the source.
    CColorPalette copy(source);
    EXPECT_EQ(copy.TakeLastError(), CString(""));
    CColorPalette assigned;
    // Gives the target an error before the assignment, to see that assigning does not clear it.
    assigned.SetLUTFile("none.lut");
    assigned.SetMode(CColorPalette::kModeLUT);   // leaves an error of its own
    // Assignment returns the number of entries, not a reference to the palette.
    EXPECT_EQ(assigned = source, 3u);
    EXPECT_EQ(assigned.TakeLastError(), CString("File could not be opened!"));
    for (CColorPalette* p : {&copy, &assigned}) {
        // none.lut does not exist, so these entries can only have been copied from the source and
        // not read again from the file it names.
        EXPECT_EQ(Entries(*p), entries);
        EXPECT_EQ(p->GetLength(), 3u);
        EXPECT_EQ(p->GetMode(), CColorPalette::kModeLUT);
        EXPECT_EQ(p->GetColor(), 200.0);
        EXPECT_EQ(p->GetLUTFile(), CString("none.lut"));
    }
    // Rebuilding the source must not show in either copy, which proves that they do not share one
    // palette object.
    source.SetMode(CColorPalette::kModeBW);
    EXPECT_EQ(Entries(copy), entries);
    EXPECT_EQ(Entries(assigned), entries);
    // The error from none.lut is still waiting: neither the copying nor the successful change of
    // mode has cleared it.
    EXPECT_EQ(source.TakeLastError(), CString("File could not be opened!"));
    // A second name for the same object, to assign it to itself; the entries must survive that.
    CColorPalette& same = assigned;
    EXPECT_EQ(assigned = same, 3u);
    EXPECT_EQ(Entries(assigned), entries);
}
} // namespace
