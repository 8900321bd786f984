// Steps 3 and 4 of the operator's session: the approach from the Approach panel, and the
// search of the operating frequency from the DFM modes dialog with its two Bode plots.
#include "tests/app/OperatorSession.h"

#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "comm/DeviceLink.h"
#include "control/FeedbackControl.h"
#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/TipApproach.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/EntryField.h"
#include "core/EventSubscription.h"
#include "panels/ApproachDoneDlg.h"
#include "panels/ApproachPanel.h"
#include "panels/DfmModesDlg.h"
#include "panels/FeedbackPanel.h"
#include "panels/ProcessDlg.h"
#include "platform/Dialog.h"
#include "platform/Menu.h"
#include "platform/ModalLoop.h"
#include "platform/ProgressCtrl.h"
#include "platform/WndRef.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/ViewTypes.h"
#include "tests/support/app/AppSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Simulated time the approach and the search may take at most.
constexpr int kApproachMs = 600000;
constexpr int kSearchMs = 600000;
// The search's flank rule with the session's settings: the side above the peak, where the
// amplitude has dropped by 20 % (no parameter file changes them).
constexpr double kPeakReducePercent = 20.0;
// One step of the electronics' frequency word: 6 MHz / 2^30.
constexpr double kFrequencyWordHz = 6000000.0 / 1073741824.0;

using App = AppSession;

TessaroApp& Program()
{
    return *GetTessaroTestApp();
}

CFxBlock* Block(DWORD kind)
{
    return Program().GetFxNet() ? Program().GetFxNet()->FindBlock(kind) : nullptr;
}

// The window with this title as the class the step works with.
template <class Kind>
Kind* WindowTitled(const char* title)
{
    auto* wnd = dynamic_cast<Kind*>(App::Window(title));
    if (!wnd)
        ADD_FAILURE() << "\"" << title << "\" is not the window the step expects";
    return wnd;
}

TessaroDoc* DocumentTitled(const char* title)
{
    for (int i = 0; i < Program().GetDocumentCount(); ++i)
        if (Program().GetDocument(i)->GetTitle() == title)
            return Program().GetDocument(i);
    return nullptr;
}

bool LinkIdle()
{
    auto* feedback = dynamic_cast<CFeedbackControl*>(Block(CFxBlock::kFeedbackControl));
    CDeviceLink* link = feedback ? feedback->GetDevice() : nullptr;
    return link && link->IsIdle();
}

// What the Approach panel shows at each status the block announces, once the panel has
// followed it.
class CApproachWatch
{
public:
    struct SSeen
    {
        std::string status;
        std::string approach;    // the Approach button's text
        bool approachEnabled;
        bool othersEnabled;      // Withdraw, Up and Down alike
        bool othersAlike;
    };

    CApproachWatch(CApproachPanel* panel, CFxBlock* block) : m_panel(panel)
    {
        m_notices.Subscribe(block, CEventListener(this, &CApproachWatch::OnNotice));
    }

    // The statuses in order, each repetition counted once.
    std::vector<std::string> Statuses() const
    {
        std::vector<std::string> statuses;
        for (const SSeen& seen : m_seen)
            if (statuses.empty() || statuses.back() != seen.status)
                statuses.push_back(seen.status);
        return statuses;
    }
    const std::vector<SSeen>& Seen() const { return m_seen; }

private:
    void OnNotice(CEventInfo* info)
    {
        if (info->GetId() != CTipApproach::NotifyStatus)
            return;
        const auto enabled = [this](int id) { return m_panel->GetDlgItem(id)->IsWindowEnabled() != FALSE; };
        const bool withdraw = enabled(CApproachPanel::IDC_WITHDRAW);
        m_seen.push_back({m_panel->GetStatusText().GetString(),
                          m_panel->GetDlgItem(CApproachPanel::IDC_APPROACH)->GetWindowText().GetString(),
                          enabled(CApproachPanel::IDC_APPROACH), withdraw,
                          withdraw == enabled(CApproachPanel::IDC_UP) && withdraw == enabled(CApproachPanel::IDC_DOWN)});
    }

    CApproachPanel* m_panel;
    CEventSubscription m_notices;
    std::vector<SSeen> m_seen;
};

// The Feedback panel's progress window at each event of the search, once the panel has
// followed it.
class CSearchWatch
{
public:
    struct SSeen
    {
        int event;
        bool window;             // the progress window exists
        bool visible;
        std::string caption;
        std::string text;
        int bar;
    };

