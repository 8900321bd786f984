// Cutting an area of an image into a new document: the cut-out, area roughness and line-level
// tools all end this way. The new document carries the info groups of the measured data set and
// the raw samples (not the view's levelled rows) as the one frame of a channel named after the
// channel the source view shows.
#pragma once

#include "platform/Types.h"

class CBufferView;
class CDataBuffer;
class CDocumentView;

// The sample rectangle under a marked rectangle, from the sample positions of its top-left (s1)
// and bottom-right (s2) pixels, whose right and bottom edges the pixel mapping excludes: points
// s1.x .. s2.x - 1 of lines s2.y .. s1.y - 1 (lines count upward), as {left, top, right,
// bottom} with the lowest line in top and right and bottom exclusive. A square cut takes the
// line count for the point count too. FALSE below 2 by 2 samples.
BOOL CutOutSamples(CPoint s1, CPoint s2, BOOL square, CRect* samples);

// A new document (through the application's services) with the info groups of source's data set
// and the raw samples of source's buffer inside samples. The new buffer, and the document's view
// in *view; NULL when there is no buffer, no document or nothing of the rectangle in the buffer
// (*view is still set when the document opened).
CDataBuffer* CutOutToNewDocument(CBufferView* source, const CRect& samples, CDocumentView** view);

// The cut-out shown in the new document's window: a buffer view with source's settings on its
// frame 0 of channel 0, the window fitted to source first (fitToSource) or around the new view
// after it was added. The new buffer view; NULL without view or data-set view.
CBufferView* ShowCutOut(CDocumentView* view, CBufferView* source, BOOL fitToSource);
