// CLineView: the view kind "LineView", one line of a buffer after the buffer view's line
// operation, drawn as a profile curve in its image area (CLineViewArea), with a frame, seven
// labels and a dotted zero line. The line shown is the buffer's current line, so the view
// follows the scan line by line and the line chosen on an image view. CDualLineView grows on it.
#pragma once

#include "core/ByteRange.h"
#include "views/DataView.h"
#include "views/TextLabel.h"

#include <array>
#include <functional>
#include <vector>

class CDataBuffer;
class CEventInfo;
class CLineOperation;
class CLineViewArea;

class CLineView : public CDataView
{
public:
    // The labels, in the order they are made.
    enum
    {
        kTitle = 0,
        kXName,
        kZName,
        kXMin,
        kXMax,
        kZMin,
        kZMax,
        kLabelCount,
    };
    // The margins, in the order they are kept.
    enum { kLeft = 0, kRight, kTop, kBottom };

    explicit CLineView(CBufferView* owner);
    ~CLineView() override;

    // Removes the listeners and destroys the area.
    void OnDestroyed() override;
    // Left 8 %, right 4 %, top 10 %, bottom 8 % of size, kept for the layout; returns
    // (left + right, top + bottom).
    CSize GetMarginSize(short size) override;
    // The frame; for printing and export (live FALSE) with a buffer also the curve and, in
    // graph modes other than 0, the labels.
    void Draw(CDC* dc, int x, int y, BOOL live) override;
    CViewArea* GetArea() override;
    CLineViewArea* GetLineArea() const { return m_area; }

    // The curve of one line of the buffer into dc with the area's top-left at (x, y): a grey
    // dotted zero line when the Z range holds 0, black segments inside the range, red ones
    // touching a sample clipped to it. live: the area is cleared and the tool's readout
    // refreshed first, and the marker redrawn after.
    void DrawProfile(CDC* dc, WORD line, int x, int y, BOOL live);
    // What the area shows, into dc at (x, y): here the current line's profile.
    virtual void DrawCurves(CDC* dc, int x, int y, BOOL live);
    // The frame lines around the area in graph mode 1; mode 0 hides the labels.
    void DrawFrame(CDC* dc, int x, int y, BOOL live);
    void UpdateLabels();

    // The four margins: left, right, top, bottom.
    short GetMargin(int index) const { return m_margins[index]; }
    CTextLabel& GetLabel(int index) { return m_labels[static_cast<size_t>(index)]; }

    // The area's window is gone.
    void ForgetArea() { m_area = nullptr; }
    // The curves put off while the area was hidden, drawn now (the area's owed drawing).
    void DrawPutOff();

protected:
    // A derived kind builds the base first and finishes with Init in its own constructor, so
    // that Init makes the derived kind's area.
    struct SDeferInit
    {
    };
    static constexpr SDeferInit kDeferInit{};
    CLineView(CBufferView* owner, SDeferInit);
    void Init();
    virtual CLineViewArea* MakeArea();

    // The title label's text.
    virtual CString GetTitle() const;
    void OnBufferEvent(CEventInfo* info) override;
    void OnBufferViewEvent(CEventInfo* info) override;

    // The area's geometry for one drawing at (x, y).
    struct SProfileFrame
    {
        int x = 0;
        int aw = 0;
        int ah = 0;
        int points = 0;
        int zmin = 0;
        int zmax = 0;
        int zlo = 0;
        int bottom = 0;
        double scale = 0.0;
        double step = 1.0;
    };
    // What a drawing of the curves puts into the area after clearing it: the zero line and
    // the curves in drawing order, each with a copy of its row and its two colours.
    struct SCurve
    {
        std::vector<signed char> row;
        COLORREF inside = 0;
        COLORREF clipped = 0;
    };
    struct SProfile
    {
        SProfileFrame frame;
        BOOL zeroLine = FALSE;
        COLORREF zeroColour = 0;
        std::vector<SCurve> curves;
    };
    // The area's geometry for a drawing at (x, y): FALSE without buffer, operation, area or owner.
    BOOL FrameOf(int x, int y, SProfileFrame* frame);
    // Steps 1 to 3 of a drawing: FALSE without buffer, operation or area.
    BOOL BeginProfile(CDC* dc, int x, int y, BOOL live, SProfileFrame* frame);
    // One drawing: steps 1 to 3, the profile composed by compose, painted, the marker redrawn.
    void DrawComposed(CDC* dc, int x, int y, BOOL live, const std::function<void(SProfile*)>& compose);
    // What DrawCurves draws live on the area, worked out without drawing it; FALSE when it
    // would draw nothing.
    virtual BOOL ComposeCurves(SProfile* profile);
    // The curve of that line of the buffer after the line operation, with its zero line.
    void ComposeLine(WORD line, SProfile* profile);
    void PaintProfile(CDC* dc, const SProfile& profile);
    // The dotted zero line, when the Z range holds sample 0.
    void DrawZeroLine(CDC* dc, const SProfileFrame& frame, COLORREF colour);
    // The curve of count points of row: inside segments in one colour, clipped ones in the other.
    void DrawCurve(CDC* dc, const SProfileFrame& frame, const signed char* row, int count, COLORREF inside,
                   COLORREF clipped);
    // Step 7: the marker again on dc.
    void EndProfile(CDC* dc, BOOL live);

    // The curves on the area's client context, or a cleared area without data.
    void RedrawCurves();
    // The curves on the area's client context as they stand, data or not. A hidden area
    // without tool or marker owes them instead: worked out now, drawn when they can show.
    void DrawCurvesNow();
    // The area cleared, or owing that while hidden.
    void ClearCurves();
    // After the buffer view changed what the curves show (its buffer, line operation or Z
    // range): here RedrawCurves.
    virtual void RefreshCurves();
    void RedrawFrame();

    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

    CLineViewArea* m_area = nullptr;

private:
    // A hidden area without tool or marker: its drawing can wait until it shows.
    BOOL CanPutOff() const;
    void PutOff(SProfile profile);

    std::array<CTextLabel, kLabelCount> m_labels;
    SProfile m_putOff;   // what the area owes
    short m_margins[4] = {0, 0, 0, 0};
};
