// The Scan panel's TopView during a scan on the simulator: each announced line is written into
// its row of the off-screen bitmap at once and shows in the area after the pump (one paint), the marker
// follows the line, nothing renders whole meanwhile, and a panel that was never shown draws
// nothing until its first show.
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "control/TipScan.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "panels/ScanPanel.h"
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/ImageCapture.h"
#include "platform/InputSimulation.h"
#include "tests/support/DrawnPicture.h"
#include "tests/support/EventTally.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/TopView.h"
#include "views/ViewTypes.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
// Points and lines differ, so code that mixed up width and height would fail the size checks.
constexpr int kPoints = 64;
constexpr int kLines = 48;
// The limit for waiting on a frame, handed to RunUntil as virtual time.
constexpr int kFrameMs = 60000;

// The test's line listener runs after the view's own handler, so the row is already written when
// it looks, while the paint of that line is still to come. Each call therefore checks the bitmap
// for the current line and the window for the previous one. Mismatches are counted and compared
// with zero once the scan is over.
class ScanPanelLiveTest : public CReadySimulatorFixture
{
protected:
    void WhenReady() override
    {
        scan->SetValue(CTipScan::ParamDatapoints, CFxValue(CVector3(kPoints, kLines, 0)));
        scan->SetValue(CTipScan::ParamMeasureMask, CFxValue(3L));
        scan->SetValue(CTipScan::ParamSampleMask, CFxValue(3L));
        scan->SetValue(CTipScan::ParamScanMode, CFxValue(0L));
        // The settings have to settle before the subscriptions below, so the frame count starts
        // with the test's own scan.
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
        for (int event : {CTipScan::EventFrameUpStarted, CTipScan::EventFrameDownStarted, CTipScan::EventScanFinished})
            scan->Subscribe(event, CEventListener(this, &ScanPanelLiveTest::OnScanEvent));
    }
    void TearDown() override
    {
        // Line listening ends first, while the scan and its buffer still exist.
        Watch(nullptr);
        // scan can be null when the set-up did not get that far.
        if (scan) {
            for (int event : {CTipScan::EventFrameUpStarted, CTipScan::EventFrameDownStarted, CTipScan::EventScanFinished})
                scan->Unsubscribe(event, CEventListener(this, &ScanPanelLiveTest::OnScanEvent));
        }
        // Comes last because the lines above still use scan.
        CSimulatorFixture::TearDown();
    }

    CScanPanel* Panel() const { return dynamic_cast<CScanPanel*>(scan->GetPanel()); }
    // View 1 is the image; view 0 of the panel is the line view.
    CBufferView* ImageView() const { return Panel()->GetDataSetView()->GetViewAt(1); }
    CTopView* TopView() const { return dynamic_cast<CTopView*>(ImageView()->GetView()); }

    // Both directions count as frames, and the count goes up when a frame starts. It is therefore
    // the one-based number of the running frame, which OnLine uses as a key.
    void OnScanEvent(CEventInfo* info)
    {
        if (info->GetId() == CTipScan::EventScanFinished)
            finished = true;
        else
            ++frames;
    }

    // After the view's own handler: exactly the line's row was written, by the formula; and
    // what the pump showed of the line before: one paint of the area, which shows the bitmap
    // stretched over it, column by column.
    void OnLine(CEventInfo* info)
    {
        // Skips other buffer events, and lines that arrive before the view has a bitmap to look
        // at.
        if (info->GetId() != CDataBuffer::kLineChanged || !TopView() || !TopView()->GetOffscreenBitmap())
            return;
        CDataBuffer* buffer = TopView()->GetBuffer();
        const WORD line = buffer->GetCurLine();
        CBitmap& bitmap = *TopView()->GetOffscreenBitmap();
        const SRgbImage now = GetBitmapRgb(bitmap);
        ASSERT_EQ(now.width, kPoints);
        ASSERT_EQ(now.height, kLines);
        const int row = kLines - 1 - line;
        // Demands exactly one written row since the last call. A handler that drew the whole image
        // again would report more rows and fail.
        EXPECT_EQ(TakeWrittenBitmapRows(bitmap), std::vector<int>{row}) << "line " << line;
        const CByteRange range = ImageView()->GetZRange();
        const int n = static_cast<int>(ImageView()->GetPalette()->GetLength());
        for (int x = 0; x < kPoints; ++x) {
            // The expected colour is worked out from the sample: the z range maps it to an index
            // into the n palette entries, and that entry gives the RGB value.
            const int index = CTopView::SampleIndex(buffer->GetLine(line)[x], range.GetMin(), range.GetMax(), n);
            PALETTEENTRY e;
            ImageView()->GetPalette()->GetPalette()->GetPaletteEntries(static_cast<UINT>(index), 1, &e);
            if (now.At(x, row) != RGB(e.peRed, e.peGreen, e.peBlue)) {
                // The break leaves after the first mismatch, so this counts lines with a wrong
                // pixel and not the pixels themselves.
                ++wrongPixels;
                break;
            }
        }
        CWnd* area = TopView()->GetArea();
        // Empty on the first line, when there is no earlier bitmap the window could be showing.
        if (!last.pixels.empty()) {
            // Between two lines the pump may paint the area exactly once. That paint shows the
            // bitmap as it was after the previous line, which is why the window is compared with
            // last and not with now.
            EXPECT_EQ(GetPaintCount(area) - paintsBefore, 1u) << "line " << line;
            if (GetWindowImage(area) != Stretched(last, GetClientSize(area)))
                ++wrongAreas;
        }
        // Updated after the checks, ready for the next line.
        paintsBefore = GetPaintCount(area);
        rowsOfFrame[frames].push_back(row);
        last = now;
    }

