// C3DViewArea: the image area of a 3DView. It takes no tools and maps no positions; it shows
// the view's off-screen plot with the axes over it.
#pragma once

#include "views/ViewArea.h"

class C3DView;

class C3DViewArea : public CViewArea
{
public:
    explicit C3DViewArea(C3DView* owner);
    ~C3DViewArea() override;

    CVector3 PixelToXYZ(int x, int y) const override;
    // The buffer's units, X, Y and Z shown; the base's without buffer.
    void SetToolInfoUnits() override;

    // The off-screen bitmap face-coloured, the axes and the marker drawn again.
    void Clear();
    // The plot at (x, y) of dc; live FALSE draws it through a device-independent copy in the
    // buffer view's palette. The marker follows.
    void DrawTo(CDC* dc, int x, int y, BOOL live);

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void PostNcDestroy() override;

private:
    C3DView* m_view;
};
