/*
 * Holds a set of buffer views, places them in rows below a caption and hands them a common palette
 * and data set. Two levels of selection run through the code: s_active is the one active data-set
 * view of the program, and m_current is the buffer view chosen within each data-set view. Changes
 * from above go down through SetPalette and SetDataSet; events of the buffer views come back
 * through OnBufferViewEvent, and Notify reports the outcome to listeners. AddView and RemoveView
 * keep list, listener, current view, layout and caption in step. ReadIni and WriteIni load and
 * store the arrangement.
 */
#include "views/DataSetView.h"

#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/ProfileSection.h"
#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/GdiObject.h"
#include "platform/MessageBox.h"
#include "platform/SystemMetrics.h"
#include "views/BufferView.h"
#include "views/FaceFill.h"

#include <algorithm>

namespace
{
// Each data-set view takes the next number as its child window id, so views under one parent can
// be told apart.
UINT g_nextDataSetViewId = 1;

// Made on first use, so it does not depend on the order in which static objects of other sources
// are set up. It holds the views without owning them.
CPointerList& AllViews()
{
    static CPointerList list;
    return list;
}
} // namespace

CDataSetView* CDataSetView::s_active = nullptr;

CDataSetView::CDataSetView(CWnd* parent, BOOL selectable, BOOL border, BOOL notifyDocument)
    : CEventSource(TRUE), m_selectable(selectable), m_border(border), m_notifyDocument(notifyDocument)
{
    const DWORD style = WS_CHILD | WS_VISIBLE | (border ? WS_BORDER : 0);
    // Entered before Create, so the view is already listed while its window is being made; the
    // destructor takes it out even if that fails.
    AllViews().Insert(this);
    Create(nullptr, "", style, CRect(0, 0, 100, 100), parent, g_nextDataSetViewId++);
    if (GetSafeHwnd()) {
        CClientDC dc(this);
        TEXTMETRIC metrics;
        if (dc.GetTextMetrics(&metrics))
            m_textHeight = metrics.tmHeight;
    }
    // Creating the window may have sent a size message before the text height was measured, so the
    // rectangles are worked out again.
    ComputeRects();
    BuildCaption();
    // Set directly, since SetModified would pass the flag on to the parent's document.
    m_modified = FALSE;
}

CDataSetView::~CDataSetView()
{
    if (GetSafeHwnd()) {
        // Without this the end of the window could delete the object while its destructor is
        // already running.
        SetAutoDelete(FALSE);
        DestroyWindow();
    }
    // A window that never came to be still left the list.
    AllViews().Remove(this);
}

void CDataSetView::OnDestroyed()
{
    // Off the list first, so that the search for a successor below cannot find this view.
    AllViews().Remove(this);
    while (m_views.GetCount() > 0) {
        auto* view = static_cast<CBufferView*>(m_views.RemoveAt(0));
        // The listener comes off before the window is destroyed, so that the buffer view's last
        // events do not reach OnBufferViewEvent while this view is being taken down. Removing
        // entry 0 each time shortens the list until the loop ends.
        view->RemoveListener(CEventListener(this, &CDataSetView::OnBufferViewEvent));
        view->DestroyWindow();
    }
    m_current = nullptr;
    // Takes the listener off the data set and tells others, with kDataSetReplaced, that this view
    // no longer shows one.
    SetDataSet(nullptr);
    if (s_active == this) {
        Notify(kCurrentViewChanged, nullptr);
        // The view at the list's cursor takes over; GetActive never answers a destroyed view.
        s_active = nullptr;
        auto* next = static_cast<CDataSetView*>(AllViews().GetCurrent());
        // If the view at the cursor is not selectable, no data-set view is active afterwards.
        if (next && next != this && next->IsSelectable())
            next->Activate();
    }
}

