/*
 * Registers panels by id and saves or restores their visibility, position and settings through a
 * profile. Each panel carries a back pointer to its manager, which AddPanel sets and which
 * RemovePanel and the destructor clear, so a dying panel can deregister itself. WriteIni lists the
 * ids in the caller's section and then writes one section per panel; ReadIni follows that list
 * back. Both switch the profile's current section as they go, so the order of reads and writes
 * matters.
 */
#include "core/PanelManager.h"

#include "core/AppServices.h"
#include "core/Panel.h"
#include "core/ProfileSection.h"
#include "platform/Screens.h"

#include <utility>
#include <vector>

namespace
{
constexpr const char* kVersionKey = "Version";
constexpr const char* kCountKey = "PanelCount";
constexpr const char* kShownKey = "PanelShown";
constexpr const char* kPositionKey = "PanelPos";

void NotifyPanelsChanged()
{
    if (CAppServices* app = GetAppServices())
        app->OnPanelsChanged();
}

CString VersionMessage(WORD version)
{
    // The manager's message names "[Panels]", whichever section the caller gave.
    if (const CAppServices* app = GetAppServices())
        return app->GetVersionMessage(version, "Panels");
    CString text;
    text.Format("Sorry. The file version %u for [Panels]\nis not supported by this Tessaro version!\nPlease surf to %s"
                " and lock for an update.",
                static_cast<unsigned>(version), CAppServices::kDefaultWebAddress);
    return text;
}

} // namespace

CPanelManager::~CPanelManager()
{
    // Back pointers are cleared before the map is emptied; otherwise a panel outliving the manager
    // would call RemovePanel on a destroyed object. Panels that name another manager keep their
    // pointer. The application is not notified here.
    for (CPanel* panel = GetFirst(); panel; panel = GetNext())
        if (panel->m_manager == this)
            panel->m_manager = nullptr;
    RemoveAll();
}

void CPanelManager::AddPanel(CPanel* panel, DWORD id)
{
    // A refused id returns before the back pointer is set, so a panel that was not added never
    // refers to this manager through this call.
    if (!panel || !Add(id, panel))
        return;
    if (!panel->m_manager)
        panel->m_manager = this;
    NotifyPanelsChanged();
}

void CPanelManager::RemovePanel(CPanel* panel)
{
    const DWORD id = KeyOf(panel);
    // KeyOf gives 4294967295 for an unknown panel, which is a valid id as well.
    if (!panel || Lookup(id) != panel)
        return;
    Remove(id);
    if (panel->m_manager == this)
        panel->m_manager = nullptr;
    NotifyPanelsChanged();
}

BOOL CPanelManager::ReadIni(CProfileSection* profile, CStringValue section, BOOL showPanels)
{
    if (!profile)
        return FALSE;
    profile->SetSection(section);
    const WORD version = static_cast<WORD>(profile->GetValue(kVersionKey, "1").ToLong());
    if (version > 1) {
        // Replaces whatever error was still waiting, whereas panel errors further down are
        // appended.
        m_lastError = CStringValue::Bounded(VersionMessage(version));
        return FALSE;
    }
    const WORD count = static_cast<WORD>(profile->GetValue(kCountKey, "0").ToLong());
    // The whole list is read while the caller's section is current, because the loop moves the
    // profile to other sections.
    const std::vector<std::pair<WORD, CStringValue>> entries = profile->GetNumberedValues("Panel", count);
    BOOL result = TRUE;
    for (const auto& [i, idText] : entries) {
        CPanel* panel = FindPanel(idText.ToULong());
        if (!panel)
            continue;   // a panel this configuration does not have
        // Entry 0 with id 65793 (kApproachPanel) gives "Panel0-65793". The id is used as the text
        // stands in the list, so it must be written there exactly as in the section name.
        const CStringValue panelSection = CStringValue("Panel") + CStringValue(i) + "-" + idText;
        profile->SetSection(panelSection);
        // Both values are fetched before the panel's own ReadIni, which receives the profile and
        // may leave it on another section.
        const CStringValue shown = profile->GetValue(kShownKey);
        const CStringValue position = profile->GetValue(kPositionKey);

        // An empty value leaves the panel's visibility alone, even when showPanels is FALSE.
        if (shown.GetLength() != 0) {
            if (shown == "0" || !showPanels)
                panel->ShowWindow(SW_HIDE);
            else
                panel->Show();
        }
        // A failure is only recorded: the position below is still applied and the loop goes on to
        // the next panel.
        if (panel->ReadIni(profile, panelSection) != TRUE) {
            result = FALSE;
            AppendError(panel->TakeLastError());
        }
        if (position.GetLength() != 0 && panel->GetSafeHwnd()) {
            // "120,80" gives the corner (120, 80). Only the corner is stored here; the size is the
            // window's current one, measured after ReadIni so that a size the panel has just
            // restored counts.
            const CPoint corner(position.Field(0, ',').ToInt(), position.Field(1, ',').ToInt());
            CRect rect;
            panel->GetWindowRect(&rect);
            // Taken as the desktop takes a stored place: a panel off every screen comes back
            // onto the nearest one, and no panel is larger than its screen.
            panel->MoveWindow(PlaceOnScreen(panel, SStoredPlace::At(corner, rect.Size())));
        }
    }
    return result;
}

BOOL CPanelManager::WriteIni(CProfileSection* profile, CStringValue section)
{
    if (!profile)
        return TRUE;
    // Taken first, so that nothing a panel does while it writes can change the order.
    std::vector<std::pair<DWORD, CPanel*>> panels;
    // The key belongs to the panel the walk has just reached, so it is taken before the next step.
    for (CPanel* panel = GetFirst(); panel; panel = GetNext())
        panels.emplace_back(GetCurrentKey(), panel);

    profile->SetSection(section);
    profile->SetValue(kCountKey, CStringValue(static_cast<int>(panels.size())));
    for (size_t i = 0; i < panels.size(); ++i)
        profile->SetValue(CStringValue("Panel") + CStringValue(static_cast<int>(i)), CStringValue(panels[i].first));
    for (size_t i = 0; i < panels.size(); ++i) {
        CPanel* panel = panels[i].second;
        // Must match the name built in ReadIni, or the settings are not found again: index 1 with
        // id 65794 gives "Panel1-65794".
        const CStringValue panelSection =
            CStringValue("Panel") + CStringValue(static_cast<int>(i)) + "-" + CStringValue(panels[i].first);
        CRect rect;
        panel->GetWindowRect(&rect);
        CString corner;
        corner.Format("%d,%d", rect.left, rect.top);
        // Set again for each panel, since the previous panel's WriteIni had the profile in its
        // hands.
        profile->SetSection(panelSection);
        profile->SetValue(kShownKey, panel->IsWindowVisible() ? "1" : "0");
        profile->SetValue(kPositionKey, corner);
        panel->WriteIni(profile, panelSection);
    }
    return TRUE;
}

CStringValue CPanelManager::TakeLastError()
{
    CStringValue text = m_lastError;
    m_lastError = CStringValue();
    return text;
}

void CPanelManager::AppendError(const CString& text)
{
    // An empty text adds no blank line. Texts gather behind any error not yet taken.
    if (text.IsEmpty())
        return;
    // Kept as long as a text value can be; the errors that no longer fit are dropped.
    const int room = CStringValue::kMaxLength - m_lastError.GetLength();
    if (room <= 0)
        return;
    // The line break counts against the room too: with 10 characters left, a 20-character text
    // adds the break and its first 9 characters.
    const CString part = m_lastError.GetLength() != 0 ? "\n" + text : text;
    m_lastError += part.Left(room);
}
