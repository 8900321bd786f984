// CViewHostPanel: the block panels that host a data-set view of their block's data under a
// text toolbar and above a control block (Scan, Spectroscopy). It keeps the own palette, the
// toolbar, the expander and the layout: the view fills the client area between the bar and
// the control block, which sits at the bottom and moves as one; the layout and the expander's
// state go into the workspace. It also keeps the MeassureSystem block and its calibration and
// forgets each when it ends.
#pragma once

#include "control/FxValue.h"
#include "control/ScanHeadCalibration.h"
#include "core/EventSubscription.h"
#include "core/MoreButton.h"
#include "panels/BlockPanel.h"
#include "platform/String.h"
#include "platform/ToolBar.h"
#include "views/ColorPalette.h"

#include <initializer_list>
#include <map>
#include <span>
#include <vector>

class CBufferView;
class CByteRange;
class CEntryField;
class CMeassureSystem;
class CTool;
class CViewArea;

class CViewHostPanel : public CBlockPanel
{
public:
    // Toolbar pixels: the bar, its text buttons and their (empty) images.
    static constexpr int kToolBarHeight = 31;
    static constexpr int kButtonWidth = 37;
    static constexpr int kButtonHeight = 26;
    // The growth of the client area at set-up.
    static constexpr int kGrowWidth = 160;
    static constexpr int kGrowHeight = 358;
    // Gaps of the layout: beside the view, below it, and the least room for it.
    static constexpr int kViewSideGap = 4;
    static constexpr int kViewBottomGap = 10;
    static constexpr int kMinViewRoom = 50;
    static constexpr int kApplyRightGap = 10;
    // The first gain of an input range: log2 of (value at twice the full scale / range), and
    // back.
    static LONG GainForRange(double fullTwice, double range);
    static double RangeForGain(double fullTwice, LONG gain);

    // Shows and raises the panel, then makes its data-set view the active one.
    void Show() override;
    // "MoreButtonState" and "SetView" (the data-set view's layout section).
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override;
    BOOL WriteIni(CProfileSection* profile, CStringValue section) override;

    // The panel's own copy of the application's palette.
    const CColorPalette& GetPalette() const { return m_palette; }
    CToolBar& GetToolBar() { return m_toolBar; }
    CMoreButton& GetMoreButton() { return m_more; }
    // Pixels of the control block as it stands, whole and collapsed.
    int GetControlHeight() const;
    int GetFullHeight() const { return m_fullHeight; }
    int GetCollapsedHeight() const { return m_collapsedHeight; }
    // The panel's entry field of the id; NULL for another id.
    CEntryField* GetField(int id);

protected:
    // The section name of the version message; the control block (first control first), the
    // Apply button.
    CViewHostPanel(UINT idd, CFxBlock* block, CWnd* parent, const char* sectionName, std::span<const int> controls,
                   int applyId);

    // What a panel's set-up names: the block events followed, the calibration's output and
    // input signals listened to, the lowest control and the last of the collapsed rows, the
    // toolbar resource with its button texts, and the block's data-set parameter.
    struct SHostSetUp
    {
        std::span<const int> events;
        std::span<const int> outputSignals;
        std::span<const int> inputSignals;
        int lowestId = 0;
        int lastCollapsedId = 0;
        UINT toolBarResource = 0;
        std::span<const char* const> buttonTexts;
        int dataSetParam = 0;
        // The toolbar's commands, first to last: each goes to OnToolCommand.
        UINT firstCommand = 1;
        UINT lastCommand = 0;
    };
    // The set-up the panels share once their fields are attached: the calibration of the
    // MeassureSystem block and its signals followed, the hosted view, the block's events, the
    // control block measured, the bar and the view below it.
    void SetUpHost(const SHostSetUp& setUp);
    // The panel's entry fields, named before the window is created; HookFields makes each
    // change of one an apply step.
    void SetFields(std::initializer_list<CEntryField*> fields) { m_fields.assign(fields); }
    void HookFields();
    // Reads every changed control, then writes the block (the Apply button, a changed field).
    virtual void ApplyChanges() = 0;
    // A toolbar command.
    virtual void OnToolCommand(UINT id) = 0;
    // The toolbar's commands and the Apply button; the rest goes to the panel.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // A signal of the calibration listened to changed.
    virtual void OnSignalEvent(CEventInfo* info);
    // The gain of an input range of the calibration's input channel; 0 without calibration.
    LONG GainForInputRange(int channel, double range) const;
    // A buffer view added to the data-set view on a frame and channel, shown through the line
    // operation as the view kind in graph mode 1; a zRange given is set too.
    CBufferView* AddBufferView(WORD frame, WORD channel, const CByteRange* zRange, WORD lineOperation, WORD viewKind);
    // The data-set view on the data set of the block's pointer parameter.
    void ShowBlockDataSet(int dataSetParam);
    // The image area of the current buffer view; NULL without one.
    CViewArea* CurrentArea() const;

