// CScanConfigDlg: the modal "Scan Configuration" dialog of the TipScan block, its over-scan.
#pragma once

#include "core/EntryField.h"
#include "core/EventSource.h"
#include "core/EventSubscription.h"
#include "platform/Dialog.h"

class CFxBlock;

class CScanConfigDlg : public CDialog
{
public:
    static constexpr UINT IDD = 182;
    enum : int
    {
        IDC_GROUP = 1258,
        IDC_ENABLE = 1259,
        IDC_SIZE = 1261,
        IDC_SIZE_LABEL = 1262,
    };

    CScanConfigDlg(CFxBlock* block, CWnd* parent);
    ~CScanConfigDlg() override;

    CEntryField& SizeField() { return m_size; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void OnBlockNotify(CEventInfo* info);
    // Called from OnDestroy and again from the destructor, which also covers a dialog whose window
    // was never created.
    void Unlisten();
    // Must not be called while m_block is null.
    BOOL BlockEnabled() const;

    // Not owned. May be null from the start and becomes null when the block reports its
    // destruction.
    CFxBlock* m_block;
    CEntryField m_size;
    // Delivers the block's notifications to OnBlockNotify.
    CEventSubscription m_subscription;
};
