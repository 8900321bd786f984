/*
 * Shows one data-set view over the client area of a document window, exports it and prints it on a
 * single page. The window is made first and the data-set view inside it during the initial update,
 * so the methods that use that view test for null. A loaded file's layout is applied at the end of
 * that update, through the document's temporary file. Printing needs its begin step first, because
 * the page is drawn only when both fonts exist; a shared print position then moves down from title
 * to picture to infos. On destruction the data-set view is detached and destroyed before the
 * window's own handling runs.
 */
#include "app/TessaroView.h"

#include "app/ChildFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/resources/CommandIds.h"
#include "core/BaseWnd.h"
#include "core/NumericHelpers.h"
#include "core/ProfileSection.h"
#include "platform/Dc.h"
#include "platform/MessageBox.h"
#include "platform/PrintInfo.h"
#include "platform/WaitCursor.h"
#include "tools/FileFormat.h"
#include "tools/SetViewFilter.h"
#include "tools/ViewFilter.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/ColorPalette.h"
#include "views/ViewPanel.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr UINT kFirstViewId = 0xE900;  // the framework's first view pane

// Both exports share these steps and differ only in filter type, view type and error text. The
// filter is a reference to the caller's member, so the one made here on first use is kept for the
// next export.
template <class Filter, class View>
BOOL RunExport(std::unique_ptr<Filter>& filter, View* view, const CString& path, const char* errorPrefix)
{
    if (!view)
        return FALSE;
    if (!filter)
        filter = std::make_unique<Filter>();
    if (path.IsEmpty()) {
        if (!filter->ChooseFile(nullptr, FALSE))
            return TRUE;
    } else {
        filter->SetFile(path);
    }
    // Owned until the function returns, so the error text can still be taken from the format after
    // a failed Save.
    std::unique_ptr<CFileFormat> format(filter->CreateFormat(view));
    if (!format)
        return FALSE;
    const BOOL saved = format->Save(filter->GetFile(), TRUE);
    if (!saved)
        AppMessageBox(errorPrefix + format->TakeLastError());
    return saved;
}
} // namespace

TessaroView::TessaroView(TessaroDoc* document) : m_document(document)
{
    if (m_document)
        m_document->AddView(this);
    // The handlers look at m_dataSetView when the command runs, so they can be set before that
    // view exists; until then the export commands do nothing.
    SetCommandHandler(Cmd::ExportView, [this] {
        if (m_dataSetView)
            ExportView(m_dataSetView->GetCurrentView(), CString());
    });
    SetCommandHandler(Cmd::ExportDocument, [this] {
        if (m_dataSetView)
            ExportSetView(m_dataSetView, CString());
    });
    SetCommandHandler(Cmd::FilePrint, [this] { OnFilePrint(); });
    SetCommandHandler(Cmd::FilePrintPreview, [this] { OnFilePrintPreview(); });
}

TessaroView::~TessaroView()
{
    // ForgetDocument clears the pointer when the document goes first, so RemoveView is not called
    // on a deleted document.
    if (m_document)
        m_document->RemoveView(this);
}

BOOL TessaroView::CreateView(CWnd* frame)
{
    CRect client;
    frame->GetClientRect(&client);
    if (!Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, client, frame, kFirstViewId))
        return FALSE;
    OnInitialUpdate();
    // OnInitialUpdate returns nothing, so the member tells whether it worked. FALSE here means
    // that this window exists but has no data-set view.
    return m_dataSetView != nullptr;
}

void TessaroView::ResizeParentToFit()
{
    CWnd* frame = GetParent();
    if (!frame)
        return;
    const CSize client = GetClientSize(frame);
    // Each side is limited separately and never enlarged: a 400 x 20 client becomes 51 x 20.
    const int cx = std::min<int>(client.cx, kFormWidth);
    const int cy = std::min<int>(client.cy, kFormHeight);
    if (cx != client.cx || cy != client.cy)
        SetClientSize(frame, cx, cy);
}

