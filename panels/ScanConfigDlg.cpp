/*
 * Edits the over-scan switch and size of a block and follows the block's own changes while the
 * dialog is open. OnInitDialog fills the controls and subscribes, OnBlockNotify keeps them
 * current, and OnOK writes back what differs. The block pointer is shared by all of them and may
 * become null at a notification, so it is tested before use.
 */
#include "panels/ScanConfigDlg.h"

#include "control/FxBlock.h"
#include "control/TipScan.h"
#include "platform/Button.h"
#include "platform/Static.h"

namespace
{

void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CScanConfigDlg::IDD))
        return;
    using D = CScanConfigDlg;
    static const SDialogItem items[] = {
        {"Button", "Over scan", D::IDC_GROUP, 7, 7, 146, 52, BS_GROUPBOX | WS_VISIBLE},
        {"Button", "&Enable over scan", D::IDC_ENABLE, 14, 19, 100, 10, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE},
        {"Static", "&Relative increase to scan range", D::IDC_SIZE_LABEL, 14, 35, 70, 18, SS_LEFT | WS_VISIBLE},
        {"Edit", "", D::IDC_SIZE, 88, 36, 58, 12, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&OK", IDOK, 24, 66, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&Cancel", IDCANCEL, 86, 66, 50, 14, WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CScanConfigDlg::IDD, "Scan Configuration", 0, 0, 160, 87,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, items});
}
} // namespace

CScanConfigDlg::CScanConfigDlg(CFxBlock* block, CWnd* parent) : CDialog(IDD, parent), m_block(block)
{
    RegisterTemplate();
}

CScanConfigDlg::~CScanConfigDlg()
{
    Unlisten();
}

BOOL CScanConfigDlg::BlockEnabled() const
{
    // Needs m_block to be set; its three callers test the pointer first.
    CFxValue value(0L);
    return m_block->GetValue(value, CTipScan::ParamOverScanEnable).GetLong() != 0;
}

BOOL CScanConfigDlg::OnInitDialog()
{
    CString unit;
    CFxValue value(0L);
    const double size = m_block ? m_block->GetValue(value, CTipScan::ParamOverScanSize).GetDouble() : 0.0;
    if (m_block)
        m_block->GetUnit(unit, CTipScan::ParamOverScanSize, 0);
    // Value and unit are read from the block before the field is attached. Without a block the
    // field starts at 0 with an empty unit.
    m_size.Attach(IDC_SIZE, this, size, CStringValue(unit.GetString()), 0, 5.0, 0, 0.0, 1000.0, TRUE);
    CDialog::OnInitDialog();
    if (m_block) {
        // Subscribing comes before the switch is read, so a later change of it reaches
        // OnBlockNotify.
        m_subscription.Subscribe(m_block, CEventListener(this, &CScanConfigDlg::OnBlockNotify));
        CheckDlgButton(IDC_ENABLE, BlockEnabled() ? BST_CHECKED : BST_UNCHECKED);
    }
    m_size.ClearSpinChanged();
    CenterWindow();
    return TRUE;
}

void CScanConfigDlg::OnBlockNotify(CEventInfo* info)
{
    if (info->GetId() == CFxBlock::NotifyDestroyed) {
        // From here on the tests of m_block fail, so OK just closes the dialog and writes nothing
        // to the destroyed block.
        m_block = nullptr;
        return;
    }
    if (info->GetId() != CFxBlock::NotifyValueChanged || !m_block)
        return;
    CFxValue value(0L);
    switch (CFxBlock::ParameterIdOf(info)) {
    case CTipScan::ParamOverScanEnable: CheckDlgButton(IDC_ENABLE, BlockEnabled() ? BST_CHECKED : BST_UNCHECKED); break;
    case CTipScan::ParamOverScanSize: m_size.SetValue(m_block->GetValue(value, CTipScan::ParamOverScanSize).GetDouble()); break;
    default: break;
    }
}

void CScanConfigDlg::OnOK()
{
    if (m_block) {
        // A size the operator left alone is not written, so the block keeps its own value instead
        // of one read back from the field.
        if (m_size.IsModified())
            m_block->SetValue(CTipScan::ParamOverScanSize, CFxValue(m_size.GetValue()));
        const bool checked = IsDlgButtonChecked(IDC_ENABLE) == BST_CHECKED;
        // The comparison is with the block's present state, not the state at opening: if the block
        // was switched on meanwhile and the box is checked, nothing is written.
        if (checked != (BlockEnabled() != FALSE))
            m_block->SetValue(CTipScan::ParamOverScanEnable, CFxValue(checked));
    }
    EndDialog(IDOK);
}

void CScanConfigDlg::OnDestroy()
{
    // The subscription ends with the window, so no notification can reach controls that are gone.
    Unlisten();
    CDialog::OnDestroy();
}

void CScanConfigDlg::Unlisten()
{
    m_subscription.Reset();
}
