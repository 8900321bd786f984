// CPanelManager: the panels of one kind (the block panels, the frame panels) by 32-bit id, and
// their shown state and position in a workspace file. It refers to panels and never creates or
// deletes one. After every change it tells the application (CAppServices::OnPanelsChanged).
//
// Workspace sections (S given by the caller, values decimal): S holds "PanelCount" and
// "Panel" + i = id in the map's order; each panel has its own section "Panel" + i + "-" + id
// with "PanelShown" ("1" visible, "0" hidden), "PanelPos" ("x,y", the window's screen corner)
// and the panel's own keys. S has no "Version" key; one above 1 is refused when read.
#pragma once

#include "core/PointerMap.h"
#include "core/StringValue.h"
#include "platform/Types.h"

class CPanel;
class CProfileSection;

// A pointer map from panel id to panel, in the map's iteration order (PointerMap.h).
class CPanelMap : private CPointerMap
{
public:
    int GetCount() const { return CPointerMap::GetCount(); }
    CPanel* Lookup(DWORD id) const { return static_cast<CPanel*>(CPointerMap::Lookup(id)); }
    // The id that holds the panel; 4294967295 when none.
    DWORD KeyOf(CPanel* panel) const { return CPointerMap::KeyOf(panel); }
    CPanel* GetFirst() { return static_cast<CPanel*>(CPointerMap::GetFirst()); }
    CPanel* GetNext() { return static_cast<CPanel*>(CPointerMap::GetNext()); }
    DWORD GetCurrentKey() const { return CPointerMap::GetCurrentKey(); }

protected:
    BOOL Add(DWORD id, CPanel* panel) { return CPointerMap::Add(id, panel) != 0; }
    CPanel* Remove(DWORD id) { return static_cast<CPanel*>(CPointerMap::Remove(id)); }
    void RemoveAll() { CPointerMap::RemoveAll(); }
};

class CPanelManager : public CPanelMap
{
public:
    // Ids of the block panels (the blocks' kind ids) and of the frame panels. No panel
    // registers the Test panel; its id is only looked up.
    enum : DWORD
    {
        kApproachPanel = 0x10101,
        kScanPanel = 0x10102,
        kFeedbackPanel = 0x10104,
        kSpectroscopyPanel = 0x10106,
        kViewPanel = 1,
        kDataInfoPanel = 2,
        kToolInfoPanel = 3,
        kResultPanel = 4,
        kTestPanel = 5,
        kHeadCalibrationPanel = 6,
    };

    CPanelManager() = default;
    // Empties the map; the panels stay as they are, only no longer registered.
    ~CPanelManager();

    CPanelManager(const CPanelManager&) = delete;
    CPanelManager& operator=(const CPanelManager&) = delete;

    // Registers the panel under the id. An id already registered keeps its panel, and NULL is
    // refused: nothing changes then.
    void AddPanel(CPanel* panel, DWORD id);
    // Removes the registration that holds the panel; nothing when there is none.
    void RemovePanel(CPanel* panel);
    // NULL when the id is not registered.
    CPanel* FindPanel(DWORD id) const { return Lookup(id); }

    // Restores shown state, position and own settings of every listed panel that is
    // registered; showPanels FALSE hides the shown ones. A position whose top-left 50 x 50
    // pixels lie wholly off the primary screen is pulled back onto it. FALSE with the version
    // message for a newer section (nothing read), or FALSE when panels failed to read their
    // settings, with their error texts one per line; the other panels are still read and placed.
    BOOL ReadIni(CProfileSection* profile, CStringValue section, BOOL showPanels);
    // Writes every registered panel; TRUE. The profile is left on the last panel section.
    BOOL WriteIni(CProfileSection* profile, CStringValue section);

    // The last error, cleared by taking it.
    CStringValue TakeLastError();

private:
    void AppendError(const CString& text);

    CStringValue m_lastError;
};