void TessaroView::OnInitialUpdate()
{
    ResizeParentToFit();
    // Once the view exists, a further call only shrinks the frame, so no second view or event
    // subscription is made.
    if (m_dataSetView)
        return;
    auto* view = new CDataSetView(this, TRUE, TRUE, TRUE);
    if (!view->GetSafeHwnd()) {
        // Switched off first so that the delete below is the only one.
        view->SetAutoDelete(FALSE);
        delete view;
        return;
    }
    // Giving the view its palette and layout is no change of the document's.
    const BOOL modified = m_document ? m_document->IsModified() : FALSE;
    m_dataSetView = view;
    CAppServices* app = GetAppServices();
    if (app && app->GetColorPalette())
        m_dataSetView->SetPalette(*app->GetColorPalette());
    if (m_document)
        m_dataSetView->SetDataSet(m_document->GetDataSet());
    AttachToViewPanels(m_dataSetView);
    if (app)
        m_appEvents.Subscribe(app->GetEventSource(), CEventListener(this, &TessaroView::OnAppEvent));
    // OnSize passes over the data-set view while there is none, so the view gets its first size
    // here.
    CRect client;
    GetClientRect(&client);
    m_dataSetView->MoveWindow(client);
    m_dataSetView->Activate();
    m_dataSetView->ShowWindow(SW_SHOW);
    if (m_document && m_document->HasTempFile())
        ApplyLoadedLayout();
    if (m_document)
        m_document->SetModifiedFlag(modified);
}

// Works in a fixed order: the stored size makes the frame fit, then the layout is read into the
// view, then the size that resulted is recorded. The inner block ends the profile's life before
// the temporary file is deleted.
void TessaroView::ApplyLoadedLayout()
{
    CWaitCursor wait;
    auto* frame = dynamic_cast<CChildFrame*>(GetParent());
    if (frame)
        frame->ShowWindow(SW_SHOW);
    {
        // The copy holds the whole text part, which may be larger than a settings file.
        CProfileSection profile{CStringValue(m_document->GetTempFileName()), TessaroDoc::kMaxTextPartBytes};
        profile.SetSection(TessaroDoc::kSetViewSection);
        // The stored outer size of the data-set view, within what its layout may ask for.
        const CSize client = GetClientSize(this);
        // Clamps while the value is still a LONG, so the cast to int and the small additions below
        // cannot overflow. A stored -50 becomes 0.
        const auto read = [&](const char* key, int defaultValue) {
            const LONG value = profile.GetValue(key, CStringValue(defaultValue)).ToLong();
            return static_cast<int>(std::clamp<LONG>(value, 0, CDataSetView::kMaxOuterSide));
        };
        // The defaults cancel the corrections: without stored values a 300 x 200 client gives 307
        // - 7 = 300 and 196 + 4 = 200, if the limit allows it. A stored width of 5 would give -2
        // and is raised to 0.
        const int width = std::max(0, read("ViewWidth", client.cx + 7) - 7);
        const int height = std::min(CDataSetView::kMaxOuterSide, read("ViewHeight", client.cy - 4) + 4);
        m_document->SetPreferredViewSize(CSize(width, height));
        // The frame fits itself to the preferred size when it is activated.
        if (frame)
            frame->ActivateAndFit();
        m_dataSetView->ReadIni(&profile, TessaroDoc::kSetViewSection);
    }
    // The view may have gone under a pump of the reading.
    if (!m_dataSetView || !m_document)
        return;
    // Replaces the size taken from the file with the one the view has after reading its layout.
    m_document->SetPreferredViewSize(GetWindowSize(m_dataSetView));
    m_document->DeleteTempFile();
}

void TessaroView::OnAppEvent(CEventInfo* info)
{
    CAppServices* app = GetAppServices();
    if (info->GetId() == CAppServices::kPaletteReplaced && m_dataSetView && app && app->GetColorPalette())
        m_dataSetView->SetPalette(*app->GetColorPalette());
}

