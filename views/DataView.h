// CDataView: the base of the view kinds, the child window inside a buffer view that draws its
// buffer. It owns an image area (CViewArea), follows its buffer and its owner, and tells its
// owner when its window is gone.
#pragma once

#include "core/BaseWnd.h"
#include "core/EventSource.h"
#include "platform/String.h"
#include "platform/Types.h"

class CBufferView;
class CDataBuffer;
class CDC;
class CEventInfo;
class CLineOperation;
class CViewArea;

class CDataView : public CBaseWnd, public CEventSource
{
public:
    // Notifications (only the image kinds send them, around a full render).
    static constexpr CNotice<1001> kDrawingBegun{};
    static constexpr CNotice<1002> kDrawingEnded{};

    // Creates the window: child, clip-siblings, hidden, (0, 0) 5 by 5, inside the owner.
    explicit CDataView(CBufferView* owner);
    ~CDataView() override;

    // Set by the view-kind factory.
    void SetName(const CString& name) { m_name = name; }
    void SetKind(WORD kind) { m_kind = kind; }
    CBufferView* GetOwner() const { return m_owner; }

    // Each kind stops listening to its owner and buffer and destroys its area.
    void OnDestroyed() override = 0;
    virtual CString GetName() const { return m_name; }
    virtual WORD GetKind() const { return m_kind; }
    // The width and height that axes and labels add around an image of size pixels.
    virtual CSize GetMarginSize(short size) = 0;
    virtual short GetProjectedSize(short size);
    // Draws the whole view at (x, y); live FALSE for printing and export.
    virtual void Draw(CDC* dc, int x, int y, BOOL live) = 0;
    virtual CViewArea* GetArea() = 0;
    virtual BOOL IsBusy() const { return m_busy; }

    // The buffer drawn and the owner's line operation; NULL without.
    CDataBuffer* GetBuffer() const { return m_buffer; }
    CLineOperation* GetLineOperation() const { return m_lineOp; }

    // A button went down on the view or one of its parts: the owner's activation rule.
    void OnButtonDown(UINT flags, CPoint point);

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    // The owner forgets the view before the object goes.
    void PostNcDestroy() override;

    // Starts following the buffer (when there is one) and the owner: their events reach
    // OnBufferEvent and OnBufferViewEvent.
    void Follow();
    // Follows no buffer and no owner any more.
    void Unfollow();
    // Follows this buffer (NULL: none) instead of the one before.
    void TakeBuffer(CDataBuffer* buffer);
    // The owner's line operation again.
    void TakeLineOperation();
    // After TakeBuffer.
    virtual void OnBufferTaken() {}
    virtual void OnBufferEvent(CEventInfo* info) = 0;
    virtual void OnBufferViewEvent(CEventInfo* info) = 0;

    BOOL m_busy = FALSE;
    CDataBuffer* m_buffer = nullptr;
    CLineOperation* m_lineOp = nullptr;

private:
    void OnBufferNotice(CEventInfo* info) { OnBufferEvent(info); }
    void OnOwnerNotice(CEventInfo* info) { OnBufferViewEvent(info); }

    CString m_name;
    WORD m_kind = 0xFFFF;
    CBufferView* m_owner;
};
