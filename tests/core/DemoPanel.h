// CDemoPanel: the demo template as a panel. It registers in the manager it is given under its
// id, Apply records the values, and its settings are the four values and the expander's state.
#pragma once

#include "core/Panel.h"
#include "tests/core/DemoControls.h"

class CDemoPanel : public CPanel
{
public:
    static constexpr DWORD kId = 7;

    // Creates the window hidden; manager NULL: registered nowhere.
    CDemoPanel(CPanelManager* manager, CWnd* parent = nullptr);

    CDemoControls& Controls() { return m_controls; }
    const SDemoValues& GetValues() const { return m_controls.taken; }

    CString GetTitle() override { return "Demo Panel"; }
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CPanelManager* m_registerIn;
    CDemoControls m_controls;
};
