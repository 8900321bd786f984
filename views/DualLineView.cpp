/*
 * Composes two profiles into one drawing: the line remembered for the view's own buffer and the
 * line remembered for a partner from the same data set. Line and data events of either buffer
 * refresh that buffer's remembered index and redraw both curves, while ComposeProfiles works from
 * the remembered indices alone. DrawProfiles and ComposeCurves both end in ComposeProfiles, which
 * lends the single line operation to the partner for a moment. FindPartner needs m_buffer to be
 * set first, because it tells the partner from the own buffer by comparing pointers.
 */
#include "views/DualLineView.h"

#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "platform/Dc.h"
#include "views/BufferView.h"
#include "views/DualLineViewArea.h"
#include "views/LineOperation.h"

#include <algorithm>

namespace
{
constexpr COLORREF kZeroLineDarkGrey = RGB(64, 64, 64);
constexpr COLORREF kPartnerGrey = RGB(128, 128, 128);
constexpr COLORREF kPartnerClipped = RGB(128, 0, 0);
constexpr COLORREF kOwnBlack = RGB(0, 0, 0);
constexpr COLORREF kOwnClipped = RGB(255, 0, 0);
} // namespace

// The base class is told to defer its initialization, since virtual calls made from a base
// constructor would not reach the overrides here, such as MakeArea and GetTitle. Init runs last,
// when the own line and the partner are already known.
CDualLineView::CDualLineView(CBufferView* owner) : CLineView(owner, kDeferInit)
{
    if (m_buffer) {
        m_ownLine = m_buffer->GetCurLine();
        m_ownShown = TRUE;
    }
    FindPartner();
    Init();
}

CDualLineView::~CDualLineView() = default;

CLineViewArea* CDualLineView::MakeArea()
{
    return new CDualLineViewArea(this);
}

void CDualLineView::OnDestroyed()
{
    if (m_partner)
        m_partner->RemoveListener(CEventListener(this, &CDualLineView::OnPartnerEvent));
    m_partner = nullptr;
    CLineView::OnDestroyed();
}

void CDualLineView::FindPartner()
{
    // Unregistering first makes repeated calls harmless: no listener stays behind on the old
    // partner, and the same partner found again is not registered twice.
    if (m_partner)
        m_partner->RemoveListener(CEventListener(this, &CDualLineView::OnPartnerEvent));
    m_partner = nullptr;
    m_partnerShown = FALSE;
    if (!m_buffer)
        return;
    CBufferView* owner = GetOwner();
    CDataSet* dataSet = owner ? owner->GetDataSet() : nullptr;
    if (!dataSet)
        return;
    const int id = dataSet->GetChannelId(owner->GetFrame());
    // Walks the channels that share the id and takes the first whose buffer is not the own one. If
    // channels 0 and 2 share it, a view of channel 0 skips its own buffer and gets channel 2, and
    // a view of channel 2 gets channel 0.
    for (int channel = dataSet->FindChannelById(id); channel >= 0; channel = dataSet->FindNextChannelById(id, channel)) {
        CDataBuffer* buffer = dataSet->GetBuffer(channel, owner->GetChannel());
        if (buffer && buffer != m_buffer) {
            m_partner = buffer;
            break;
        }
    }
    if (!m_partner)
        return;
    m_partnerLine = m_partner->GetCurLine();
    m_partnerShown = TRUE;
    m_partner->AddListener(CEventListener(this, &CDualLineView::OnPartnerEvent));
}

CString CDualLineView::GetTitle() const
{
    CString title = CLineView::GetTitle();
    if (m_buffer && m_partner)
        title += " + " + m_partner->GetName();
    return title;
}

void CDualLineView::DrawProfiles(CDC* dc, int x, int y, BOOL live)
{
    DrawComposed(dc, x, y, live, [this](SProfile* profile) { ComposeProfiles(profile); });
}

