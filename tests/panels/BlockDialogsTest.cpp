// The dialogs that reach their block through the application's network, run through the modal
// script as the operator would use them.
#include "control/FxNet.h"
#include "control/FeedbackControl.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "panels/DfmAdvancedDlg.h"
#include "panels/DfmModesDlg.h"
#include "panels/DiagnosisDlg.h"
#include "panels/OperatingModeDlg.h"
#include "panels/ScanHeadCalibDlg.h"
#include "panels/SensorConfigDlg.h"
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/Edit.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "tests/support/app/PanelTestBlock.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using CLog = std::vector<std::string>;

// Builds a network of two test blocks and hands it to the application, where the dialogs look for
// it. Both blocks write to one log, so a test compares a single ordered list of "Set" and
// "Execute" entries whichever block was addressed.
class BlockDialogsTest : public TessaroTest
{
protected:
    // The application gets the network last, when it already holds both blocks and has been
    // started.
    void SetUp() override
    {
        TessaroTest::SetUp();
        m_net = std::make_unique<CFxNet>();
        m_measure = std::make_unique<CPanelTestBlock>(CFxBlock::kMeassureSystem, m_log);
        m_feedback = std::make_unique<CPanelTestBlock>(CFxBlock::kFeedbackControl, m_log);
        m_net->AddBlock(m_measure.get());
        m_net->AddBlock(m_feedback.get());
        m_net->StartAll();
        App().SetFxNet(m_net.get());
    }

    // Undoes SetUp in an order that leaves no dangling pointer: the application lets go of the
    // network first, then the network goes, and only then the blocks, which it knows by raw
    // pointers while the fixture owns them.
    void TearDown() override
    {
        App().SetFxNet(nullptr);
        m_net.reset();
        m_measure.reset();
        m_feedback.reset();
        TessaroTest::TearDown();
    }

    // Runs the dialog modally with the script acting in it; the script's log is kept apart.
    static INT_PTR Run(CDialog& dialog, const std::function<void(CDialog*)>& act)
    {
        // The script has to be in place before DoModal, which returns only once the dialog has
        // ended. So act must close the dialog itself, and whatever a test wants to know about the
        // controls has to be read inside act.
        CModalScriptScope script([&](CWnd* wnd, CModalLoop&) { act(static_cast<CDialog*>(wnd)); });
        return dialog.DoModal();
    }
    static void Click(CDialog* dialog, int id) { SimulateClick(dialog->GetDlgItem(id)); }
    // Types over the whole text of an edit, as the operator would.
    static void Type(CDialog* dialog, int id, const char* text)
    {
        CWnd* edit = dialog->GetDlgItem(id);
        // SimulateText names no window, so the edit needs the focus first.
        edit->SetFocus();
        // The range 0 to -1 selects the whole text, so the first typed character replaces it.
        // Without this the digits would be mixed with the value already shown.
        edit->SendMessage(EM_SETSEL, 0, -1);
        SimulateText(text);
    }
    // An absent control gives "<missing>", so it fails as a text comparison instead of a null
    // access.
    static CString Text(CDialog* dialog, int id)
    {
        CWnd* item = dialog->GetDlgItem(id);
        return item ? item->GetWindowText() : CString("<missing>");
    }

    // Declared before the blocks that are handed it, so it is destroyed after them.
    CLog m_log;
    std::unique_ptr<CFxNet> m_net;
    std::unique_ptr<CPanelTestBlock> m_measure;
    std::unique_ptr<CPanelTestBlock> m_feedback;
};

