// What the view kinds draw around their image areas the same way: the frame with its corner
// overshoots and centre ticks, the hatched colour bar over the Z range, the number labels' text,
// the buffer's units in the Tool Info readout, and the pointer's readout while a tool runs.
#pragma once

#include "core/ByteRange.h"
#include "platform/String.h"
#include "platform/Types.h"

class CBitmap;
class CDataBuffer;
class CDataSet;
class CDC;
class CPalette;
class CTextLabel;
class CToolInfoReadout;
class CViewArea;

// The span of one sample step of a buffer's value range, 1/254 as the labels take it.
constexpr double kViewSampleStep = 0.003937007874015748;
// 1/255, which the line views' low Z end is measured with.
constexpr double kViewLowStep = 0.00392156862745098;

// "%.*g%s": 3 significant digits, 4 from 1000 on.
CString FormatViewNumber(double value, const CString& unit);
// A number of the data set's "Scan" infos, read like atof without touching its groups; 0 when
// empty or without data set.
double ScanInfoNumber(const CDataSet* dataSet, const char* name);
// The units of the buffer's three dimensions, X, Y and Z shown.
void ShowBufferUnits(CToolInfoReadout& readout, const CDataBuffer& buffer);
// While a tool runs on the area: the position under the pointer into the readout, then the
// tool's own readout.
void ShowToolPointer(CViewArea* area);

// The margins of a view laid out in graph mode 1, with the label gaps they give.
struct SFrameLayout
{
    int L, R, T, B;   // left, right, top, bottom margins
    int a, b, c, d;   // B/10, B/5, L/5, L/20, at least 2 each
};
SFrameLayout FrameLayoutOf(const short margins[4]);
// The margins of a view of the given size, in that order: left 8 %, the right share, top 10 %,
// bottom 8 %; their total width and height.
CSize SetViewMargins(short margins[4], short size, int rightPercent);
// The area of a view of client size cx x cy outside graph mode 1: at the top-left filling the
// view in mode 0, keeping its place with the view's size in the others. FALSE in mode 1, which
// the view lays out itself.
BOOL PlaceAreaOutsideFrame(CViewArea* area, int graphMode, int cx, int cy);

// The frame of graph mode 1 around an area of outer size area placed at (x + left, y + top):
// bottom, left, right and top lines overshooting the corners by left/5 and bottom/5, with the
// two centre ticks; live fills the client rectangle with the face colour first.
void DrawViewFrame(CDC* dc, int x, int y, int left, int top, int bottom, CSize area, CSize client, BOOL live);
// The colour bar: the rectangle (left, top, right, bottom) hatched on white with a black
// outline, then from the bottom up one line per row in the palette's colour of its sample level
// where that level lies in the Z range. Nothing for a bar less than one row high.
void DrawViewColorBar(CDC* dc, const CRect& bar, CBitmap* pattern, CPalette* palette, UINT length, CByteRange range,
                      BOOL live);
// The palette index of the colour bar at sample level v.
int ColorBarIndex(int v, int zmin, int zmax, int n);

// The eight labels of the image views, in the order title, X-axis name, Y-axis name, Z span,
// X minimum, X maximum, Y minimum, Y maximum: "No data" and empty without buffer.
void UpdateImageLabels(CTextLabel* labels, const CDataBuffer* buffer, CByteRange range);

// An off-screen bitmap (selected into memory) for printing and export: copied into a bitmap of
// its own and drawn through a device-independent copy in the palette, stretched to
// (x, y, width, height) of dc.
void DrawBitmapCopy(CDC* dc, CDC* memory, CBitmap* bitmap, CPalette* palette, int x, int y, int width, int height);

// Labels printed at their positions plus (x, y), without background.
void DrawLabelsTo(CDC* dc, CTextLabel* labels, int count, int x, int y);
