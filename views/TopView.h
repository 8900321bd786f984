// CTopView: the view kind "TopView", a buffer as a colour-coded height image. Each sample is one
// pixel of an off-screen bitmap in palette colours, stretched over the image area; around it a
// frame with corner marks, a colour bar over the Z range, eight labels and a position marker
// beside the buffer's current line, which the operator drags to choose the line of every buffer
// of the channel. During a scan only the announced line is redrawn.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "views/ImageView.h"
#include "views/MouseNotifyWnd.h"
#include "views/TextLabel.h"
#include "views/ViewArea.h"

#include <array>
#include <vector>

class CColorPalette;
class CDataBuffer;
class CLineOperation;
class CTopView;

// The image area of a TopView (and of a ShadeView): all tools, pixels mapped to X, Y and Z.
class CTopViewArea : public CViewArea
{
public:
    explicit CTopViewArea(CTopView* owner);
    ~CTopViewArea() override;

    BOOL SupportsTool(int type) const override;
    CVector3 PixelToXYZ(int x, int y) const override;
    CPoint PixelToSample(int x, int y) const override;
    // The buffer's units of its three dimensions, X, Y and Z shown; the base's without buffer.
    void SetToolInfoUnits() override;

    // The image at (x, y) of dc, stretched to the area's size; live FALSE draws it through a
    // device-independent copy in the buffer view's palette. The marker follows.
    void DrawTo(CDC* dc, int x, int y, BOOL live);
    // The face colour over the whole area, then the marker. Hidden and without marker, the
    // area owes the face instead.
    void Clear();

protected:
    void OnPaint() override;
    void OnDrawOwed() override;
    void OnSize(UINT type, int cx, int cy) override;
    void PostNcDestroy() override;

private:
    // The readout of the pointer at a screen position, while a tool runs.
    void ShowPointer(CPoint screen);

    void FillArea(CDC* dc);

    CTopView* m_view;
    BOOL m_faceOwed = FALSE;

    friend class CTopView;
};

class CTopView : public CImageView
{
public:
    explicit CTopView(CBufferView* owner);
    ~CTopView() override;

    // live: frame and colour bar (the children paint themselves); else everything into dc.
    void Draw(CDC* dc, int x, int y, BOOL live) override;
    CViewArea* GetArea() override { return m_area; }
    // The left button went down on the position marker: the line drag starts.
    virtual void OnMarkerButtonDown();

    // The whole image into the off-screen bitmap (of the buffer's size), showing progress and
    // pumping messages.
    void RenderAll() override;
    // One line into the off-screen bitmap; the area repaints from it.
    void RenderLine(WORD line) override;
    void PlaceLineMarker();
    void DrawFrame(CDC* dc, int x, int y, BOOL live);
    void DrawColorBar(CDC* dc, int x, int y, BOOL live) override;

    // The palette index of a sample (the image rule); n entries, Z range [zmin, zmax].
    static int SampleIndex(int sample, int zmin, int zmax, int n);
    // The palette index of the colour bar at level v.
    static int BarIndex(int v, int zmin, int zmax, int n);

    CPosMarkerWnd& GetLineMarker() { return m_lineMarker; }
    BOOL IsDragging() const { return m_captured; }

protected:
    // A derived kind builds the base first and finishes with Init in its own constructor, so
    // that Init makes the derived kind's area.
    struct SDeferInit
    {
    };
    static constexpr SDeferInit kDeferInit{};
    CTopView(CBufferView* owner, SDeferInit);
    void Init();

    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnCancelMode() override;

    // One processed row into row y of dc in palette colours: lut holds the colour of each
    // sample value by height; n entries, Z range [zmin, zmax].
    virtual void PaintPixels(CDC& dc, int y, const signed char* row, int points, const COLORREF* lut, int zmin,
                             int zmax, int n) const;

    // The area made for the view; ShadeView makes its own kind.
    virtual CTopViewArea* MakeArea();
    // Room for the colours of one row of points, which PaintPixels sets at once.
    COLORREF* RowColors(int points) const;

    CSize GetOffscreenSize() const override;
    void ClearArea() override;
    void OnBufferShown(bool selected) override;
    void OnImageChanged() override { PlaceLineMarker(); }

private:
    void OnMarkerDown(SMouseNotify* notice);
    void ForgetArea() { m_area = nullptr; }
    // The colours of the 256 sample values for the current palette length and Z range, made
    // again only when one of them changed.
    const std::array<COLORREF, 256>& MakeLut();
    // One row into the memory context; FALSE without a row.
    BOOL PaintRow(WORD line, const std::array<COLORREF, 256>& lut);
    // The row the line operation gave for line into the memory context.
    void PaintRow(WORD line, const signed char* row, const std::array<COLORREF, 256>& lut);
    void ReleaseDrag();
    // Sets the line of every buffer of the channel of the owner (only those that have it).
    void DragTo(int y);

    CPosMarkerWnd m_lineMarker;
    CTopViewArea* m_area = nullptr;
    BOOL m_captured = FALSE;
    std::array<COLORREF, 256> m_lut{};
    mutable std::vector<COLORREF> m_rowColors;
    int m_lutKey[3] = {0, 0, -1};     // zmin, zmax, palette length of m_lut

    friend class CTopViewArea;
};
