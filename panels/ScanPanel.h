// CScanPanel: the modeless tool window of the TipScan block. It hosts a data-set view of the
// block's data set, starts and stops the scan through the block's commands and follows the
// frame and capture events.
#pragma once

#include "core/EventSource.h"
#include "core/Panel.h"
#include "platform/String.h"
#include "views/ColorPalette.h"

class CDataSetView;
class CFxBlock;

class CScanPanel : public CPanel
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
    ~CScanPanel() override;

    CString GetTitle() override { return "Scan Panel"; }
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

    // NULL before the window is initialised.
    CDataSetView* GetDataSetView() const { return m_dataSetView; }
    // The panel's own copy of the application's palette.
    const CColorPalette& GetPalette() const { return m_palette; }
    // TRUE between a scan's start and its end, as the Start button shows it.
    BOOL IsScanning() const { return m_scanning; }
    const CString& GetStatusText() const { return m_status; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    void OnBlockEvent(CEventInfo* info);
    void OnBlockNotify(CEventInfo* info);
    void OnAppEvent(CEventInfo* info);
    void Unlisten();
    void ShowStatus(const char* text);

    CFxBlock* m_block;
    CDataSetView* m_dataSetView = nullptr;
    CColorPalette m_palette;
    CEventSource* m_appEvents = nullptr;
    BOOL m_listening = FALSE;
    BOOL m_scanning = FALSE;
    CString m_status;
};
