/*
 * Keeps the settings under which one buffer of a data set is shown and hosts the child view that
 * draws it. The data set, frame and channel lead through SelectBuffer to the current buffer, which
 * also becomes the source of the line operation. Setters store a value, bring the dependent state
 * up to date and then notify, so that listeners such as the child view find everything in place.
 * The line operation is owned; the data set and the buffer are only listened to. The caption text
 * is derived from this state by BuildCaption and drawn at once, or owed while the window is
 * hidden.
 */
#include "views/BufferView.h"

#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/ProfileSection.h"
#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/GdiObject.h"
#include "platform/SystemMetrics.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/FaceFill.h"
#include "views/LineOperation.h"
#include "views/LineOperationList.h"
#include "views/ViewArea.h"
#include "views/ViewTypes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace
{
// Counts up for the life of the process, so that sibling windows get different child ids.
UINT g_nextBufferViewId = 1;

// A converted size saturates to the 16 bits it is stored in.
WORD SaturatedSize(double value)
{
    // Limiting comes before the cast: 70000 becomes 65535, where a bare conversion to 16 bits
    // would wrap to 4464.
    const long long rounded = std::llround(std::clamp(value, 0.0, 65535.0));
    return static_cast<WORD>(rounded);
}

// A number from a file limited to a sample value.
signed char ClampedSample(LONG value)
{
    // 300 becomes 127 instead of wrapping to 44.
    return static_cast<signed char>(std::clamp<LONG>(value, -128, 127));
}
} // namespace

// A parent that is no CDataSetView leaves m_dataSetView null; Activate and OnButtonPressed allow
// for that. The text height must be measured before the caption is shown, since the caption's
// height is built from it.
CBufferView::CBufferView(CWnd* parent, CBufferView* copyFrom)
    : CEventSource(TRUE), m_dataSetView(dynamic_cast<CDataSetView*>(parent))
{
    Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), parent, g_nextBufferViewId++);
    if (GetSafeHwnd()) {
        CClientDC dc(this);
        TEXTMETRIC metrics;
        if (dc.GetTextMetrics(&metrics))
            m_textHeight = static_cast<WORD>(metrics.tmHeight);
    }
    m_palette.SetLength(CColorPalette::kDefaultLength);
    m_palette.SetMode(CColorPalette::kModeBW);
    m_captionRect = CRect(1, 1, 1 + m_imageWidth, 1 + m_textHeight + 4);
    // Starts hidden so that showing it gives the window its first size.
    ShowCaption();
    BuildCaption();
    if (copyFrom)
        CopySettings(copyFrom);
    else
        SetViewSize(256);
    // The setters called on the way here may have raised the flag, but a new view has nothing to
    // save.
    SetModified(FALSE);
}

CBufferView::~CBufferView()
{
    // A window still alive when the object goes is taken down with this object's handlers.
    if (GetSafeHwnd()) {
        // The destructor is already running, so the end of the window must not delete the object a
        // second time.
        SetAutoDelete(FALSE);
        DestroyWindow();
    }
}

// The notice goes out first, while listeners can still ask for the buffer and the data set. Both
// listeners are then taken off, as neither source may call into this object later.
void CBufferView::OnDestroyed()
{
    Notify(kDestroying);
    if (m_buffer)
        m_buffer->RemoveListener(CEventListener(this, &CBufferView::OnBufferEvent));
    if (m_dataSet)
        m_dataSet->RemoveListener(CEventListener(this, &CBufferView::OnDataSetEvent));
    m_buffer = nullptr;
    m_dataSet = nullptr;
    delete m_lineOp;
    m_lineOp = nullptr;
    m_view = nullptr;
}

// Null detaches the current data set. The old one is let go completely, with its own notice,
// before the new one is taken, so listeners never see a buffer of one set beside the other set.
// Passing the current set again only rebuilds the caption.
void CBufferView::SetDataSet(CDataSet* dataSet)
{
    if (dataSet != m_dataSet) {
        if (m_dataSet) {
            m_dataSet->RemoveListener(CEventListener(this, &CBufferView::OnDataSetEvent));
            if (m_lineOp)
                m_lineOp->SetSource(nullptr);
            if (m_buffer)
                m_buffer->RemoveListener(CEventListener(this, &CBufferView::OnBufferEvent));
            // Both pointers are null before the notice, so a listener that asks for the buffer
            // gets none instead of the old one.
            m_buffer = nullptr;
            m_dataSet = nullptr;
            Notify(kBufferSelected, nullptr);
        }
        m_dataSet = dataSet;
        if (m_dataSet) {
            m_dataSet->AddListener(CEventListener(this, &CBufferView::OnDataSetEvent));
            SelectBuffer();
        }
        Notify(kDataSetReplaced, m_dataSet);
    }
    BuildCaption();
}