    CSearchWatch(CFeedbackPanel* panel, CFxBlock* block) : m_panel(panel)
    {
        m_events.Subscribe(block, CFxBlock::EventChannel(),
                           {CFeedbackControl::EventCalRefFrqStart, CFeedbackControl::EventCalRefFrqCoarseStart,
                            CFeedbackControl::EventCalRefFrqFineStart, CFeedbackControl::EventCalRefFrqCurFrq,
                            CFeedbackControl::EventCalRefFrqEnd},
                           CEventListener(this, &CSearchWatch::OnEvent));
    }

    // Runs once the coarse sweep has begun, the search in full swing.
    void SetOnCoarseStart(std::function<void()> action) { m_onCoarseStart = std::move(action); }

    const std::vector<SSeen>& Seen() const { return m_seen; }
    bool Ended() const { return !m_seen.empty() && m_seen.back().event == CFeedbackControl::EventCalRefFrqEnd; }
    // The window as event 10 made it.
    CWndRef<CProcessDlg>& Window() { return m_window; }

private:
    void OnEvent(CEventInfo* info)
    {
        CProcessDlg* progress = m_panel->GetProgressDlg();
        SSeen seen{info->GetId(), progress != nullptr, false, "", "", -1};
        if (progress) {
            if (!m_window)
                m_window.Set(progress);
            seen.visible = progress->IsWindowVisible() != FALSE;
            seen.caption = progress->GetWindowText().GetString();
            seen.text = progress->GetDlgItem(CProcessDlg::IDC_TEXT)->GetWindowText().GetString();
            seen.bar = static_cast<CProgressCtrl*>(progress->GetDlgItem(CProcessDlg::IDC_PROGRESS))->GetPos();
        }
        m_seen.push_back(seen);
        if (seen.event == CFeedbackControl::EventCalRefFrqCoarseStart && m_onCoarseStart)
            m_onCoarseStart();
    }

    CFeedbackPanel* m_panel;
    CEventSubscription m_events;
    std::vector<SSeen> m_seen;
    CWndRef<CProcessDlg> m_window;
    std::function<void()> m_onCoarseStart;
};

// The flank the search is to pick in a fine sweep: the first highest sample, then, above it,
// the first point whose sample is at or below the peak reduced by kPeakReducePercent. Its
// frequency; NAN when there is none.
double FlankFrequency(const CDataBuffer& amplitude)
{
    const int n = amplitude.GetPoints();
    const signed char* line = amplitude.GetLine(0);
    if (!line || n < 2)
        return NAN;
    int peak = -1;
    int highest = -128;
    for (int i = 0; i < n; ++i) {
        if (line[i] > highest) {
            highest = line[i];
            peak = i;
        }
    }
    if (peak < 0)
        return NAN;
    const int threshold = static_cast<signed char>(std::trunc((1.0 - kPeakReducePercent / 100.0) * highest));
    for (int j = peak; j < n; ++j)
        if (line[j] <= threshold)
            return amplitude.GetDimMin(0) + j * amplitude.GetDimRange(0) / (n - 1);
    return NAN;
}

// The number an entry field shows, without its digit grouping and unit.
double ShownNumber(const CString& text, const char* unit)
{
    std::string digits;
    for (const char* c = text.GetString(); *c; ++c)
        if (*c != '\'')
            digits += *c;
    const std::string suffix(unit);
    if (digits.size() < suffix.size() || digits.compare(digits.size() - suffix.size(), suffix.size(), suffix) != 0)
        return NAN;
    digits.resize(digits.size() - suffix.size());
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    return end && *end == '\0' && !digits.empty() ? value : NAN;
}

// A Bode plot document of the search: its points, and its two line views of the amplitude
// (frame 0) and the phase (frame 2), unmodified.
void CheckBodePlot(const char* title, int points)
{
    SCOPED_TRACE(title);
    TessaroDoc* doc = DocumentTitled(title);
    ASSERT_NE(doc, nullptr);
    const CDataBuffer* amplitude = doc->GetDataSet()->GetBuffer(0, 0);
    ASSERT_NE(amplitude, nullptr);
    EXPECT_EQ(amplitude->GetPoints(), points);
    ASSERT_NE(doc->GetView(), nullptr);
    CDataSetView* views = doc->GetView()->GetDataSetView();
    ASSERT_NE(views, nullptr);
    ASSERT_EQ(views->GetViewCount(), 2);
    const WORD channels[] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        CBufferView* view = views->GetViewAt(i);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(CViewTypes().GetName(view->GetViewKind()), "LineView");
        EXPECT_EQ(view->GetChannel(), channels[i]);
    }
    EXPECT_FALSE(doc->IsModified());
}
} // namespace

