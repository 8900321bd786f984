// CDemoDialog: the demo template as a modal dialog. Apply records the values and keeps the
// dialog open; OK takes them and ends it with IDOK, Escape and Cancel with IDCANCEL.
#pragma once

#include "platform/Dialog.h"
#include "tests/core/DemoControls.h"

class CDemoDialog : public CDialog
{
public:
    explicit CDemoDialog(CWnd* parent = nullptr);

    CDemoControls& Controls() { return m_controls; }
    // The values OK took.
    const SDemoValues& GetValues() const { return m_controls.taken; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CDemoControls m_controls;
};