CDocumentData* TessaroView::GetDocumentData() const
{
    return m_document;
}

void TessaroView::SetDocumentModified(BOOL modified)
{
    if (m_document)
        m_document->SetModifiedFlag(modified);
}

void TessaroView::CopyDataSetView(CDataSetView* source, BOOL copyData)
{
    if (!m_dataSetView || !source)
        return;
    // Takes index 0 each time because the list shrinks with every removal. The views go before the
    // data set is replaced below.
    while (m_dataSetView->GetViewCount() > 0) {
        CBufferView* view = m_dataSetView->GetViewAt(0);
        m_dataSetView->RemoveView(view);
        view->DestroyWindow();
    }
    if (copyData && m_document)
        m_document->CopyDataSet(source->GetDataSet(), TRUE, TRUE);
    // Done before CopyLayout, so that the layout is copied into a window already fitted to the
    // source.
    FitFrame(GetWindowSize(source), 6, 6);
    m_dataSetView->CopyLayout(source);
    if (m_document)
        m_document->SetModifiedFlag(TRUE);
}

void TessaroView::FitFrame(CSize client, int extraWidth, int extraHeight)
{
    CChildFrame::FitWindowToClient(GetParent(), client, extraWidth, extraHeight);
}

CBufferView* TessaroView::AddBufferView(CBufferView* settingsFrom, WORD frame, WORD channel)
{
    if (!m_dataSetView)
        return nullptr;
    auto* view = new CBufferView(m_dataSetView, nullptr);
    // Copied first, so that the frame and channel set next replace those of the source.
    view->CopySettings(settingsFrom);
    view->SetFrame(frame);
    view->SetChannel(channel);
    m_dataSetView->AddView(view, nullptr);
    return view;
}

void TessaroView::FitFrameToView(CBufferView* view)
{
    if (!view || !m_dataSetView)
        return;
    const CSize outer = GetWindowSize(view);
    // Works from the inside out: a buffer view of 200 x 100 gives a client area of 208 x 127. The
    // data-set view's outer size is measured only after this, for the frame.
    SetClientSize(m_dataSetView, outer.cx + 8, outer.cy + 27);
    FitFrame(GetWindowSize(m_dataSetView), 4, 6);
}

BOOL TessaroView::ExportView(CBufferView* view, const CString& path)
{
    return RunExport(m_viewFilter, view, path, "Exporting view error: ");
}

BOOL TessaroView::ExportSetView(CDataSetView* view, const CString& path)
{
    return RunExport(m_setViewFilter, view, path, "Exporting window error: ");
}

void TessaroView::OnDestroy()
{
    // Ended first, so that no palette notice arrives while the view is being taken down.
    m_appEvents.Reset();
    // Their destructors store the last file and format.
    m_viewFilter.reset();
    m_setViewFilter.reset();
    if (m_dataSetView) {
        // The member is cleared before the window is destroyed, so a call that comes in meanwhile,
        // such as OnSize, finds null and leaves the view alone.
        CDataSetView* view = m_dataSetView;
        m_dataSetView = nullptr;
        view->SetDataSet(nullptr);
        view->DestroyWindow();
    }
    CWnd::OnDestroy();
}

void TessaroView::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (m_dataSetView)
        m_dataSetView->MoveWindow(0, 0, cx, cy);
}

void TessaroView::PostNcDestroy()
{
    DeleteWhenSafe();
}

// Printing

namespace
{
// The document's file, or its title while it has none.
CString PrintedFile(const TessaroDoc* document)
{
    if (!document)
        return CString();
    return document->GetPathName().IsEmpty() ? document->GetTitle() : document->GetPathName();
}

// The height of a printed line of that text and the step below it.
int LineStep(CDC* dc, const CString& text)
{
    // Multiplies before dividing to keep the fraction: a height of 200 gives 266. Callers subtract
    // the step, since y grows upward in twips.
    return (4 * dc->GetTextExtent(text).cy) / 3;
}
} // namespace