// Finds the buffer for the current frame and channel, which may be none. The line operation gets
// its new source before the notice, because views read their rows through it when they redraw.
// Callers rebuild the caption afterwards.
void CBufferView::SelectBuffer()
{
    if (m_buffer)
        m_buffer->RemoveListener(CEventListener(this, &CBufferView::OnBufferEvent));
    m_buffer = m_dataSet ? m_dataSet->GetBuffer(m_frame, m_channel) : nullptr;
    if (m_lineOp)
        m_lineOp->SetSource(m_buffer);
    if (m_buffer) {
        m_buffer->AddListener(CEventListener(this, &CBufferView::OnBufferEvent));
        if (m_viewMode == 1)
            SetViewSize(m_viewSize);
    }
    Notify(kBufferSelected, m_buffer);
}

void CBufferView::SetChannel(WORD channel)
{
    SetBufferIndex(m_channel, channel, kChannelChanged);
}

void CBufferView::SetFrame(WORD frame)
{
    SetBufferIndex(m_frame, frame, kFrameChanged);
}

// index is the member itself, m_channel or m_frame, and is written before SelectBuffer because the
// lookup there reads both.
template <typename Notice>
void CBufferView::SetBufferIndex(WORD& index, WORD value, Notice notice)
{
    if (value == index)
        return;
    index = value;
    SelectBuffer();
    // Decided at compile time from the notice's payload type: a notice without payload is sent
    // bare, one with a payload gets null.
    if constexpr (std::is_void_v<typename Notice::PayloadType>)
        Notify(notice);
    else
        Notify(notice, nullptr);
    SetModified(TRUE);
    BuildCaption();
}

// Replaces the child view. A kind that cannot be created falls back to the top view, yet
// m_viewKind keeps the number asked for, and that number is what WriteIni stores.
void CBufferView::SetViewKind(WORD kind)
{
    if (kind == m_viewKind)
        return;
    if (m_view) {
        // Listener and pointer go before the window is destroyed, so that nothing called during
        // the destruction reaches the old view through this object.
        m_view->RemoveListener(CEventListener(this, &CBufferView::OnViewEvent));
        CDataView* old = m_view;
        m_view = nullptr;
        old->DestroyWindow();
        m_viewKind = CViewTypes::kNone;
    }
    {
        // What the old view covered, until the new one draws.
        CClientDC dc(this);
        CRect client;
        GetClientRect(&client);
        FillFace(&dc, CRect(0, m_captionShown ? m_captionRect.bottom : 0, client.right, client.bottom));
    }
    m_viewKind = kind;
    const CViewTypes types;
    m_view = types.CreateView(kind, this);
    if (!m_view)
        m_view = types.CreateView(CViewTypes::kTopView, this);
    if (m_view) {
        m_view->AddListener(CEventListener(this, &CBufferView::OnViewEvent));
        m_view->MoveTo(1, m_captionShown ? m_captionRect.bottom + 1 : 1);
        SetViewSize(m_viewSize);
        m_view->ShowWindow(SW_SHOW);
    }
    BuildCaption();
    SetModified(TRUE);
    // Sent last: a 3-D view answers this notice by creating its bitmap and rendering, for which
    // its size must already be set.
    Notify(kViewKindChanged, m_view);
}

// The comparison keeps a view that has already been replaced from clearing the pointer to its
// successor.
void CBufferView::ForgetView(CDataView* view)
{
    if (view == m_view)
        m_view = nullptr;
}

