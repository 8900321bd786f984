// C3DView: the view kind "3DView", a buffer as an oblique 3-D plot. Every sample is a short
// vertical stroke in its palette colour standing on a slanted floor; the lines are drawn back to
// front into an off-screen bitmap of the image area's size, so nearer lines cover farther ones.
// Around the plot: three axes with ticks, the colour bar and the TopView's eight labels. The
// floor's slant and the stroke height come from the registry section "3DView".
#pragma once

#include "core/ByteRange.h"
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "views/ImageView.h"
#include "views/TextLabel.h"

#include <array>
#include <utility>

class CColorPalette;
class CDataBuffer;
class CEventInfo;
class CLineOperation;
class C3DViewArea;
class CPen;

class C3DView : public CImageView
{
public:
    // The registry section of the four settings, and the pens' palette indices.
    static constexpr const char* kSection = "3DView";
    static constexpr WORD kFrontPenIndex = 30;
    static constexpr WORD kSidePenIndex = 40;

    // The projection of an area of w x h: stroke height, the floor's front drop, the back's
    // rise, the front edge's length.
    struct SProjection
    {
        int zh = 0;
        int xs = 0;
        int ys = 0;
        int xp = 0;
    };

    explicit C3DView(CBufferView* owner);
    ~C3DView() override;

    // trunc(size / (1 - XYPoint)), held within the 16-bit range.
    short GetProjectedSize(short size) override;
    void Draw(CDC* dc, int x, int y, BOOL live) override;
    CViewArea* GetArea() override;

    // The whole plot back to front into the off-screen bitmap, showing progress and pumping
    // messages; a render asked for meanwhile runs once more after it.
    void RenderAll() override;
    // One line over whatever the bitmap holds.
    void RenderLine(WORD line) override;
    // The three axes with their ticks in the view's coordinates at (x, y); live also draws them
    // into the area, over the plot, and shows the labels.
    void DrawAxes(CDC* dc, int x, int y, BOOL live);
    void DrawColorBar(CDC* dc, int x, int y, BOOL live) override;

    SProjection GetProjection() const;
    SProjection ProjectionOf(int w, int h) const;
    double GetZScale() const { return m_zScale; }
    double GetXScale() const { return m_xScale; }
    double GetYScale() const { return m_yScale; }
    double GetXYPoint() const { return m_xyPoint; }
protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    // The area's client size.
    CSize GetOffscreenSize() const override;
    void ClearArea() override;
    void OnBufferViewEvent(CEventInfo* info) override;
    bool LabelsAfterRender() const override { return true; }

private:
    void ReadSettings();
    void ForgetArea() { m_area = nullptr; }
    // The colours of the front and side strokes in the graph mode.
    struct SStrokeColours
    {
        COLORREF front = 0;
        COLORREF side = 0;
    };
    SStrokeColours GetStrokeColours() const;
    // What every line of a render is drawn with; it holds while the render's inputs do.
    struct SLinePlan
    {
        CSize size;
        SProjection p;
        int points = 0;
        int lines = 0;
        double dx = 0.0;
        double dy = 0.0;
        int width = 1;
        int zmin = 0;
        int zmax = 0;
        int entries = 0;
        SStrokeColours colours;
    };
    // FALSE when there is nothing to draw with.
    BOOL PlanLines(SLinePlan* plan) const;
    // Where the line's first point stands on the floor; lines that start at the same pixel
    // put their strokes on the same pixels.
    static CPoint LineStart(const SLinePlan& plan, WORD line);
    // The strokes of one line starting at start into the memory context; FALSE without a row.
    // touched gets the bitmap pixels they set (empty when none).
    BOOL PaintLine(WORD line, CPoint start, const SLinePlan& plan, CRect* touched);
    // The axes' segments (from, to) in the view's coordinates for a drawing at (x, y).
    using SSegment = std::pair<CPoint, CPoint>;
    std::array<SSegment, 12> AxisSegments(int x, int y) const;
    // The axis segments, at (x, y) of dc.
    void DrawAxisLines(CDC* dc, int x, int y) const;
    // Whether pixels of the area's rect lie under the axes drawn over the plot.
    bool UnderAxes(const CRect& rect) const;
    // The bitmap onto the area; with a rect only that part.
    void CopyToArea(const CRect* part = nullptr);

    double m_zScale = 0.11;
    double m_xScale = 0.16;
    double m_yScale = 0.28;
    double m_xyPoint = 0.64;
    C3DViewArea* m_area = nullptr;

    friend class C3DViewArea;
};
