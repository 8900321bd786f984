// Layout sections: the bytes of a profile file read as the "SetView" section of a data-set view
// in the main window, over a data set of two channels. What is read stays within the limits
// (views, window and image sides, one message at most); what is read saves again, and the saved
// layout read into a fresh data-set view gives the same size and views.
#include "app/TessaroApp.h"
#include "core/DataSet.h"
#include "core/ProfileSection.h"
#include "platform/Messages.h"
#include "platform/ProfileStore.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/MessageBoxResponder.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"

#include <string>
#include <vector>

namespace
{
CDataSet& Data()
{
    static CDataSet* set = [] {
        auto* s = new CDataSet;
        for (const char* name : {"ForwardScan", "BackwardScan"}) {
            const int channel = s->GetChannelCount();
            s->AddChannel(name, -1, 0);
            s->SetFrameCount(channel, 2);
            for (int frame = 0; frame < 2; ++frame)
                s->CreateBuffer(channel, frame, 16, 8, 0);
        }
        return s;
    }();
    return *set;
}

// What a layout section stores of a data-set view.
std::vector<std::string> Snapshot(CDataSetView& view)
{
    const CSize outer = GetWindowSize(&view);
    std::vector<std::string> s = {"window " + std::to_string(outer.cx) + "x" + std::to_string(outer.cy)};
    for (int i = 0; i < view.GetViewCount(); ++i) {
        CBufferView* b = view.GetViewAt(i);
        s.push_back("view " + std::to_string(b->GetViewKind()) + " op " + std::to_string(b->GetLineOperation()) + " at "
                    + std::to_string(b->GetChannel()) + ":" + std::to_string(b->GetFrame()) + " z "
                    + std::to_string(b->GetZRange().GetMin()) + "," + std::to_string(b->GetZRange().GetMax()) + " size "
                    + std::to_string(b->GetViewSize()) + " mode " + std::to_string(b->GetViewMode()) + " graph "
                    + std::to_string(b->GetGraphMode()));
    }
    return s;
}

// Reads the section into a new data-set view; the number of messages shown meanwhile.
CDataSetView* Read(TessaroApp& app, const std::string& path, int& messages, bool& ok)
{
    auto* view = new CDataSetView(app.GetMainWnd(), TRUE, TRUE, FALSE);
    view->SetDataSet(&Data());
    CMessageBoxResponder responder;
    {
        CProfileSection profile{CStringValue(CString(path))};
        ok = view->ReadIni(&profile, "SetView") != FALSE;
    }
    CProfileStore::DiscardAll();
    messages = responder.GetCount();
    return view;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TessaroApp& app = FuzzStartApplication();
    FuzzClearWorkFolder();
    int messages = 0;
    bool ok = false;
    CDataSetView* first = Read(app, FuzzWriteFile("layout.ini", FuzzBytes(data, size)), messages, ok);
    (void)first->TakeLastError();
    FUZZ_CHECK(messages <= 1, std::to_string(messages) + " messages");
    FUZZ_CHECK(first->GetViewCount() <= CDataSetView::kMaxLayoutViews, std::to_string(first->GetViewCount()) + " views");
    const CSize outer = GetWindowSize(first);
    FUZZ_CHECK(outer.cx <= CDataSetView::kMaxOuterSide && outer.cy <= CDataSetView::kMaxOuterSide,
               "a window of " + std::to_string(outer.cx) + "x" + std::to_string(outer.cy));
    for (int i = 0; i < first->GetViewCount(); ++i) {
        const CSize image = first->GetViewAt(i)->GetImageSize();
        FUZZ_CHECK(image.cx <= 2 * CBufferView::kMaxImageSide && image.cy <= 2 * CBufferView::kMaxImageSide,
                   "an image of " + std::to_string(image.cx) + "x" + std::to_string(image.cy));
    }
    const std::vector<std::string> expected = Snapshot(*first);
    const std::string saved = FuzzPath("saved.ini");
    {
        CProfileSection profile{CStringValue(CString(saved))};
        FUZZ_CHECK(first->WriteIni(&profile, "SetView"), "a layout read does not save");
    }
    CProfileStore::DiscardAll();
    first->DestroyWindow();
    CDataSetView* second = Read(app, saved, messages, ok);
    FUZZ_CHECK(ok, "a saved layout does not read: " + second->TakeLastError().Str());
    FUZZ_CHECK(messages == 0, "a saved layout reaches a limit");
    const std::vector<std::string> got = Snapshot(*second);
    second->DestroyWindow();
    app.DiscardMessages();
    FUZZ_CHECK(got.size() == expected.size(), "a saved layout reads " + std::to_string(got.size() - 1) + " views, not "
                                                  + std::to_string(expected.size() - 1));
    for (size_t i = 0; i < got.size(); ++i)
        FUZZ_CHECK(got[i] == expected[i], "saved and read, '" + expected[i] + "' came back as '" + got[i] + "'");
    FuzzNote("read, saved and read again: " + std::to_string(got.size() - 1) + " views");
    FuzzClearWorkFolder();
    return 0;
}