    // The own palette and the data-set view (listened to, active); the expander.
    void CreateHostedView();
    // From the top of the first control to the bottom of the lowest (+ 6) and of the last of
    // the collapsed rows (+ 3).
    void MeasureControlBlock(int lowestId, int lastCollapsedId);
    // The bar from the toolbar resource with the texts of its buttons, the children moved below
    // it and the window grown by it.
    void CreateToolBar(UINT resource, std::span<const char* const> texts);
    // The view below the bar with the own palette and the data set of the block parameter.
    void PlaceHostedView(int dataSetParam);
    // The panel registered with the block-panel manager, the growth of the client area and the
    // centring that end the set-up; layout starts.
    void FinishSetUp();
    // Sets text, enabled, pressed and checked of a toolbar button.
    void SetButton(UINT id, const char* text, BOOL enabled, BOOL pressed, BOOL checked);
    // A run button: unchecked it starts the run; checked it waits, disabled, for the run's end
    // and stops it.
    void ToggleRun(UINT button, int startCommand, int stopCommand);
    // A capture button: unchecked it captures, checked it aborts the pending capture.
    void ToggleCapture(UINT button, int captureCommand, int abortCommand);

    // A parameter of the block (a long 0 without one).
    CFxValue BlockValue(int id) const;
    // The block's notices: a changed value shows through ShowParameter, a changed unit through
    // ShowUnits; the controls are set without their callbacks.
    void OnBlockNotice(CEventInfo* info) override;
    virtual void ShowParameter(int id) = 0;
    virtual void ShowUnits() = 0;

    // A tool on the image area of the current view: the button checked while it runs, the
    // default beep when the area does not take it. A checked button ends it.
    void RunToolFlow(UINT button, int toolId, CViewArea* area);
    virtual CTool* MakeTool(int toolId);
    // The default beep of a refused request.
    void RefuseRequest();
    virtual void OnToolEnded(CViewArea* area);

    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroy() override;
    // The data-set view's notices (1 and 1007 are handled already).
    virtual void OnDataSetViewNotice(CEventInfo* info);

    CMeassureSystem* m_system = nullptr;
    CScanHeadCalibration* m_calibration = nullptr;   // the MeassureSystem block's; NULL once it ends
    CMoreButton m_more;
    CToolBar m_toolBar;
    CColorPalette m_palette;
    int m_fullHeight = 0;
    int m_collapsedHeight = 0;
    BOOL m_ready = FALSE;      // set-up done: sizes lay out

private:
    void FitToDataSetView();
    void OnAppEvent(CEventInfo* info);
    void OnSystemNotice(CEventInfo* info);
    void OnCalibrationNotice(CEventInfo* info);
    void OnDataSetViewEvent(CEventInfo* info);
    void OnFieldChanged(CEntryField*) { ApplyChanges(); }
    void OnToolEndedThunk(CViewArea* area) { OnToolEnded(area); }

    const char* m_sectionName;
    std::span<const int> m_controls;
    int m_applyId;
    UINT m_firstCommand = 1;   // no toolbar command before the set-up
    UINT m_lastCommand = 0;
    std::map<CViewArea*, UINT> m_toolButtons;   // the button of each area's running tool
    std::vector<CEntryField*> m_fields;
    CEventSubscription m_appEvents;
    CEventSubscription m_systemNotices;
    CEventSubscription m_viewEvents;
    CCalibrationSubscriptions m_calibrationEvents;
};
