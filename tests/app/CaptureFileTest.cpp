// A capture of the simulator's scan saved as a data file: its samples follow its text part
// and the delimiter, and the file opens again to the same data set.
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "control/TipScan.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "tests/control/TipScanDataSetCompare.h"
#include "tests/support/FileBytes.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Ten minutes (600000 ms), the bound on the wait for the capture to finish.
constexpr int kLongRunMs = 600000;

class CaptureFileTest : public CSimulatorFixture
{
protected:
    bool StartsReady() const override { return true; }
};

TEST_F(CaptureFileTest, ASavedCaptureHoldsItsSamplesAfterTheTextAndReopensEqual)
{
    TessaroApp& app = *GetTessaroApp();
    // Documents are indexed from 0, so the count before the capture is the index of the document
    // it adds: with 0 open, the new one is GetDocument(0).
    const int before = app.GetDocumentCount();
    scan->Trigger(CTipScan::CmdCaptureDataSet);
    ASSERT_TRUE(RunUntil([&] { return app.GetDocumentCount() == before + 1 && Idle(); }, kLongRunMs)) << TraceDump();
    TessaroDoc* doc = app.GetDocument(before);
    // Data found in no file yet.
    EXPECT_TRUE(doc->IsModified());
    CDataSet& captured = *doc->GetDataSet();
    size_t samples = 0;
    for (int c = 0; c < captured.GetChannelCount(); ++c) {
        for (int f = 0; f < captured.GetFrameCount(c); ++f) {
            // A frame without a buffer adds nothing to the sum.
            if (const CDataBuffer* buffer = captured.GetBuffer(c, f))
                samples += size_t(buffer->GetPoints()) * buffer->GetLines();
        }
    }
    // With no samples, the size check below would pass for a file that holds only text and
    // delimiter.
    ASSERT_GT(samples, 0u);

    const CString path = Environment().GetWorkFolder() + "/capture.tqd";
    ASSERT_TRUE(doc->DoSave(path, TRUE));
    EXPECT_FALSE(doc->IsModified());
    const auto bytes = ReadFileBytes(path.Str());
    ASSERT_TRUE(bytes.has_value());
    const size_t text = bytes->find("\r\n#!");
    ASSERT_NE(text, std::string::npos);
    // One byte per sample and nothing after them: 300 bytes of text, the 4 of the delimiter and
    // two 100 x 50 buffers make 10304.
    EXPECT_EQ(bytes->size(), text + 4 + samples);

    CDataSet kept;
    // captured refers to the document's own data set, so the copy must be made before the document
    // closes.
    kept.CopyFrom(&captured, TRUE, TRUE);
    doc->OnCloseDocument();
    // Null when the open fails and also when the document is of another type.
    auto* reopened = dynamic_cast<TessaroDoc*>(app.OpenDocumentFile(path));
    ASSERT_NE(reopened, nullptr);
    ExpectSameDataSet(*reopened->GetDataSet(), kept, true);
    EXPECT_FALSE(reopened->IsModified());
}
} // namespace
