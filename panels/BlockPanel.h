// CBlockPanel: the base of the modeless tool windows of the blocks (Scan, Approach,
// Spectroscopy, Feedback). It holds the block, follows its notices (forgetting the block when
// it ends first) and, when asked, some of its events; it registers the panel with the
// block-panel manager and hosts the data-set view of the panels that show the block's data.
#pragma once

#include "core/EventSubscription.h"
#include "core/Panel.h"
#include "platform/String.h"

#include <span>

class CDataSetView;
class CEntryField;
class CFxBlock;
class CMoreButton;

class CBlockPanel : public CPanel
{
public:
    ~CBlockPanel() override;

    // Nothing is kept in the files: the block keeps its own settings.
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

    // NULL once the block has ended.
    CFxBlock* GetBlock() const { return m_block; }
    // NULL before the window is initialised and after it is destroyed; only for the panels
    // that host one.
    CDataSetView* GetDataSetView() const { return m_dataSetView; }

protected:
    // The derived panel registers its template and creates the window.
    CBlockPanel(UINT idd, CFxBlock* block, CWnd* parent);

    // Follows the block's notices and the given block events (nothing without a block).
    void Listen(std::span<const int> events = {});
    // Ends both.
    void Unlisten();
    // Registers the panel under its block's kind with the block-panel manager.
    void AddToPanelManager();
    // A data-set view from top to the bottom of the client area, on the block's data set (the
    // pointer parameter dataSetParam).
    CDataSetView* CreateDataSetView(int top, int dataSetParam);

    // Shows or hides a control of the panel; nothing for a missing one.
    void ShowDlgItem(int id, BOOL show);

    // An apply step takes every edited field before it writes anything, since each write may
    // announce other values into the fields: a field the operator changed (IsModified) gives
    // its value and loses both its marks; TRUE then.
    static BOOL TakeFieldValue(CEntryField& field, double* value);
    // The same for a step that also needs the values the operator left alone.
    struct STakenField
    {
        bool changed = false;   // taken as above
        double value = 0.0;     // the field's value either way
    };
    static STakenField TakeField(CEntryField& field);
    // The section's "MoreButtonState" (1 expanded, 0 collapsed), when not empty, into the
    // expander; FALSE with the version message naming [name] for a newer "Version".
    BOOL ReadMoreButtonState(CProfileSection* profile, CStringValue section, const char* name, CMoreButton& more);
    // The expander's state as "%hd"; no "Version" key.
    static BOOL WriteMoreButtonState(CProfileSection* profile, CStringValue section, const CMoreButton& more);

    // Ends the subscriptions and the data-set view.
    void OnDestroy() override;

    // The block's notices after the block's end has been handled, and the events followed.
    virtual void OnBlockNotice(CEventInfo* info);
    virtual void OnBlockEvent(CEventInfo* info);

    CFxBlock* m_block;
    CDataSetView* m_dataSetView = nullptr;

private:
    void OnNotice(CEventInfo* info);
    void OnEvent(CEventInfo* info);

    CEventSubscription m_notices;
    CEventSubscription m_events;
};