void CBufferView::SetLineOperation(WORD index)
{
    if (index == m_lineOpIndex)
        return;
    const CLineOperationList list;
    // An index past the end of the list means no operation. The index is kept all the same and
    // appears in the profile as given.
    CLineOperation* operation = index < list.GetCount() ? list.Create(index) : nullptr;
    delete m_lineOp;
    m_lineOpIndex = index;
    m_lineOp = operation;
    if (m_lineOp)
        m_lineOp->SetSource(m_buffer);
    BuildCaption();
    SetModified(TRUE);
    Notify(kLineOpChanged, m_lineOp);
}

void CBufferView::SetZRange(const CByteRange& range)
{
    // A range of a single value, such as 5 to 5, has no extent to spread the palette over and is
    // widened to the full sample range.
    const CByteRange wanted = range.GetMin() == range.GetMax() ? CByteRange(-128, 127) : range;
    if (!(wanted != m_zRange))
        return;
    m_zRange = wanted;
    SetModified(TRUE);
    Notify(kZRangeChanged);
}

// size is a percentage of the buffer's points in view mode 1 and a number of pixels otherwise.
// Other methods call this with the unchanged m_viewSize to refit the windows after a new buffer,
// view or graph mode; only a different size marks the view modified.
void CBufferView::SetViewSize(WORD size)
{
    const WORD old = m_viewSize;
    m_viewSize = size;
    if (m_view) {
        // 512 points at 50 percent give 256 pixels. The product is formed in 64 bits because two
        // 16-bit factors can exceed an int: 65535 times 65535 is 4294836225.
        long long wide = size;
        if (m_viewMode == 1 && m_buffer)
            wide = static_cast<long long>(m_buffer->GetPoints()) * size / 100;
        const int n = static_cast<int>(std::clamp<long long>(wide, 0, kMaxImageSide));
        int width = n;
        int height = n;
        if (m_graphMode == 1) {
            const CSize margins = m_view->GetMarginSize(static_cast<short>(n));
            width += margins.cx;
            height += margins.cy;
        }
        if (width != m_imageWidth || height != m_imageHeight) {
            m_imageWidth = width;
            m_imageHeight = height;
            m_captionRect.right = m_captionRect.left + width;
            m_captionRect.bottom = m_captionRect.top + m_textHeight + 4;
            // One pixel of frame lies on each side, and with a caption one more row separates it
            // from the view. A caption 20 high and an image 256 high need 20 + 256 + 3 = 279: the
            // caption fills rows 1 to 20, the view starts at 22 and ends at 277, and row 278 is
            // frame.
            if (m_captionShown)
                SetClientSize(width + 2, m_captionRect.Height() + height + 3);
            else
                SetClientSize(width + 2, height + 2);
            Notify(kSizeChanged);
            BuildCaption();
        }
        // Checked apart from the image size, since a newly created view can have another size
        // while the image size is unchanged. m_view is tested again because listeners have run
        // since the first test.
        if (m_view && GetWindowSize(m_view) != CSize(width, height))
            m_view->Resize(width, height);
    }
    if (old != size) {
        SetModified(TRUE);
        Notify(kViewSizeChanged);
    }
}

void CBufferView::SetViewMode(int mode)
{
    if (mode == m_viewMode)
        return;
    // Only percent mode measures in points: a change between other modes keeps the size.
    if (m_buffer && (mode == 1 || m_viewMode == 1)) {
        // The size is converted so that the image keeps about its extent: 256 pixels of a
        // 512-point buffer become 50 percent, and 50 percent becomes 256 pixels again. A buffer
        // without points gives 100 percent, which avoids a division by zero.
        const double points = m_buffer->GetPoints();
        if (mode == 1)
            m_viewSize = points >= 1 ? SaturatedSize(m_viewSize * 100.0 / points) : 100;
        else
            m_viewSize = SaturatedSize(points * m_viewSize * 0.01);
    }
    m_viewMode = mode;
    SetModified(TRUE);
    Notify(kViewModeChanged);
}

void CBufferView::SetGraphMode(int mode)
{
    if (mode == m_graphMode)
        return;
    m_graphMode = mode;
    // The margins depend on the graph mode, so the windows are refitted after the mode is stored
    // and before listeners redraw at the new size.
    SetViewSize(m_viewSize);
    SetModified(TRUE);
    Notify(kGraphModeChanged);
}

