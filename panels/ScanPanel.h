// CScanPanel: the modeless tool window of the TipScan block. It hosts a data-set view of the
// block's data set, starts and stops the scan through the block's commands and follows the
// frame and capture events.
#pragma once

#include "panels/BlockPanel.h"
#include "core/EventSubscription.h"
#include "platform/String.h"
#include "views/ColorPalette.h"

class CScanPanel : public CBlockPanel
{
public:
    static constexpr UINT IDD = 146;
    enum : int
    {
        IDC_START = 32786,
        IDC_STATUS = 1090,
    };

    // Creates the modeless dialog at once; it registers in the block-panel manager when
    // initialised.
    CScanPanel(CFxBlock* block, CWnd* parent);

    CString GetTitle() override { return "Scan Panel"; }
    // The panel's own copy of the application's palette.
    const CColorPalette& GetPalette() const { return m_palette; }
    // TRUE between a scan's start and its end, as the Start button shows it.
    BOOL IsScanning() const { return m_scanning; }
    const CString& GetStatusText() const { return m_status; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnBlockEvent(CEventInfo* info) override;

private:
    void OnAppEvent(CEventInfo* info);
    void ShowStatus(const char* text);

    CColorPalette m_palette;
    CEventSubscription m_appEvents;

    BOOL m_scanning = FALSE;
    CString m_status;
};
