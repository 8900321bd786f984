// TessaroView: the view of a document window, hosting one data-set view over its whole client
// area on the document's data set. Tools and blocks replace what it shows with
// CopyDataSetView.
#pragma once

#include "core/AppServices.h"
#include "core/EventSubscription.h"
#include "platform/CmdTarget.h"
#include "platform/Font.h"
#include "platform/PrintView.h"
#include "platform/Types.h"
#include "platform/Wnd.h"

#include <memory>
#include <vector>

class CBufferView;
class CDataSet;
class CDataSetView;
class CSetViewFilter;
class CViewFilter;
class TessaroDoc;

class TessaroView : public CWnd, public CDocumentView, public CCmdTarget, public CPrintView
{
public:
    // The form's client size in pixels (34 x 17 dialog units): a new window shrinks to it.
    static constexpr int kFormWidth = 51;
    static constexpr int kFormHeight = 28;
    // The printed page, in twips: fonts, where the first line starts, the picture's share of
    // the page and its gap to the infos, the gap between info columns.
    static constexpr int kTitleFontHeight = 280;
    static constexpr int kTextFontHeight = 180;
    static constexpr int kFirstLineY = -30;
    static constexpr int kPageWidthDivisor = 10;
    static constexpr double kPictureWidthShare = 640.0;
    static constexpr double kPictureMaxShare = 0.8;
    static constexpr int kPictureGap = 40;
    static constexpr int kNameValueGap = 4;
    static constexpr int kColumnGap = 400;
    static constexpr int kMinInfoRows = 10;
    static constexpr int kMaxInfoColumns = 3;

    explicit TessaroView(TessaroDoc* document);
    ~TessaroView() override;

    // Creates the window as a visible child of the frame over its client area, then runs the
    // initial update.
    BOOL CreateView(CWnd* frame);
    // Shrinks the frame to the form; then, once, creates the data-set view (selectable, with
    // border, reporting to the document) on the application palette and the document's data
    // set, and applies a loaded file's layout (its temporary file is deleted then). The
    // document's modified flag stays as it was found.
    void OnInitialUpdate();
    // The application's notices: a replaced palette reaches the data-set view.
    void OnAppEvent(CEventInfo* info);

    TessaroDoc* GetDocument() const { return m_document; }
    // The document goes first (it was deleted).
    void ForgetDocument() { m_document = nullptr; }
    CDocumentData* GetDocumentData() const override;
    CDataSetView* GetDataSetView() const override { return m_dataSetView; }

    // Empties this window, puts a copy of the source's data set into the document when copyData
    // is set, fits the document window to the source's outer size plus 6 and takes the source's
    // layout; the document is then modified. Nothing without data-set view or source.
    void CopyDataSetView(CDataSetView* source, BOOL copyData) override;
    // A new buffer view at the end of this window with the settings of settingsFrom, then the
    // frame and channel given; NULL without a data-set view.
    CBufferView* AddBufferView(CBufferView* settingsFrom, WORD frame, WORD channel) override;
    // The data-set view sized around the buffer view, the document window around the data-set
    // view; nothing for NULL.
    void FitFrameToView(CBufferView* view) override;

    // Export of one buffer view or of the whole data-set view. An empty path asks for file and
    // format (Cancel: TRUE, nothing written); a failed export is shown in a message box. FALSE
    // without a view or a format, or when the export failed. The filters live until the
    // window goes, which stores the last file and format.
    BOOL ExportView(CBufferView* view, const CString& path);
    BOOL ExportSetView(CDataSetView* view, const CString& path);

    // The document's modified flag; nothing without a document.
    void SetDocumentModified(BOOL modified) override;

    // Printing: one page with the title, the file, the picture of the data-set view and the
    // infos in up to three columns (commands 57607 and 57609 on the document window).
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrepareDC(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
    // The printed title: "Tessaro " + the "Global" group's "ScanHead" ("STM" when there is none)
    // + " data".
    static CString PrintTitle(const CDataSet* dataSet);
    // The picture's scale on a drawing rectangle of width x height (twips) for a data-set view
    // of that client size: a 640th of the width, held to 80 % of the width and of the height.
    static double PictureScale(CSize client, LONG width, LONG height);
    // How many of n infos each printed column holds.
    static std::vector<int> InfoColumnRows(int n);

protected:
    void OnDestroy() override;
    // The document window resized, in its place, to hold a client area of that size plus the
    // extra pixels.
    void FitFrame(CSize client, int extraWidth, int extraHeight);
    void OnSize(UINT type, int cx, int cy) override;
    void PostNcDestroy() override;
    CWnd* GetPrintWnd() override { return this; }
    CString GetPrintTitle() override;

private:
    void ApplyLoadedLayout();
    void ResizeParentToFit();

    TessaroDoc* m_document;
    CEventSubscription m_appEvents;
    CDataSetView* m_dataSetView = nullptr;
    std::unique_ptr<CViewFilter> m_viewFilter;
    std::unique_ptr<CSetViewFilter> m_setViewFilter;
    // Only while printing.
    std::unique_ptr<CFont> m_titleFont;
    std::unique_ptr<CFont> m_textFont;
    // Where the next printed line goes (logical units).
    int m_printX = 0;
    int m_printY = 0;
};