void CBufferView::ShowCaption()
{
    if (m_captionShown)
        return;
    m_captionShown = TRUE;
    m_captionRect = CRect(0, 0, m_imageWidth, m_textHeight + 4);
    m_captionRect.OffsetRect(1, 1);
    if (m_view)
        m_view->MoveTo(1, m_captionRect.bottom + 1);
    // The image keeps its size and the window grows by the caption's height plus the separating
    // row, 21 pixels for a caption 20 high. HideCaption takes the same amount away.
    SetClientSize(m_imageWidth + 2, m_imageHeight - m_captionRect.top + m_captionRect.bottom + 3);
    BuildCaption();
    Notify(kSizeChanged);
}

void CBufferView::HideCaption()
{
    if (!m_captionShown)
        return;
    m_captionShown = FALSE;
    if (m_view)
        m_view->MoveTo(1, 1);
    SetClientSize(m_imageWidth + 2, m_imageHeight + 2);
    Notify(kSizeChanged);
}

// Notifies on every call, even when the flag does not change, so listeners must put up with
// repeats.
void CBufferView::SetModified(BOOL modified)
{
    m_modified = modified;
    Notify(kModifiedSet);
}

void CBufferView::CopySettings(CBufferView* other)
{
    if (!other)
        return;
    // The data set is detached while the settings change, which spares a buffer lookup for each
    // mixture of old and new frame and channel. It also keeps SetViewMode from converting a size,
    // as that needs a buffer. Attaching it again selects the buffer once, with all settings in
    // place.
    CDataSet* dataSet = m_dataSet;
    SetDataSet(nullptr);
    SetFrame(other->GetFrame());
    SetChannel(other->GetChannel());
    SetPalette(*other->GetPalette());
    SetZRange(other->GetZRange());
    SetLineOperation(other->GetLineOperation());
    SetViewKind(other->GetViewKind());
    SetGraphMode(other->GetGraphMode());
    SetViewMode(other->GetViewMode());
    SetViewSize(other->GetViewSize());
    SetDataSet(dataSet);
}

void CBufferView::BuildCaption()
{
    CString data("No data");
    CString function("No func");
    CString view("No view");
    if (m_buffer) {
        // Frame 0 of a buffer with 256 points and 128 lines reads as the name followed by
        // [0:256,128].
        data.Format("%s[%hu:%hu,%hu]", static_cast<const char*>(m_buffer->GetDimName(2)), m_frame,
                    m_buffer->GetPoints(), m_buffer->GetLines());
    }
    if (m_lineOp)
        function = m_lineOp->GetName();
    if (m_view)
        view = m_view->GetName();
    m_captionText = data + " - " + function + " - " + view;
    if (GetSafeHwnd()) {
        // Measured with the font every context starts with; a context of the screen leaves
        // what the view owes for later.
        CClientDC dc(nullptr);
        // The text starts 2 pixels inside the caption. Parts are dropped from the right until it
        // fits; the data part stays even if it is too wide.
        const int room = m_captionRect.Width() - 2;
        if (dc.GetTextExtent(m_captionText).cx > room)
            m_captionText = data + " - " + function;
        if (dc.GetTextExtent(m_captionText).cx > room)
            m_captionText = data;
    }
    RedrawCaption();
}

void CBufferView::SetPalette(const CColorPalette& palette)
{
    m_palette = palette;
    Invalidate(TRUE);
    Notify(kPaletteReplaced);
}

BOOL CBufferView::IsBusy() const
{
    return m_view ? m_view->IsBusy() : FALSE;
}

void CBufferView::Activate()
{
    if (m_dataSetView && CDataSetView::GetActive() != m_dataSetView)
        m_dataSetView->Activate();
    Highlight();
    // Sent even when the view was highlighted before, in which case Highlight itself stays silent.
    Notify(kActivated, this);
}

void CBufferView::Highlight()
{
    if (m_highlighted)
        return;
    m_highlighted = TRUE;
    RedrawCaption();
    Notify(kHighlightChanged);
}

void CBufferView::Deactivate()
{
    if (!m_highlighted)
        return;
    // A tool at work in the image area ends before the highlight goes. Not every view has an area.
    if (m_view) {
        if (CViewArea* area = m_view->GetArea())
            area->EndTool();
    }
    m_highlighted = FALSE;
    RedrawCaption();
    Notify(kHighlightChanged);
}

