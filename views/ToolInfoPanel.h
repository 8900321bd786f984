// CToolInfoPanel: the floating "Tool Info Panel". It shows the pointer's X, Y and Z over an image
// area and up to two labelled values of the running tool, hosts the section display of the
// section tools above its readouts, and finishes the running tool of the active view with
// "Apply". With "&Popup" checked it hides itself whenever it is cleared (no tool running).
// Registered in the frame-panel manager as view panel 3, where the image areas find it.
#pragma once

#include "core/Panel.h"
#include "platform/String.h"
#include "views/ToolInfoReadout.h"

class CDataSet;
class CDataSetView;

class CToolInfoPanel : public CPanel, public CToolInfoReadout
{
public:
    static constexpr UINT IDD = 154;
    enum : int
    {
        IDC_APPLY = 1092,
        IDC_X_LABEL = 1118,
        IDC_X = 1119,
        IDC_Y_LABEL = 1120,
        IDC_Y = 1121,
        IDC_Z_LABEL = 1122,
        IDC_Z = 1123,
        IDC_POPUP = 1124,
        IDC_INFO1_LABEL = 1125,
        IDC_INFO1 = 1126,
        IDC_INFO2_LABEL = 1127,
        IDC_INFO2 = 1128,
    };
    // Values nearer to zero than this show as 0.
    static constexpr double kZeroLimit = 1e-6;

    // Creates the modeless dialog hidden at once; it registers as view panel 3 when initialised.
    explicit CToolInfoPanel(CWnd* parent);

    CString GetTitle() override { return "Tool Info Panel"; }
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

    using CToolInfoReadout::SetXYZ;
    void SetXUnit(const CString& unit) override { m_xUnit = unit; }
    void SetYUnit(const CString& unit) override { m_yUnit = unit; }
    void SetZUnit(const CString& unit) override { m_zUnit = unit; }
    void SetInfo1Unit(const CString& unit) override { m_info1Unit = unit; }
    void SetInfo2Unit(const CString& unit) override { m_info2Unit = unit; }
    CString GetXUnit() const override { return m_xUnit; }
    CString GetYUnit() const override { return m_yUnit; }
    CString GetZUnit() const override { return m_zUnit; }
    void EnableX(BOOL enable = TRUE) override;
    void EnableY(BOOL enable = TRUE) override;
    void EnableZ(BOOL enable = TRUE) override;
    void SetXYZ(const CVector3& position) override;
    void SetInfo1Label(const CString& label) override { SetDlgItemText(IDC_INFO1_LABEL, label); }
    void SetInfo2Label(const CString& label) override { SetDlgItemText(IDC_INFO2_LABEL, label); }
    CString GetInfo1Label() const override { return LabelKey(IDC_INFO1_LABEL); }
    CString GetInfo2Label() const override { return LabelKey(IDC_INFO2_LABEL); }
    void SetInfo1Value(double value) override { SetInfoText(IDC_INFO1, FormatValue("%.3g%s", value, m_info1Unit)); }
    void SetInfo2Value(double value) override { SetInfoText(IDC_INFO2, FormatValue("%.3g%s", value, m_info2Unit)); }
    void SetInfo1Text(const CString& text) override { SetInfoText(IDC_INFO1, text); }
    void SetInfo2Text(const CString& text) override { SetInfoText(IDC_INFO2, text); }
    CString GetInfo1Text() const override { return ItemText(IDC_INFO1); }
    CString GetInfo2Text() const override { return ItemText(IDC_INFO2); }
    void ShowInfo1() override { ShowRow(IDC_INFO1_LABEL, IDC_INFO1, TRUE); }
    void ShowInfo2() override { ShowRow(IDC_INFO2_LABEL, IDC_INFO2, TRUE); }
    void HideInfo1() override { ShowRow(IDC_INFO1_LABEL, IDC_INFO1, FALSE); }
    void HideInfo2() override { ShowRow(IDC_INFO2_LABEL, IDC_INFO2, FALSE); }
    BOOL IsInfo1Visible() const override { return IsItemVisible(IDC_INFO1_LABEL); }
    BOOL IsInfo2Visible() const override { return IsItemVisible(IDC_INFO2_LABEL); }
    void Clear() override;
    void CreateSectionView() override;
    CBufferView* GetSectionView() override;
    void DestroySectionView() override;
    void ShowReadout() override { Show(); }

    BOOL IsPopup() const;
    void SetPopup(BOOL popup);
    BOOL IsCleared() const { return m_cleared; }
    // The section display itself; NULL without one.
    CDataSetView* GetSectionDisplay() const { return m_section; }

    // "%.3g" or "%.4g" with the unit; a value nearer to zero than kZeroLimit shows as 0.
    static CString FormatValue(const char* format, double value, const CString& unit);
    // The label without its trailing colons.
    static CString StripColons(const CString& label);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The section display goes and the panel leaves its manager before the window.
    void OnDestroy() override;

private:
    void SetInfoText(int id, const CString& text);
    void ShowRow(int labelId, int valueId, BOOL show);
    CString LabelKey(int id) const { return StripColons(ItemText(id)); }
    CString ItemText(int id) const;
    BOOL IsItemVisible(int id) const;
    // Moves the readouts below the section display (or to the top) and fits the client height.
    void Layout();
    void ApplyActiveTool();

    CString m_xUnit, m_yUnit, m_zUnit, m_info1Unit, m_info2Unit;
    BOOL m_showX = FALSE;
    BOOL m_showY = FALSE;
    BOOL m_showZ = FALSE;
    BOOL m_cleared = FALSE;
    CDataSetView* m_section = nullptr;
    CDataSet* m_sectionData = nullptr;
};