BOOL CDualLineView::ComposeCurves(SProfile* profile)
{
    // The frame has to be filled before composing, because ComposeProfiles takes the number of
    // points from it.
    if (!FrameOf(0, 0, &profile->frame))
        return FALSE;
    ComposeProfiles(profile);
    return TRUE;
}

void CDualLineView::ComposeProfiles(SProfile* profile)
{
    const SProfileFrame& frame = profile->frame;
    profile->zeroLine = TRUE;
    profile->zeroColour = kZeroLineDarkGrey;
    // The one line operation serves both buffers: it is pointed at the partner for its curve and
    // always back at the own buffer, which everything else reads through it.
    bool switched = false;
    if (m_partner && m_partnerShown) {
        m_lineOp->SetSource(m_partner);
        switched = true;
        if (const signed char* row = m_lineOp->Apply(m_partnerLine)) {
            // A shorter partner ends its curve early and a longer one is cut: with 512 points in
            // the frame, 256 partner points give 256 and 1024 give 512. The row is copied, so the
            // curve no longer depends on the operation once that is switched back.
            const int count = std::min<int>(frame.points, m_partner->GetPoints());
            profile->curves.push_back({std::vector<signed char>(row, row + std::max(0, count)), kPartnerGrey, kPartnerClipped});
        }
    }
    if (m_ownShown || switched)
        m_lineOp->SetSource(m_buffer);
    if (m_ownShown) {
        if (const signed char* row = m_lineOp->Apply(m_ownLine))
            profile->curves.push_back({std::vector<signed char>(row, row + std::max(0, frame.points)), kOwnBlack, kOwnClipped});
    }
}

void CDualLineView::TakeCurrentLines()
{
    if (m_buffer) {
        m_ownLine = m_buffer->GetCurLine();
        m_ownShown = TRUE;
    }
    if (m_partner) {
        m_partnerLine = m_partner->GetCurLine();
        m_partnerShown = TRUE;
    }
}

void CDualLineView::OnBufferEvent(CEventInfo* info)
{
    // Both curves stay hidden until a later event or RefreshCurves shows them again; the partner's
    // needs an event of its own or RefreshCurves.
    if (CDataBuffer::IsDescriptionChange(info->GetId())) {
        m_ownShown = FALSE;
        m_partnerShown = FALSE;
        DrawCurvesNow();
        UpdateLabels();
        return;
    }
    switch (info->GetId()) {
    case 1:
        // The pointer is dropped without a call on the buffer; the null checks elsewhere then skip
        // it.
        m_buffer = nullptr;
        m_ownShown = FALSE;
        break;
    case CDataBuffer::kDataChanged:
        if (m_buffer && !m_buffer->HasData()) {
            ClearCurves();
            break;
        }
        [[fallthrough]];
    case CDataBuffer::kLineChanged:
        if (m_buffer && m_buffer->HasData()) {
            m_ownLine = m_buffer->GetCurLine();
            m_ownShown = TRUE;
            DrawCurvesNow();
        }
        break;
    default:
        break;
    }
}

void CDualLineView::OnPartnerEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case 1:
        m_partner = nullptr;
        m_partnerShown = FALSE;
        break;
    // The title contains the partner's name, so the labels have to follow it.
    case CDataBuffer::kNameChanged:
        UpdateLabels();
        break;
    case CDataBuffer::kLineChanged:
    case CDataBuffer::kDataChanged:
        if (m_partner && m_partner->HasData()) {
            m_partnerLine = m_partner->GetCurLine();
            m_partnerShown = TRUE;
            DrawCurvesNow();
        }
        break;
    default:
        break;
    }
}

void CDualLineView::OnBufferTaken()
{
    // The own line index is left as it was; a line or data event or RefreshCurves brings it up to
    // date.
    if (!m_buffer)
        m_ownShown = FALSE;
    FindPartner();
}

void CDualLineView::RefreshCurves()
{
    if (m_buffer) {
        TakeCurrentLines();
        DrawCurvesNow();
    }
}