void CBufferView::OnButtonPressed()
{
    if (m_highlighted)
        return;
    // The parent can forbid the selection; without a data set view nothing does.
    if (m_dataSetView && !m_dataSetView->IsSelectable())
        return;
    Activate();
}

void CBufferView::OnLButtonDown(UINT, CPoint)
{
    OnButtonPressed();
    Default();
}

void CBufferView::OnRButtonDown(UINT, CPoint)
{
    OnButtonPressed();
    Default();
}

// Copies all that PaintCaption needs, so that an owed drawing shows the state it was owed for,
// whatever the members hold by then.
CBufferView::SCaption CBufferView::CaptionNow() const
{
    SCaption caption;
    caption.shown = m_captionShown;
    caption.highlighted = m_highlighted;
    caption.text = m_captionText;
    caption.caption = m_captionRect;
    GetClientRect(&caption.client);
    return caption;
}

// TRUE lets RedrawCaption put the drawing off. That is allowed only while the window is hidden and
// while the new drawing would completely cover the one already owed, as just one state is
// remembered.
BOOL CBufferView::CanOweCaption(const SCaption& caption) const
{
    if (IsWindowVisible())
        return FALSE;
    // The text lies inside the caption's filled rectangle, or under the frame's edge drawn
    // after it, when the caption holds the font's cell below its offset of 2 and reaches the
    // edge on the other sides.
    static const int cell = [] {
        // Measured once and kept. If measuring fails, the huge height makes every shown caption
        // count as too low, so it is drawn at once; half of INT_MAX leaves room for adding the
        // offset of 2.
        CClientDC screen(nullptr);
        CFont font;
        font.Attach(CreateCaptionFont());
        CFont* old = screen.SelectObject(&font);
        TEXTMETRIC metrics{};
        const BOOL measured = screen.GetTextMetrics(&metrics);
        screen.SelectObject(old);
        return measured ? static_cast<int>(metrics.tmHeight) : INT_MAX / 2;
    }();
    if (caption.shown && (caption.caption.Height() < 2 + cell || caption.caption.right < caption.client.right - 2 ||
                          caption.caption.left > caption.client.left + 2 || caption.caption.top > caption.client.top + 2))
        return FALSE;
    // Each drawing then sets every pixel of its place: the next one with the same place
    // covers it.
    return !m_captionOwed || (m_owedCaption.shown == caption.shown && m_owedCaption.caption == caption.caption &&
                              m_owedCaption.client == caption.client);
}

void CBufferView::RedrawCaption()
{
    if (!GetSafeHwnd())
        return;
    SCaption caption = CaptionNow();
    if (CanOweCaption(caption)) {
        // A newer state replaces the owed one, so a run of changes to a hidden window costs a
        // single drawing.
        m_owedCaption = std::move(caption);
        m_captionOwed = TRUE;
        OweDrawing();
        return;
    }
    CClientDC dc(this);
    PaintCaption(&dc, 0, 0, TRUE, caption);
}

void CBufferView::OnDrawOwed()
{
    if (!m_captionOwed)
        return;
    // The flag is cleared and the state moved out before a context of this window is opened,
    // because opening one can itself call for the owed drawing.
    m_captionOwed = FALSE;
    const SCaption caption = std::move(m_owedCaption);
    CClientDC dc(this);
    PaintCaption(&dc, 0, 0, TRUE, caption);
}

void CBufferView::DrawCaption(CDC* dc, int x, int y, BOOL live)
{
    PaintCaption(dc, x, y, live, CaptionNow());
}

