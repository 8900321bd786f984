// CLineView: the view kind "LineView", one line of a buffer after the buffer view's line
// operation, drawn as a profile curve in its image area (CLineViewArea). The line shown is the
// buffer's current line, so the view follows the scan line by line.
#pragma once

#include "views/DataView.h"

class CDataBuffer;
class CLineOperation;
class CLineViewArea;

class CLineView : public CDataView
{
public:
    explicit CLineView(CBufferView* owner);
    ~CLineView() override;

    // Removes both listeners and destroys the area.
    void OnDestroyed() override;
    // Left 8 %, right 4 %, top 10 %, bottom 8 % of size, kept for the layout; returns
    // (left + right, top + bottom).
    CSize GetMarginSize(short size) override;
    void Draw(CDC* dc, int x, int y, BOOL live) override;
    CViewArea* GetArea() override;
    CLineViewArea* GetLineArea() const { return m_area; }

    // The curve of one line of the buffer into dc with the area's top-left at (x, y): a grey
    // dotted zero line when the Z range holds 0, black segments inside the range, red ones
    // touching a sample clipped to it. live: the area is cleared first.
    void DrawProfile(CDC* dc, WORD line, int x, int y, BOOL live);
    // The frame lines around the area in graph mode 1; nothing in mode 0.
    void DrawFrame(CDC* dc, int x, int y, BOOL live);

    CDataBuffer* GetBuffer() const { return m_buffer; }
    // The four margins: left, right, top, bottom.
    short GetMargin(int index) const { return m_margins[index]; }

    // The area's window is gone.
    void ForgetArea() { m_area = nullptr; }

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    // The current line on the area's client context, or a cleared area without data.
    void DrawCurrentLine();
    void RedrawFrame();
    void OnBufferEvent(CEventInfo* info);
    void OnBufferViewEvent(CEventInfo* info);

    CDataBuffer* m_buffer = nullptr;
    CLineOperation* m_lineOp = nullptr;
    CLineViewArea* m_area = nullptr;
    short m_margins[4] = {0, 0, 0, 0};
};
