// Logical palettes: their entries, and PALETTEINDEX colours resolved through the context's
// palette at each drawing call.
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "platform/Palette.h"
#include "platform/VectorPath.h"
#include "platform/WndClass.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/RowLengths.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// A palette record of n entries: entry i is (i % 256, i / 256, 7).
std::unique_ptr<LOGPALETTE, void (*)(LOGPALETTE*)> Record(int n)
{
    // LOGPALETTE is a header followed by a variable number of entries, so the block is sized by
    // hand to hold n of them behind it.
    void* memory = ::operator new(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(n));
    auto* record = new (memory) LOGPALETTE;
    // The count is a WORD, so n must not exceed 65535.
    record->palNumEntries = static_cast<WORD>(n);
    PALETTEENTRY* entries = record->palPalEntry;
    for (int i = 0; i < n; ++i)
        entries[i] = PALETTEENTRY{static_cast<BYTE>(i % 256), static_cast<BYTE>(i / 256), 7, PC_NOCOLLAPSE};
    // Memory from a plain operator new has to go back through operator delete, hence the custom
    // deleter.
    return {record, [](LOGPALETTE* p) { ::operator delete(p); }};
}

// The colour of entry i in a palette made by Record; both formulas must stay the same. Red and
// green together encode the index, so a wrong entry shows as a wrong colour: 700 = 2 * 256 + 188
// gives (188, 2, 7).
COLORREF EntryColor(int i)
{
    return RGB(static_cast<BYTE>(i % 256), static_cast<BYTE>(i / 256), 7);
}

TEST(PaletteTest, EntriesGetSetAndResize)
{
    CPalette palette;
    // A palette needs at least one entry.
    EXPECT_FALSE(palette.CreatePalette(Record(0).get()));
    ASSERT_TRUE(palette.CreatePalette(Record(3).get()));
    EXPECT_EQ(palette.GetEntryCount(), 3u);
    PALETTEENTRY entries[4] = {};
    // Four entries are asked for from index 1, but only 1 and 2 exist.
    EXPECT_EQ(palette.GetPaletteEntries(1, 4, entries), 2u);     // clipped to the palette
    EXPECT_EQ(entries[0].peRed, 1);
    EXPECT_EQ(entries[1].peFlags, PC_NOCOLLAPSE);
    const PALETTEENTRY red{255, 0, 0, 0};
    EXPECT_EQ(palette.SetPaletteEntries(2, 1, &red), 1u);
    // Index 3 is just past the end of three entries, so nothing is written.
    EXPECT_EQ(palette.SetPaletteEntries(3, 1, &red), 0u);
    // Growing keeps the entries and adds black ones; shrinking cuts.
    ASSERT_TRUE(palette.ResizePalette(65535));
    EXPECT_EQ(palette.GetEntryCount(), 65535u);
    // Entry 2 is the red set before the growth, entry 3 the first one added by it.
    EXPECT_EQ(palette.GetPaletteEntries(2, 2, entries), 2u);
    EXPECT_EQ(entries[0].peRed, 255);
    EXPECT_EQ(entries[1].peRed, 0);
    EXPECT_EQ(entries[1].peBlue, 0);
    // Sizes run from 1 to 65535, the most a WORD can count. Both refusals leave the palette usable
    // for the next resize.
    EXPECT_FALSE(palette.ResizePalette(0));
    EXPECT_FALSE(palette.ResizePalette(65536));
    EXPECT_TRUE(palette.ResizePalette(1));
    EXPECT_EQ(palette.GetEntryCount(), 1u);
    WORD count = 0;
    // For a palette, GetObject delivers the number of entries as a WORD and returns the bytes
    // written.
    EXPECT_EQ(palette.GetObject(sizeof count, &count), static_cast<int>(sizeof count));
    EXPECT_EQ(count, 1);
    // The default palette is fixed: 20 entries, 13 is red.
    CPalette* standard = CPalette::FromHandle(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
    ASSERT_NE(standard, nullptr);
    ASSERT_EQ(standard->GetEntryCount(), 20u);
    // The stock palette is shared, so resizing, changing entries and deleting are all refused.
    EXPECT_FALSE(standard->ResizePalette(30));
    EXPECT_EQ(standard->SetPaletteEntries(0, 1, &red), 0u);
    EXPECT_FALSE(DeleteObject(*standard));
}

TEST(PaletteTest, AMemoryContextFollowsItsPaletteThroughChangesAndResizes)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 4, 4));
    // Kept to be selected again at the end, so that the bitmap is out of the context before it is
    // destroyed.
    CBitmap* stock = dc.SelectObject(&bitmap);
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(Record(4).get()));
    CPalette* old = dc.SelectPalette(&palette, FALSE);
    // SetPixel returns the colour the index resolved to, which makes the lookup visible without
    // reading the pixel back.
    EXPECT_EQ(dc.SetPixel(0, 0, PALETTEINDEX(3)), EntryColor(3));
    const PALETTEENTRY green{0, 255, 0, 0};
    palette.SetPaletteEntries(3, 1, &green);
    // The changed entry counts at the next call, without selecting the palette again.
    EXPECT_EQ(dc.SetPixel(1, 0, PALETTEINDEX(3)), RGB(0, 255, 0));
    // Growing moves the entries; the new ones are black, the old ones stay.
    ASSERT_TRUE(palette.ResizePalette(2000));
    EXPECT_EQ(dc.SetPixel(2, 0, PALETTEINDEX(1500)), RGB(0, 0, 0));
    EXPECT_EQ(dc.SetPixel(3, 0, PALETTEINDEX(2)), EntryColor(2));
    ASSERT_TRUE(palette.ResizePalette(2));
    // With two entries left, index 3 lies past the end and takes the last one, entry 1.
    EXPECT_EQ(dc.SetPixel(0, 1, PALETTEINDEX(3)), EntryColor(1));
    // Drawn before the resizes and unchanged by them: the bitmap holds resolved colours, not
    // indices.
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(0, 255, 0));
    dc.SelectPalette(old, FALSE);
    // With the default palette back, index 3 means its own entry, (128, 128, 0).
    EXPECT_EQ(dc.SetPixel(1, 1, PALETTEINDEX(3)), RGB(128, 128, 0));
    dc.SelectObject(stock);
}