// Works from the given state and not from the members. (x, y) shifts everything, for drawing into
// a foreign context, and SaveDC with RestoreDC gives that context back with its pen, colours and
// background mode.
void CBufferView::PaintCaption(CDC* dc, int x, int y, BOOL live, const SCaption& state)
{
    CRect caption = state.caption;
    caption.OffsetRect(x, y);
    const int saved = dc->SaveDC();
    dc->SelectStockObject(NULL_PEN);
    if (state.shown) {
        // Print and export always show the highlight colours.
        const BOOL lit = state.highlighted || !live;
        dc->SetTextColor(GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_INACTIVECAPTIONTEXT));
        const COLORREF back = GetSysColor(lit ? COLOR_HIGHLIGHT : COLOR_INACTIVECAPTION);
        CBrush brush(back);
        dc->FillRect(&caption, &brush);
        CFont font;
        font.Attach(CreateCaptionFont());
        CFont* oldFont = dc->SelectObject(&font);
        dc->SetBkMode(TRANSPARENT);
        dc->TextOut(caption.left + 2, caption.top + 2, state.text);
        dc->DrawEdge(&caption, EDGE_RAISED, BF_SOFT | BF_BOTTOM);
        // The font must leave the context before its object goes out of scope at the end of this
        // block; RestoreDC would come too late.
        dc->SelectObject(oldFont);
        // The row between the caption and the view is nobody else's: a view that grew would
        // keep its old right edge there.
        FillFace(dc, CRect(caption.left, caption.bottom, caption.right, caption.bottom + 1));
    }
    CRect client = state.client;
    client.OffsetRect(x, y);
    dc->DrawEdge(&client, EDGE_RAISED, BF_SOFT | BF_RECT);
    dc->RestoreDC(saved);
}

void CBufferView::OnPaint()
{
    {
        CPaintDC dc(this);
        DrawCaption(&dc, 0, 0, TRUE);
    }
    if (m_view)
        m_view->Invalidate(TRUE);
}

void CBufferView::DrawTo(CDC* dc, int x, int y, BOOL live)
{
    if (!dc)
        return;
    DrawCaption(dc, x, y, live);
    if (m_view) {
        const CPoint at = m_view->GetPosition();
        m_view->Draw(dc, x + at.x, y + at.y, live);
    }
}

// Counts the samples as the line operation delivers them, so the range suits what is displayed and
// not the raw data. Both ends then move inward past values that occur too rarely. Without buffer
// or operation the full range is returned.
CByteRange CBufferView::GetAutoZRange() const
{
    if (!m_buffer || !m_lineOp)
        return CByteRange(-128, 127);
    std::array<long long, 256> counts{};
    const WORD lines = m_buffer->GetLines();
    const WORD points = m_buffer->GetPoints();
    for (WORD line = 0; line < lines; ++line) {
        const signed char* row = m_lineOp->Apply(line);
        if (!row)
            continue;
        for (WORD x = 0; x < points; ++x)
            ++counts[static_cast<size_t>(row[x] + 128)];
    }
    const long long largest = *std::max_element(counts.begin(), counts.end());
    // At least one sample: a sparse histogram must not make every empty bin count.
    const long long threshold = std::max<long long>(1, largest / 40);
    int low = -128;
    while (low < 127 && counts[static_cast<size_t>(low + 128)] < threshold)
        ++low;
    int high = 127;
    while (high > -128 && counts[static_cast<size_t>(high + 128)] < threshold)
        --high;
    // A narrow result is widened, away from the limits where it lies close to one: 10 to 10
    // becomes 8 to 12, and 126 to 126 becomes 119 to 126.
    if (high - low < 5) {
        if (high <= 125)
            high += 2;
        else
            low = high - 5;
        if (low >= -126)
            low -= 2;
        else
            high = low + 5;
    }
    return CByteRange(static_cast<signed char>(std::clamp(low, -128, 127)),
                      static_cast<signed char>(std::clamp(high, -128, 127)));
}

