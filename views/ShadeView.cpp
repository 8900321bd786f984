#include "views/ShadeView.h"

#include "core/AppServices.h"
#include "core/RegistrySettings.h"
#include "platform/Dc.h"
#include "platform/VectorPath.h"

CShadeView::CShadeView(CBufferView* owner) : CTopView(owner, kDeferInit)
{
    const CRegistrySettings settings(CAppServices::kCompany, CAppServices::kProduct);
    const int gain = settings.GetInt(kSettingsSection, kDeltaGainKey, kDefaultDeltaGain);
    m_deltaGain = gain < kMinDeltaGain || gain > kMaxDeltaGain ? kDefaultDeltaGain : static_cast<short>(gain);
    Init();
}

CShadeView::~CShadeView() = default;

CTopViewArea* CShadeView::MakeArea()
{
    return new CShadeViewArea(this);
}

namespace
{
// Two loops without a branch: every pixel by height, then the steep ones forced to the ends.
TESSARO_INLINE_LOOP void ShadedColorsBody(const signed char* __restrict row, int points, const COLORREF* __restrict lut,
                                          int zmin, int zmax, COLORREF first, COLORREF last, int gain,
                                          COLORREF* __restrict out)
{
    for (int x = 0; x < points; ++x)
        out[x] = lut[row[x] + 128];
    for (int x = 1; x < points; ++x) {
        const int s = row[x];
        const int v = (s - row[x - 1]) * gain + s;
        const COLORREF height = out[x];
        out[x] = v < zmin + 1 ? first : v > zmax ? last : height;
    }
}

TESSARO_VECTOR_DISPATCH(void, ShadedColors, ShadedColorsBody,
                        (const signed char* row, int points, const COLORREF* lut, int zmin, int zmax, COLORREF first,
                         COLORREF last, int gain, COLORREF* out),
                        (row, points, lut, zmin, zmax, first, last, gain, out))
} // namespace

void CShadeView::ShadeRow(const signed char* row, int points, const COLORREF* lut, int zmin, int zmax, int n, int gain,
                          COLORREF* out)
{
    if (points <= 0)
        return;
    const COLORREF first = PALETTEINDEX(0);
    const COLORREF last = PALETTEINDEX(static_cast<WORD>(n > 0 ? n - 1 : 0));
    ShadedColors(row, points, lut, zmin, zmax, first, last, gain, out);
}

void CShadeView::PaintPixels(CDC& dc, int y, const signed char* row, int points, const COLORREF* lut, int zmin, int zmax,
                             int n) const
{
    if (points <= 0)
        return;
    COLORREF* colors = RowColors(points);
    ShadeRow(row, points, lut, zmin, zmax, n, m_deltaGain, colors);
    dc.SetPixels(0, y, colors, points);
}
