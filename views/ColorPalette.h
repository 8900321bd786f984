// CColorPalette: the colour table through which the image views turn samples into colours,
// built as a "B&W" ramp, a "Color" ramp through one hue, or from a lookup-table file (".lut").
// The application holds the program's palette; every data-set and buffer view holds a copy.
// User-interface thread only.
#pragma once

#include "core/StringValue.h"
#include "platform/Palette.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CProfileSection;

class CColorPalette
{
public:
    // Modes, by their profile names "B&W", "Color" and "LUT".
    enum : int
    {
        kModeBW = 0,
        kModeColor = 1,
        kModeLUT = 2,
    };

    // Lengths set directly (a lookup table sets as many entries as it holds, at least 2).
    static constexpr UINT kMinLength = 2;
    static constexpr UINT kMaxLength = 1024;
    static constexpr UINT kDefaultLength = 128;
    static constexpr double kDefaultHue = 30.0;
    // The flag of every entry.
    static constexpr BYTE kEntryFlags = PC_NOCOLLAPSE;
    // The lookup-table file's section and the version it must carry.
    static constexpr const char* kLutSection = "ColorLUT";
    static constexpr int kLutVersion = 1;
    // The newest palette section this program reads ("PalVer").
    static constexpr int kSectionVersion = 1;

    // A 128-entry "B&W" palette, hue 30, no lookup-table file.
    CColorPalette();
    // The other's entries, mode, length, hue and file name; no last error.
    CColorPalette(const CColorPalette& other);
    // The other's entries (the length becomes their number), mode, file name and hue; the last
    // error stays. Returns the number of entries copied: 0 when they could not be (entries and
    // length then stay, the rest is still copied).
    UINT operator=(const CColorPalette& other);
    virtual ~CColorPalette();

    // TRUE at once when unchanged; otherwise stores the mode (anything but 1 and 2 is "B&W")
    // and rebuilds, returning the build's result.
    BOOL SetMode(int mode);
    int GetMode() const { return m_mode; }
    // Stores the hue, brought into [0, 360) (not finite: 0); rebuilds only in "Color" mode.
    BOOL SetColor(double hue);
    double GetColor() const { return m_hue; }
    // Stores the name; rebuilds only in "LUT" mode.
    BOOL SetLUTFile(const CString& fileName);
    CString GetLUTFile() const { return m_lutFile; }
    // Stores the length limited to kMinLength .. kMaxLength and rebuilds.
    BOOL SetLength(UINT length);
    UINT GetLength() const { return m_length; }

    // For selecting into contexts and for bitmaps.
    CPalette* GetPalette() { return &m_palette; }
    const CPalette* GetPalette() const { return &m_palette; }

    // The palette's keys in the section ("PalVer", "PalMode", "PalLength", "PalColor",
    // "PalLUT"). ReadIni refuses a newer "PalVer" with nothing changed; otherwise it stores
    // what it read, builds once and returns the build's result. WriteIni writes every key but
    // "PalVer"; FALSE when a write failed.
    BOOL ReadIni(CProfileSection* profile, const CStringValue& section);
    BOOL WriteIni(CProfileSection* profile, const CStringValue& section) const;

    // The text of the last failure, then cleared.
    CString TakeLastError();

    // One entry from hue (degrees, [0, 360)), saturation and value (0 to 1), each component
    // times 255 truncated; flagged kEntryFlags.
    static PALETTEENTRY Hsv(double h, double s, double v);

private:
    // By mode; a refused lookup table puts the length back to lengthBefore.
    BOOL Build(UINT lengthBefore);
    BOOL BuildRamp();
    BOOL BuildLookupTable();
    // The table from the file; memory running out throws, with nothing changed.
    BOOL ReadLookupTable();
    // Resizes the palette to the table and sets its entries.
    void Apply(const std::vector<PALETTEENTRY>& entries);
    static int ModeOf(int mode);
    static double NormalHue(double hue);

    CPalette m_palette;
    UINT m_length = kDefaultLength;
    int m_mode = kModeBW;
    double m_hue = kDefaultHue;
    CString m_lutFile;
    CString m_lastError;
};