// The old view loses its current buffer view's activation and its highlight before the new one is
// announced, and s_active is set before kActivated goes out, so a listener calling GetActive gets
// this view.
void CDataSetView::Activate()
{
    if (!m_selectable || s_active == this)
        return;
    if (CDataSetView* old = s_active) {
        if (old->m_current)
            old->m_current->Deactivate();
        old->SetHighlight(FALSE);
    }
    SetHighlight(TRUE);
    s_active = this;
    Notify(kActivated, this);
    // Tested again because a listener may have activated another data-set view meanwhile; this
    // one's buffer view must then stay inactive.
    if (s_active == this && m_current)
        m_current->Activate();
}

void CDataSetView::SetHighlight(BOOL highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    RedrawCaption();
    Notify(kHighlightChanged);
}

BOOL CDataSetView::IsBusy() const
{
    BOOL busy = FALSE;
    // Once one view is busy the others are not asked; without buffer views the answer is FALSE.
    for (int i = 0; i < m_views.GetCount(); ++i)
        busy = busy || GetViewAt(i)->IsBusy();
    return busy;
}

void CDataSetView::SetPalette(const CColorPalette& palette)
{
    m_palette = palette;
    for (int i = 0; i < m_views.GetCount(); ++i)
        GetViewAt(i)->SetPalette(m_palette);
    SetModified(TRUE);
    // Listeners get a pointer to this view's own copy, sent after the buffer views have been given
    // the palette.
    Notify(kPaletteReplaced, &m_palette);
}

void CDataSetView::RedrawCaption()
{
    if (!GetSafeHwnd())
        return;
    // Draws straight to the window instead of invalidating it, so a new text or highlight shows at
    // once.
    CClientDC dc(this);
    DrawCaption(&dc, 0, 0);
}

void CDataSetView::DrawCaption(CDC* dc, int x, int y)
{
    // A view without a border draws neither caption nor edge, whatever m_captionShown says.
    if (!m_border)
        return;
    CRect caption = m_captionRect;
    // The offset is zero for the window itself; DrawTo passes the place on its target context.
    caption.OffsetRect(x, y);
    const int saved = dc->SaveDC();
    dc->SelectStockObject(NULL_PEN);
    if (m_captionShown) {
        dc->SetTextColor(GetSysColor(m_highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_INACTIVECAPTIONTEXT));
        const COLORREF back = GetSysColor(m_highlighted ? COLOR_HIGHLIGHT : COLOR_INACTIVECAPTION);
        dc->SetBkColor(back);
        CBrush brush(back);
        CBrush* oldBrush = dc->SelectObject(&brush);
        // Without a pen the rectangle leaves out its right and bottom edge.
        dc->Rectangle(caption.left, caption.top, caption.right + 1, caption.bottom + 1);
        CFont font;
        font.Attach(CreateCaptionFont());
        CFont* oldFont = dc->SelectObject(&font);
        dc->SetBkMode(TRANSPARENT);
        dc->TextOut(caption.left + 2, caption.top + 1, m_captionText);
        dc->DrawEdge(&caption, EDGE_RAISED, BF_SOFT | BF_BOTTOM);
        // Font and brush are destroyed at the end of this block, and GDI does not delete an object
        // that is still selected, so the old ones go back first.
        dc->SelectObject(oldFont);
        dc->SelectObject(oldBrush);
    }
    CRect client;
    GetClientRect(&client);
    client.OffsetRect(x, y);
    dc->DrawEdge(&client, EDGE_RAISED, BF_SOFT | BF_RECT);
    dc->RestoreDC(saved);
}

void CDataSetView::OnPaint()
{
    CPaintDC dc(this);
    DrawCaption(&dc, 0, 0);
}

void CDataSetView::DrawTo(CDC* dc, int x, int y, BOOL live)
{
    if (!dc)
        return;
    const CSize client = GetClientSize(this);
    const int saved = dc->SaveDC();
    CBrush face(GetSysColor(COLOR_3DFACE));
    dc->SelectObject(&face);
    // Filled with the context's current pen, as on paper.
    dc->Rectangle(x, y, x + client.cx, y + client.cy);
    // Also selects the face brush out again, before its destructor deletes it.
    dc->RestoreDC(saved);
    DrawCaption(dc, x, y);
    for (int i = 0; i < m_views.GetCount(); ++i) {
        CBufferView* view = GetViewAt(i);
        // Positions are relative to this view: with the view drawn at (100, 50), a buffer view at
        // (3, 25) lands at (103, 75).
        const CPoint at = view->GetPosition();
        view->DrawTo(dc, x + at.x, y + at.y, live);
    }
}