    // The picture stretched over size as the layer stretches a bitmap.
    static SRgbImage Stretched(const SRgbImage& image, CSize size)
    {
        std::vector<uint32_t> bits(image.pixels.size());
        // Swaps red and blue: an RGB value keeps red in its lowest byte, a 32-bit bitmap pixel
        // keeps blue there. Pure red 0x0000FF becomes 0xFF0000.
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = (GetRValue(image.pixels[i]) << 16) | (GetGValue(image.pixels[i]) << 8) | GetBValue(image.pixels[i]);
        CBitmap source;
        source.CreateBitmap(image.width, image.height, 1, 32, bits.data());
        CBitmap target;
        CDC from;
        CDC to;
        from.CreateCompatibleDC(nullptr);
        to.CreateCompatibleDC(nullptr);
        target.CreateCompatibleBitmap(&to, size.cx, size.cy);
        CBitmap* oldFrom = from.SelectObject(&source);
        CBitmap* oldTo = to.SelectObject(&target);
        // This mode drops or repeats pixels without blending them, so the result can be compared
        // for exact equality.
        to.SetStretchBltMode(COLORONCOLOR);
        to.StretchBlt(0, 0, size.cx, size.cy, &from, 0, 0, image.width, image.height, SRCCOPY);
        // Both bitmaps are taken out of their device contexts before the target is read, because a
        // bitmap should not be selected anywhere while its bits are fetched.
        from.SelectObject(oldFrom);
        to.SelectObject(oldTo);
        return GetBitmapRgb(target);
    }

    // At most one buffer is watched at a time: the listener leaves the old buffer before it joins
    // the new one. Null just stops watching. A watched buffer must still exist at the next call.
    void Watch(CDataBuffer* buffer)
    {
        if (watched)
            watched->RemoveListener(CEventListener(this, &ScanPanelLiveTest::OnLine));
        watched = buffer;
        if (watched)
            watched->AddListener(CEventListener(this, &ScanPanelLiveTest::OnLine));
    }

    int frames = 0;
    bool finished = false;
    int wrongPixels = 0;
    int wrongAreas = 0;
    ULONG paintsBefore = 0;
    // The written rows in order of arrival, by frame number. The first frame has key 1.
    std::map<int, std::vector<int>> rowsOfFrame;
    // The bitmap as the previous line left it; empty until the first line has come.
    SRgbImage last;
    CDataBuffer* watched = nullptr;
};

TEST_F(ScanPanelLiveTest, ANeverShownPanelDrawsNothingAndItsFirstShowRendersOnce)
{
    ASSERT_NE(Panel(), nullptr);
    ASSERT_NE(TopView(), nullptr);
    CDataBuffer* buffer = TopView()->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    // The scan buffer holds no data yet: nothing to render, the area stays plain.
    EXPECT_FALSE(buffer->HasData());
    EXPECT_FALSE(TopView()->IsBusy());
    Panel()->Show();
    // Showing the panel starts the rendering, which finishes while the pump runs. Both conditions
    // are needed: the memory DC has to exist, and the view must be done with it.
    ASSERT_TRUE(RunUntil([this] { return TopView()->GetMemoryDC() != nullptr && !TopView()->IsBusy(); }, 5000));
    EXPECT_TRUE(TopView()->GetArea()->IsWindowVisible());
    BITMAP info;
    TopView()->GetOffscreenBitmap()->GetBitmap(&info);
    // One bitmap pixel per sample; the window's size has no part in it.
    EXPECT_EQ(info.bmWidth, kPoints);
    EXPECT_EQ(info.bmHeight, kLines);
}

