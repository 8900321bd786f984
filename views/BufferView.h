// CBufferView: the child window of a data-set view that shows one buffer of the data set
// through one view kind, with its own Z range, display size and line operation, under a
// caption that names what is shown.
#pragma once

#include "core/BaseWnd.h"
#include "core/ByteRange.h"
#include "core/EventSource.h"
#include "platform/String.h"
#include "platform/Types.h"

class CDataBuffer;
class CDataSet;
class CDataSetView;
class CDataView;
class CLineOperation;

class CBufferView : public CBaseWnd, public CEventSource
{
public:
    // Notifications.
    enum
    {
        kHighlightChanged = 1001,   // 0
        kDataSetReplaced = 1002,    // the new data set or 0
        kBufferSelected = 1003,     // the buffer or 0
        kActivated = 1004,          // the buffer view
        kSizeChanged = 1005,        // 0
        kChannelChanged = 1006,     // 0; the buffer view when the buffer's dimension name changed
        kFrameChanged = 1007,       // 0
        kViewKindChanged = 1008,    // the new view
        kLineOpChanged = 1009,      // the new line operation or 0
        kZRangeChanged = 1010,      // 0
        kPaletteReplaced = 1011,    // 0
        kViewSizeChanged = 1012,    // 0
        kViewModeChanged = 1013,    // 0
        kGraphModeChanged = 1014,   // 0
        kDrawingBegun = 1015,       // the buffer view
        kDrawingEnded = 1016,       // the buffer view
        kDestroying = 1017,         // 0
        kModifiedSet = 1018,        // 0
    };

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
    virtual void SetLineOperation(WORD index);
    virtual WORD GetLineOperation() const { return m_lineOpIndex; }
    virtual CLineOperation* GetLineOperationObject() const { return m_lineOp; }
    // A range whose minimum equals its maximum stands for the full range -128 to 127.
    virtual void SetZRange(const CByteRange& range);
    virtual CByteRange GetZRange() const { return m_zRange; }
    virtual void SetViewSize(WORD size);
    virtual WORD GetViewSize() const { return m_viewSize; }
    // 0 pixels, 1 percent of the buffer's points; the shown size stays the same.
    virtual void SetViewMode(int mode);
    virtual int GetViewMode() const { return m_viewMode; }
    // 0 image only, 1 with the view kind's margins for axes and labels.
    virtual void SetGraphMode(int mode);
    virtual int GetGraphMode() const { return m_graphMode; }
    virtual CDataBuffer* GetBuffer() const { return m_buffer; }
    virtual void ShowCaption();
    virtual void HideCaption();
    virtual BOOL IsCaptionShown() const { return m_captionShown; }
    virtual BOOL IsModified() const { return m_modified; }
    // Sends 1018 every time.
    virtual void SetModified(BOOL modified);
    // Frame, channel, Z range, line operation, view kind, graph mode, view mode and view size
    // of the other view, with the own data set detached meanwhile. Nothing for NULL.
    virtual void CopySettings(CBufferView* other);

    // The data-set view it was created in; NULL inside any other window.
    CDataSetView* GetDataSetView() const { return m_dataSetView; }
    const CString& GetCaptionText() const { return m_captionText; }
    const CRect& GetCaptionRect() const { return m_captionRect; }
    CSize GetImageSize() const { return CSize(m_imageWidth, m_imageHeight); }

    // The view's window is gone: the view tells its owner.
    void ForgetView(CDataView* view);

private:
    void SelectBuffer();
    // Channel or frame: stored, the buffer selected again, the event sent.
    void SetBufferIndex(WORD& index, WORD value, int event);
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
    BOOL m_modified = FALSE;
    BOOL m_captionShown = FALSE;
    int m_imageWidth = 256;
    int m_imageHeight = 256;
    WORD m_textHeight = 16;
    CRect m_captionRect;
    CString m_captionText;
};
