/*
 * Feeds hand-built sweep payloads to the feedback block and checks the buffers it fills and the
 * Bode plot documents it opens from them. SweepBlock and Interleaved build a payload, Deliver
 * passes it in as an 'F' reply, and Amplitude and Phase read the result from the block's sweep
 * data. JobSent and JobDone for job 120 frame a running sweep where a test needs one. Opened
 * documents stay with the application, so TearDown closes them before the base fixture is taken
 * down.
 */
#include "tests/control/FeedbackControlFixture.h"

#include "app/ChildFrame.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"

#include <cstdint>
#include <vector>

namespace
{
// An 'F' payload: "<mask>,<count>," and the values as little-endian 16-bit words.
std::string SweepBlock(const std::string& mask, const std::string& count, const std::vector<int>& values)
{
    // The count is a text of its own and is not taken from the values, which lets a test build a
    // block whose count and data disagree.
    std::string payload = mask + "," + count + ",";
    for (int v : values) {
        // Going through 16 bits keeps the two's complement pattern of negative values: -256
        // becomes 0xFF00 and is sent as the bytes 00 FF.
        const auto word = static_cast<uint16_t>(static_cast<int16_t>(v));
        payload += static_cast<char>(word & 0xFF);
        payload += static_cast<char>(word >> 8);
    }
    return payload;
}

// Puts the amplitude of a point directly before its phase, so count points give twice as many
// words. The plain function pointers accept only lambdas without captures.
std::vector<int> Interleaved(int count, int (*amplitude)(int), int (*phase)(int))
{
    std::vector<int> values;
    for (int j = 0; j < count; ++j) {
        values.push_back(amplitude(j));
        values.push_back(phase(j));
    }
    return values;
}
} // namespace

class FeedbackControlSweepTest : public FeedbackControlFixture
{
protected:
    void TearDown() override
    {
        CloseDocuments();
        FeedbackControlFixture::TearDown();
    }

    void CloseDocuments()
    {
        // The loop ends because destroying a frame takes its document out of the application's
        // list. The assertion leaves the function if a document has no view, where the loop could
        // otherwise not go on.
        while (App().GetDocumentCount() > 0) {
            TessaroDoc* doc = App().GetDocument(0);
            CWnd* frame = doc->GetView() ? doc->GetView()->GetParent() : nullptr;
            ASSERT_NE(frame, nullptr);
            frame->DestroyWindow();
        }
    }

    // Both are looked up again on each call, and the result can be null: head type 6 has no phase
    // buffer.
    CDataBuffer* Amplitude() { return block->GetSweepData()->GetBuffer(0, 0); }
    CDataBuffer* Phase() { return block->GetSweepData()->GetBuffer(0, 2); }
    void Deliver(const std::string& payload) { link->Deliver('F', payload); }
};

TEST_F(FeedbackControlSweepTest, BuffersFollowTheSweepParameters)
{
    ASSERT_NE(Amplitude(), nullptr);
    ASSERT_NE(Phase(), nullptr) << "head type 7";
    // 80000 Hz in steps of 100 Hz are 800 intervals and thus 801 points; the 1000 Hz step below
    // gives 81.
    EXPECT_EQ(Amplitude()->GetPoints(), 801);
    EXPECT_EQ(Amplitude()->GetDimName(0), CString("Frequency"));
    EXPECT_EQ(Amplitude()->GetDimUnit(0), CString("Hz"));
    EXPECT_EQ(Amplitude()->GetDimMin(0), 129999.99895691872);
    // The end is not 210000, because the rounded step word stands for 100.0017 Hz and 800 such
    // steps add up to 80001.354 Hz.
    EXPECT_NEAR(Amplitude()->GetDimMin(0) + Amplitude()->GetDimRange(0), 210001.353, 0.001);
    EXPECT_EQ(Amplitude()->GetDimName(2), CString("Amplitude"));
    EXPECT_EQ(Amplitude()->GetDimRange(2), 5.0) << "a quarter of LeverAmp at fraction 2";
    EXPECT_EQ(Phase()->GetDimName(2), CString("Phase"));
    EXPECT_EQ(Phase()->GetDimUnit(2), CString("\xB0"));
    EXPECT_EQ(Phase()->GetDimRange(2), 180.0);
    Set(FC::ParamSweepStepFrq, 1000.0);
    EXPECT_EQ(Amplitude()->GetPoints(), 81);
    EXPECT_EQ(Phase()->GetPoints(), 81);
}