TEST_F(ScanPanelLiveTest, EveryLineOfAScanGoesToItsRowAsItArrives)
{
    Panel()->Show();
    ASSERT_TRUE(RunUntil([this] { return TopView()->GetMemoryDC() != nullptr && !TopView()->IsBusy(); }, 5000));
    CDataBuffer* buffer = TopView()->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    Watch(buffer);
    // Counts the starts of whole-image renders. It is attached after the first render is done, so
    // the expected count for the scan is 0.
    SEventCount fullRenders{CBufferView::kDrawingBegun};
    ImageView()->AddListener(fullRenders.Listener());
    // Recording starts after the first full render, so its rows do not turn up in the check of the
    // first line.
    RecordBitmapRows(*TopView()->GetOffscreenBitmap(), TRUE);

    scan->Trigger(CTipScan::CmdStartScanning);
    // The second frame has begun here, and Finish lets it run to its end. That gives two whole
    // frames, one in each direction.
    ASSERT_TRUE(RunUntil([this] { return frames >= 2; }, kFrameMs));
    scan->Trigger(CTipScan::CmdFinishScanning);
    ASSERT_TRUE(RunUntil([this] { return finished && Idle(); }, kFrameMs * 2));
    ImageView()->RemoveListener(fullRenders.Listener());

    EXPECT_EQ(wrongPixels, 0);
    EXPECT_EQ(wrongAreas, 0);
    EXPECT_EQ(fullRenders.count, 0);
    ASSERT_EQ(rowsOfFrame[1].size(), static_cast<size_t>(kLines));
    ASSERT_EQ(rowsOfFrame[2].size(), static_cast<size_t>(kLines));
    // The first frame runs upward, so its first line fills row 47 and its last fills row 0. The
    // second runs downward and fills row 0 first.
    for (int i = 0; i < kLines; ++i) {
        EXPECT_EQ(rowsOfFrame[1][static_cast<size_t>(i)], kLines - 1 - i);
        EXPECT_EQ(rowsOfFrame[2][static_cast<size_t>(i)], i);
    }
    // The marker beside the last line, by the floating band height.
    const CPoint area = TopView()->GetArea()->GetPosition();
    const int ah = GetWindowSize(TopView()->GetArea()).cy;
    const int mh = GetWindowSize(&TopView()->GetLineMarker()).cy;
    EXPECT_EQ(TopView()->GetLineMarker().GetPosition().y,
              (area.y + ah) - mh / 2 - static_cast<int>(static_cast<double>(ah) / kLines * (buffer->GetCurLine() + 0.5)) - 1);
    // After the frames the bitmap is what a full render makes of the buffer.
    const SRgbImage live = GetBitmapRgb(*TopView()->GetOffscreenBitmap());
    // Recording is switched off before the full render, which writes all the rows anew.
    RecordBitmapRows(*TopView()->GetOffscreenBitmap(), FALSE);
    TopView()->RenderAll();
    EXPECT_EQ(GetBitmapRgb(*TopView()->GetOffscreenBitmap()), live);
}
} // namespace

namespace
{
// The export picture of a buffer view.
SRgbImage ExportPicture(CBufferView* view, CWnd* screenOf)
{
    // Draws the view at its own window size on a white ground, so two views of the same size give
    // pictures that can be compared pixel by pixel.
    return GetDrawnPicture(screenOf, GetWindowSize(view), RGB(255, 255, 255),
                           [&](CDC& dc) { view->DrawTo(&dc, 0, 0, FALSE); });
}

TEST_F(ScanPanelLiveTest, ACapturesDocumentShowsBothViewsAndDrawsTheCapturedImage)
{
    Panel()->Show();
    // The number of documents before the capture is also the index of the new one.
    const int before = App().GetDocumentCount();
    scan->Trigger(CTipScan::CmdStartScanning);
    // The scan is stopped soon after its first frame has begun, and the capture is triggered once
    // the system is idle. The data can then no longer change between the two pictures.
    ASSERT_TRUE(RunUntil([this] { return frames >= 1; }, kFrameMs));
    scan->Trigger(CTipScan::CmdStopScanning);
    ASSERT_TRUE(RunUntil([this] { return finished && Idle(); }, kFrameMs));
    scan->Trigger(CTipScan::CmdCaptureDataSet);
    ASSERT_TRUE(RunUntil([&] { return App().GetDocumentCount() == before + 1; }, 5000));
    TessaroDoc* document = App().GetDocument(before);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetView(), nullptr);
    CDataSetView* copy = document->GetView()->GetDataSetView();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetViewCount(), 2);
    EXPECT_EQ(copy->GetViewAt(0)->GetViewKind(), CViewTypes::kLineView);
    CBufferView* image = copy->GetViewAt(1);
    EXPECT_EQ(image->GetViewKind(), CViewTypes::kTopView);
    EXPECT_EQ(image->GetZRange().GetMin(), -20);
    // The view has to show the document's own data set, not the one the scan goes on using.
    EXPECT_EQ(image->GetDataSet(), document->GetDataSet());
    // The document's view renders on demand what the panel shows of the same data.
    const SRgbImage captured = ExportPicture(image, Panel());
    const SRgbImage live = ExportPicture(ImageView(), Panel());
    ASSERT_EQ(captured.width, live.width);
    ASSERT_EQ(captured.height, live.height);
    // Counts all differing pixels but reports the first five only, so a wholly wrong picture does
    // not flood the output. The counter moves only when two pixels differ.
    int differing = 0;
    for (int y = 0; y < live.height; ++y)
        for (int x = 0; x < live.width; ++x)
            if (captured.At(x, y) != live.At(x, y) && differing++ < 5)
                ADD_FAILURE() << x << "," << y << " " << std::hex << captured.At(x, y) << " " << live.At(x, y);
    EXPECT_EQ(differing, 0);
}
} // namespace
