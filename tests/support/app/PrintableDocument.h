// A document that prints something to look at: one channel of points x lines samples in a
// pattern, shown by a TopView, with a "Global" group naming the DFM head and a "Scan" group of
// infos. The document is left unmodified.
#pragma once

#include "platform/Types.h"

class CBufferView;
class TessaroView;

// The TopView's buffer view; NULL without a data-set view.
CBufferView* FillPrintableDocument(TessaroView* view, WORD points, WORD lines, int scanInfos);