CString TessaroView::PrintTitle(const CDataSet* dataSet)
{
    CString head;
    if (dataSet && dataSet->FindGroup("Global") >= 0)
        head = dataSet->GetGroupInfo("Global", "ScanHead");
    // Covers a missing data set, a missing group and an empty entry alike.
    if (head.IsEmpty())
        head = "STM";
    return "Tessaro " + head + " data";
}

// The result is twips per client pixel. For a 640 x 480 client on 9600 x -6000 the start is 9600 /
// 640 = 15; the width limit of 7680 lowers it to 12, and the height limit of 4800 to 10. The
// height may be negative, hence the absolute values; a client side of 0 skips its division.
double TessaroView::PictureScale(CSize client, LONG width, LONG height)
{
    double scale = width / kPictureWidthShare;
    if (client.cx > 0 && client.cx * scale > kPictureMaxShare * width)
        scale = kPictureMaxShare * width / client.cx;
    if (client.cy > 0 && client.cy * scale > kPictureMaxShare * std::abs(height))
        scale = std::abs(kPictureMaxShare * height / client.cy);
    return scale;
}

std::vector<int> TessaroView::InfoColumnRows(int n)
{
    std::vector<int> rows;
    if (n <= 0)
        return rows;
    // Starts with three columns and drops one while the rounded-up share is below ten rows. For 25
    // infos three columns would hold 9, so two are used, with 13 and 12; 7 infos end in one
    // column. The counts add up to n, which OnPrint relies on to stay within the entries.
    int columns = kMaxInfoColumns;
    int perColumn = (n + columns - 1) / columns;
    while (perColumn < kMinInfoRows && columns > 1) {
        --columns;
        perColumn = (n + columns - 1) / columns;
    }
    for (int left = n; left > 0; left -= perColumn)
        rows.push_back(std::min(left, perColumn));
    return rows;
}

BOOL TessaroView::OnPreparePrinting(CPrintInfo* info)
{
    if (!info)
        return FALSE;
    info->SetMaxPage(1);
    return DoPreparePrinting(info);
}

