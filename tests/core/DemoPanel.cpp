/*
 * Hosts the demo controls in a panel and carries their settings to and from a profile section.
 * Construction does it all: the constructor creates the window, and OnInitDialog binds the
 * controls and then registers the panel. ReadIni and WriteIni walk the same key table, so a value
 * added there is both saved and restored.
 */
#include "tests/core/DemoPanel.h"

#include "core/PanelManager.h"
#include "core/ProfileSection.h"

namespace
{
struct SKey
{
    const char* name;
    double SDemoValues::*value;
};
// These names are what the file holds. After a renaming, a value saved under the old name is no
// longer found and the field keeps what it shows.
constexpr SKey kKeys[] = {
    {"SetPoint", &SDemoValues::setPoint},
    {"Gain", &SDemoValues::gain},
    {"Angle", &SDemoValues::angle},
    {"Offset", &SDemoValues::offset},
};
constexpr const char* kMoreKey = "MoreButtonState";
} // namespace

CDemoPanel::CDemoPanel(CPanelManager* manager, CWnd* parent) : CPanel(IDD_DEMO, parent), m_registerIn(manager)
{
    RegisterDemoTemplate();
    // Create runs in the constructor's body, when the members are set and this class's overrides
    // are in force. Overrides of a class derived from this one would not be reached yet.
    Create();
}

BOOL CDemoPanel::OnInitDialog()
{
    CPanel::OnInitDialog();
    m_controls.Attach(this);
    SetWindowText(GetTitle());
    if (m_registerIn)
        m_registerIn->AddPanel(this, kId);
    return TRUE;
}

BOOL CDemoPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    return m_controls.OnCommand(wParam) || CPanel::OnCommand(wParam, lParam);
}

void CDemoPanel::DoDataExchange(CDataExchange* dx)
{
    m_controls.Exchange(dx);
}

BOOL CDemoPanel::ReadIni(CProfileSection* profile, CStringValue)
{
    // Keys that are missing keep what the fields show.
    SDemoValues values = m_controls.Take();
    for (const SKey& key : kKeys) {
        const CStringValue text = profile->GetValue(key.name);
        // An empty text counts as a missing key, so it does not turn the value into a parsed
        // number.
        if (text.GetLength() != 0)
            values.*key.value = ParseEntryText(text);
    }
    // Show clamps, so an angle of 200 in the file comes back as 180.
    m_controls.Show(values);
    const CStringValue more = profile->GetValue(kMoreKey);
    if (more.GetLength() != 0)
        m_controls.More().SetExpanded(more.ToInt() != 0);
    return TRUE;
}

BOOL CDemoPanel::WriteIni(CProfileSection* profile, CStringValue)
{
    const SDemoValues values = m_controls.Take();
    for (const SKey& key : kKeys) {
        CString text;
        // Fifteen significant digits keep decimal entries short: 0.1 is written as "0.1", where
        // seventeen digits would give 0.10000000000000001.
        text.Format("%.15g", values.*key.value);
        profile->SetValue(key.name, text);
    }
    profile->SetValue(kMoreKey, m_controls.More().IsExpanded() ? "1" : "0");
    return TRUE;
}