void SessionStepApproach(SOperatorSession& session)
{
    auto* panel = WindowTitled<CApproachPanel>("Approach Panel");
    ASSERT_NE(panel, nullptr);
    CApproachWatch watch(panel, Block(CFxBlock::kTipApproach));
    App::ClearBeeps();
    const size_t traceMark = session.app.TraceCount();

    ASSERT_EQ(App::Text("Approach Panel", CApproachPanel::IDC_APPROACH), "&Approach");
    ASSERT_TRUE(App::Click("Approach Panel", CApproachPanel::IDC_APPROACH));
    EXPECT_FALSE(App::Enabled("Approach Panel", CApproachPanel::IDC_APPROACH));
    ASSERT_TRUE(App::RunUntil([&] { return panel->GetStatusText() == "Approach done."; }, kApproachMs,
                              "\"Approach done.\""));

    EXPECT_EQ(watch.Statuses(),
              (std::vector<std::string>{"Adjusting...", "Adjustment done.", "Approaching...", "Approach done."}));
    for (const CApproachWatch::SSeen& seen : watch.Seen()) {
        SCOPED_TRACE(seen.status);
        EXPECT_TRUE(seen.othersAlike) << "Withdraw, Up and Down";
        if (seen.status == "Adjusting...") {
            EXPECT_EQ(seen.approach, "&Wait");
            EXPECT_FALSE(seen.approachEnabled);
            EXPECT_FALSE(seen.othersEnabled);
        }
        if (seen.status == "Approaching...") {
            EXPECT_EQ(seen.approach, "&Stop");
            EXPECT_TRUE(seen.approachEnabled);
        }
    }
    EXPECT_EQ(App::Beeps().size(), 1u);

    CWnd* notice = App::Window("Veltrion Tessaro");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice, panel->GetApproachDoneDlg());
    EXPECT_TRUE(notice->IsWindowVisible());
    EXPECT_EQ(App::Text("Veltrion Tessaro", CApproachDoneDlg::IDC_TEXT), "Approach Done !");
    SessionShot(session, "03-approach");
    EXPECT_EQ(App::Text("Veltrion Tessaro", IDOK), "&OK");
    ASSERT_TRUE(App::Click("Veltrion Tessaro", IDOK));
    EXPECT_FALSE(notice->IsWindowVisible());

    EXPECT_EQ(App::Text("Approach Panel", CApproachPanel::IDC_APPROACH), "&Approach");
    EXPECT_TRUE(App::Enabled("Approach Panel", CApproachPanel::IDC_APPROACH));
    EXPECT_FALSE(session.app.LastTraceLine("Cmd : DoApproach(", traceMark).IsEmpty());
    App::RunUntil(&LinkIdle, kApproachMs, "the link idle after the approach");
    // The step counts the electronics report after the end leave the end's status.
    EXPECT_EQ(panel->GetStatusText(), "Approach done.");
}

