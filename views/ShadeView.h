// CShadeView: the view kind "ShadeView", the TopView image with steep rises and falls along
// each line pushed to the two ends of the palette, so that edges stand out. The strength is
// the registry setting "ShadeView"/"DeltaGain" (1 to 100, else 5), read once per view.
#pragma once

#include "views/TopView.h"

class CShadeViewArea : public CTopViewArea
{
public:
    explicit CShadeViewArea(CTopView* owner) : CTopViewArea(owner) {}
};

class CShadeView : public CTopView
{
public:
    static constexpr short kDefaultDeltaGain = 5;
    static constexpr short kMinDeltaGain = 1;
    static constexpr short kMaxDeltaGain = 100;
    static constexpr const char* kSettingsSection = "ShadeView";
    static constexpr const char* kDeltaGainKey = "DeltaGain";

    explicit CShadeView(CBufferView* owner);
    ~CShadeView() override;

    short GetDeltaGain() const { return m_deltaGain; }

    // The shading rule for one processed row: the first pixel by height; each other one at the
    // palette's first or last entry when (s[x] - s[x - 1]) * gain + s[x] leaves the Z range,
    // else by its height.
    static void ShadeRow(const signed char* row, int points, const COLORREF* lut, int zmin, int zmax, int n, int gain,
                         COLORREF* out);

protected:
    void PaintPixels(CDC& dc, int y, const signed char* row, int points, const COLORREF* lut, int zmin, int zmax,
                     int n) const override;
    CTopViewArea* MakeArea() override;

private:
    short m_deltaGain = kDefaultDeltaGain;
};