void TessaroView::OnBeginPrinting(CDC* dc, CPrintInfo*)
{
    if (!dc)
        return;
    // A twip is 1/1440 inch, 20 to the point, so the font heights of 280 and 180 are 14 and 9
    // points.
    dc->SetMapMode(MM_TWIPS);
    m_titleFont = std::make_unique<CFont>();
    m_titleFont->CreateFont(kTitleFontHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial");
    m_textFont = std::make_unique<CFont>();
    m_textFont->CreateFont(kTextFontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial");
}

void TessaroView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    CPrintView::OnPrepareDC(dc, info);
    // Set after the base call, so that twips hold whatever mapping it leaves.
    if (dc)
        dc->SetMapMode(MM_TWIPS);
}

void TessaroView::OnEndPrinting(CDC*, CPrintInfo*)
{
    m_titleFont.reset();
    m_textFont.reset();
}

CString TessaroView::GetPrintTitle()
{
    return PrintedFile(m_document);
}

void TessaroView::OnPrint(CDC* dc, CPrintInfo* info)
{
    if (!dc || !info || !m_titleFont || !m_textFont)
        return;
    // The view can go while the data-set view draws (it may pump messages).
    CWndDeleteGuard guard(this);
    CDataSet* dataSet = m_dataSetView ? m_dataSetView->GetDataSet() : nullptr;
    // The printer's width in pixels taken as twips, the same on the preview's page.
    m_printX = info->GetPrinterPageSize().cx / kPageWidthDivisor;
    m_printY = kFirstLineY;
    CFont* oldFont = dc->SelectObject(m_titleFont.get());
    if (dataSet) {
        const CString title = PrintTitle(dataSet);
        dc->TextOut(m_printX, m_printY, title);
        m_printY -= LineStep(dc, title);
    }
    dc->SelectObject(m_textFont.get());
    const CString file = "File:  " + PrintedFile(m_document);
    dc->TextOut(m_printX, m_printY, file);
    m_printY -= LineStep(dc, file);
    CPalette* oldPalette = nullptr;
    if (TessaroApp* app = GetTessaroApp(); app && app->GetColorPalette()) {
        oldPalette = dc->SelectPalette(app->GetColorPalette()->GetPalette(), TRUE);
        dc->RealizePalette();
    }
    if (m_dataSetView && dataSet) {
        const CSize client = GetClientSize(m_dataSetView);
        const double scale = PictureScale(client, info->m_rectDraw.Width(), info->m_rectDraw.Height());
        // Saves the twips mapping, which the picture replaces and the infos below need again.
        const int saved = dc->SaveDC();
        CPoint at(m_printX, m_printY);
        // A view without area has no picture (no mapping can be made for it).
        const bool drawn = client.cx > 0 && client.cy > 0;
        // The corner is turned into device pixels under twips and back into logical units under
        // the picture's mapping, so it keeps its place on the paper.
        dc->LPtoDP(&at);
        // Device pixels per twip, times the scale.
        const double f = scale * dc->GetViewportExt().cx / dc->GetWindowExt().cx;
        if (drawn) {
            // The mode comes first because extents are ignored under MM_TWIPS, and an isotropic
            // mapping wants the window extent before the viewport's. At 600 dpi a scale of 12
            // gives f = 12 * 600 / 1440 = 5, so 640 x 480 client pixels cover 3200 x 2400 device
            // pixels.
            dc->SetMapMode(MM_ISOTROPIC);
            dc->SetWindowExt(client.cx, client.cy);
            // At least a pixel: a zero extent would leave the page's own in place.
            dc->SetViewportExt(std::max(1, TruncateToInt(client.cx * f)), std::max(1, TruncateToInt(client.cy * f)));
            dc->DPtoLP(&at);
            m_dataSetView->DrawTo(dc, at.x, at.y, FALSE);
            // With this object gone, no member may be touched any more, not even m_printY.
            if (guard.IsDestroyed())
                return;
        }
        dc->RestoreDC(saved);
        m_printY -= kPictureGap + static_cast<WORD>(TruncateToInt(client.cy * scale));
    }
    // Without a data set the count is 0 and there are no columns, so the loop never reaches the
    // null pointer.
    const int entries = dataSet ? dataSet->GetEntryCount() : 0;
    int x = m_printX;
    int first = 0;
    const int top = m_printY;
    for (const int rows : InfoColumnRows(entries)) {
        // Each column takes two passes: the names first, to find the widest, then the values,
        // lined up to the right of it.
        int widestName = 0;
        int y = top;
        for (int i = first; i < first + rows; ++i) {
            const CString name = dataSet->GetEntryName(i);
            dc->TextOut(x, y, name);
            const CSize extent = dc->GetTextExtent(name);
            widestName = std::max<int>(widestName, extent.cx);
            y -= extent.cy;
        }
        const int valueX = x + widestName + kNameValueGap;
        int widestValue = 0;
        y = top;
        for (int i = first; i < first + rows; ++i) {
            const CString value = "= " + CString(dataSet->GetEntryValue(i).GetString());
            const CSize extent = dc->GetTextExtent(value);
            // Group headers show their name only.
            if (value.Left(5) != "= ---") {
                dc->TextOut(valueX, y, value);
                widestValue = std::max<int>(widestValue, extent.cx);
            }
            // Steps down for group headers too, so that the values stay level with their names.
            y -= extent.cy;
        }
        // Lower on the page means a smaller y, so the minimum keeps the end of the longest column.
        m_printY = std::min(m_printY, y);
        x = valueX + widestValue + kColumnGap;
        first += rows;
    }
    if (oldPalette)
        dc->SelectPalette(oldPalette, TRUE);
    // The text font must be out of the device context before OnEndPrinting deletes it.
    dc->SelectObject(oldFont);
}