// A section without a version counts as version 1. A newer one is refused before any setting is
// touched, and the reason waits for TakeLastError. A missing key reads as empty text and leaves
// its setting alone.
BOOL CBufferView::ReadIni(CProfileSection* profile, const CStringValue& section)
{
    if (!profile)
        return FALSE;
    profile->SetSection(section);
    const int version = profile->GetValue("Version", "1").ToInt();
    if (version > 1) {
        m_lastError = FileVersionMessage(version, "BufferView");
        return FALSE;
    }
    const CStringValue viewType = profile->GetValue("ViewTyp");
    const CStringValue lineOp = profile->GetValue("LineOp");
    const CStringValue channel = profile->GetValue("Channel");
    const CStringValue frame = profile->GetValue("Frame");
    const CStringValue zRange = profile->GetValue("ZRange");
    const CStringValue viewSize = profile->GetValue("ViewSize");
    const CStringValue viewMode = profile->GetValue("ViewMode");
    const CStringValue graphMode = profile->GetValue("GraphMode");

    // Detached for the same reasons as in CopySettings.
    CDataSet* dataSet = m_dataSet;
    SetDataSet(nullptr);
    if (lineOp.GetLength() > 0)
        SetLineOperation(static_cast<WORD>(lineOp.ToLong()));
    if (viewType.GetLength() > 0)
        SetViewKind(static_cast<WORD>(viewType.ToLong()));
    // Each bound is limited by itself: "-100,300" gives -100 to 127.
    if (zRange.GetLength() > 0)
        SetZRange(CByteRange(ClampedSample(zRange.Field(0, ',').ToLong()), ClampedSample(zRange.Field(1, ',').ToLong())));
    if (viewMode.GetLength() > 0)
        SetViewMode(static_cast<short>(viewMode.ToLong()));
    // Without a buffer the size is taken as pixels even in percent mode; selecting the buffer
    // again below refits the windows.
    if (viewSize.GetLength() > 0)
        SetViewSize(static_cast<WORD>(viewSize.ToLong()));
    if (graphMode.GetLength() > 0)
        SetGraphMode(static_cast<short>(graphMode.ToLong()));
    if (frame.GetLength() > 0)
        SetFrame(static_cast<WORD>(frame.ToLong()));
    if (channel.GetLength() > 0)
        SetChannel(static_cast<WORD>(channel.ToLong()));
    SetDataSet(dataSet);
    SetModified(FALSE);
    return TRUE;
}

BOOL CBufferView::WriteIni(CProfileSection* profile, const CStringValue& section)
{
    if (!profile)
        return FALSE;
    profile->SetSection(section);
    profile->SetValue("ViewTyp", CStringValue(m_viewKind));
    profile->SetValue("LineOp", CStringValue(m_lineOpIndex));
    profile->SetValue("Channel", CStringValue(m_channel));
    profile->SetValue("Frame", CStringValue(m_frame));
    // The bounds go in as int, giving text such as -128,127, which ReadIni splits at the comma.
    CStringValue range(static_cast<int>(m_zRange.GetMin()));
    range += ",";
    range += static_cast<int>(m_zRange.GetMax());
    profile->SetValue("ZRange", range);
    profile->SetValue("ViewSize", CStringValue(m_viewSize));
    profile->SetValue("ViewMode", CStringValue(static_cast<short>(m_viewMode)));
    profile->SetValue("GraphMode", CStringValue(static_cast<short>(m_graphMode)));
    SetModified(FALSE);
    return TRUE;
}

// Hands the message out once; a second call returns an empty string.
CString CBufferView::TakeLastError()
{
    CString error = m_lastError;
    m_lastError = CString();
    return error;
}

void CBufferView::OnDataSetEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case 1:
        SetDataSet(nullptr);
        break;
    case CDataSet::kChannelsChanged:
    case CDataSet::kFramesChanged:
        // The same frame and channel may now stand for another buffer, or for none.
        SelectBuffer();
        BuildCaption();
        break;
    case CDataSet::kChannelNameChanged:
        BuildCaption();
        break;
    default:
        break;
    }
}

void CBufferView::OnBufferEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case 1:
        // The pointer is cleared without taking the listener off, so later code no longer touches
        // this buffer.
        m_buffer = nullptr;
        if (m_lineOp)
            m_lineOp->SetSource(nullptr);
        BuildCaption();
        break;
    case CDataBuffer::kDimNameChanged:
        BuildCaption();
        Notify(kChannelChanged, this);
        break;
    case CDataBuffer::kSizeChanged:
        BuildCaption();
        // Only a percentage depends on the number of points; a size in pixels stays as it is.
        if (m_viewMode == 1)
            SetViewSize(m_viewSize);
        break;
    default:
        break;
    }
}

// Passes the child view's notices on in this object's name, so that listeners need not follow each
// change of the view.
void CBufferView::OnViewEvent(CEventInfo* info)
{
    if (info->GetId() == CDataView::kDrawingBegun)
        Notify(kDrawingBegun, this);
    else if (info->GetId() == CDataView::kDrawingEnded)
        Notify(kDrawingEnded, this);
}
