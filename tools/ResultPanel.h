// CResultPanel: the floating "Result Panel" listing the named results of the last measurement
// (the roughness tools fill it); Store puts them into the measured data set as an info group
// named by the title. It follows the data-set view the results belong to and that view's data
// set, so Store works only while a data set exists. With Popup ticked it shows itself when
// results arrive, on top without taking the activation, and hides itself when emptied.
#pragma once

#include "core/EventSubscription.h"
#include "core/Panel.h"
#include "core/StringValue.h"

#include <vector>

class CDataSet;
class CDataSetView;
class CEventInfo;

// One listed result.
struct CResultEntry
{
    CStringValue name;
    CStringValue value;
};

class CResultPanel : public CPanel
{
public:
    static constexpr UINT IDD = 155;
    enum : int
    {
        IDC_STORE = 1092,
        IDC_POPUP = 1125,
        IDC_FRAME = 1126,
        IDC_LIST = 1127,
    };
    // Stored window sides outside this range are ignored; those inside are taken up to
    // CPanel::kMaxStoredSide.
    static constexpr long kMinWindowSide = 50;
    static constexpr long kMaxWindowSide = 32767;
    // The first profile-section version this panel cannot read.
    static constexpr int kUnreadableVersion = 2;

    // Creates the modeless dialog, hidden.
    explicit CResultPanel(CWnd* parent);
    ~CResultPanel() override;

    CString GetTitle() override { return "Result Panel"; }
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

    // Follows the view and its data set; NULL stops following.
    void SetView(CDataSetView* view);
    void SetTitle(const char* text);
    void AddResult(const CString& name, const CStringValue& value);
    void Clear();
    // Title "Result", no rows; hidden when Popup is ticked.
    void Reset();
    void SetPopup(BOOL on);
    BOOL IsPopup() const;
    // The rows into the followed data set's group of the title (created first when missing);
    // nothing without a data set.
    void Store();

    CDataSetView* GetView() const { return m_view; }
    CDataSet* GetDataSet() const { return m_dataSet; }
    const CString& GetResultTitle() const { return m_title; }
    const std::vector<CResultEntry>& GetRows() const { return m_rows; }
    BOOL IsEmpty() const { return m_empty; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    void RefreshList();
    void UpdateStoreButton();
    void FollowDataSet(CDataSet* dataSet);
    void ShowOnTop();
    void OnViewEvent(CEventInfo* info);
    void OnDataSetEvent(CEventInfo* info);

    BOOL m_empty = FALSE;
    CDataSet* m_dataSet = nullptr;
    CDataSetView* m_view = nullptr;
    std::vector<CResultEntry> m_rows;
    CString m_title;
    CEventSubscription m_viewEvents;
    CEventSubscription m_dataSetEvents;
};
