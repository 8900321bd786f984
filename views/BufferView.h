// CBufferView: the child window of a data-set view that shows one buffer of the data set
// through one view kind, with its own Z range, display size and line operation, under a
// caption that names what is shown.
#pragma once

#include "core/BaseWnd.h"
#include "core/ByteRange.h"
#include "core/EventSource.h"
#include "core/StringValue.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "views/ColorPalette.h"

class CDC;
class CDataBuffer;
class CProfileSection;
class CDataSet;
class CDataSetView;
class CDataView;
class CLineOperation;

class CBufferView : public CBaseWnd, public CEventSource
{
public:
    // Notifications, each sent by the buffer view itself.
    static constexpr CNotice<1001> kHighlightChanged{};
    static constexpr CNotice<1002, CDataSet*> kDataSetReplaced{};     // the new data set or NULL
    static constexpr CNotice<1003, CDataBuffer*> kBufferSelected{};   // the buffer or NULL
    static constexpr CNotice<1004, CBufferView*> kActivated{};        // the buffer view
    static constexpr CNotice<1005> kSizeChanged{};
    // NULL for a new channel; the buffer view when the buffer's dimension name changed.
    static constexpr CNotice<1006, CBufferView*> kChannelChanged{};
    static constexpr CNotice<1007> kFrameChanged{};
    static constexpr CNotice<1008, CDataView*> kViewKindChanged{};    // the new view
    static constexpr CNotice<1009, CLineOperation*> kLineOpChanged{}; // the new line operation or NULL
    static constexpr CNotice<1010> kZRangeChanged{};
    static constexpr CNotice<1011> kPaletteReplaced{};
    static constexpr CNotice<1012> kViewSizeChanged{};
    static constexpr CNotice<1013> kViewModeChanged{};
    static constexpr CNotice<1014> kGraphModeChanged{};
    static constexpr CNotice<1015, CBufferView*> kDrawingBegun{};     // the buffer view
    static constexpr CNotice<1016, CBufferView*> kDrawingEnded{};     // the buffer view
    static constexpr CNotice<1017> kDestroying{};
    static constexpr CNotice<1018> kModifiedSet{};

    // The largest image side a view size can ask for, in pixels.
    static constexpr int kMaxImageSide = 4096;

    // A visible child of parent at (0, 0); with copyFrom its settings, else view size 256.
    // Not modified afterwards. It has no view until SetViewKind.
    CBufferView(CWnd* parent, CBufferView* copyFrom);
    ~CBufferView() override;

    // Sends 1017, stops listening, frees the line operation.
    void OnDestroyed() override;

    virtual void SetDataSet(CDataSet* dataSet);
    virtual CDataSet* GetDataSet() const { return m_dataSet; }
    // The frame within the data set's channel (second index of CDataSet::GetBuffer).
    virtual void SetChannel(WORD channel);
    virtual WORD GetChannel() const { return m_channel; }
    // The data set's channel (first index of CDataSet::GetBuffer).
    virtual void SetFrame(WORD frame);
    virtual WORD GetFrame() const { return m_frame; }
    virtual void SetViewKind(WORD kind);
    virtual WORD GetViewKind() const { return m_viewKind; }
    virtual CDataView* GetView() const { return m_view; }
    // An index the line-operation table does not know leaves no operation ("No func").
    virtual void SetLineOperation(WORD index);
    virtual WORD GetLineOperation() const { return m_lineOpIndex; }
    virtual CLineOperation* GetLineOperationObject() const { return m_lineOp; }
    // A copy of the palette; the window repaints. The modified flag stays.
    virtual void SetPalette(const CColorPalette& palette);
    virtual CColorPalette* GetPalette() { return &m_palette; }
    // A range whose minimum equals its maximum stands for the full range -128 to 127.
    virtual void SetZRange(const CByteRange& range);
    virtual CByteRange GetZRange() const { return m_zRange; }
    // The image side: the size in pixels, or in percent of the buffer's points, limited to
    // 0 .. kMaxImageSide; the size itself is stored as given.
    virtual void SetViewSize(WORD size);
    virtual WORD GetViewSize() const { return m_viewSize; }
    // 0 pixels, 1 percent of the buffer's points; a change to or from percent converts the
    // size so that the shown size stays the same. Other values are kept as they are.
    virtual void SetViewMode(int mode);
    virtual int GetViewMode() const { return m_viewMode; }
    // 0 image only, 1 with the view kind's margins for axes and labels.
    virtual void SetGraphMode(int mode);
    virtual int GetGraphMode() const { return m_graphMode; }
    virtual CDataBuffer* GetBuffer() const { return m_buffer; }
    // The range holding the bulk of the samples as the line operation delivers them.
    virtual CByteRange GetAutoZRange() const;
    // Makes the data-set view active when it is not, highlights this view and sends 1004.
    virtual void Activate();
    virtual void Highlight();
    // Ends the tool of the view's area and takes the highlight away.
    virtual void Deactivate();
    virtual BOOL IsHighlighted() const { return m_highlighted; }
    // The view is drawing a whole image.
    virtual BOOL IsBusy() const;
    virtual void ShowCaption();
    virtual void HideCaption();
    virtual BOOL IsCaptionShown() const { return m_captionShown; }
    virtual BOOL IsModified() const { return m_modified; }
    // Sends 1018 every time.
    virtual void SetModified(BOOL modified);
    // Frame, channel, Z range, line operation, view kind, graph mode, view mode and view size
    // of the other view, with the own data set detached meanwhile. Nothing for NULL.
    virtual void CopySettings(CBufferView* other);
    // Caption, frame and view at (x, y) of dc; live FALSE for printing and export.
    virtual void DrawTo(CDC* dc, int x, int y, BOOL live);
    // The settings section; a newer version is refused with nothing changed.
    virtual BOOL ReadIni(CProfileSection* profile, const CStringValue& section);
    virtual BOOL WriteIni(CProfileSection* profile, const CStringValue& section);
    CString TakeLastError();

