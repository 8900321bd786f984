/*
 * Ties a tool window to one block for as long as both live. A derived panel hands its block to the
 * constructor and calls Listen, which routes notices and events through OnNotice and OnEvent to
 * the virtual OnBlockNotice and OnBlockEvent. OnDestroy takes down the subscriptions and then the
 * hosted view. The shared state is m_block, which a notice can turn to null, so the methods that
 * call into the block test it first.
 */
#include "panels/BlockPanel.h"

#include "control/FxBlock.h"
#include "core/AppServices.h"
#include "core/EntryField.h"
#include "core/MoreButton.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "views/DataSetView.h"
#include "views/ViewPanel.h"

CBlockPanel::CBlockPanel(UINT idd, CFxBlock* block, CWnd* parent) : CPanel(idd, parent), m_block(block) {}

CBlockPanel::~CBlockPanel()
{
    Unlisten();
}

BOOL CBlockPanel::ReadIni(CProfileSection*, CStringValue)
{
    return TRUE;
}

BOOL CBlockPanel::WriteIni(CProfileSection*, CStringValue)
{
    return TRUE;
}

void CBlockPanel::Listen(std::span<const int> events)
{
    if (!m_block)
        return;
    m_notices.Subscribe(m_block, CEventListener(this, &CBlockPanel::OnNotice));
    // With an empty list only the notices are followed, and OnBlockEvent is not reached.
    if (!events.empty())
        m_events.Subscribe(m_block, CFxBlock::EventChannel(), events, CEventListener(this, &CBlockPanel::OnEvent));
}

void CBlockPanel::Unlisten()
{
    m_notices.Reset();
    m_events.Reset();
}

void CBlockPanel::AddToPanelManager()
{
    CAppServices* app = GetAppServices();
    if (app && app->GetFxPanels() && m_block)
        app->GetFxPanels()->AddPanel(this, m_block->GetKind());
}

CDataSetView* CBlockPanel::CreateDataSetView(int top, int dataSetParam)
{
    CRect client;
    GetClientRect(&client);
    m_dataSetView = new CDataSetView(this, TRUE, TRUE, FALSE);
    if (top != 0)
        m_dataSetView->MoveTo(0, top);
    // The view gets the height left below top: a client area 300 high with top 40 gives 260.
    m_dataSetView->Resize(client.Width(), client.Height() - top);
    CFxValue value(0L);
    if (m_block)
        m_dataSetView->SetDataSet(static_cast<CDataSet*>(m_block->GetValue(value, dataSetParam).GetPointer()));
    AttachToViewPanels(m_dataSetView);
    return m_dataSetView;
}

void CBlockPanel::ShowDlgItem(int id, BOOL show)
{
    if (CWnd* item = GetDlgItem(id))
        item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL CBlockPanel::TakeFieldValue(CEntryField& field, double* value)
{
    // An unedited field leaves *value untouched; TakeField relies on this.
    if (!field.IsModified())
        return FALSE;
    field.ClearSpinChanged();
    *value = field.GetValue();
    field.SetModify(FALSE);
    return TRUE;
}

CBlockPanel::STakenField CBlockPanel::TakeField(CEntryField& field)
{
    STakenField taken;
    // Read first, because TakeFieldValue writes the value only for an edited field.
    taken.value = field.GetValue();
    taken.changed = TakeFieldValue(field, &taken.value) != FALSE;
    return taken;
}

BOOL CBlockPanel::ReadMoreButtonState(CProfileSection* profile, CStringValue section, const char* name,
                                      CMoreButton& more)
{
    if (!EnterSection(profile, section, name))
        return FALSE;
    const CStringValue state = profile->GetValue("MoreButtonState");
    // An empty entry keeps the expander as it is; "0" collapses it and any other number expands
    // it.
    if (state.GetLength() > 0)
        more.SetExpanded(state.ToInt() != 0);
    return TRUE;
}

BOOL CBlockPanel::WriteMoreButtonState(CProfileSection* profile, CStringValue section, const CMoreButton& more)
{
    if (!profile)
        return FALSE;
    profile->SetSection(section);
    profile->SetValue("MoreButtonState", CStringValue(static_cast<short>(more.IsExpanded() ? 1 : 0)));
    return TRUE;
}

void CBlockPanel::OnDestroy()
{
    // The subscriptions end first, so no notice reaches a panel whose view is already going.
    Unlisten();
    if (m_dataSetView) {
        CDataSetView* view = m_dataSetView;
        // Cleared before the window goes, so GetDataSetView gives null during the destruction
        // instead of a dying view.
        m_dataSetView = nullptr;
        view->DestroyWindow();
    }
    CPanel::OnDestroy();
}

void CBlockPanel::OnBlockNotice(CEventInfo*) {}

void CBlockPanel::OnBlockEvent(CEventInfo*) {}

void CBlockPanel::OnNotice(CEventInfo* info)
{
    // The block ends before its panel only when the panel was never handed back.
    // Both subscriptions forget it by themselves.
    if (info->GetId() == CFxBlock::NotifyDestroyed) {
        m_block = nullptr;
        return;
    }
    OnBlockNotice(info);
}

void CBlockPanel::OnEvent(CEventInfo* info)
{
    OnBlockEvent(info);
}
