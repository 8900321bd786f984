/*
 * Builds the colour table of a palette in one of three modes: a grey ramp, a ramp of a single hue,
 * or a table read from a lookup file. The setters and ReadIni store the new setting first, then
 * Build picks the builder for the mode, and each builder fills a vector of its own that Apply
 * copies into the palette object. Because the palette changes last, a refused lookup file leaves
 * the entries alone and puts its reason into m_lastError, which TakeLastError hands out. Copying a
 * palette carries the entries over directly instead of building them.
 */
#include "views/ColorPalette.h"

#include "core/AppServices.h"
#include "core/NumericHelpers.h"
#include "core/ProfileSection.h"

#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>
#include <unistd.h>

namespace
{
// Indexed by mode, so the order must follow the mode constants; WriteIni stores these words and
// ReadIni compares them without regard to case.
const char* const kModeNames[] = {"B&W", "Color", "LUT"};

constexpr const char* kVersionKey = "PalVer";
constexpr const char* kModeKey = "PalMode";
constexpr const char* kLengthKey = "PalLength";
constexpr const char* kHueKey = "PalColor";
constexpr const char* kLutKey = "PalLUT";

// Keys inside the lookup file itself, while the Pal keys above belong to the settings section.
constexpr const char* kLutVersionKey = "Version";
constexpr const char* kLutTypeKey = "LUTType";
constexpr const char* kLutEntriesKey = "LUTEntries";
constexpr const char* kLutType = "RGB";

// The value of the "Color" ramp's light end.
constexpr double kLightValue = 0.99;

CString WebAddress()
{
    const CAppServices* services = GetAppServices();
    return services ? services->GetWebAddress() : CString(CAppServices::kDefaultWebAddress);
}

// A regular file this process may read.
bool CanRead(const CString& path)
{
    // The error_code overload reports a failed query as false instead of throwing; a directory
    // would pass access alone.
    std::error_code error;
    return std::filesystem::is_regular_file(path.GetString(), error) && ::access(path.GetString(), R_OK) == 0;
}

BYTE Component(double c)
{
    // Truncates, so c must lie in 0 to 1: 0.99 gives 252.
    return static_cast<BYTE>(c * 255.0);
}

} // namespace

// Expects h from 0 to below 360, s and v from 0 to 1. The sector decides which component is
// largest and which smallest, f how far h lies within it: 120, 1, 1 is sector 2 with f 0 and gives
// 0, 255, 0. At h = 360 the sector would be 6 and the colour black, which is why BuildRamp
// normalizes the hue first.
PALETTEENTRY CColorPalette::Hsv(double h, double s, double v)
{
    const int sector = static_cast<int>(h / 60.0);
    const double f = h / 60.0 - sector;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - f * s);
    const double t = v * (1.0 - (1.0 - f) * s);
    double r = 0, g = 0, b = 0;
    switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;
    }
    return PALETTEENTRY{Component(r), Component(g), Component(b), CColorPalette::kEntryFlags};
}