void CDataSetView::OnLButtonDown(UINT, CPoint)
{
    // Activated first, then the message goes on to its default handling.
    Activate();
    Default();
}

void CDataSetView::OnRButtonDown(UINT, CPoint)
{
    Activate();
    Default();
}

// Gives NULL when the window could not be made. Auto-delete is turned off before the delete, so
// the object is freed just once. The new view belongs to no layout until AddView takes it.
CBufferView* CDataSetView::NewBufferView()
{
    auto* view = new CBufferView(this, nullptr);
    if (!view->GetSafeHwnd()) {
        view->SetAutoDelete(FALSE);
        delete view;
        return nullptr;
    }
    return view;
}

BOOL CDataSetView::ReadIni(CProfileSection* profile, const CStringValue& section)
{
    if (!profile)
        return FALSE;
    profile->SetSection(section);
    // A section without "Version" counts as version 1. A newer one is refused here, before the
    // view has been changed.
    const int version = profile->GetValue("Version", "1").ToInt();
    if (version > 1) {
        m_lastError = FileVersionMessage(version, "DataSetView");
        return FALSE;
    }
    // Every layout the reading asks for waits for its end, so that its cost follows the views
    // made, not their square. A reading that fails on its way still lets later layouts run.
    m_layoutDeferred = TRUE;
    m_layoutPending = FALSE;
    struct SDeferral
    {
        BOOL& deferred;
        ~SDeferral() { deferred = FALSE; }
    } deferral{m_layoutDeferred};
    const CSize outer = GetWindowSize(this);
    // The offsets of 7 and 4 mirror WriteIni: an outer size of 400 x 300 is stored as 407 x 296
    // and read back as 400 x 300. With a key missing, the default leads back to the present size.
    const LONG width = profile->GetValue("ViewWidth", CStringValue(static_cast<int>(outer.cx + 7))).ToLong();
    const LONG height = profile->GetValue("ViewHeight", CStringValue(static_cast<int>(outer.cy - 4))).ToLong();
    // Limited to a size a window can have (a stored value is not wrapped to 16 bits first, so
    // that a huge one gives the largest size, not a negative one).
    const CSize wanted(static_cast<int>(std::clamp<long long>(static_cast<long long>(width) - 7, 0, kMaxOuterSide)),
                       static_cast<int>(std::clamp<long long>(static_cast<long long>(height) + 4, 0, kMaxOuterSide)));
    if (wanted != outer) {
        // The size message this causes asks for a layout, which is only noted for now.
        Resize(wanted.cx, wanted.cy);
        Invalidate(TRUE);
        UpdateWindow();
        Notify(kResizedByIni);
    }
    BOOL ok = TRUE;
    WORD declared = 0;
    const CStringValue count = profile->GetValue("ViewCount");
    // No stored count means a section without a layout: two default views are added. A stored
    // count of 0 goes the other way and removes the views.
    if (count.GetLength() == 0) {
        // The defaults come on top of the views there, so a section read again and again stops
        // at the most a layout makes.
        const auto room = [this] { return m_views.GetCount() < kMaxLayoutViews; };
        if (CBufferView* first = room() ? NewBufferView() : nullptr) {
            AddView(first, nullptr);
            first->SetFrame(0);
            first->SetChannel(1);
            first->SetLineOperation(0);
            first->SetViewKind(0);
            first->SetModified(FALSE);
        }
        if (CBufferView* second = room() ? NewBufferView() : nullptr) {
            AddView(second, nullptr);
            second->SetChannel(1);
            second->SetFrame(0);
            second->SetZRange(CByteRange(-20, 20));
            second->SetLineOperation(2);
            second->SetViewKind(1);
            second->SetModified(FALSE);
        }
    } else {
        // Taken as 16 bits: -1 becomes 65535 and is then limited, with the message at the end;
        // 65537 becomes 1.
        declared = static_cast<WORD>(count.ToLong());
        const WORD n = std::min(declared, kMaxLayoutViews);
        // Surplus views go from the front and the rest are reused. With five views and a count of
        // 3, the first two are destroyed and the other three read the stored sections in order.
        while (m_views.GetCount() > n) {
            CBufferView* first = GetViewAt(0);
            // Taking the view out also removes the listener, so destroying it afterwards does not
            // lead back into RemoveView.
            RemoveView(first);
            first->DestroyWindow();
        }
        // Each view switches the profile to its own section.
        for (const auto& [i, name] : profile->GetNumberedValues("View", n)) {
            // Existing views are read over in place; a new one is made only for an index beyond
            // the end of the list.
            CBufferView* view = GetViewAt(i);
            if (!view) {
                view = NewBufferView();
                if (!view)
                    continue;
                AddView(view, nullptr);
            }
            if (!view->ReadIni(profile, name)) {
                // A view that fails does not stop the others: the messages are joined and only the
                // result turns FALSE.
                m_lastError += view->TakeLastError();
                ok = FALSE;
            }
        }
    }
    // Has to be cleared before the call below, or Layout would just note the request again and
    // place nothing.
    m_layoutDeferred = FALSE;
    if (m_layoutPending)
        Layout();
    // Adding, removing and reading views marks this one modified, so the flag is reset after all
    // of that.
    SetModified(FALSE);
    // Shown last because a message box lets other messages through; by now the views are placed
    // and the flags set.
    if (declared > kMaxLayoutViews) {
        CString text;
        text.Format("This layout holds %hu views.\nOnly the first %hu are shown.", declared, kMaxLayoutViews);
        AppMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    return ok;
}

BOOL CDataSetView::WriteIni(CProfileSection* profile, const CStringValue& section)
{
    if (!profile)
        return FALSE;
    profile->SetSection(section);
    const CSize outer = GetWindowSize(this);
    profile->SetValue("ViewWidth", CStringValue(static_cast<int>(outer.cx + 7)));
    profile->SetValue("ViewHeight", CStringValue(static_cast<int>(outer.cy - 4)));
    const WORD count = static_cast<WORD>(m_views.GetCount());
    profile->SetValue("ViewCount", CStringValue(count));
    // The keys are written in a pass of their own, because each view's WriteIni moves the profile
    // to that view's section. For a section named "Main", key "View0" gets "Main-View0".
    for (WORD i = 0; i < count; ++i) {
        CStringValue key("View");
        key += i;
        CStringValue name = section;
        name += CString("-View");
        name += i;
        profile->SetValue(key, name);
    }
    for (WORD i = 0; i < count; ++i) {
        CStringValue name = section;
        name += CString("-View");
        name += i;
        GetViewAt(i)->WriteIni(profile, name);
    }
    SetModified(FALSE);
    return TRUE;
}

int CDataSetView::GetViewListCount()
{
    return AllViews().GetCount();
}

CDataSetView* CDataSetView::GetViewListAt(int index)
{
    return static_cast<CDataSetView*>(AllViews().GetAt(index));
}

void CDataSetView::SetDataSet(CDataSet* dataSet)
{
    // Setting the same data set again must not register the listener twice.
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->RemoveListener(CEventListener(this, &CDataSetView::OnDataSetEvent));
    m_dataSet = dataSet;
    BuildCaption();
    if (m_dataSet)
        m_dataSet->AddListener(CEventListener(this, &CDataSetView::OnDataSetEvent));
    for (int i = 0; i < m_views.GetCount(); ++i)
        GetViewAt(i)->SetDataSet(m_dataSet);
    // Sent last, when the caption and the buffer views already have the new data set.
    Notify(kDataSetReplaced);
}

void CDataSetView::AddView(CBufferView* view, CBufferView* before)
{
    if (!view)
        return;
    if (before) {
        // If the view to insert before is not in the list, nothing is changed and the new view
        // stays with the caller.
        if (m_views.InsertBefore(view, before) < 0)
            return;
    } else {
        m_views.Insert(view);
    }
    // Registered before the palette and data set are handed over, so events sent from there on
    // already arrive here.
    view->AddListener(CEventListener(this, &CDataSetView::OnBufferViewEvent));
    view->SetPalette(m_palette);
    view->SetDataSet(m_dataSet);
    Layout();
    if (m_current && m_current != view)
        m_current->Deactivate();
    // The added view becomes the current one even in a background data-set view, but it is
    // activated only when this view is the active one.
    m_current = view;
    if (s_active == this)
        view->Activate();
    BuildCaption();
    SetModified(TRUE);
    Notify(kViewsChanged);
}

// Takes the view out without destroying it; that is left to the caller. Returns the index it had,
// or -1 with nothing changed for a view that is not in the list.
int CDataSetView::RemoveView(CBufferView* view)
{
    const int index = m_views.IndexOf(view);
    if (index < 0)
        return -1;
    m_views.RemoveAt(index);
    view->RemoveListener(CEventListener(this, &CDataSetView::OnBufferViewEvent));
    if (view == m_current) {
        view->Deactivate();
        // After the removal the same index holds the successor: of A, B and C, removing B makes C
        // current. When the last one goes, the view at the list's cursor is taken instead.
        m_current = index < m_views.GetCount() ? GetViewAt(index) : static_cast<CBufferView*>(m_views.GetCurrent());
        if (!m_current)
            Notify(kCurrentViewChanged, nullptr);
        else if (s_active == this)
            m_current->Activate();
    }
    BuildCaption();
    Layout();
    SetModified(TRUE);
    Notify(kViewsChanged);
    return index;
}

// The position of the walk is kept in the list itself, not by the caller, so two walks over the
// same view cannot be nested.
CBufferView* CDataSetView::GetFirstView()
{
    return static_cast<CBufferView*>(m_views.GetFirst());
}

CBufferView* CDataSetView::GetNextView()
{
    return static_cast<CBufferView*>(m_views.GetNext());
}

CBufferView* CDataSetView::GetViewAt(int index) const
{
    return static_cast<CBufferView*>(m_views.GetAt(index));
}

// The copies are added after the views already here. Each view is added before its settings are
// copied, so it has this view's palette and data set first. With NULL only the modified flag is
// set.
void CDataSetView::CopyLayout(CDataSetView* other)
{
    if (other) {
        const CSize client = GetClientSize(other);
        CBaseWnd::SetClientSize(client.cx, client.cy);
        for (int i = 0; i < other->GetViewCount(); ++i) {
            auto* view = new CBufferView(this, nullptr);
            AddView(view, nullptr);
            view->CopySettings(other->GetViewAt(i));
        }
    }
    SetModified(TRUE);
}

void CDataSetView::SetModified(BOOL modified)
{
    // The flag is kept in any case; the document hears of it, of FALSE as well as TRUE, only if
    // the view was made to notify and its parent is a document view.
    m_modified = modified;
    if (!m_notifyDocument)
        return;
    if (auto* view = dynamic_cast<CDocumentView*>(GetParent()))
        view->SetDocumentModified(modified);
}

void CDataSetView::HideCaption()
{
    if (!m_captionShown)
        return;
    m_captionShown = FALSE;
    // Must run before Layout, which places the views by m_areaRect; without the caption that area
    // reaches up to the border.
    ComputeRects();
    Layout();
    BuildCaption();
}

CString CDataSetView::TakeLastError()
{
    CString error = m_lastError;
    m_lastError = CString();
    return error;
}

void CDataSetView::ComputeRects()
{
    const int b = m_border ? 1 : 0;
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    // With a border, a client area of 200 x 100 and a text height of 16, the caption runs from (1,
    // 1) to (199, 21). The area for the views then starts at (1, 23) and is 198 wide and 100 - 2 -
    // 20 - 1 = 77 high.
    m_captionRect = CRect(0, 0, client.Width() - 2 * b, m_textHeight + 4);
    m_captionRect.OffsetRect(b, b);
    if (m_captionShown) {
        m_areaRect = CRect(0, 0, m_captionRect.Width(), client.Height() - 2 * b - m_captionRect.Height() - 1);
        m_areaRect.OffsetRect(b, m_captionRect.bottom + 2);
    } else {
        m_areaRect = CRect(0, 0, client.Width() - 2 * b, client.Height() - 2 * b);
        m_areaRect.OffsetRect(b, b);
    }
}

void CDataSetView::Layout()
{
    // While ReadIni is at work the request is only remembered; ReadIni runs a single layout at its
    // end.
    if (m_layoutDeferred) {
        m_layoutPending = TRUE;
        return;
    }
    const int count = m_views.GetCount();
    for (int i = 0; i < count; ++i)
        GetViewAt(i)->ShowWindow(SW_HIDE);
    // 16-bit positions, as the layout always had.
    short x = static_cast<short>(m_areaRect.left + 2);
    short y = static_cast<short>(m_areaRect.top + 2);
    // Cancels the gap of 2 if the very first view already wraps, as in a very narrow area: y +
    // (-2) + 2 leaves the first row where it was.
    short rowHeight = -2;
    for (int i = 0; i < count; ++i) {
        CBufferView* view = GetViewAt(i);
        const CSize size = GetWindowSize(view);
        // Looks at where the view would start, not where it ends, so a view may reach beyond the
        // right edge. In an area 198 wide with its left at 1, views 90 wide start at 3, 95 and
        // 187; the fourth would start at 279 and opens a new row.
        if (x + 2 > m_areaRect.Width()) {
            x = static_cast<short>(m_areaRect.left + 2);
            y = static_cast<short>(y + rowHeight + 2);
            view->MoveTo(x, y);
            rowHeight = static_cast<short>(size.cy);
        } else {
            view->MoveTo(x, y);
            rowHeight = static_cast<short>(std::max<int>(rowHeight, size.cy));
        }
        x = static_cast<short>(x + size.cx + 2);
        view->ShowWindow(SW_SHOW);
    }
}

void CDataSetView::BuildCaption()
{
    if (m_dataSet)
        m_captionText.Format("Datatypes[%lu], Views[%lu]", static_cast<unsigned long>(m_dataSet->GetChannelCount()),
                             static_cast<unsigned long>(m_views.GetCount()));
    else
        m_captionText = "No datas";
    RedrawCaption();
}

void CDataSetView::OnSize(UINT type, int cx, int cy)
{
    // The rectangles come first because Layout reads them.
    ComputeRects();
    Layout();
    for (int i = 0; i < m_views.GetCount(); ++i)
        GetViewAt(i)->Invalidate(TRUE);
    CBaseWnd::OnSize(type, cx, cy);
}

BOOL CDataSetView::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    FillFace(dc, client);
    // TRUE tells Windows that the background is done, so it does not erase it again.
    return TRUE;
}

