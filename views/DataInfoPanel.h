// CDataInfoPanel: the floating "Data Info Panel", listing the text infos of the shown data set
// group by group ("-- Scan --", then "name\t= value" per entry). It shows the data set of the
// active data-set view: every data-set view is attached to it once when it is created, and it
// follows those views' activations and replaced data sets, and the data set's info changes.
// Registered in the frame-panel manager as view panel 2.
#pragma once

#include "core/EventSource.h"
#include "core/Panel.h"
#include "platform/ListBox.h"
#include "platform/String.h"
#include "views/DataSetViewRecords.h"

class CDataSet;
class CDataSetView;

class CDataInfoPanel : public CPanel
{
public:
    static constexpr UINT IDD = 153;
    enum : int
    {
        IDC_INFO_LIST = 1117,
    };

    // Creates the modeless dialog hidden at once; it registers as view panel 2 when initialised.
    explicit CDataInfoPanel(CWnd* parent);
    ~CDataInfoPanel() override;

    CString GetTitle() override { return "Data Info Panel"; }
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

    // Follows the view from now on and shows its data set; NULL is ignored.
    void AttachDataSetView(CDataSetView* view);
    // Empties the list and fills it from the shown data set.
    void Refill();

    CDataSet* GetDataSet() const { return m_dataSet; }
    CDataSetView* GetShownView() const { return m_shownView; }
    CListBox& GetList() { return m_list; }
    // The tab stop last set, in dialog units (0 before the first refill with entries).
    int GetTabStop() const { return m_tabStop; }
    // How often the list was filled since the panel was made.
    int GetRefillCount() const { return m_refills; }

protected:
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    // Every record of the panel goes with the window.
    void OnDestroy() override;

private:
    void OnViewEvent(CEventInfo* info);
    void OnDataSetEvent(CEventInfo* info);
    void ShowDataSet(CDataSet* dataSet);
    void ForgetAll();
    CEventListener ViewListener() { return CEventListener(this, &CDataInfoPanel::OnViewEvent); }
    CEventListener DataListener() { return CEventListener(this, &CDataInfoPanel::OnDataSetEvent); }

    CListBox m_list;
    CDataSet* m_dataSet = nullptr;
    CDataSetView* m_shownView = nullptr;
    // The data-set views that hold one record of the panel.
    CDataSetViewRecords m_views{ViewListener()};
    int m_tabStop = 0;
    int m_refills = 0;
};
