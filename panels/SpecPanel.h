// CSpecPanel: the modeless tool window of the Spectroscopy block. It hosts a data-set view of the
// block's data set, which the block's capture copies into a new document.
#pragma once

#include "panels/BlockPanel.h"
#include "platform/String.h"

class CSpecPanel : public CBlockPanel
{
public:
    static constexpr UINT IDD = 148;

    // Creates the modeless dialog at once; it registers in the block-panel manager when
    // initialised.
    CSpecPanel(CFxBlock* block, CWnd* parent);

    CString GetTitle() override { return "Spectroscopy Panel"; }

protected:
    BOOL OnInitDialog() override;
};
