// CSpecPanel: the modeless tool window of the Spectroscopy block. It hosts a data-set view of the
// block's data set, which the block's capture copies into a new document.
#pragma once

#include "core/EventSource.h"
#include "core/Panel.h"
#include "platform/String.h"

class CDataSetView;
class CFxBlock;

class CSpecPanel : public CPanel
{
public:
    static constexpr UINT IDD = 148;

    // Creates the modeless dialog at once; it registers in the block-panel manager when
    // initialised.
    CSpecPanel(CFxBlock* block, CWnd* parent);
    ~CSpecPanel() override;

    CString GetTitle() override { return "Spectroscopy Panel"; }
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

    // NULL before the window is initialised and after it is destroyed.
    CDataSetView* GetDataSetView() const { return m_dataSetView; }

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;

private:
    void OnBlockNotify(CEventInfo* info);
    void Unlisten();

    CFxBlock* m_block;
    CDataSetView* m_dataSetView = nullptr;
    BOOL m_listening = FALSE;
};