    // A press on the caption, the frame or the view: activates the view unless it is
    // highlighted already or its data-set view is not selectable.
    void OnButtonPressed();

    // The data-set view it was created in; NULL inside any other window.
    CDataSetView* GetDataSetView() const { return m_dataSetView; }
    const CString& GetCaptionText() const { return m_captionText; }
    const CRect& GetCaptionRect() const { return m_captionRect; }
    CSize GetImageSize() const { return CSize(m_imageWidth, m_imageHeight); }

    // The view's window is gone: the view tells its owner.
    void ForgetView(CDataView* view);

protected:
    void OnPaint() override;
    void OnDrawOwed() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;

private:
    // What the caption's drawing depends on.
    struct SCaption
    {
        BOOL shown = FALSE;
        BOOL highlighted = FALSE;
        CString text;
        CRect caption;
        CRect client;
    };
    SCaption CaptionNow() const;
    void DrawCaption(CDC* dc, int x, int y, BOOL live);
    void PaintCaption(CDC* dc, int x, int y, BOOL live, const SCaption& caption);
    // The caption on the client context. A hidden view owes it instead while each drawing
    // covers the pixels of the one before.
    void RedrawCaption();
    BOOL CanOweCaption(const SCaption& caption) const;
    void SelectBuffer();
    // Channel or frame: stored, the buffer selected again, the event sent.
    // The notice goes out with no view named.
    template <typename Notice>
    void SetBufferIndex(WORD& index, WORD value, Notice notice);
    void BuildCaption();
    void OnDataSetEvent(CEventInfo* info);
    void OnBufferEvent(CEventInfo* info);
    void OnViewEvent(CEventInfo* info);

    CDataSetView* m_dataSetView;
    WORD m_viewKind = 0xFFFF;
    WORD m_lineOpIndex = 0xFFFF;
    WORD m_channel = 0;
    WORD m_frame = 0;
    CByteRange m_zRange{-128, 127};
    WORD m_viewSize = 256;
    int m_viewMode = 0;
    int m_graphMode = 0;
    CDataSet* m_dataSet = nullptr;
    CDataBuffer* m_buffer = nullptr;
    CDataView* m_view = nullptr;
    CLineOperation* m_lineOp = nullptr;
    CColorPalette m_palette;
    BOOL m_highlighted = FALSE;
    BOOL m_modified = FALSE;
    BOOL m_captionShown = FALSE;
    int m_imageWidth = 256;
    int m_imageHeight = 256;
    WORD m_textHeight = 16;
    CRect m_captionRect;
    CString m_captionText;
    BOOL m_captionOwed = FALSE;
    SCaption m_owedCaption;
    CString m_lastError;
};
