/*
 * Lists the infos of one data set and follows whichever data-set view is shown. AttachDataSetView
 * records a view; that view's events then reach OnViewEvent, which picks the shown view and hands
 * its data set to ShowDataSet. ShowDataSet moves the panel's listener from the old data set to the
 * new one but leaves the list alone, so its callers run Refill where the text must change. Events
 * of the data set itself come to OnDataSetEvent. ForgetAll ends all these ties, from OnDestroy and
 * again from the destructor.
 */
#include "views/DataInfoPanel.h"

#include "core/AppServices.h"
#include "core/BaseWnd.h"
#include "core/DataSet.h"
#include "core/InfoEntry.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/Dc.h"
#include "views/DataSetView.h"

#include <algorithm>

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CDataInfoPanel::IDD))
        return;
    static const SDialogItem items[] = {
        {"ListBox", "", CDataInfoPanel::IDC_INFO_LIST, 2, 2, 138, 120,
         LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CDataInfoPanel::IDD, "Data Info Panel", 0, 0, 142, 124,
                            WS_POPUP | WS_CAPTION | WS_THICKFRAME, 0, items});
}

// The horizontal dialog base unit the tab stop is converted with.
constexpr int kBaseUnitX = 6;
} // namespace

CDataInfoPanel::CDataInfoPanel(CWnd* parent) : CPanel(IDD, parent)
{
    // The template has to be registered before Create asks for it. Create is called in this body,
    // when the members exist and OnInitDialog resolves to this class.
    RegisterTemplate();
    Create();
}

CDataInfoPanel::~CDataInfoPanel()
{
    // After OnDestroy this finds nothing left to do; it matters for a panel whose window was never
    // made.
    ForgetAll();
}

BOOL CDataInfoPanel::OnInitDialog()
{
    CPanel::OnInitDialog();
    m_list.SubclassDlgItem(IDC_INFO_LIST, this);
    m_list.ResetContent();
    if (CAppServices* app = GetAppServices(); app && app->GetViewPanels())
        app->GetViewPanels()->AddPanel(this, CPanelManager::kDataInfoPanel);
    CenterWindow();
    return TRUE;
}

void CDataInfoPanel::OnDestroy()
{
    ForgetAll();
    if (CPanelManager* manager = GetManager())
        manager->RemovePanel(this);
    CPanel::OnDestroy();
}

void CDataInfoPanel::ForgetAll()
{
    ShowDataSet(nullptr);
    m_shownView = nullptr;
    m_views.RemoveAll();
}

void CDataInfoPanel::OnSize(UINT type, int cx, int cy)
{
    CPanel::OnSize(type, cx, cy);
    // A size message can arrive while the dialog is still being created, before the list has been
    // subclassed.
    if (m_list.GetSafeHwnd())
        m_list.MoveWindow(0, 0, cx, cy);
}

void CDataInfoPanel::AttachDataSetView(CDataSetView* view)
{
    if (!view)
        return;
    m_views.Add(view);
    // The new view is shown at once, active or not; the next activation event decides anew.
    m_shownView = view;
    ShowDataSet(view->GetDataSet());
    Refill();
}

// Keeps the panel registered with at most one data set. The early return matters when two views
// share a data set: switching between them must not add the listener again.
void CDataInfoPanel::ShowDataSet(CDataSet* dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->RemoveListener(DataListener());
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AddListener(DataListener());
}

void CDataInfoPanel::OnViewEvent(CEventInfo* info)
{
    CEventSource* sender = info->GetSender();
    // Handled ahead of the window test, so that the record of a view that is gone is dropped even
    // when the panel has no window.
    if (info->GetId() == CEventSource::kDestroyed) {
        // Its record goes with it; only the view shown takes its data set along (an activation
        // handed over before already shows the next view's).
        if (CDataSetView* gone = m_views.Forget(sender); gone && gone == m_shownView) {
            ShowDataSet(nullptr);
            m_shownView = nullptr;
        }
        return;
    }
    if (!GetSafeHwnd())
        return;
    auto* view = dynamic_cast<CDataSetView*>(sender);
    if (!view)
        return;
    if (info->GetId() == CDataSetView::kActivated) {
        // Asks for the active view instead of taking the sender: another listener may have
        // activated a different view during the same notification.
        CDataSetView* active = CDataSetView::GetActive();
        m_shownView = active;
        ShowDataSet(active ? active->GetDataSet() : nullptr);
        Refill();
    } else if (info->GetId() == CDataSetView::kDataSetReplaced) {
        // A background view letting go of its data set leaves the list as it is.
        if (!view->GetDataSet() && view != m_shownView)
            return;
        // A background view that receives a data set becomes the shown one, although it is not
        // active.
        m_shownView = view;
        ShowDataSet(view->GetDataSet());
        Refill();
    }
}