TEST_F(BlockDialogsTest, OperatingModeOffersWhatTheHeadAllowsAndWritesTheChosenMode)
{
    // The radios a head enables ("S", "D", "P", "F" for the four modes, "C" the external
    // input), with and without the external input.
    struct SHead
    {
        long head;
        // Index 0 is the expectation with the input off, index 1 with it on. Each position stands
        // for the control at the same place in ids, with '-' for a disabled one.
        const char* enabled[2];
    };
    // Head 0 enables nothing, head 4 static force, and head 6 adds dynamic force. Only head 7
    // depends on the input: switching it on turns "SDPFC" into "SD--C", so phase contrast and
    // force modulation drop out.
    const SHead heads[] = {
        {0, {"-----", "-----"}}, {4, {"S----", "S----"}}, {6, {"SD---", "SD---"}}, {7, {"SDPFC", "SD--C"}}};
    // The radio checked at opening and the mode OK writes, by input and mode.
    struct SMode
    {
        bool input;
        long mode;
        int checked;
        long written;
    };
    // Checked radio and written mode can differ from the stored mode. With the input on, modes 4
    // and 5 open on dynamic force and OK writes 3. Mode 0 opens on static force, yet OK writes 0
    // back and not 2, so merely opening and confirming does not turn it into another mode.
    const SMode modes[] = {
        {false, 0, COperatingModeDlg::IDC_STATIC_FORCE, 0},     {false, 2, COperatingModeDlg::IDC_STATIC_FORCE, 2},
        {false, 3, COperatingModeDlg::IDC_DYNAMIC_FORCE, 3},    {false, 4, COperatingModeDlg::IDC_PHASE_CONTRAST, 4},
        {false, 5, COperatingModeDlg::IDC_FORCE_MODULATION, 5}, {true, 0, COperatingModeDlg::IDC_STATIC_FORCE, 0},
        {true, 2, COperatingModeDlg::IDC_STATIC_FORCE, 2},      {true, 3, COperatingModeDlg::IDC_DYNAMIC_FORCE, 3},
        {true, 4, COperatingModeDlg::IDC_DYNAMIC_FORCE, 3},     {true, 5, COperatingModeDlg::IDC_DYNAMIC_FORCE, 3},
    };
    // The order must match the letters of "SDPFC", because the script indexes both with the same
    // i.
    const int ids[] = {COperatingModeDlg::IDC_STATIC_FORCE, COperatingModeDlg::IDC_DYNAMIC_FORCE,
                       COperatingModeDlg::IDC_PHASE_CONTRAST, COperatingModeDlg::IDC_FORCE_MODULATION,
                       COperatingModeDlg::IDC_EXTERNAL_INPUT};
    // Every head is combined with every mode row, 40 dialogs in all. The checked radio and the
    // written mode are expected to be independent of the head: even head 0, with all radios
    // disabled, shows and writes its stored mode.
    for (const SHead& h : heads) {
        for (const SMode& m : modes) {
            const std::string row = "head " + std::to_string(h.head) + " input " + std::to_string(m.input) +
                                    " mode " + std::to_string(m.mode);
            m_measure->Store(CMeassureSystem::ParamHeadType, CFxValue(h.head));
            m_measure->Store(CMeassureSystem::ParamEnableAIn2, CFxValue(m.input));
            m_measure->Store(CMeassureSystem::ParamSPMMode, CFxValue(m.mode));
            // Emptied for each row, so the comparison below sees the writes of this dialog alone.
            m_log.clear();
            COperatingModeDlg dialog;
            std::string enabled;
            std::vector<int> checked;
            // Starts as true, the opposite of what is expected, so the check cannot pass unless
            // the script has really read the control.
            bool visible = true;
            EXPECT_EQ(Run(dialog, [&](CDialog* d) {
                          for (size_t i = 0; i < std::size(ids); ++i)
                              enabled += d->GetDlgItem(ids[i])->IsWindowEnabled() ? "SDPFC"[i] : '-';
                          // The external input is left out, because the list is to hold the mode
                          // radios alone.
                          for (const int id : ids)
                              if (d->IsDlgButtonChecked(id) == BST_CHECKED && id != COperatingModeDlg::IDC_EXTERNAL_INPUT)
                                  checked.push_back(id);
                          // The external input stays hidden in every row, even where it counts as
                          // enabled, as with head 7.
                          visible = d->GetDlgItem(COperatingModeDlg::IDC_EXTERNAL_INPUT)->IsWindowVisible();
                          Click(d, IDOK);
                      }),
                      IDOK)
                << row;
            EXPECT_EQ(enabled, h.enabled[m.input ? 1 : 0]) << row;
            // A vector of exactly one element, so no checked radio fails as surely as two of them.
            EXPECT_EQ(checked, std::vector<int>{m.checked}) << row;
            EXPECT_FALSE(visible) << row;
            // The input flag is written before the mode. For input on and stored mode 5 the log
            // reads "Set 18 B[1]", then "Set 15 L[3]".
            EXPECT_EQ(m_log, (CLog{std::string("Set 18 B[") + (m.input ? "1" : "0") + "]",
                                   "Set 15 L[" + std::to_string(m.written) + "]"}))
                << row;
        }
    }
}

