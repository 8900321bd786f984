// CDualLineView: the view kind "DualLineView". Like the line view it draws the current line of
// its buffer as a profile, and in the same area, grey and below it, the line of a partner: the
// buffer of the first other channel with the same channel id in the same frame, so that forward
// and backward scan lines lie over each other. It remembers which line of each buffer to draw.
#pragma once

#include "views/LineView.h"

class CDualLineView : public CLineView
{
public:
    explicit CDualLineView(CBufferView* owner);
    ~CDualLineView() override;

    // Removes the three listeners and destroys the area.
    void OnDestroyed() override;
    // Both curves with their remembered lines: the zero line, the partner's, then the own on top.
    void DrawProfiles(CDC* dc, int x, int y, BOOL live);
    void DrawCurves(CDC* dc, int x, int y, BOOL live) override { DrawProfiles(dc, x, y, live); }
    // Drops the partner and looks for one again.
    void FindPartner();

    CDataBuffer* GetPartner() const { return m_partner; }
    WORD GetOwnLine() const { return m_ownLine; }
    WORD GetPartnerLine() const { return m_partnerLine; }
    BOOL IsOwnShown() const { return m_ownShown; }
    BOOL IsPartnerShown() const { return m_partnerShown; }

protected:
    CLineViewArea* MakeArea() override;
    // The own name, with a partner " + " and the partner's name.
    CString GetTitle() const override;
    void OnBufferEvent(CEventInfo* info) override;
    // Another buffer, or none: the own line is shown only with a buffer; the partner is looked
    // for again.
    void OnBufferTaken() override;
    // Both line indices from the current lines, then both curves, data or not.
    void RefreshCurves() override;
    BOOL ComposeCurves(SProfile* profile) override;

private:
    void OnPartnerEvent(CEventInfo* info);
    // Both line indices from the current lines, both curves shown (the partner's when there is one).
    void TakeCurrentLines();
    // The zero line, the partner's curve, then the own.
    void ComposeProfiles(SProfile* profile);

    CDataBuffer* m_partner = nullptr;
    WORD m_ownLine = 0;
    BOOL m_ownShown = FALSE;
    WORD m_partnerLine = 0;
    BOOL m_partnerShown = FALSE;
};