void CDataSetView::OnDataSetEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case 1:
        // Event 1 drops the data set: the listener comes off, the buffer views get NULL and
        // kDataSetReplaced goes out.
        SetDataSet(nullptr);
        break;
    case CDataSet::kChannelsChanged:
    case CDataSet::kFramesChanged:
        BuildCaption();
        break;
    default:
        break;
    }
}

void CDataSetView::OnBufferViewEvent(CEventInfo* info)
{
    // The cast holds because AddView registers this handler with buffer views only.
    auto* sender = static_cast<CBufferView*>(info->GetSender());
    switch (info->GetId()) {
    case CBufferView::kActivated:
        if (m_current && m_current != sender)
            m_current->Deactivate();
        // Makes the sender current within this view; it does not make this data-set view the
        // active one.
        m_current = sender;
        Notify(kCurrentViewChanged, sender);
        break;
    case CBufferView::kSizeChanged:
        Layout();
        break;
    case CBufferView::kDestroying:
        // Reached when a buffer view goes by itself; where this class destroys one, the listener
        // has been taken off before.
        RemoveView(sender);
        break;
    case CBufferView::kModifiedSet:
        // Passes on the sender's own flag, so a view reporting FALSE also clears the flag here.
        SetModified(sender->IsModified());
        break;
    default:
        break;
    }
}