// Head 7 with the input off enables all four modes, so the click on phase contrast meets an
// enabled radio.
TEST_F(BlockDialogsTest, OperatingModeRemembersTheClickedModeAndCancelWritesNothing)
{
    m_measure->Store(CMeassureSystem::ParamHeadType, CFxValue(7L));
    m_measure->Store(CMeassureSystem::ParamEnableAIn2, CFxValue(false));
    m_measure->Store(CMeassureSystem::ParamSPMMode, CFxValue(2L));
    COperatingModeDlg ok;
    CString caption;
    std::vector<UINT> checks;
    EXPECT_EQ(Run(ok, [&](CDialog* d) {
                  caption = d->GetWindowText();
                  // The stored mode 2 opened the dialog on static force; this click has to move
                  // the check away from it.
                  d->GetDlgItem(COperatingModeDlg::IDC_PHASE_CONTRAST)->SendMessage(BM_CLICK);
                  for (const int id : {COperatingModeDlg::IDC_STATIC_FORCE, COperatingModeDlg::IDC_PHASE_CONTRAST})
                      checks.push_back(d->IsDlgButtonChecked(id));
                  Click(d, IDOK);
              }),
              IDOK);
    EXPECT_EQ(caption, "Operating Mode");
    EXPECT_EQ(checks, (std::vector<UINT>{BST_UNCHECKED, BST_CHECKED}));   // one group
    // The clicked phase contrast gives 4 in place of the stored 2, and the flag goes out
    // unchanged.
    EXPECT_EQ(m_log, (CLog{"Set 18 B[0]", "Set 15 L[4]"}));

    m_log.clear();
    COperatingModeDlg cancel;
    EXPECT_EQ(Run(cancel, [&](CDialog* d) {
                  // A mode is chosen before Cancel, so the empty log shows that a click alone
                  // writes nothing and the writing waits for OK.
                  d->GetDlgItem(COperatingModeDlg::IDC_DYNAMIC_FORCE)->SendMessage(BM_CLICK);
                  Click(d, IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_TRUE(m_log.empty());
}

// The dialog edits a private copy of the calibration. OK carries the value into the source with a
// single change notice, sent while DoModal is still running; Cancel leaves the source alone.
TEST_F(BlockDialogsTest, SensorConfigOkWritesTheSourceOnceBeforeTheDialogReturns)
{
    CScanHeadCalibration source;
    source.SetLeverSpringConst(2.5);
    int notices = 0;
    bool modalAtNotice = false;
    CSensorConfigDlg* running = nullptr;
    // A local struct cannot reach the variables of the test, so it gets pointers to them. Through
    // the double pointer it sees the dialog that is entered into running later.
    struct SWatcher
    {
        int* count;
        bool* modal;
        CSensorConfigDlg** dialog;
        void OnEvent(CEventInfo* info)
        {
            // Counts the spring constant's notice alone; other events of the calibration do not
            // disturb the count.
            if (info->GetId() == CScanHeadCalibration::kLeverSpringConstChanged) {
                ++*count;
                *modal = *dialog && (*dialog)->IsModal();
            }
        }
    } watcher{&notices, &modalAtNotice, &running};
    // Added after the 2.5 was set, so that first change is not counted.
    source.AddListener(CEventListener(&watcher, &SWatcher::OnEvent));

    CSensorConfigDlg dialog;
    dialog.SetCalibration(&source);
    running = &dialog;
    // The copy is made by SetCalibration, before there is a window.
    ASSERT_NE(dialog.GetCopy(), nullptr);
    CString caption, shown;
    EXPECT_EQ(Run(dialog, [&](CDialog* d) {
                  caption = d->GetWindowText();
                  shown = Text(d, CSensorConfigDlg::IDC_SPRING_CONST);
                  Type(d, CSensorConfigDlg::IDC_SPRING_CONST, "40");
                  Click(d, IDOK);
              }),
              IDOK);
    EXPECT_EQ(caption, "Sensor Configuration");
    EXPECT_EQ(shown, "2.50 N/m");
    // Typing "40" passes through "4", yet the source reports one change: the keystrokes do not
    // reach it.
    EXPECT_EQ(notices, 1);
    // Anyone who reacts to the notice does so before the caller of DoModal gets control back.
    EXPECT_TRUE(modalAtNotice);
    EXPECT_DOUBLE_EQ(source.GetLeverSpringConst(), 40.0);
    EXPECT_EQ(dialog.GetCopy(), nullptr);      // gone with the window

    // Cancel writes nothing; without a calibration the field is disabled at 0 and OK writes
    // nothing either.
    CSensorConfigDlg cancel;
    cancel.SetCalibration(&source);
    EXPECT_EQ(Run(cancel, [&](CDialog* d) {
                  Type(d, CSensorConfigDlg::IDC_SPRING_CONST, "7");
                  Click(d, IDCANCEL);
              }),
              IDCANCEL);
    // Gets no SetCalibration call, which is the case without a calibration.
    CSensorConfigDlg empty;
    BOOL enabled = TRUE;
    EXPECT_EQ(Run(empty, [&](CDialog* d) {
                  enabled = d->GetDlgItem(CSensorConfigDlg::IDC_SPRING_CONST)->IsWindowEnabled();
                  shown = Text(d, CSensorConfigDlg::IDC_SPRING_CONST);
                  Click(d, IDOK);
              }),
              IDOK);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(shown, "0.01 N/m");           // 0, raised to the field's minimum
    // Still the one notice of the first OK, so neither the cancelled 7 nor the OK without a
    // calibration reached the source.
    EXPECT_EQ(notices, 1);
    EXPECT_DOUBLE_EQ(source.GetLeverSpringConst(), 40.0);
    // The watcher is declared after the source and destroyed before it, so it is taken off while
    // both exist. A newly built listener with the same object and method serves to find the entry.
    source.RemoveListener(CEventListener(&watcher, &SWatcher::OnEvent));
}

// Follows the ownership of m_copy: SetCalibration replaces it, OK leaves it in place for the
// block, and the destructor frees what nobody has taken.
TEST_F(BlockDialogsTest, ScanHeadCalibKeepsOnePrivateCopyUntilItEnds)
{
    CScanHeadCalibration first;
    first.SetLeverSpringConst(3.0);
    CScanHeadCalibration second;
    second.SetLeverSpringConst(4.0);
    {
        CScanHeadCalibDlg dialog;
        // A new dialog already has a path ending in "unknown", the name that its caption shows
        // further down.
        EXPECT_EQ(dialog.m_filePath, App().GetAppDirectory() + "/unknown");
        dialog.SetCalibration(&first);
        dialog.SetCalibration(&second);      // frees the first copy
        EXPECT_EQ(dialog.m_source, &second);
        // The copy is an object of its own and carries the 4.0 of the second calibration, not the
        // 3.0 of the first.
        ASSERT_NE(dialog.m_copy, nullptr);
        EXPECT_NE(dialog.m_copy, &second);
        EXPECT_DOUBLE_EQ(dialog.m_copy->GetLeverSpringConst(), 4.0);
        CString caption;
        // Lives around Run, so a message box raised while the dialog is closing gets Yes for an
        // answer.
        CMessageBoxResponder yes(IDYES);
        EXPECT_EQ(Run(dialog, [&](CDialog* d) {
                      caption = d->GetWindowText();
                      // The dialog has an OK button with its own id, but DoModal still has to
                      // return IDOK.
                      Click(d, CScanHeadCalibDlg::IDC_OK);
                  }),
                  IDOK);
        EXPECT_EQ(caption, "Calibration: unknown");
        EXPECT_NE(dialog.m_copy, nullptr);   // the block takes it after OK
    }                                        // the destructor frees it
    CScanHeadCalibDlg taken;
    taken.SetCalibration(&first);
    delete taken.m_copy;                     // as the block does after taking the copy
    // Whoever deletes the copy must also clear the pointer, because the next SetCalibration frees
    // the copy it finds and would otherwise free it a second time.
    taken.m_copy = nullptr;
    // Without a source no copy is made, so both pointers end up null.
    taken.SetCalibration(nullptr);
    EXPECT_EQ(taken.m_source, nullptr);
    EXPECT_EQ(taken.m_copy, nullptr);
}

// The open dialog asks the block for both states every 300 ms and takes the answers as parameter
// notices. Closing must end the polling and the listening, by whichever way it is closed.
TEST_F(BlockDialogsTest, DiagnosisPollsWhileOpenAndNeverAfter)
{
    m_measure->Store(CMeassureSystem::ParamHeadType, CFxValue(7L));
    const std::pair<const char*, std::function<void(CDialog*)>> closings[] = {
        {"ok", [](CDialog* d) { Click(d, IDOK); }},
        {"close box", [](CDialog* d) { SimulateCloseBox(d); }},
    };
    for (const auto& entry : closings) {
        // Named apart: the lambda below captures them, which clang 14 refuses for bindings.
        const char* const closing = entry.first;
        const std::function<void(CDialog*)>& close = entry.second;
        m_log.clear();
        // Held by pointer so that the test can destroy it midway and go on using the block.
        auto dialog = std::make_unique<CDiagnosisDlg>();
        CString sensor, stage;
        CLog polled;
        LONG sensorStatus = -1;
        Run(*dialog, [&](CDialog* d) {
            sensor = Text(d, CDiagnosisDlg::IDC_SENSOR_TEXT);
            stage = Text(d, CDiagnosisDlg::IDC_STAGE_TEXT);
            // One millisecond short of the period: opening the dialog does not poll at once. The
            // next 1 ms brings the first poll and the 300 ms after it the second.
            AdvanceClock(299);
            EXPECT_TRUE(m_log.empty()) << closing;
            AdvanceClock(1);
            AdvanceClock(300);
            polled = m_log;
            // The status is read right after the two stores, with the clock standing still, so the
            // dialog must have been told of the change and not have waited for a poll.
            m_measure->Store(CMeassureSystem::ParamSensorStat, CFxValue(2L), true);
            m_measure->Store(CMeassureSystem::ParamApprLimitStat, CFxValue(3L), true);
            sensorStatus = static_cast<CDiagnosisDlg*>(d)->GetSensorStatus();
            close(d);
        });
        EXPECT_EQ(sensor, "Reading information. Please wait ...") << closing;
        EXPECT_EQ(stage, "Reading information. Please wait ..") << closing;
        EXPECT_EQ(dialog->GetHeadType(), 7);
        // Two polls, each asking for both states in the same order.
        EXPECT_EQ(polled, (CLog{"Execute 1", "Execute 2", "Execute 1", "Execute 2"})) << closing;
        EXPECT_EQ(sensorStatus, 2) << closing;
        EXPECT_EQ(dialog->GetStageStatus(), 3) << closing;

        // Closed: no poll and no listener, while the object lives and after it has gone.
        m_log.clear();
        // Covers three polling periods, so a timer left running would show in the log.
        AdvanceClock(1000);
        m_measure->Store(CMeassureSystem::ParamSensorStat, CFxValue(5L), true);
        // The block now holds 5, but the closed dialog keeps the 2 it received while open.
        EXPECT_EQ(dialog->GetSensorStatus(), 2) << closing;
        // From here a listener left behind would lead to a destroyed object, which the store and
        // the clock below would bring to light.
        dialog.reset();
        m_measure->Store(CMeassureSystem::ParamSensorStat, CFxValue(6L), true);
        AdvanceClock(1000);
        EXPECT_TRUE(m_log.empty()) << closing;
    }
}

// Readjust writes the dialog's values and starts the search. After that the button follows the
// events of the feedback block: disabled by a start, enabled by an end.
TEST_F(BlockDialogsTest, DfmModesFollowsTheSearchWhileOpen)
{
    m_measure->Store(CMeassureSystem::ParamHeadType, CFxValue(7L));
    m_feedback->Store(CFeedbackControl::ParamRefFrq, CFxValue(170000.0));
    m_feedback->Store(CFeedbackControl::ParamRefPhase, CFxValue(30.0));
    m_feedback->Store(CFeedbackControl::ParamDynamicAmp, CFxValue(0.5));
    auto dialog = std::make_unique<CDfmModesDlg>();
    std::vector<BOOL> button;
    CLog afterReadjust, afterNotFound;
    EXPECT_EQ(Run(*dialog, [&](CDialog* d) {
                  CWnd* readjust = d->GetDlgItem(CDfmModesDlg::IDC_START_CALREFFRQ);
                  // Differs from the stored 170000, so the log shows whether the typed or the
                  // stored frequency is written.
                  Type(d, CDfmModesDlg::IDC_FREQUENCY, "171000");
                  Click(d, CDfmModesDlg::IDC_START_CALREFFRQ);
                  button.push_back(readjust->IsWindowEnabled());
                  afterReadjust = m_log;
                  m_log.clear();
                  m_feedback->FireEvent(CFeedbackControl::EventCalRefFrqEnd);
                  button.push_back(readjust->IsWindowEnabled());
                  m_feedback->FireEvent(CFeedbackControl::EventCalRefFrqStart);
                  button.push_back(readjust->IsWindowEnabled());
                  // Not found: the dialog's values go back to the block it started.
                  m_feedback->FireEvent(CFeedbackControl::EventCalRefFrqPeakNotFound);
                  afterNotFound = m_log;
                  m_log.clear();
                  // The same event id from the measuring block must be ignored. If the dialog went
                  // by the id alone, the button would be enabled here.
                  m_measure->FireEvent(CFeedbackControl::EventCalRefFrqEnd);     // another block's
                  button.push_back(readjust->IsWindowEnabled());
                  Click(d, IDOK);
              }),
              IDOK);
    // The frequency is the typed one, while amplitude and phase are those the block already held.
    // All values are written before the search is executed.
    EXPECT_EQ(afterReadjust, (CLog{"Set 20 D[0.5]", "Set 9 D[171000]", "Set 11 D[30]", "Execute 7"}));
    // In order: after the click, after the end, after the start, and after both the missed peak
    // and the foreign end. The last FALSE shows that neither of these two enables the button.
    EXPECT_EQ(button, (std::vector<BOOL>{FALSE, TRUE, FALSE, FALSE}));
    // Only frequency and phase go back; the amplitude is not repeated and no new search is
    // executed.
    EXPECT_EQ(afterNotFound, (CLog{"Set 9 D[171000]", "Set 11 D[30]"}));

    // A search started elsewhere gets nothing back.
    m_log.clear();
    CDfmModesDlg other;
    EXPECT_EQ(Run(other, [&](CDialog* d) {
                  m_feedback->FireEvent(CFeedbackControl::EventCalRefFrqPeakNotFound);
                  Click(d, IDCANCEL);
              }),
              IDCANCEL);
    // The first dialog is closed but still exists at this point, so the empty log also shows that
    // it no longer answers the event, although it had started a search of its own.
    EXPECT_TRUE(m_log.empty());

    // Closed, then gone: the events find no subscriber of the dialog.
    for (const int event : CDfmModesDlg::kFollowedEvents)
        m_feedback->FireEvent(event);
    // The events are fired on both sides of this line, because closing the window and destroying
    // the object are separate chances to leave a subscription behind.
    dialog.reset();
    for (const int event : CDfmModesDlg::kFollowedEvents)
        m_feedback->FireEvent(event);
    AdvanceClock(1000);
}

// The test stores no values beforehand, so OK writes four zeros and a false, in the order of the
// parameter numbers 12 to 16.
TEST_F(BlockDialogsTest, DfmAdvancedWritesAllFiveOnOkAndNoneOnCancel)
{
    CDfmAdvancedDlg ok;
    EXPECT_EQ(Run(ok, [&](CDialog* d) { Click(d, IDOK); }), IDOK);
    EXPECT_EQ(m_log, (CLog{"Set 12 D[0]", "Set 13 D[0]", "Set 14 D[0]", "Set 15 D[0]", "Set 16 B[0]"}));
    m_log.clear();
    CDfmAdvancedDlg cancel;
    EXPECT_EQ(Run(cancel, [&](CDialog* d) {
                  // A changed field makes sure Cancel has something to discard.
                  Type(d, CDfmAdvancedDlg::IDC_START_FREQUENCY, "150000");
                  Click(d, IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(BlockDialogsTest, WithoutANetworkTheDialogsDoNothing)
{
    // Only the application loses the network. The fixture's blocks live on and still log, so an
    // empty m_log means that no dialog reached them another way.
    App().SetFxNet(nullptr);
    // Factories instead of finished objects, so each dialog is built when its turn comes, with no
    // network in place.
    const std::pair<const char*, std::function<std::unique_ptr<CDialog>()>> dialogs[] = {
        {"operating mode", [] { return std::make_unique<COperatingModeDlg>(); }},
        {"diagnosis", [] { return std::make_unique<CDiagnosisDlg>(); }},
        {"dfm modes", [] { return std::make_unique<CDfmModesDlg>(); }},
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<CDialog> dialog = make();
        EXPECT_EQ(Run(*dialog, [&](CDialog* d) {
                      AdvanceClock(1000);
                      // Both ids are tried in each dialog, and one that the dialog does not have
                      // is skipped.
                      const int buttons[] = {CDfmModesDlg::IDC_START_CALREFFRQ, COperatingModeDlg::IDC_DYNAMIC_FORCE};
                      for (const int id : buttons)
                          if (CWnd* button = d->GetDlgItem(id))
                              SimulateClick(button);
                      Click(d, IDOK);
                  }),
                  IDOK)
            << name;
        // Checks for timers that outlive the window, after the same time has passed while it was
        // open.
        AdvanceClock(1000);
        EXPECT_TRUE(m_log.empty()) << name;
    }

    // The same with a network that lacks the blocks.
    CFxNet bare;
    App().SetFxNet(&bare);
    COperatingModeDlg mode;
    BOOL enabled = FALSE;
    EXPECT_EQ(Run(mode, [&](CDialog* d) {
                  for (const int id : {COperatingModeDlg::IDC_MODE_GROUP, COperatingModeDlg::IDC_STATIC_FORCE,
                                       COperatingModeDlg::IDC_DYNAMIC_FORCE, COperatingModeDlg::IDC_PHASE_CONTRAST,
                                       COperatingModeDlg::IDC_FORCE_MODULATION, COperatingModeDlg::IDC_EXTERNAL_INPUT})
                      enabled = enabled || d->GetDlgItem(id)->IsWindowEnabled();
                  Click(d, IDOK);
              }),
              IDOK);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(m_log.empty());
    // The bare network is a local of this test and would be gone before TearDown runs, so the
    // application has to let go of it here.
    App().SetFxNet(nullptr);
}
} // namespace
