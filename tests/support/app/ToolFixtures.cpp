/*
 * Builds a synthetic scan and puts it on screen in real view windows, so that tests can press and
 * drag on its image area. ShowF64 makes the data set if there is none, then the host window, the
 * set view in it and the buffer view in that; ResizeToA300, DataView and Area reach their window
 * through that buffer view, so they have nothing to work on before it. TearDown goes the other
 * way: the windows are destroyed first, and the data set they show is freed after them.
 */
#include "tests/support/app/ToolFixtures.h"

#include "core/DataBuffer.h"
#include "core/ByteRange.h"
#include "core/BaseWnd.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ViewArea.h"

namespace
{
constexpr int kPaletteEntries = 256;
constexpr int kSetViewWidth = 700;
constexpr int kSetViewHeight = 600;
} // namespace

void ToolFixture::TearDown()
{
    if (m_set && m_set->GetSafeHwnd())
        m_set->DestroyWindow();
    m_set = nullptr;
    m_bufferView = nullptr;
    if (m_host.GetSafeHwnd())
        m_host.DestroyWindow();
    // Messages still queued are dropped before the data set goes, so that none of them is handled
    // without it.
    App().DiscardMessages();
    m_dataSet.reset();
    TessaroTest::TearDown();
}

CDataSet* ToolFixture::MakeF64DataSet()
{
    // A second call frees the data set of the first, so pointers taken from that one end here.
    m_dataSet = std::make_unique<CDataSet>();
    m_dataSet->AddChannel("ForwardScan", -1, 0);
    m_dataSet->SetFrameCount(0, 1);
    m_dataSet->CreateBuffer(0, 0, kF64Side, kF64Side, 0);
    CDataBuffer* buffer = m_dataSet->GetBuffer(0, 0);
    const char* names[] = {"X", "Y", "Z"};
    const char* units[] = {"um", "um", "nm"};
    const double minima[] = {0, 0, -128};
    const double ranges[] = {6.4, 6.4, 254};
    for (WORD dim = 0; dim < 3; ++dim) {
        buffer->SetDimName(dim, names[dim]);
        buffer->SetDimUnit(dim, units[dim]);
        buffer->SetDimMin(dim, minima[dim]);
        buffer->SetDimRange(dim, ranges[dim]);
    }
    for (WORD line = 0; line < kF64Side; ++line) {
        signed char* row = buffer->GetLine(line);
        for (int x = 0; x < kF64Side; ++x)
            row[x] = static_cast<signed char>(line - kF64Side / 2);
    }
    buffer->SetDataChanged();
    return m_dataSet.get();
}

CBufferView* ToolFixture::ShowF64(WORD kind)
{
    if (!m_dataSet)
        MakeF64DataSet();
    // A later call keeps the host but makes both views anew, and the members then point to the
    // latest ones.
    if (!m_host.GetSafeHwnd())
        m_host.Create(nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 700), nullptr, 0);
    m_set = new CDataSetView(&m_host, TRUE, TRUE, FALSE);
    m_set->Resize(kSetViewWidth, kSetViewHeight);
    CColorPalette palette;
    palette.SetLength(kPaletteEntries);
    m_set->SetPalette(palette);
    m_set->SetDataSet(m_dataSet.get());
    m_bufferView = new CBufferView(m_set, nullptr);
    m_set->AddView(m_bufferView, nullptr);
    m_bufferView->SetLineOperation(0);
    m_bufferView->SetZRange(CByteRange(-128, 127));
    m_bufferView->SetViewSize(kF64Side);
    m_bufferView->SetGraphMode(0);
    m_bufferView->SetViewKind(kind);
    // Shown only after palette, data and view settings are in place, so the paint below sees them
    // all.
    m_set->ShowWindow(SW_SHOW);
    PaintPending();
    return m_bufferView;
}

void ToolFixture::ResizeToA300()
{
    if (CDataView* view = DataView())
        SetClientSize(view, kA300Width, kA300Height);
    PaintPending();
}

CDataView* ToolFixture::DataView() const
{
    return m_bufferView ? m_bufferView->GetView() : nullptr;
}

CViewArea* ToolFixture::Area() const
{
    CDataView* view = DataView();
    return view ? view->GetArea() : nullptr;
}

void ToolFixture::PaintPending()
{
    for (int i = 0; i < 3; ++i)
        App().ProcessPendingMessages();
}
