// CLineViewArea: the image area of a line view, where the profile curves are drawn. It takes the
// three geometric tools and maps a pointer to X along the line, Y of the line and Z under it.
#pragma once

#include "views/ViewArea.h"

class CLineView;

class CLineViewArea : public CViewArea
{
public:
    explicit CLineViewArea(CLineView* owner);
    ~CLineViewArea() override;

    // The three geometric tools (types 0, 1 and 2).
    BOOL SupportsTool(int type) const override;
    // X along the buffer's current line, Y of that line, Z of the height at the pointer's row;
    // scanned images ("X*", any case) relative to the scan centre, turned back by the scan's
    // rotation. (0, 0, 0) without buffer, without lines or for an empty area.
    CVector3 PixelToXYZ(int x, int y) const override;
    // The buffer's units, X, Y and Z shown; the base's without buffer.
    void SetToolInfoUnits() override;

    // Fills the whole client area with the dialog face colour.
    void Clear();
    // The curves at (x, y) of dc; live fills the area first. The marker follows.
    void DrawTo(CDC* dc, int x, int y, BOOL live);

protected:
    void OnPaint() override;
    void OnDrawOwed() override;
    // The owner forgets the area before the object goes.
    void PostNcDestroy() override;

private:
    CLineView* m_lineView;
};
