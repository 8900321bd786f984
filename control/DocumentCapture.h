// The capture of a block's data-set view into a new document: the document gets a copy of the
// view's data set, infos included, and its layout; the block's own data set is never shared.
#pragma once

class CDataSetView;

// Nothing without a view or when no document can be opened.
void CaptureIntoNewDocument(CDataSetView* source);