TEST(PaletteTest, ARowOfPixelsSetAtOnceIsEachPixelSetAlone)
{
    // Indices inside and past the palette, and plain colours, in one row.
    const std::vector<COLORREF> colors = {PALETTEINDEX(0), PALETTEINDEX(5), RGB(9, 8, 7), PALETTEINDEX(700),
                                          PALETTEINDEX(2), RGB(255, 255, 255), PALETTEINDEX(4)};
    const int n = static_cast<int>(colors.size());
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(Record(6).get()));
    // Gives each way of drawing an equal 10 by 3 bitmap on a known background, with the same
    // palette. A failing assertion in here leaves just the lambda, not the test.
    auto context = [&](CDC& dc, CBitmap& bitmap) {
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 10, 3));
        dc.SelectObject(&bitmap);
        dc.SelectPalette(&palette, FALSE);
        dc.FillSolidRect(0, 0, 10, 3, RGB(1, 2, 3));
    };
    // The seven pixels start at x plus the origin: -1 with origin 2 covers columns 1 to 7. A start
    // at 6 loses columns 10 to 12, and a start at -3 loses its first three pixels, so the
    // remaining ones must still get their own colours.
    struct SCase
    {
        const char* name;
        int x, y;                 // where the row starts
        CPoint origin;            // the viewport origin
    } const cases[] = {
        {"inside", 1, 1, CPoint(0, 0)},
        {"moved by the origin", -1, 0, CPoint(2, 1)},
        {"over the right edge", 6, 2, CPoint(0, 0)},
        {"from left of the bitmap", -3, 0, CPoint(0, 0)},
        {"below the bitmap", 0, 3, CPoint(0, 0)},
    };
    for (const SCase& c : cases) {
        CDC alone, atOnce;
        CBitmap aloneBits, atOnceBits;
        context(alone, aloneBits);
        context(atOnce, atOnceBits);
        alone.SetViewportOrg(c.origin.x, c.origin.y);
        atOnce.SetViewportOrg(c.origin.x, c.origin.y);
        // Pixel by pixel is the reference that both row forms are compared with.
        for (int i = 0; i < n; ++i)
            alone.SetPixel(c.x + i, c.y, colors[static_cast<size_t>(i)]);
        atOnce.SetPixels(c.x, c.y, colors.data(), n);
        // The same row as samples through a table of the 256 sample values' colours.
        CDC bySamples;
        CBitmap bySamplesBits;
        context(bySamples, bySamplesBits);
        bySamples.SetViewportOrg(c.origin.x, c.origin.y);
        // Unused slots get a colour that is not in the row, so a lookup in the wrong slot shows.
        std::vector<COLORREF> table(256, RGB(200, 100, 50));
        std::vector<signed char> samples;
        for (int i = 0; i < n; ++i) {
            // Spreads the seven samples from -128 to 94, each different. The table is indexed by
            // sample + 128, so they use slots 0, 37, 74 and so on up to 222.
            const int s = i * 37 - 128;
            table[static_cast<size_t>(s + 128)] = colors[static_cast<size_t>(i)];
            samples.push_back(static_cast<signed char>(s));
        }
        bySamples.SetPixels(c.x, c.y, samples.data(), n, table.data());
        // GetPixel takes logical coordinates as well; with the origins back at zero the loops
        // below read plain bitmap positions.
        alone.SetViewportOrg(0, 0);
        atOnce.SetViewportOrg(0, 0);
        bySamples.SetViewportOrg(0, 0);
        // The whole bitmap is compared, so a pixel written outside the row is noticed too.
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 10; ++x) {
                EXPECT_EQ(atOnce.GetPixel(x, y), alone.GetPixel(x, y)) << c.name << " " << x << "," << y;
                EXPECT_EQ(bySamples.GetPixel(x, y), alone.GetPixel(x, y)) << c.name << " " << x << "," << y;
            }
        }
    }
}

