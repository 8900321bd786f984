// CColorPaletteDlg: the modal "Color Palette" dialog. The operator chooses black and white, one
// hue of the colour ramp (picked on a rainbow strip or typed in degrees) or a lookup-table file,
// and sees the edited palette in a preview strip. The caller hands in a palette before the
// dialog opens and reads the edited one after OK.
#pragma once

#include "core/EntryField.h"
#include "platform/Dialog.h"
#include "platform/Palette.h"
#include "views/ColorPalette.h"
#include "views/PaletteBar.h"

class CColorPaletteDlg : public CDialog
{
public:
    static constexpr UINT IDD = 166;
    enum : int
    {
        IDC_BROWSE = 1092,
        IDC_SELECTED_GROUP = 1202,
        IDC_BW = 1203,
        IDC_COLOR = 1204,
        IDC_LUT = 1205,
        IDC_HUE = 1206,
        IDC_LUT_FILE = 1209,
        IDC_PREVIEW = 1210,
        IDC_RAINBOW = 1211,
    };
    static constexpr UINT kRainbowEntries = 256;
    // Where the last lookup-table file is remembered.
    static constexpr const char* kFolderSection = "Directories";
    static constexpr const char* kLutKey = "ColorLUT";

    explicit CColorPaletteDlg(CWnd* parent = nullptr);
    ~CColorPaletteDlg() override;

    // Copies the palette into the edited one; called before the dialog is shown.
    void SetPalette(const CColorPalette& palette) { m_palette = palette; }
    // The edited palette, read after OK.
    const CColorPalette& GetPalette() const { return m_palette; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    // The edited palette into the radio buttons, the fields and the preview.
    void ShowPalette();
    void CheckMode(int id);
    void UpdatePreview();
    void OnBlackWhite();
    void OnColor();
    void OnLookUpTable();
    void OnRainbowPicked(CPaletteBar* bar);
    void OnHueTyped(CEntryField* field);
    void OnBrowse();
    void OnFileTyped();
    // Reads the lookup table of a chosen or typed path; a refused file falls back to black and
    // white with an empty file field.
    void UseLookUpTable(const CString& path);
    // The palette refused its table: the box, the empty field, black and white.
    void RefuseLookUpTable();
    // The hue the operator settled on: the field and the palette get it, the mode becomes "Color".
    void ApplyHue(double hue);
    // Applies a typed field that still has the focus, as its focus loss would.
    void ApplyFocusedField();

    CColorPalette m_palette;
    CPalette m_rainbow;
    CEntryField m_hue;
    CPaletteBar m_preview;
    CPaletteBar m_rainbowBar;
    // Set while the dialog closes: the fields' focus loss then changes nothing.
    bool m_closing = false;
};