TEST_F(FeedbackControlSweepTest, BlocksFillAmplitudeAndPhase)
{
    // Mask 5: amplitude (bit 0) and phase (bit 2), interleaved by point.
    const auto values = Interleaved(
        301, [](int j) { return j == 7 ? 1000 : j; }, [](int j) { return j == 0 ? -1 : j == 1 ? -256 : 256 * (j % 100); });
    Deliver(SweepBlock("5", "301", values));
    ASSERT_EQ(Amplitude()->GetPoints(), 301);
    ASSERT_EQ(Phase()->GetPoints(), 301);
    const signed char* amplitude = Amplitude()->GetLine(0);
    const signed char* phase = Phase()->GetLine(0);
    // The divisor follows from the largest value, 1000 / 128 + 1 = 8 in whole numbers, which
    // brings the samples into the range of a signed char. Point 100 becomes 100 / 8 = 12.
    EXPECT_EQ(amplitude[7], 125) << "1000 / 8";
    EXPECT_EQ(amplitude[100], 12);
    // The scale grows with the divisor, so that stored values times scale still give the measured
    // amplitude; the minimum is minus half the range.
    EXPECT_DOUBLE_EQ(Amplitude()->GetDimRange(2), 20.0 * 8 / 512);
    EXPECT_DOUBLE_EQ(Amplitude()->GetDimMin(2), -20.0 * 8 / 1024);
    // Phase words are divided by a fixed 256, so 1280 at point 5 gives 5. Division truncates
    // toward zero; a right shift would turn -1 into -1 instead of 0.
    EXPECT_EQ(phase[0], 0) << "-1 truncates to 0";
    EXPECT_EQ(phase[1], -1);
    EXPECT_EQ(phase[5], 5);
    EXPECT_EQ(Phase()->GetDimRange(2), 180.0) << "the phase keeps its scale";

    // A new count resizes.
    Deliver(SweepBlock("1", "3", {127, -127, 0}));
    EXPECT_EQ(Amplitude()->GetPoints(), 3);
    EXPECT_EQ(Amplitude()->GetLine(0)[1], -127) << "divisor 1";
    // Mask 1 carries amplitude only, so the phase buffer keeps its old size and the two can
    // differ.
    EXPECT_EQ(Phase()->GetPoints(), 301);
}

TEST_F(FeedbackControlSweepTest, MalformedBlocksAreDroppedAndChangeNothing)
{
    Deliver(SweepBlock("5", "4", {10, 20, 30, 40, 50, 60, 70, 80}));
    ASSERT_EQ(Amplitude()->GetPoints(), 4);
    // A copy of the good block's points. The bad payloads run one after another against it, so the
    // first to change anything fails at its own step.
    const std::vector<signed char> before(Amplitude()->GetLine(0), Amplitude()->GetLine(0) + 4);
    const std::string bad[] = {
        SweepBlock("5", "4", {10, 20, 30, 40, 50, 60, 70}),  // one value short
        SweepBlock("5", "0", {}),
        SweepBlock("5", "-1", {1, 2}),
        SweepBlock("1", "32767", {1, 2, 3}),
        SweepBlock("0", "4", {1, 2, 3, 4}),
        SweepBlock("256", "2", {1, 2}),  // low 8 bits empty
        "5",
        "5,4",
        "",
    };
    for (const std::string& payload : bad) {
        Deliver(payload);
        ASSERT_EQ(Amplitude()->GetPoints(), 4);
        EXPECT_EQ(std::vector<signed char>(Amplitude()->GetLine(0), Amplitude()->GetLine(0) + 4), before);
    }
}

// The same helpers with head type 6, for which the block has no phase channel.
class FeedbackControlOtherHeadTest : public FeedbackControlSweepTest
{
protected:
    long InitialHeadType() const override { return 6; }
};

TEST_F(FeedbackControlOtherHeadTest, AmplitudeOnlyButStillInterleaved)
{
    EXPECT_EQ(Phase(), nullptr);
    // The phase words must be skipped and must not count for the divisor: with 5000 included it
    // would be 5000 / 128 + 1 = 40, and point 100 would read 2 instead of 33.
    const auto values = Interleaved(
        301, [](int j) { return j; }, [](int) { return 5000; });
    Deliver(SweepBlock("5", "301", values));
    ASSERT_EQ(Amplitude()->GetPoints(), 301);
    EXPECT_EQ(Amplitude()->GetLine(0)[100], 33) << "divisor 300 / 128 + 1 = 3";
}

