// CDataSetView: the child window that shows one data set as an ordered row of buffer views,
// laid out left to right with wrapping under a caption bar that counts data types and views.
// All data-set views of the program are held in one list.
#pragma once

#include "core/BaseWnd.h"
#include "core/EventSource.h"
#include "core/PointerList.h"
#include "core/StringValue.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "views/ColorPalette.h"

class CBufferView;
class CDataSet;
class CDC;
class CProfileSection;

class CDataSetView : public CBaseWnd, public CEventSource
{
public:
    // Notifications, each sent by the data-set view itself.
    static constexpr CNotice<1001> kHighlightChanged{};
    static constexpr CNotice<1002, CDataSetView*> kActivated{};          // the data-set view
    static constexpr CNotice<1003> kDataSetReplaced{};
    static constexpr CNotice<1004> kViewsChanged{};
    static constexpr CNotice<1005, CBufferView*> kCurrentViewChanged{};  // the new current buffer view or NULL
    static constexpr CNotice<1006, CColorPalette*> kPaletteReplaced{};   // the palette
    static constexpr CNotice<1007> kResizedByIni{};

    // A visible child of parent at (0, 0), 100 by 100, with a border when asked; it joins the
    // program-wide list. With notifyDocument its modified flag goes on to the document of the
    // document view that is its parent.
    CDataSetView(CWnd* parent, BOOL selectable, BOOL border, BOOL notifyDocument);
    ~CDataSetView() override;

    // Leaves the program-wide list, destroys the buffer views' windows, detaches the data set.
    void OnDestroyed() override;
    // The whole view at (x, y) of dc, for printing and export.
    virtual void DrawTo(CDC* dc, int x, int y, BOOL live);
    // Any buffer view is drawing a whole image.
    virtual BOOL IsBusy() const;

    // What a layout section read from a file may ask for: the outer size per side, and the
    // buffer views made (those past it are skipped with one message). Layouts that Tessaro
    // writes stay below both.
    static constexpr int kMaxOuterSide = 4096;
    static constexpr WORD kMaxLayoutViews = 64;

    static CDataSetView* GetActive() { return s_active; }
    // Every data-set view in creation order.
    static int GetViewListCount();
    static CDataSetView* GetViewListAt(int index);

    void SetDataSet(CDataSet* dataSet);
    CDataSet* GetDataSet() const { return m_dataSet; }
    CBufferView* GetCurrentView() const { return m_current; }
    // Makes this view the program's active one (selectable views only).
    void Activate();
    BOOL IsHighlighted() const { return m_highlighted; }

    // Puts the view before `before` (NULL appends; a `before` not held inserts nothing), gives
    // it the data set, lays out and makes it the current view.
    void AddView(CBufferView* view, CBufferView* before);
    // Takes the view out (its window stays); -1 when it is not held, else its former index.
    int RemoveView(CBufferView* view);
    int GetViewCount() const { return m_views.GetCount(); }
    CBufferView* GetFirstView();
    CBufferView* GetNextView();
    CBufferView* GetViewAt(int index) const;

    // Takes the other's client size as own outer size and a copy of each of its buffer views'
    // settings, showing this view's own data set. NULL only sets the modified flag.
    void CopyLayout(CDataSetView* other);

    // A copy into the own palette and every buffer view's; sends 1006.
    void SetPalette(const CColorPalette& palette);
    CColorPalette* GetPalette() { return &m_palette; }

    // The layout section; a newer version is refused with nothing changed. At most
    // kMaxLayoutViews views are read, and the views are laid out once at the end.
    BOOL ReadIni(CProfileSection* profile, const CStringValue& section);
    BOOL WriteIni(CProfileSection* profile, const CStringValue& section);

    void SetModified(BOOL modified);
    BOOL IsModified() const { return m_modified; }
    void HideCaption();
    BOOL IsSelectable() const { return m_selectable; }
    CString TakeLastError();

    const CString& GetCaptionText() const { return m_captionText; }
    const CRect& GetCaptionRect() const { return m_captionRect; }
    const CRect& GetViewArea() const { return m_areaRect; }

protected:
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;

private:
    void SetHighlight(BOOL highlighted);
    void DrawCaption(CDC* dc, int x, int y);
    void RedrawCaption();
    CBufferView* NewBufferView();
    void ComputeRects();
    void Layout();
    void BuildCaption();
    void OnDataSetEvent(CEventInfo* info);
    void OnBufferViewEvent(CEventInfo* info);

    static CPointerList s_list;
    static CDataSetView* s_active;

    BOOL m_selectable;
    BOOL m_border;
    BOOL m_notifyDocument;
    CDataSet* m_dataSet = nullptr;
    CPointerList m_views;
    CBufferView* m_current = nullptr;
    CColorPalette m_palette;
    BOOL m_highlighted = FALSE;
    BOOL m_captionShown = TRUE;
    BOOL m_modified = FALSE;
    // While a layout section is read, layouts wait for its end.
    BOOL m_layoutDeferred = FALSE;
    BOOL m_layoutPending = FALSE;
    CString m_captionText;
    CString m_lastError;
    int m_textHeight = 16;
    CRect m_captionRect;
    CRect m_areaRect;
};
