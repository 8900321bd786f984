// The application colour palette: made at start-up, replaced by a copy, loaded from a
// workspace's "ViewColors" section, gone with the shut-down.
#include "app/TessaroApp.h"
#include "core/EventSource.h"
#include "tests/core/DataEventRecorder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"
#include "views/ColorPalette.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Checks the colour palette that TessaroApp owns, from start-up through replacement and workspace
// loading to shut-down. Palettes are compared by their entries, read as RGB values, so equality
// means the same colours and not the same object. A CDataEventRecorder attached before the action
// collects the application's notices, and the workspace tests write their own small files in the
// work folder. A refused or absent palette choice must leave the earlier colours in place, without
// a kPaletteReplaced notice.
std::vector<COLORREF> Colours(const CColorPalette& palette)
{
    const CPalette* p = palette.GetPalette();
    std::vector<PALETTEENTRY> raw(p->GetEntryCount());
    p->GetPaletteEntries(0, static_cast<UINT>(raw.size()), raw.data());
    std::vector<COLORREF> colours;
    for (const PALETTEENTRY& e : raw)
        colours.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
    return colours;
}

int Count(const std::vector<int>& ids, int id)
{
    return static_cast<int>(std::count(ids.begin(), ids.end(), id));
}

class AppPaletteTest : public TessaroTest
{
protected:
    static CColorPalette& Palette() { return *App().GetColorPalette(); }
    CString Path(const char* name) { return Environment().GetWorkFolder() + "/" + name; }
};

TEST_F(AppPaletteTest, StartUpMakesA256EntryColourPaletteOfHue30)
{
    ASSERT_NE(App().GetColorPalette(), nullptr);
    EXPECT_EQ(Palette().GetLength(), 256u);
    EXPECT_EQ(Palette().GetMode(), CColorPalette::kModeColor);
    EXPECT_EQ(Palette().GetColor(), 30.0);
    const std::vector<COLORREF> colours = Colours(Palette());
    ASSERT_EQ(colours.size(), 256u);
    EXPECT_EQ(colours[0], RGB(0, 0, 0));
    // Hue 30 lies halfway between red (0) and yellow (60), so green is half of red, 126 of 252.
    // The ramp runs from black over this full colour at entry 127 to white at 255.
    EXPECT_EQ(colours[127], RGB(252, 126, 0));
    EXPECT_EQ(colours[255], RGB(252, 252, 252));

    // The colours were copied into a vector above, so they can still be compared after the palette
    // itself is gone.
    ShutDownApplication();
    EXPECT_EQ(App().GetColorPalette(), nullptr);
    RestartApplication();
    ASSERT_NE(App().GetColorPalette(), nullptr);
    EXPECT_EQ(Colours(Palette()), colours);
}

TEST_F(AppPaletteTest, SetColorPaletteCopiesAndNotifiesOnce)
{
    CColorPalette chosen;
    chosen.SetLength(16);
    CDataEventRecorder log(App());
    App().SetColorPalette(chosen);
    EXPECT_EQ(log.ids, (std::vector<int>{TessaroApp::kPaletteReplaced}));
    EXPECT_EQ(log.params, (std::vector<intptr_t>{0}));
    EXPECT_NE(App().GetColorPalette(), &chosen);
    EXPECT_EQ(Colours(Palette()), Colours(chosen));
    EXPECT_EQ(Palette().GetMode(), CColorPalette::kModeBW);
    // Changing the source afterwards is the real proof of a copy: the application's palette keeps
    // its 16 entries.
    chosen.SetLength(8);
    EXPECT_EQ(Palette().GetLength(), 16u);
}

TEST_F(AppPaletteTest, AWorkspaceLoadsThePaletteItsViewColorsName)
{
    WriteFileBytes(Path("grey.lut").GetString(),
                   "[ColorLUT]\r\nLUTEntries=3\r\nLUT0=10,10,10\r\nLUT1=20,20,20\r\nLUT2=30,30,30\r\n");
    // The section is called Colours here and not ViewColors, which shows that the key's value
    // picks the section.
    WriteFileBytes(Path("good.tqw").GetString(), "[Workspace]\r\nViewColors=Colours\r\n[Colours]\r\nPalMode=LUT\r\nPalLUT=" +
                                                     std::string(Path("grey.lut").GetString()) + "\r\n");
    CDataEventRecorder log(App());
    EXPECT_TRUE(App().LoadWorkspace(Path("good.tqw"), TRUE));
    EXPECT_EQ(Count(log.ids, TessaroApp::kPaletteReplaced), 1);
    EXPECT_EQ(Colours(Palette()), (std::vector<COLORREF>{RGB(10, 10, 10), RGB(20, 20, 20), RGB(30, 30, 30)}));
    EXPECT_EQ(App().GetWorkspaceName(), Path("good.tqw"));
}

TEST_F(AppPaletteTest, ARefusedPaletteFailsTheLoadWithOneBoxAndNoNotice)
{
    WriteFileBytes(Path("bad.tqw").GetString(),
                   "[Workspace]\r\nViewColors=ViewColors\r\n[ViewColors]\r\nPalMode=LUT\r\nPalLUT=missing.lut\r\n");
    const std::vector<COLORREF> before = Colours(Palette());
    CDataEventRecorder log(App());
    CMessageBoxResponder boxes;
    EXPECT_FALSE(App().LoadWorkspace(Path("bad.tqw"), TRUE));
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, CString("Load ColorPalette Error: File could not be opened!"));
    EXPECT_EQ(Count(log.ids, TessaroApp::kPaletteReplaced), 0);
    // A refused palette does not undo the rest: the workspace name and the LUT file name are taken
    // over, while colours and length stay as they were.
    EXPECT_EQ(App().GetWorkspaceName(), Path("bad.tqw"));
    EXPECT_EQ(Colours(Palette()), before);
    EXPECT_EQ(Palette().GetLength(), 256u);
    EXPECT_EQ(Palette().GetLUTFile(), CString("missing.lut"));
}

TEST_F(AppPaletteTest, AWorkspaceWithoutViewColorsLeavesThePalette)
{
    const std::vector<COLORREF> before = Colours(Palette());
    int n = 0;
    // The key is tried empty and absent. The file still has a [ViewColors] section that would give
    // a four-entry palette, so falling back to that name without being told to would show up.
    for (const char* keys : {"ViewColors=\r\n", ""}) {
        SCOPED_TRACE(keys);
        const std::string name = "plain" + std::to_string(++n) + ".tqw";
        WriteFileBytes(Path(name.c_str()).GetString(),
                       std::string("[Workspace]\r\n") + keys + "[ViewColors]\r\nPalMode=B&W\r\nPalLength=4\r\n");
        CDataEventRecorder log(App());
        EXPECT_TRUE(App().LoadWorkspace(Path(name.c_str()), TRUE));
        EXPECT_TRUE(log.ids.empty());
        EXPECT_EQ(Colours(Palette()), before);
    }
}
} // namespace