void CDataInfoPanel::OnDataSetEvent(CEventInfo* info)
{
    // Lets only the data set now shown change the list.
    if (info->GetSender() != static_cast<CEventSource*>(m_dataSet))
        return;
    // The pointer is cleared directly, not through ShowDataSet, which would call RemoveListener on
    // a data set that is going away.
    if (info->GetId() == CEventSource::kDestroyed) {
        // Its record goes with it.
        m_dataSet = nullptr;
        Refill();
    } else if (info->GetId() == CDataSet::kInfosChanged) {
        Refill();
    }
}

void CDataInfoPanel::Refill()
{
    if (!m_list.GetSafeHwnd())
        return;
    m_list.ResetContent();
    // Counts emptying without a data set too, but not calls made before the list exists.
    ++m_refills;
    if (!m_dataSet)
        return;
    // Measured in the list's own font, so that the stop lies where the names end.
    CClientDC dc(&m_list);
    int widest = 0;
    BOOL inGroup = FALSE;
    const int count = m_dataSet->GetEntryCount();
    for (int i = 0; i < count; ++i) {
        const CInfoEntry* entry = m_dataSet->GetEntry(i);
        if (!entry)
            continue;
        if (entry->IsGroupHeader()) {
            inGroup = TRUE;
            m_list.AddString(entry->GetName());
            continue;
        }
        // Entries ahead of the first group header are left out.
        if (!inGroup)
            continue;
        CString line = entry->GetName();
        line += "\t= ";
        line += entry->GetValue().GetString();
        m_list.AddString(line);
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(entry->GetName()).cx));
    }
    // Pixels to dialog units (times 4, divided by the base unit) with a third added as a gap. A
    // widest name of 60 pixels gives 60 * 4 / 3 = 80, then 80 * 4 / 6 = 53 units, where the bare
    // width would be 40. All divisions drop the remainder.
    m_tabStop = ((widest * 4) / 3 * 4) / kBaseUnitX;
    if (m_tabStop > 0)
        m_list.SetTabStops(1, &m_tabStop);
}

BOOL CDataInfoPanel::ReadIni(CProfileSection* profile, CStringValue section)
{
    if (!EnterSection(profile, section, "DataInfoPanel"))
        return FALSE;
    const CSize outer = GetWindowSize(this);
    // A stored 0 or a size beyond 32767 would leave no usable window: that side stays. Other
    // sizes are taken up to the largest a panel takes from a file.
    auto side = [&](const char* key, int current) {
        // The cast to 16 bits comes before the test: -1 turns into 65535 and 65536 into 0, both
        // refused, while 70000 wraps to 4464 and counts as a size.
        const int value = static_cast<WORD>(profile->GetValue(key, CStringValue(current)).ToLong());
        return value == 0 || value > 32767 ? current : std::min(value, kMaxStoredSide);
    };
    const int width = side("WindowWidth", outer.cx);
    const int height = side("WindowHeight", outer.cy);
    // Only the size is stored; the upper left corner stays where the panel is.
    if (width != outer.cx || height != outer.cy) {
        CRect rect;
        GetWindowRect(&rect);
        MoveWindow(rect.left, rect.top, width, height);
    }
    return TRUE;
}

// Writes the outer size under the keys that ReadIni reads, so a round trip leaves the panel as it
// was within ReadIni's limits.
BOOL CDataInfoPanel::WriteIni(CProfileSection* profile, CStringValue section)
{
    if (!profile)
        return FALSE;
    profile->SetSection(section);
    const CSize outer = GetWindowSize(this);
    CString text;
    text.Format("%ld", static_cast<long>(outer.cx));
    profile->SetValue("WindowWidth", CStringValue(text.GetString()));
    text.Format("%ld", static_cast<long>(outer.cy));
    profile->SetValue("WindowHeight", CStringValue(text.GetString()));
    return TRUE;
}