void SessionStepFrequencyCalibration(SOperatorSession& session)
{
    auto* panel = WindowTitled<CFeedbackPanel>("Feedback Panel");
    ASSERT_NE(panel, nullptr);
    CFxBlock* feedback = Block(CFxBlock::kFeedbackControl);
    CFxValue head(0L);
    ASSERT_EQ(Block(CFxBlock::kMeassureSystem)->GetValue(head, CMeassureSystem::ParamHeadType).GetLong(), 7);
    EXPECT_EQ(Program().GetMainFrame()->GetMenu()->GetMenuString(Cmd::DfmModes), "Config D&FM Modes...");
    EXPECT_TRUE(App::CommandState(Cmd::DfmModes).IsEnabled());
    CSearchWatch watch(panel, feedback);
    watch.SetOnCoarseStart([&session] { SessionShot(session, "04-search"); });

    static constexpr const char* kDialog = "DFM Modes Configuration";
    CString showResults, readjust;
    int ticked = BST_UNCHECKED;
    BOOL disabledAtOnce = FALSE;
    BOOL enabledAgain = FALSE;
    CString frequencyText;
    double frequency = NAN;
    double flank = NAN;
    INT_PTR result = 0;
    const std::vector<CString> dialogs = App::RunDialogs(
        {[&](CWnd* wnd, CModalLoop& loop) {
            auto* dialog = static_cast<CDialog*>(wnd);
            showResults = App::Text(kDialog, CDfmModesDlg::IDC_SHOW_RESULTS);
            readjust = App::Text(kDialog, CDfmModesDlg::IDC_START_CALREFFRQ);
            // A check box takes the click on its box.
            App::ClickAt(App::Control(kDialog, CDfmModesDlg::IDC_SHOW_RESULTS), CPoint(6, 8));
            ticked = App::Check(kDialog, CDfmModesDlg::IDC_SHOW_RESULTS);
            App::Click(kDialog, CDfmModesDlg::IDC_START_CALREFFRQ);
            disabledAtOnce = !App::Enabled(kDialog, CDfmModesDlg::IDC_START_CALREFFRQ);
            if (!App::RunUntil([&] { return watch.Ended(); }, kSearchMs, "the search's end (17)") ||
                !App::RunUntil(&LinkIdle, kSearchMs, "the link idle after the search")) {
                loop.End();
                return;
            }
            enabledAgain = App::Enabled(kDialog, CDfmModesDlg::IDC_START_CALREFFRQ);
            auto* field = dynamic_cast<CEntryField*>(App::Control(kDialog, CDfmModesDlg::IDC_FREQUENCY));
            if (field) {
                frequencyText = field->GetWindowText();
                frequency = field->GetValue();
            }
            if (TessaroDoc* fine = DocumentTitled("tqData2"))
                if (const CDataBuffer* amplitude = fine->GetDataSet()->GetBuffer(0, 0))
                    flank = FlankFrequency(*amplitude);
            App::Click(kDialog, IDOK);
            result = dialog->GetModalResult();
        }},
        [] { App::Command(Cmd::DfmModes); });
    EXPECT_EQ(dialogs, std::vector<CString>{kDialog});
    EXPECT_EQ(showResults, "&Display results of operating point adjustment");
    EXPECT_EQ(ticked, BST_CHECKED);
    EXPECT_EQ(readjust, "&Readjust operating point ...");
    EXPECT_TRUE(disabledAtOnce);

    // The progress window: its three texts in order, a bar that never goes back within a
    // sweep, gone at the search's end.
    std::vector<std::string> texts;
    int lastBar = -1;
    for (const CSearchWatch::SSeen& seen : watch.Seen()) {
        SCOPED_TRACE(seen.event);
        if (seen.event == CFeedbackControl::EventCalRefFrqEnd) {
            EXPECT_FALSE(seen.window);
            continue;
        }
        EXPECT_TRUE(seen.window);
        EXPECT_TRUE(seen.visible);
        EXPECT_EQ(seen.caption, "Tessaro process window");
        if (seen.event == CFeedbackControl::EventCalRefFrqCurFrq) {
            EXPECT_GE(seen.bar, lastBar);
            lastBar = seen.bar;
        } else {
            texts.push_back(seen.text);
            lastBar = -1;   // a sweep begins
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Preparing automatic operating frequency search...",
                                               "Operating frequency search running...",
                                               "Fine tuning of operating frequency..."}));
    App::RunFor(100);
    EXPECT_FALSE(watch.Window()) << "the progress window is gone";

    EXPECT_TRUE(enabledAgain);
    CFxValue value(0.0);
    const double refFrq = feedback->GetValue(value, CFeedbackControl::ParamRefFrq).GetDouble();
    EXPECT_EQ(frequency, refFrq);
    EXPECT_GE(frequency, 168000.0);
    EXPECT_LE(frequency, 170000.0);
    EXPECT_NEAR(frequency, flank, kFrequencyWordHz) << "the flank of the fine sweep in tqData2";
    EXPECT_NEAR(ShownNumber(frequencyText, "Hz"), flank, 0.5 + kFrequencyWordHz) << frequencyText.GetString();
    EXPECT_EQ(result, IDOK);

    CheckBodePlot("tqData1", 801);
    CheckBodePlot("tqData2", 301);
    // The search adjusted the sensor anew: the Approach panel tells that, not the approach.
    EXPECT_EQ(App::Text("Approach Panel", CApproachPanel::IDC_STATUS), "Adjustment done.");
    EXPECT_EQ(Program().GetMainFrame()->GetMenu(), LoadMenu(kDocumentMenu));
    SessionShot(session, "04-bode");
    session.referenceFrequency = refFrq;
}
