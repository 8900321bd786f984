/*
 * Turns a marked rectangle into a sample rectangle, copies those samples into a new document and
 * shows them there. CutOutSamples supplies the rectangle for CutOutToNewDocument, whose document
 * view then goes to ShowCutOut.
 */
#include "tools/CutOut.h"

#include "core/AppServices.h"
#include "core/DataSet.h"
#include "views/BufferView.h"

BOOL CutOutSamples(CPoint s1, CPoint s2, BOOL square, CRect* samples)
{
    if (!samples)
        return FALSE;
    int width = static_cast<short>(s2.x - s1.x);
    // Lines count upward, so s1 has the higher line: s1 (10, 60) and s2 (30, 20) give 20 points by
    // 40 lines, or 40 by 40 when square.
    const int height = static_cast<short>(s1.y - s2.y);
    if (square && width != height)
        width = height;
    if (width < 2 || height < 2)
        return FALSE;
    *samples = CRect(s1.x, s2.y, s1.x + width, s2.y + height);
    return TRUE;
}

CDataBuffer* CutOutToNewDocument(CBufferView* source, const CRect& samples, CDocumentView** view)
{
    // Cleared first, so a return before the document opens leaves no stale pointer with the
    // caller.
    if (view)
        *view = nullptr;
    CDataBuffer* buffer = source ? source->GetBuffer() : nullptr;
    CAppServices* app = GetAppServices();
    if (!buffer || !app)
        return nullptr;
    CDocumentView* document = app->NewDocumentView();
    if (view)
        *view = document;
    CDocumentData* data = document ? document->GetDocumentData() : nullptr;
    const CDataSet* measured = source->GetDataSet();
    if (!data || !data->CopyDataSet(measured, FALSE, TRUE))
        return nullptr;
    // The buffer view keeps the data set's channel under its "Frame" value.
    const CString channel = measured->GetChannelName(source->GetFrame());
    return data->MergeScan(buffer, &samples, channel, -1);
}

CBufferView* ShowCutOut(CDocumentView* view, CBufferView* source, BOOL fitToSource)
{
    if (!view)
        return nullptr;
    if (fitToSource)
        view->FitFrameToView(source);
    CBufferView* shown = view->AddBufferView(source, 0, 0);
    // Fitting around the new view has to wait until AddBufferView has returned it.
    if (!fitToSource)
        view->FitFrameToView(shown);
    return shown;
}