namespace
{
// A table of n entries; false when it cannot be had.
bool Allocate(std::vector<PALETTEENTRY>& entries, size_t n)
{
    try {
        entries.assign(n, PALETTEENTRY{0, 0, 0, CColorPalette::kEntryFlags});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Works on the signed value, so a negative length from a profile becomes the minimum instead of a
// huge UINT.
LONG LimitLength(LONG length)
{
    const LONG lo = static_cast<LONG>(CColorPalette::kMinLength);
    const LONG hi = static_cast<LONG>(CColorPalette::kMaxLength);
    return length < lo ? lo : length > hi ? hi : length;
}
} // namespace

CColorPalette::CColorPalette()
{
    LOGPALETTE record;
    // A single entry is enough to create the palette; Build then resizes it to m_length.
    record.palNumEntries = 1;
    record.palPalEntry[0] = PALETTEENTRY{0, 0, 0, kEntryFlags};
    m_palette.CreatePalette(&record);
    Build(m_length);
}

CColorPalette::CColorPalette(const CColorPalette& other)
    : m_length(other.m_length), m_mode(other.m_mode), m_hue(other.m_hue), m_lutFile(other.m_lutFile)
{
    std::vector<PALETTEENTRY> entries;
    const UINT count = other.m_palette.GetEntryCount();
    // At least one entry, since entries[0] is read below even when the other palette is empty.
    if (!Allocate(entries, count ? count : 1))
        throw std::bad_alloc();
    other.m_palette.GetPaletteEntries(0, count, entries.data());
    LOGPALETTE record;
    record.palNumEntries = 1;
    record.palPalEntry[0] = entries[0];
    m_palette.CreatePalette(&record);
    Apply(entries);
}

// Returns the number of entries copied; 0 means the other palette is empty or memory ran out, and
// the own entries and length stay. Copying entries spares reading the lookup file again.
UINT CColorPalette::operator=(const CColorPalette& other)
{
    if (this == &other)
        return m_palette.GetEntryCount();
    const UINT count = other.m_palette.GetEntryCount();
    std::vector<PALETTEENTRY> entries;
    UINT copied = 0;
    if (count && Allocate(entries, count)) {
        other.m_palette.GetPaletteEntries(0, count, entries.data());
        Apply(entries);
        m_length = count;
        copied = count;
    }
    m_mode = other.m_mode;
    m_lutFile = other.m_lutFile;
    m_hue = other.m_hue;
    return copied;
}

CColorPalette::~CColorPalette() = default;

BOOL CColorPalette::SetMode(int mode)
{
    mode = ModeOf(mode);
    if (mode == m_mode)
        return TRUE;
    m_mode = mode;
    return Build(m_length);
}

// In the other modes the hue is only stored and takes effect once the mode becomes kModeColor.
BOOL CColorPalette::SetColor(double hue)
{
    m_hue = NormalHue(hue);
    return m_mode == kModeColor ? Build(m_length) : TRUE;
}

// In lookup mode even an unchanged name reads the file again, so edits to it are picked up.
BOOL CColorPalette::SetLUTFile(const CString& fileName)
{
    m_lutFile = fileName;
    return m_mode == kModeLUT ? Build(m_length) : TRUE;
}

// In lookup mode the requested length does not last: the file's count replaces it, or the earlier
// length returns when the file is refused. Without a file name it sets the length of the grey
// ramp.
BOOL CColorPalette::SetLength(UINT length)
{
    const UINT before = m_length;
    m_length = length < kMinLength ? kMinLength : length > kMaxLength ? kMaxLength : length;
    return Build(before);
}

// A missing or unknown mode word gives black and white, while missing length, hue and file keys
// fall back on the current values, the hue without its fraction. A refused lookup file also
// returns FALSE, but mode, hue and file name have been taken over by then.
BOOL CColorPalette::ReadIni(CProfileSection* profile, const CStringValue& section)
{
    profile->SetSection(section);
    const int version = profile->GetValue(kVersionKey, "1").ToInt();
    if (version > kSectionVersion) {
        m_lastError.Format("Sorry. The palette version %d for [PalVer]\nis not supproted by this version.\nTry ", version);
        m_lastError += WebAddress() + " to load an update.";
        return FALSE;
    }
    const CStringValue modeText = profile->GetValue(kModeKey, kModeNames[kModeBW]);
    int mode = kModeBW;
    for (int m = kModeBW; m <= kModeLUT; ++m) {
        if (modeText.GetCString().CompareNoCase(kModeNames[m]) == 0)
            mode = m;
    }
    const LONG length = LimitLength(profile->GetValue(kLengthKey, CStringValue(m_length)).ToLong());
    LONG hue = profile->GetValue(kHueKey, CStringValue(TruncateToInt(m_hue))).ToLong();
    // 361 becomes 1 and 720 becomes 360, which NormalHue then turns into 0.
    if (hue > 360)
        hue = (hue - 1) % 360 + 1;   // taken down by 360 while above 360
    // Everything that allocates comes before the first change: memory running out leaves the
    // palette as it was.
    CString lut = profile->GetValue(kLutKey, CStringValue(m_lutFile)).GetCString();

    const UINT before = m_length;
    m_mode = mode;
    m_length = static_cast<UINT>(length);
    m_hue = NormalHue(hue);
    m_lutFile = std::move(lut);
    return Build(before);
}

BOOL CColorPalette::WriteIni(CProfileSection* profile, const CStringValue& section) const
{
    profile->SetSection(section);
    CProfileSection::CWriteBurst burst(*profile);
    BOOL written = profile->SetValue(kModeKey, kModeNames[ModeOf(m_mode)]);
    // The call stands before && so that the remaining keys are written even after one has failed.
    written = profile->SetValue(kLengthKey, CStringValue(m_length)) && written;
    written = profile->SetValue(kHueKey, CStringValue(TruncateToInt(m_hue))) && written;
    written = profile->SetValue(kLutKey, CStringValue(m_lutFile)) && written;
    return written;
}

CString CColorPalette::TakeLastError()
{
    CString text = m_lastError;
    m_lastError.Empty();
    return text;
}

// lengthBefore is the length to return to on refusal; SetLength and ReadIni have already
// overwritten m_length when they call this.
BOOL CColorPalette::Build(UINT lengthBefore)
{
    if (m_mode != kModeLUT)
        return BuildRamp();
    // A refused table leaves length and entries as they were before the change that built.
    const BOOL built = BuildLookupTable();
    if (!built)
        m_length = lengthBefore;
    return built;
}

BOOL CColorPalette::BuildRamp()
{
    const UINT n = m_length;
    std::vector<PALETTEENTRY> entries;
    if (!Allocate(entries, n))
        return TRUE;
    if (m_mode == kModeColor) {
        m_hue = NormalHue(m_hue);
        // Dark half: the value climbs from 0 at full saturation. With 256 entries half is 128,
        // entry 126 gets 126/127, and the light half starts at entry 127.
        const int half = static_cast<int>(n / 2);
        int i = 0;
        for (; i <= half - 2; ++i)
            entries[i] = Hsv(m_hue, 1.0, static_cast<double>(i) / (half - 1));
        // Light half: saturation falls from 1 to 0 at constant value. With 256 entries, entry 255
        // reaches 0 and becomes 252, 252, 252. An odd length runs one step further, 257 entries
        // ending at -1/128, so s is held at 0.
        for (i = half <= 1 ? 0 : half - 1; i < static_cast<int>(n); ++i) {
            const double s = 1.0 - static_cast<double>(i - half + 1) / half;
            entries[i] = Hsv(m_hue, s > 0.0 ? s : 0.0, kLightValue);
        }
    } else {
        // Greys between a blue first and a red last entry, never pure black or white.
        entries[0] = PALETTEENTRY{0, 0, 255, kEntryFlags};
        entries[n - 1] = PALETTEENTRY{255, 0, 0, kEntryFlags};
        for (UINT i = 1; i + 1 < n; ++i) {
            // Integer division: with 256 entries, entry 1 becomes 0, entry 128 becomes 127 and
            // entry 254 becomes 253.
            const BYTE g = static_cast<BYTE>(255 * i / n);
            entries[i] = PALETTEENTRY{g, g, g, kEntryFlags};
        }
    }
    Apply(entries);
    return TRUE;
}

// An empty file name is no error: BuildRamp then finds a mode other than kModeColor and makes
// greys.
BOOL CColorPalette::BuildLookupTable()
{
    if (m_lutFile.IsEmpty())
        return BuildRamp();
    try {
        return ReadLookupTable();
    }
    catch (const std::bad_alloc&) {
        m_lastError = CProfileSection::NoMemoryText(m_lutFile).GetCString();
        return FALSE;
    }
}

BOOL CColorPalette::ReadLookupTable()
{
    if (!CanRead(m_lutFile)) {
        m_lastError = "File could not be opened!";
        return FALSE;
    }
    CProfileSection profile{CStringValue(m_lutFile)};
    if (const CStringValue error = profile.GetLoadError(); error.GetLength() > 0) {
        m_lastError = error.GetCString();
        return FALSE;
    }
    profile.SetSection(kLutSection);
    const int version = profile.GetValue(kLutVersionKey, "1").ToInt();
    // Unlike the settings section, which accepts older versions, the file must match exactly; a
    // missing key counts as 1.
    if (version != kLutVersion) {
        m_lastError.Format("Sorry. The palette version %d is not supported by this Tessaro software!\nPlease surf to ",
                           version);
        m_lastError += WebAddress() + " and look for an update.";
        return FALSE;
    }
    // The count as a signed 16-bit number: "65538" is 2.
    const short n = static_cast<short>(profile.GetValue(kLutEntriesKey, "0").ToLong());
    // A count of 40000 has wrapped to -25536 and is refused here as well.
    if (n < 2) {
        m_lastError = "Key 'LUTEntries' is not valid.";
        return FALSE;
    }
    if (profile.GetValue(kLutTypeKey, kLutType).GetCString().CompareNoCase(kLutType) != 0) {
        m_lastError = "Key 'LUTType' is not valid.";
        return FALSE;
    }
    // Into a table of its own, so that a refused file changes nothing.
    std::vector<PALETTEENTRY> entries;
    if (!Allocate(entries, static_cast<size_t>(n))) {
        m_lastError = "Not enough memory";
        return FALSE;
    }
    for (short i = 0; i < n; ++i) {
        CString key;
        key.Format("LUT%hd", i);
        const CStringValue value = profile.GetValue(CStringValue(key));
        if (value.GetLength() == 0) {
            m_lastError.Format("Key 'LUT%d' is missing.", i);
            return FALSE;
        }
        // Only the low eight bits count: 256 becomes 0 and -1 becomes 255.
        const auto component = [&value](WORD k) { return static_cast<BYTE>(value.Field(k, ',').ToInt() & 0xFF); };
        entries[static_cast<size_t>(i)] = PALETTEENTRY{component(0), component(1), component(2), kEntryFlags};
    }
    Apply(entries);
    m_length = static_cast<UINT>(n);
    return TRUE;
}

void CColorPalette::Apply(const std::vector<PALETTEENTRY>& entries)
{
    const UINT n = static_cast<UINT>(entries.size());
    // Without a successful resize no entry is written.
    if (m_palette.ResizePalette(n))
        m_palette.SetPaletteEntries(0, n, entries.data());
}

int CColorPalette::ModeOf(int mode)
{
    return mode == kModeColor || mode == kModeLUT ? mode : kModeBW;
}

// fmod keeps the sign, so -30 stays negative and is lifted to 330. A tiny negative hue can round
// to exactly 360 in that addition; the last test makes it 0, keeping the result below 360 as Hsv
// needs.
double CColorPalette::NormalHue(double hue)
{
    if (!std::isfinite(hue))
        return 0.0;
    double h = std::fmod(hue, 360.0);
    if (h < 0.0)
        h += 360.0;
    return h >= 360.0 ? 0.0 : h;
}