TEST(PaletteTest, RowsOfSamplesTakeTheTableAndThePaletteAsTheyAreAtEachRow)
{
    // Rows of every length up to 70 and a long one, on both instruction-set paths. Between rows
    // one thing changes in place that a pixel of the row shows: a colour of the table, an entry
    // of the palette, or the palette's size.
    constexpr int kWidth = 4096 + 13;
    // Fewer than the 44 indices the table uses, so 40 to 43 resolve to the last entry from the
    // start.
    constexpr UINT kEntries = 40;
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, kWidth, 2));
    CBitmap* stock = dc.SelectObject(&bitmap);
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(Record(kEntries).get()));
    CPalette* old = dc.SelectPalette(&palette, FALSE);
    std::vector<COLORREF> table(256);
    for (int v = 0; v < 256; ++v)   // some indices past the palette's end
        table[static_cast<size_t>(v)] = v % 5 == 1 ? RGB(v, 255 - v, 3) : PALETTEINDEX(v % 44);
    std::vector<signed char> samples(kWidth);
    // Every seventh sample is an extreme, 127 at i = 3 and -128 at i = 10, so both ends of the
    // table are used. The others step through the values by 73.
    for (int i = 0; i < kWidth; ++i)
        samples[static_cast<size_t>(i)] = static_cast<signed char>(i % 7 == 3 ? (i % 2 ? 127 : -128) : (i * 73) % 256 - 128);
    // The entry an index stands for at the palette's present size: the low 16 bits, held to the
    // last entry. With 40 entries, index 43 gives 39.
    const auto entryOf = [&](COLORREF color) { return std::min<UINT>(color & 0xFFFF, palette.GetEntryCount() - 1); };
    // Works out a pixel from the table and palette as they are now, keeping nothing between calls,
    // so a stale copy inside SetPixels would show as a difference.
    const auto expected = [&](int x) {
        const COLORREF color = table[static_cast<size_t>(samples[static_cast<size_t>(x)] + 128)];
        if (!IsPaletteIndex(color))
            return color;
        PALETTEENTRY entry{};
        palette.GetPaletteEntries(entryOf(color), 1, &entry);
        return RGB(entry.peRed, entry.peGreen, entry.peBlue);
    };
    int round = 0;
    for (int n : RowLengths({kWidth})) {
        SCOPED_TRACE(n);
        // The last sample of the row that goes through the palette.
        int x = n - 1;
        // The walk ends at x = 0 at the latest: sample 0 is -128, and slot 0 of the table holds a
        // palette index in every round.
        while (x > 0 && !IsPaletteIndex(table[static_cast<size_t>(samples[static_cast<size_t>(x)] + 128)]))
            --x;
        // A reference into the table, so the assignment in case 0 changes the very slot the next
        // row reads.
        COLORREF& color = table[static_cast<size_t>(samples[static_cast<size_t>(x)] + 128)];
        ASSERT_TRUE(IsPaletteIndex(color));
        // Taken before the change below, under the palette's size at this moment.
        const UINT entry = entryOf(color);
        switch (round++ % 3) {
        case 0:
            color = PALETTEINDEX((entry + 1) % kEntries);
            break;
        case 1: {
            // round has already been incremented here: the first time through it is 2, giving (22,
            // 200, 2). It differs from round to round, so an entry remembered from an earlier row
            // would show.
            const PALETTEENTRY changed{static_cast<BYTE>(round * 11), 200, static_cast<BYTE>(round), 0};
            palette.SetPaletteEntries(entry, 1, &changed);
            break;
        }
        // Cutting to entry removes exactly the entry in use: for 12, entries 0 to 11 remain and
        // index 12 falls to 11. Entry 0 cannot be cut off this way, because a size of 0 is
        // refused.
        default:
            // Shorter, so that the entry lies past the end; or back to the full size.
            ASSERT_TRUE(palette.ResizePalette(entry > 0 && palette.GetEntryCount() == kEntries ? entry : kEntries));
        }
        // Each path draws into its own row of the bitmap, so the second is not judged by pixels
        // the first left there.
        for (bool baseline : {false, true}) {
            VectorPath::ForceBaseline(baseline);
            const int y = baseline ? 1 : 0;
            dc.SetPixels(0, y, samples.data(), n, table.data());
            // Reset before the comparisons, because a failing one leaves the test at once and
            // would carry the forced path into later tests.
            VectorPath::ForceBaseline(false);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(dc.GetPixel(i, y), expected(i)) << i << (baseline ? " baseline" : " wide");
        }
    }
    dc.SelectPalette(old, FALSE);
    dc.SelectObject(stock);
}

class PaletteDrawTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        const char* cls = RegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Created without WS_VISIBLE, so no paint message erases what the tests draw through the
        // client context.
        ASSERT_TRUE(m_wnd.Create(cls, "", WS_CHILD, CRect(0, 0, 16, 12), MainWindow(), 1));
    }
    COLORREF At(int x, int y) { return GetWindowPixel(&m_wnd, CPoint(x, y)); }

    CWnd m_wnd;
};

TEST_F(PaletteDrawTest, IndicesResolveThroughTheSelectedPaletteWhenDrawn)
{
    CClientDC dc(&m_wnd);
    // Without a palette of the program's: the default one.
    EXPECT_EQ(dc.SetPixel(0, 0, PALETTEINDEX(13)), RGB(255, 0, 0));
    EXPECT_EQ(At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(dc.SetPixel(1, 0, PALETTEINDEX(500)), RGB(255, 255, 255));    // the last entry
    CPalette big;
    ASSERT_TRUE(big.CreatePalette(Record(1024).get()));
    CPalette* old = dc.SelectPalette(&big, TRUE);
    ASSERT_NE(old, nullptr);
    // The first selection hands back the default palette, which is needed later to take the
    // program's own palettes out of the context.
    EXPECT_EQ(old->GetSafeHandle(), GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(dc.RealizePalette(), 0u);
    struct SCase
    {
        WORD index;
        int entry;
    };
    // Indices from 1024 on take the last entry, 1023, whose colour is (255, 3, 7).
    const SCase cases[] = {{700, 700}, {1000, 1000}, {1023, 1023}, {1024, 1023}, {40000, 1023}, {0, 0}};
    int y = 1;
    for (const SCase& c : cases) {
        const COLORREF color = PALETTEINDEX(c.index);
        EXPECT_EQ(dc.SetPixel(0, y, color), EntryColor(c.entry)) << c.index;
        // Each case uses one row: column 0 by SetPixel, column 1 by a pen and column 2 by a brush,
        // so all three must resolve the index alike.
        CPen pen(PS_SOLID, 1, color);
        dc.SelectObject(&pen);
        dc.MoveTo(1, y);
        // A line leaves out its end point, so this one sets the single pixel at column 1.
        dc.LineTo(2, y);
        CBrush brush(color);
        const CRect cell(2, y, 3, y + 1);
        dc.FillRect(&cell, &brush);
        // Takes the pen out of the context before it is destroyed at the end of this pass.
        dc.SelectStockObject(BLACK_PEN);
        EXPECT_EQ(At(0, y), EntryColor(c.entry)) << c.index;
        EXPECT_EQ(At(1, y), EntryColor(c.entry)) << c.index;
        EXPECT_EQ(At(2, y), EntryColor(c.entry)) << c.index;
        ++y;
    }
    // The same pen under another palette takes that palette's entry; changed entries count
    // from the next drawing call on.
    CPen pen(PS_SOLID, 0, PALETTEINDEX(5));
    dc.SelectObject(&pen);
    dc.MoveTo(5, 0);
    dc.LineTo(6, 0);
    CPalette other;
    ASSERT_TRUE(other.CreatePalette(Record(4).get()));
    dc.SelectPalette(&other, FALSE);
    // The pen still asks for index 5, but this palette ends at entry 3, so that one is drawn.
    dc.MoveTo(6, 0);
    dc.LineTo(7, 0);
    const PALETTEENTRY blue{0, 0, 255, 0};
    // Changes the entry the pen resolves to while pen and palette both stay selected.
    other.SetPaletteEntries(3, 1, &blue);
    dc.MoveTo(7, 0);
    dc.LineTo(8, 0);
    EXPECT_EQ(At(5, 0), EntryColor(5));
    EXPECT_EQ(At(6, 0), EntryColor(3));
    EXPECT_EQ(At(7, 0), RGB(0, 0, 255));
    dc.SelectStockObject(BLACK_PEN);
    dc.SelectPalette(old, FALSE);
}

TEST_F(PaletteDrawTest, APaletteDeletedWhileSelectedLivesUntilDeselected)
{
    CClientDC dc(&m_wnd);
    // Held by pointer so that the object can be destroyed at a chosen moment, while the context
    // still uses it.
    auto palette = std::make_unique<CPalette>();
    ASSERT_TRUE(palette->CreatePalette(Record(8).get()));
    // Kept apart from the object, to ask about the palette after the object is gone.
    const HGDIOBJ handle = palette->GetSafeHandle();
    CPalette* old = dc.SelectPalette(palette.get(), FALSE);
    // Deleting a palette that a context has selected is refused.
    EXPECT_FALSE(DeleteObject(handle));
    palette.reset();                         // deleted while selected
    EXPECT_EQ(dc.SetPixel(0, 0, PALETTEINDEX(6)), EntryColor(6));
    WORD count = 0;
    // The handle still answers, so the palette outlived its object for the context's sake.
    EXPECT_EQ(GetObject(handle, sizeof count, &count), static_cast<int>(sizeof count));
    dc.SelectPalette(old, FALSE);
    EXPECT_EQ(GetObject(handle, sizeof count, &count), 0);  // freed at its deselection
}
} // namespace
