/*
 * Builds one channel with a single patterned frame, adds the infos, and only then attaches a
 * buffer view to the data-set view.
 */
#include "tests/support/app/PrintableDocument.h"

#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "core/DataSet.h"
#include "tests/core/DataTestHelpers.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"

CBufferView* FillPrintableDocument(TessaroView* view, WORD points, WORD lines, int scanInfos)
{
    CDataSetView* shown = view ? view->GetDataSetView() : nullptr;
    // Returns before the document is touched.
    if (!shown)
        return nullptr;
    CDataSet* set = view->GetDocument()->GetDataSet();
    set->AddChannel("Topography", -1, 0);
    set->SetFrameCount(0, 1);
    set->CreateBuffer(0, 0, points, lines, 0);
    WritePattern(*set->GetBuffer(0, 0), 1);
    // SetInfo writes to the group selected last, so each selection must precede its infos.
    set->SelectGroup("Global");
    set->SetInfo("ScanHead", CStringValue("DFM"));
    set->SelectGroup("Scan");
    // With scanInfos 3: Key0=0, Key1=10, Key2=20.
    for (int i = 0; i < scanInfos; ++i)
        set->SetInfo("Key" + CString(CStringValue(i).GetString()), CStringValue(i * 10));
    auto* top = new CBufferView(shown, nullptr);
    top->SetFrame(0);
    top->SetChannel(0);
    top->SetViewKind(1);
    top->SetLineOperation(0);
    shown->AddView(top, nullptr);
    // Comes last, to clear what the steps above may have marked.
    view->GetDocument()->SetModifiedFlag(FALSE);
    return top;
}
