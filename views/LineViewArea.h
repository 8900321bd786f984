// CLineViewArea: the image area of a line view, where the profile curve is drawn.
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
    // Fills the whole client area with the dialog face colour.
    void Clear();
    // The curve of the buffer's current line at (x, y) of dc; live fills the area first.
    void DrawTo(CDC* dc, int x, int y, BOOL live);

protected:
    void OnPaint() override;
    // The owner forgets the area before the object goes.
    void PostNcDestroy() override;

private:
    CLineView* m_lineView;
};
