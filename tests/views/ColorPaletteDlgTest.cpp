// The "Color Palette" dialog run modally by a script acting as the operator, and the palette
// bar it shows its strips with.
#include "app/MainFrame.h"
#include "core/AppServices.h"
#include "core/RegistrySettings.h"
#include "core/ResourceIds.h"
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/Edit.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "platform/WinApp.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"
#include "views/ColorPaletteDlg.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace
{
using D = CColorPaletteDlg;

// Reads one entry back and drops its peFlags, so the result compares directly with the pixel
// colours GetWindowPixel gives.
COLORREF EntryColour(const CPalette& palette, UINT index)
{
    PALETTEENTRY e;
    palette.GetPaletteEntries(index, 1, &e);
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

CString ColorLut()
{
    return CRegistrySettings(CAppServices::kCompany, CAppServices::kProduct).GetString(D::kFolderSection, D::kLutKey, "<none>");
}

class ColorPaletteDlgTest : public TessaroTest
{
protected:
    // Runs the dialog on a copy of the palette with the script acting inside it.
    INT_PTR Run(const std::function<void(D*)>& act)
    {
        // The dialog is built anew for each call and given m_palette, so a second Run in one test
        // starts from the same palette as the first.
        D dialog(MainFrame());
        dialog.SetPalette(m_palette);
        // The script has to be in scope before DoModal below, which does not return until
        // something ends the dialog.
        CModalScriptScope script([&](CWnd* wnd, CModalLoop& loop) {
            D* shown = static_cast<D*>(wnd);
            act(shown);
            // An act that pressed Enter, Escape or OK has already ended the loop, and its result
            // must stand. Otherwise the dialog is cancelled here, so that DoModal returns.
            if (!loop.IsEnded())
                shown->EndDialog(IDCANCEL);
        });
        const INT_PTR result = dialog.DoModal();
        // Taken after OK and Cancel alike, so m_result is what the dialog held at its end and not
        // proof that it was accepted.
        m_result = dialog.GetPalette();
        return result;
    }
    // Replaces the whole text of an edit field as an operator would: focus first, because the
    // simulated keys carry no target, then select everything (0 to -1) so the typing overwrites
    // it. Nothing is committed yet; the caller sends Tab, Enter or Escape afterwards.
    static void Type(D* dialog, int id, const char* text)
    {
        CWnd* edit = dialog->GetDlgItem(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        SimulateText(text);
    }
    static CString Text(D* dialog, int id) { return dialog->GetDlgItem(id)->GetWindowText(); }
    // "B" "C" "L": which of the three mode buttons are checked.
    static std::string Checked(D* dialog)
    {
        std::string s;
        // The letters come in the fixed order B, C, L. Two buttons checked at once would give "BC"
        // and none would give "", so comparing with one letter also proves the other two are off.
        for (const auto& [id, c] : {std::pair{D::IDC_BW, 'B'}, std::pair{D::IDC_COLOR, 'C'}, std::pair{D::IDC_LUT, 'L'}})
            if (dialog->IsDlgButtonChecked(id) == BST_CHECKED)
                s += c;
        return s;
    }
    static CWnd* Strip(D* dialog, int id) { return dialog->GetDlgItem(id); }
    // Sets up m_palette for the next Run. The mode goes last, when file name, length and hue are
    // already in place; 256 entries is the length the tests count on when they turn a column into
    // an entry.
    void UsePalette(int mode, double hue)
    {
        m_palette.SetLUTFile("default.lut");
        m_palette.SetLength(256);
        m_palette.SetColor(hue);
        m_palette.SetMode(mode);
    }
    // Writes a table that announces one number of rows and holds another. WriteLut(name, 3, 2)
    // announces three but stops after LUT1, so a reader finds LUT2 missing. The three colours
    // repeat when more rows are asked for.
    static void WriteLut(const char* name, int entries, int written)
    {
        std::string text = "[ColorLUT]\r\nVersion=1\r\nLUTType=RGB\r\nLUTEntries=" + std::to_string(entries) + "\r\n";
        const char* rows[] = {"0,0,0", "255,0,0", "255,255,255"};
        for (int i = 0; i < written; ++i)
            text += "LUT" + std::to_string(i) + "=" + rows[i % 3] + "\r\n";
        WriteFileBytes(name, text);
    }

    // The caller's palette: handed to the dialog by Run and expected to stay as it was.
    CColorPalette m_palette;
    CColorPalette m_result;
};

TEST_F(ColorPaletteDlgTest, OpensOnThePaletteGivenAndPicksAHueOnTheRainbow)
{
    UsePalette(CColorPalette::kModeColor, 210.0);
    Run([&](D* dialog) {
        EXPECT_EQ(Checked(dialog), "C");
        // \xB0 is the degree sign as a single byte of the ANSI code page.
        EXPECT_EQ(Text(dialog, D::IDC_HUE), "210\xB0");
        EXPECT_EQ(Text(dialog, D::IDC_LUT_FILE), "default.lut");
        // Strips of 288 and 144 pixels; the preview starts with the ramp's black.
        CRect preview, rainbow;
        Strip(dialog, D::IDC_PREVIEW)->GetClientRect(&preview);
        Strip(dialog, D::IDC_RAINBOW)->GetClientRect(&rainbow);
        EXPECT_EQ(preview.Width(), 288);
        EXPECT_EQ(rainbow.Width(), 144);
        EXPECT_EQ(GetWindowPixel(Strip(dialog, D::IDC_PREVIEW), CPoint(0, 2)), RGB(0, 0, 0));

        SimulateMouse(Strip(dialog, D::IDC_RAINBOW), WM_MOUSEMOVE, CPoint(72, 4));
        EXPECT_EQ(GetCursor(), LoadCursor(kPipetteCursorId));
        // Rules out that the comparison above passed only because both cursors were null.
        EXPECT_NE(LoadCursor(kPipetteCursorId), nullptr);

        // Leaves colour mode first, so that the "C" expected further down can come only from the
        // click on the rainbow.
        dialog->CheckDlgButton(D::IDC_BW, BST_CHECKED);
        SimulateClick(dialog->GetDlgItem(D::IDC_BW));
        EXPECT_EQ(Checked(dialog), "B");
        SimulateClick(Strip(dialog, D::IDC_RAINBOW), CPoint(72, 4));   // entry 128 of 256
        EXPECT_EQ(Checked(dialog), "C");
        // Column 72 of 144 is entry 72 * 256 / 144 = 128, and 128 * 360 / 256 gives 180 degrees.
        EXPECT_EQ(Text(dialog, D::IDC_HUE), "180\xB0");
        EXPECT_EQ(dialog->GetPalette().GetColor(), 180.0);
        EXPECT_EQ(dialog->GetPalette().GetMode(), CColorPalette::kModeColor);
    });
}

TEST_F(ColorPaletteDlgTest, WithoutAPaletteGivenItShowsItsOwn)
{
    // Built by hand and not through Run, which would give it a palette.
    D dialog(MainFrame());
    CModalScriptScope script([&](CWnd*, CModalLoop&) {
        EXPECT_EQ(Checked(&dialog), "B");
        EXPECT_EQ(Text(&dialog, D::IDC_HUE), "30\xB0");
        EXPECT_EQ(Text(&dialog, D::IDC_LUT_FILE), "default.lut");
        // A bare CColorPalette starts with 128 entries, so the 256 here is the dialog's own
        // choice.
        EXPECT_EQ(dialog.GetPalette().GetLength(), 256u);
        // Run is not there to end the dialog, so the script must do it or DoModal would not
        // return.
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(ColorPaletteDlgTest, SteppedHueTakesEffectOnlyWhenTheStepsSettle)
{
    UsePalette(CColorPalette::kModeBW, 210.0);
    Run([&](D* dialog) {
        EXPECT_EQ(Checked(dialog), "B");
        // The arrow keys go to the window with the focus, so the hue field needs it before they
        // are sent.
        dialog->GetDlgItem(D::IDC_HUE)->SetFocus();
        SimulateKey(VK_UP);
        SimulateKey(VK_UP);
        // The text follows each step at once, 210 to 212, while mode and palette wait.
        EXPECT_EQ(Text(dialog, D::IDC_HUE), "212\xB0");
        // One short of the 700 at which the hue takes effect. Advancing the clock is followed by
        // pumping messages each time, so that whatever has become due is handled before the
        // checks.
        AdvanceClock(699);
        GetApp()->PumpMessages();
        EXPECT_EQ(Checked(dialog), "B");
        EXPECT_EQ(dialog->GetPalette().GetMode(), CColorPalette::kModeBW);
        AdvanceClock(1);
        GetApp()->PumpMessages();
        EXPECT_EQ(Checked(dialog), "C");
        EXPECT_EQ(dialog->GetPalette().GetMode(), CColorPalette::kModeColor);
        EXPECT_EQ(dialog->GetPalette().GetColor(), 212.0);
    });
}

TEST_F(ColorPaletteDlgTest, TypedHueActsOnFocusLossAndOnEnter)
{
    UsePalette(CColorPalette::kModeBW, 210.0);
    Run([&](D* dialog) {
        Type(dialog, D::IDC_HUE, "45");
        EXPECT_EQ(Checked(dialog), "B");          // typing alone does nothing yet
        // Tab takes the focus from the hue field, and that loss is what commits the typed 45 and
        // switches the mode to colour.
        SimulateKey(VK_TAB);
        EXPECT_EQ(Checked(dialog), "C");
        EXPECT_EQ(dialog->GetPalette().GetColor(), 45.0);
    });
    // A second dialog, again from black and white at 210, because the first run changed only its
    // own copy. Enter here must do two things: commit the field still being edited and close with
    // IDOK.
    EXPECT_EQ(Run([&](D* dialog) {
                  Type(dialog, D::IDC_HUE, "30");
                  SimulateKey(VK_RETURN);
              }),
              IDOK);
    EXPECT_EQ(m_result.GetColor(), 30.0);
    EXPECT_EQ(m_result.GetMode(), CColorPalette::kModeColor);
}

TEST_F(ColorPaletteDlgTest, TabbingThroughUntypedFieldsChangesNothing)
{
    UsePalette(CColorPalette::kModeBW, 210.0);
    Run([&](D* dialog) {
        dialog->GetDlgItem(D::IDC_HUE)->SetFocus();
        SimulateKey(VK_TAB);     // to the file field
        SimulateKey(VK_TAB);     // to Browse
        // Shows that the focus really passed through both fields, so each has lost it once without
        // its text having changed.
        EXPECT_EQ(CWnd::GetFocus(), dialog->GetDlgItem(D::IDC_BROWSE));
        EXPECT_EQ(Checked(dialog), "B");
        EXPECT_EQ(dialog->GetPalette().GetMode(), CColorPalette::kModeBW);
    });
    // Leaving the file field untouched must not store its name either, although the field does
    // show one.
    EXPECT_EQ(ColorLut(), "<none>");
}

TEST_F(ColorPaletteDlgTest, RefusedTablesFallBackToBlackAndWhite)
{
    UsePalette(CColorPalette::kModeBW, 30.0);
    // Accepted without a look at the disk, since the palette is in black-and-white mode. The file
    // is first tried when the script clicks the lookup-table button.
    m_palette.SetLUTFile("missing.lut");
    // Lives across both runs, so its count goes on from 1 to 2 and the second box is record 1.
    CMessageBoxResponder boxes;
    Run([&](D* dialog) {
        SimulateClick(dialog->GetDlgItem(D::IDC_LUT));
        EXPECT_EQ(Checked(dialog), "B");
        EXPECT_EQ(Text(dialog, D::IDC_LUT_FILE), "");
        EXPECT_EQ(dialog->GetPalette().GetMode(), CColorPalette::kModeBW);
        EXPECT_EQ(dialog->GetPalette().GetLength(), 256u);
    });
    // ASSERT and not EXPECT, because the next line indexes the record and would run past the end
    // if no box had come up.
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, "Error: File could not be opened!");

    // Announces three entries and writes LUT0 and LUT1, which makes LUT2 the key named in the
    // message.
    WriteLut("short.lut", 3, 2);
    Run([&](D* dialog) {
        Type(dialog, D::IDC_LUT_FILE, "short.lut");
        SimulateKey(VK_TAB);
        EXPECT_EQ(Checked(dialog), "B");
    });
    ASSERT_EQ(boxes.GetCount(), 2);
    EXPECT_EQ(boxes.GetRecords()[1].text, "Error: Key 'LUT2' is missing.");
    // Run ended this dialog with IDCANCEL, so the name was stored when Tab left the field and not
    // by OK.
    EXPECT_EQ(ColorLut(), "short.lut");       // a typed name is remembered, read or not
}

TEST_F(ColorPaletteDlgTest, BrowseReadsTheChosenTableAndRemembersIt)
{
    UsePalette(CColorPalette::kModeColor, 30.0);
    WriteLut("three.lut", 3, 3);
    // An absolute path, since the tests below expect the same full text in the field and in the
    // registry.
    const CString path = (std::filesystem::current_path() / "three.lut").c_str();
    CFileDialogResponder files;
    // The answer has to be waiting before the click on Browse opens the file dialog.
    files.Choose(path);
    EXPECT_EQ(Run([&](D* dialog) {
                  SimulateClick(dialog->GetDlgItem(D::IDC_BROWSE));
                  EXPECT_EQ(Checked(dialog), "L");
                  EXPECT_EQ(Text(dialog, D::IDC_LUT_FILE), path);
                  SimulateClick(dialog->GetDlgItem(IDOK));
              }),
              IDOK);
    ASSERT_EQ(files.GetCount(), 1);
    const SFileDialogRequest& request = files.GetRequests()[0];
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.title, "Open");
    EXPECT_TRUE(request.flags & OFN_FILEMUSTEXIST);
    EXPECT_TRUE(request.flags & OFN_PATHMUSTEXIST);
    EXPECT_EQ(request.defaultExt, "lut");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Color LookUp Table (*.lut)");
    EXPECT_EQ(request.filters[0].pattern, "*.lut");
    // Nothing remembered yet: the field's name starts it.
    EXPECT_EQ(request.fileName.Right(11), CString("default.lut"));
    EXPECT_EQ(ColorLut(), path);
    EXPECT_EQ(m_result.GetMode(), CColorPalette::kModeLUT);
    // The table decides the length: 256 entries before, 3 after.
    ASSERT_EQ(m_result.GetLength(), 3u);
    EXPECT_EQ(EntryColour(*m_result.GetPalette(), 0), RGB(0, 0, 0));
    EXPECT_EQ(EntryColour(*m_result.GetPalette(), 1), RGB(255, 0, 0));
    EXPECT_EQ(EntryColour(*m_result.GetPalette(), 2), RGB(255, 255, 255));

    // The remembered name starts the next one; Cancel there changes nothing.
    files.Cancel();
    // m_palette is still in colour mode, because the OK above went to m_result only. "C" is
    // therefore the state before Browse, and Cancel in the file dialog keeps it.
    Run([&](D* dialog) {
        SimulateClick(dialog->GetDlgItem(D::IDC_BROWSE));
        EXPECT_EQ(Checked(dialog), "C");
        EXPECT_EQ(dialog->GetPalette().GetMode(), CColorPalette::kModeColor);
    });
    ASSERT_EQ(files.GetCount(), 2);
    // The remembered path, whether the dialog starts in its folder or takes it whole.
    const SFileDialogRequest& again = files.GetRequests()[1];
    EXPECT_TRUE(again.fileName == path || again.initialDir + "/" + again.fileName == path ||
                again.initialDir + again.fileName == path)
        << again.initialDir << " " << again.fileName;
}

TEST_F(ColorPaletteDlgTest, CancelLeavesTheCallersPaletteAndTheRegistry)
{
    UsePalette(CColorPalette::kModeBW, 30.0);
    const INT_PTR result = Run([&](D* dialog) {
        Type(dialog, D::IDC_LUT_FILE, "typed.lut");
        // Escape comes while the file field still has the focus, so the typed name is never
        // committed and never reaches the registry.
        SimulateKey(VK_ESCAPE);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(m_palette.GetMode(), CColorPalette::kModeBW);
    EXPECT_EQ(ColorLut(), "<none>");
}

// The strip alone, in a dialog of its own.
class PaletteBarTest : public TessaroTest
{
protected:
    // The order matters: the template must be registered before the dialog is created from it, and
    // the static control must exist before m_bar can subclass it. ASSERT_TRUE stops the set-up at
    // the step that failed.
    void SetUp() override
    {
        TessaroTest::SetUp();
        static const SDialogItem items[] = {{"Static", "Strip", kStripId, 0, 0, 100, 8, SS_LEFT | WS_VISIBLE}};
        RegisterDialogTemplate({kTemplate, "Strip", 0, 0, 220, 20, WS_POPUP | WS_VISIBLE, 0, items});
        ASSERT_TRUE(m_dialog.Create(kTemplate, MainFrame()));
        ASSERT_TRUE(m_bar.SubclassDlgItem(kStripId, &m_dialog));
        m_bar.SetCallback(CPaletteBarCallback(this, &PaletteBarTest::OnSelected));
    }
    // Undoes SetUp in reverse: the test's own dialog goes before the base class tears down.
    void TearDown() override
    {
        m_dialog.DestroyWindow();
        TessaroTest::TearDown();
    }
    // Gives the strip a new width and a height of 12, so its rows are 0 to 11. Invalidate forces a
    // repaint even when the width is the same as in the previous case and only the palette is new;
    // pumping lets the paint happen before a pixel is read.
    void SetWidth(int width)
    {
        m_bar.MoveWindow(CRect(0, 0, width, 12));
        m_bar.Invalidate(TRUE);
        GetApp()->PumpMessages();
    }
    // Entry i is RGB(i mod 256, 255 - i mod 256, i / 256).
    static void MakeRamp(CPalette& palette, UINT n)
    {
        // LOGPALETTE has room for a single entry, so the palette is created with one and then
        // grown to n; the loop fills them all, the first included.
        LOGPALETTE record;
        record.palNumEntries = 1;
        palette.CreatePalette(&record);
        palette.ResizePalette(n);
        for (UINT i = 0; i < n; ++i) {
            const PALETTEENTRY e{static_cast<BYTE>(i), static_cast<BYTE>(255 - i % 256), static_cast<BYTE>(i / 256), 0};
            palette.SetPaletteEntries(i, 1, &e);
        }
    }
    // Counts the bar's callbacks, so a test can tell when one came and how many.
    void OnSelected(CPaletteBar*) { ++m_calls; }

    static constexpr UINT kTemplate = 4160;
    static constexpr int kStripId = 4161;
    CDialog m_dialog;
    CPaletteBar m_bar;
    int m_calls = 0;
};

TEST_F(PaletteBarTest, ColumnsShowTheirEntriesUpToTheLastAtTheRightEdge)
{
    struct SCase
    {
        int width;
        UINT length;
        int column;
        UINT entry;
    };
    // The entry is column * length / width, rounded down: 50 * 256 / 100 = 128, 99 * 256 / 100 =
    // 253, 99 * 2 / 100 = 1 and 287 * 128 / 288 = 127. With more entries than columns the last
    // column therefore need not show the last entry.
    for (const SCase c : {SCase{100, 256, 50, 128}, SCase{100, 256, 99, 253}, SCase{100, 2, 99, 1},
                          SCase{288, 128, 287, 127}, SCase{288, 128, 0, 0}}) {
        CPalette palette;
        MakeRamp(palette, c.length);
        m_bar.SetPalette(palette);
        SetWidth(c.width);
        EXPECT_EQ(m_bar.GetLength(), c.length);
        EXPECT_EQ(GetWindowPixel(&m_bar, CPoint(c.column, 5)), EntryColour(palette, c.entry))
            << c.width << " " << c.length << " " << c.column;
        // Row 11 is the lowest of the 12, so the colour has to fill the full height.
        EXPECT_EQ(GetWindowPixel(&m_bar, CPoint(c.column, 11)), EntryColour(palette, c.entry));
    }
}

TEST_F(PaletteBarTest, AReleasedClickSelectsAndANewPaletteKeepsTheSelectionInside)
{
    CPalette palette;
    MakeRamp(palette, 256);
    m_bar.SetPalette(palette);
    SetWidth(100);
    // Counts from here on, whatever the set-up may have caused.
    m_calls = 0;
    // Pressing alone must not report anything; selection and callback come with the release.
    // Column 50 of 100 is entry 50 * 256 / 100 = 128.
    SimulateMouse(&m_bar, WM_LBUTTONDOWN, CPoint(50, 3));
    EXPECT_EQ(m_calls, 0);
    SimulateMouse(&m_bar, WM_LBUTTONUP, CPoint(50, 3));
    EXPECT_EQ(m_bar.GetSelection(), 128);
    EXPECT_EQ(m_calls, 1);

    CColorPalette ten;
    ten.SetLength(10);
    m_bar.SetPalette(ten);
    GetApp()->PumpMessages();
    // The old selection 128 lies outside ten entries and is brought to the last one, 10 - 1 = 9.
    EXPECT_EQ(m_bar.GetSelection(), 9);
    EXPECT_EQ(m_bar.GetLength(), 10u);
    EXPECT_EQ(GetWindowPixel(&m_bar, CPoint(0, 2)), EntryColour(*ten.GetPalette(), 0));
}
} // namespace
