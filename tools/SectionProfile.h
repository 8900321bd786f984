// The profile of an image along a line: what the cross-section and line roughness tools show in
// the Tool Info panel's section display. The profile is one line of samples in the source's
// value scale, read from the rows as the source view's line operation delivers them.
#pragma once

#include "platform/Types.h"

class CDataBuffer;
class CDataSet;
class CLineOperation;

// The profile's sample count for a line between two sample positions (point, line): the
// distance truncated, at most 65535. Below 2 there is no profile.
WORD SectionSampleCount(CPoint start, CPoint end);

// The profile buffer (channel 0, frame 0 of section) resized to SectionSampleCount points by 1
// line and filled along start .. end of source, both ends included: the samples lie at
// start + (end - start) * i / (n - 1), each row read through lines. A position on a row's
// exclusive end (points or lines itself, where the pixel mapping puts the area's right or lower
// edge) reads the last sample there; a position beyond the buffer, a missing operation (or one bound to
// another buffer) or row reads 0. Dimensions: 0 "Section" over length in the source's dimension-0 unit, 1 "" over 1.0,
// 2 the source's value dimension. Under 2 samples the profile keeps its size and reads 0.
// FALSE when nothing was sampled (no source, profile or section data).
BOOL SampleSection(CDataSet* section, const CDataBuffer* source, CLineOperation* lines, CPoint start, CPoint end,
                   double length);