TEST_F(FeedbackControlSweepTest, BodePlotOpensADocumentWithACopy)
{
    Deliver(SweepBlock("5", "3", {100, 10, 50, 20, 0, 30}));
    const int viewsBefore = CDataSetView::GetViewListCount();
    auto* view = dynamic_cast<TessaroView*>(block->ShowBodePlot());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(CDataSetView::GetViewListCount(), viewsBefore + 1) << "the temporary view is gone";
    ASSERT_EQ(App().GetDocumentCount(), 1);
    TessaroDoc* doc = view->GetDocument();
    EXPECT_TRUE(doc->IsModified());
    CDataSetView* shown = view->GetDataSetView();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetViewCount(), 2);
    for (int i = 0; i < 2; ++i) {
        CBufferView* bufferView = shown->GetViewAt(i);
        EXPECT_EQ(bufferView->GetChannel(), i == 0 ? 0 : 2);
        EXPECT_EQ(bufferView->GetFrame(), 0);
        EXPECT_EQ(bufferView->GetViewKind(), 0);
        EXPECT_EQ(bufferView->GetLineOperation(), 0);
        EXPECT_EQ(bufferView->GetGraphMode(), 1);
    }
    // The document's window is sized for the temporary view's outer size plus 6.
    CRect client;
    view->GetParent()->GetClientRect(&client);
    // An outer size of 300 by 350 plus 6 in both directions.
    EXPECT_EQ(client.Width(), 306);
    EXPECT_EQ(client.Height(), 356);

    // A copy: a later sweep leaves it alone.
    CDataBuffer* copy = doc->GetDataSet()->GetBuffer(0, 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, Amplitude());
    EXPECT_EQ(copy->GetLine(0)[0], 100);
    Deliver(SweepBlock("5", "3", {1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(copy->GetLine(0)[0], 100);
}

TEST_F(FeedbackControlSweepTest, BodePlotWithoutAMainWindowMakesNothing)
{
    const int viewsBefore = CDataSetView::GetViewListCount();
    CWnd* mainWindow = App().GetMainWnd();
    App().SetMainWnd(nullptr);  // no main window: no new document
    auto* view = dynamic_cast<TessaroView*>(block->ShowBodePlot());
    // Put back before the first check, so that a failure does not leave the application without
    // its main window.
    App().SetMainWnd(mainWindow);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(App().GetDocumentCount(), 0);
    EXPECT_EQ(CDataSetView::GetViewListCount(), viewsBefore);
}

TEST_F(FeedbackControlOtherHeadTest, BodePlotHasOneView)
{
    auto* view = dynamic_cast<TessaroView*>(block->ShowBodePlot());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDataSetView()->GetViewCount(), 1);
}

TEST_F(FeedbackControlSweepTest, CommandSixDuringASweepOpensOneDocumentPerBlock)
{
    block->Trigger(5);
    JobSent(120);
    // While job 120 runs, command 6 opens nothing itself but makes each arriving block open a
    // document. The end of the job ends this, so the third block adds none.
    block->Trigger(6);
    EXPECT_EQ(App().GetDocumentCount(), 0);
    Deliver(SweepBlock("1", "2", {1, 2}));
    Deliver(SweepBlock("1", "2", {3, 4}));
    EXPECT_EQ(App().GetDocumentCount(), 2);
    JobDone(120);
    Deliver(SweepBlock("1", "2", {5, 6}));
    EXPECT_EQ(App().GetDocumentCount(), 2);
    // Without a sweep command 6 opens one at once.
    block->Trigger(6);
    EXPECT_EQ(App().GetDocumentCount(), 3);
}

TEST_F(FeedbackControlSweepTest, CalibrationPlotsStayUnmodified)
{
    SetMode(3);
    SetBool(FC::ParamCalRefPlotGraph, true);
    block->Trigger(8);
    JobSent(120);
    std::vector<int> fine(301 * 2, 0);
    fine[300] = 1000;  // point 150, amplitude
    link->Deliver('F', SweepBlock("5", "301", fine));
    JobDone(120);
    ASSERT_EQ(App().GetDocumentCount(), 1);
    // A plot that the user asks for is marked as modified, while one made by the search is not.
    EXPECT_FALSE(App().GetDocument(0)->IsModified());
    // The group has to be selected first, because GetInfo takes only the name of the entry.
    block->GetSweepData()->SelectGroup("Bodeplot");
    EXPECT_GT(block->GetSweepData()->GetInfo("FrqPeak").GetLength(), 0);
}

TEST_F(FeedbackControlSweepTest, ClosingTheDocumentLeavesNoListenerOnTheSweepData)
{
    ASSERT_NE(block->ShowBodePlot(), nullptr);
    CloseDocuments();
    // The sweep data set still announces its changes; nobody freed may hear them.
    Deliver(SweepBlock("5", "3", {1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(App().GetDocumentCount(), 0);
}
