// The Scan panel on the simulator rig: its fields and their apply step, the Z-Range field's
// channels and gains, the channel pair, the toolbar's states and commands, the hand-over to the
// Spectroscopy panel, the layout and the workspace section.
#include "control/FxBlock.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/Signal.h"
#include "control/Spectroscopy.h"
#include "control/TipScan.h"
#include "core/BaseWnd.h"
#include "core/DataSet.h"
#include "core/EventSubscription.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "panels/ScanPanel.h"
#include "panels/SpecPanel.h"
#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "platform/InputSimulation.h"
#include "platform/Menu.h"
#include "tests/panels/DialogsTestSupport.h"
#include "tests/support/EventTally.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using TS = CTipScan;
using P = CScanPanel;

// Tests type into the panel's controls or click its buttons, let the system settle in virtual
// time, and then read the scan block's parameters. Others go the opposite way: they set the
// parameters and read the controls. The device trace shows whether anything was written.
class ScanPanelRigTest : public CReadySimulatorFixture
{
public:
    // After the panel: the toolbar as each followed event left it.
    void OnScanEvent(CEventInfo* info)
    {
        CToolBar& bar = Panel()->GetToolBar();
        // The event id leads each entry, so one string comparison checks the order of the events
        // and the look of the three buttons together.
        states.push_back(std::to_string(info->GetId()) + ": " + State(bar, P::ID_START) + " " + State(bar, P::ID_FINISH) +
                         " " + State(bar, P::ID_PHOTO));
    }

protected:
    // The button's text followed by its marks in a fixed order: off, checked, pressed. A running
    // scan's start button reads "Stop/checked/pressed"; an idle one is plain "Start".
    static std::string State(CToolBar& bar, UINT id)
    {
        std::string s = bar.GetButtonText(bar.CommandToIndex(id)).GetString();
        s += bar.IsButtonEnabled(id) ? "" : "/off";
        s += bar.IsButtonChecked(id) ? "/checked" : "";
        s += bar.IsButtonPressed(id) ? "/pressed" : "";
        return s;
    }

    CScanPanel* Panel() const { return dynamic_cast<CScanPanel*>(scan->GetPanel()); }
    // Dereferences without a null test, so the id must belong to an entry field of the panel.
    CEntryField& Field(int id) const { return *Panel()->GetField(id); }
    std::string Text(int id) const { return Panel()->GetDlgItem(id)->GetWindowText().GetString(); }
    // The qualified name is needed because this shorter overload hides the fixture's function of
    // the same name.
    CVector3 Vector(int id) const { return CSimulatorFixture::Vector(scan, id); }
    LONG Long(int id) const { return CSimulatorFixture::Long(scan, id); }
    void Click(UINT command) { ASSERT_TRUE(SimulateToolBarClick(&Panel()->GetToolBar(), command)); }
    // Typed over the field's text, as the operator does, without applying.
    void Type(int id, const char* text) { TypeInto(Panel(), id, text); }
    // Sent as a key, so it takes the route of real keyboard input and needs the focus to be in the
    // panel, where Type has just worked.
    void PressEnter() { SimulateKey(VK_RETURN); }
    bool Settle() { return RunUntil([this] { return Idle(); }, 10000); }

    // One entry per followed event, in order of arrival.
    std::vector<std::string> states;
};

TEST_F(ScanPanelRigTest, TypedFieldsReachTheBlockOnEnterAndTheViewsFollow)
{
    Panel()->Show();
    ClearTrace();
    Type(P::IDC_SAMPLES, "32");
    PressEnter();
    ASSERT_TRUE(Settle());
    // One typed number sets both points and lines, and z stays 0.
    EXPECT_EQ(Vector(TS::ParamDatapoints).x, 32.0);
    EXPECT_EQ(Vector(TS::ParamDatapoints).y, 32.0);
    EXPECT_EQ(Vector(TS::ParamDatapoints).z, 0.0);
    EXPECT_TRUE(Wrote("Attr: AxisRange(32)")) << TraceDump();
    // The new size has to reach the buffers of both views, not just the block's parameter.
    for (int i = 0; i < 2; ++i) {
        CDataBuffer* buffer = Panel()->GetDataSetView()->GetViewAt(i)->GetBuffer();
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetPoints(), 32);
        EXPECT_EQ(buffer->GetLines(), 32);
    }

    // Two spin steps on Rotation: one write, 700 ms after the last.
    const CVector3 before = Vector(TS::ParamScanRotation);
    // The second step at 400 ms starts the 700 ms delay again. At 1090 ms nothing has been
    // written, which a delay counted from the first step would already have done; at 1110 ms the
    // write is there. Two steps together make 10 degrees.
    Field(P::IDC_ROTATION).Increment();
    RunFor(400);
    Field(P::IDC_ROTATION).Increment();
    RunFor(690);
    EXPECT_EQ(Vector(TS::ParamScanRotation).z, before.z);
    RunFor(20);
    EXPECT_NEAR(Vector(TS::ParamScanRotation).z, before.z + 10.0, 1e-3);
}

TEST_F(ScanPanelRigTest, FieldsEditedTogetherAllReachTheBlock)
{
    struct SCase
    {
        int first;
        const char* firstText;
        int second;
        const char* secondText;
        int param;
        // 0, 1 and 2 stand for x, y and z.
        int component;
        double firstValue;
        int secondParam;
        int secondComponent;
        double secondValue;
    };
    // Time first (written after the range), range second: the range's write announces the time
    // again, which would overwrite a typed time not yet taken.
    const SCase cases[] = {
        {P::IDC_SCANRANGE, "30", P::IDC_TIME, "0.25", TS::ParamScanRange, 0, 30.0, TS::ParamScanTime, 0, 0.25},
        {P::IDC_XOFFSET, "12", P::IDC_SAMPLES, "64", TS::ParamScanOffset, 0, 12.0, TS::ParamDatapoints, 0, 64.0},
        {P::IDC_ROTATION, "30", P::IDC_YOFFSET, "-7", TS::ParamScanRotation, 2, 30.0, TS::ParamScanOffset, 1, -7.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.firstText);
        // Neither field is applied when the typing moves on to the next. The single Enter after
        // both has to take them together.
        Type(c.first, c.firstText);
        Type(c.second, c.secondText);
        PressEnter();
        ASSERT_TRUE(Settle());
        // Compared with a tolerance, since a value may come back from the block slightly changed.
        EXPECT_NEAR(Vector(c.param).GetAt(static_cast<WORD>(c.component)), c.firstValue, 1e-3);
        EXPECT_NEAR(Vector(c.secondParam).GetAt(static_cast<WORD>(c.secondComponent)), c.secondValue, 1e-3);
    }
}

TEST_F(ScanPanelRigTest, AParameterFileUpdatesTheControlsWithoutAnApplyStep)
{
    ClearTrace();
    SEventCount applies{CFxBlock::NotifyValueChanged};
    const size_t from = TraceCount();
    scan->SetValue(TS::ParamScanRange, CFxValue(CVector3(25, 25, 0)));
    scan->SetValue(TS::ParamScanOffset, CFxValue(CVector3(5, 6, 7)));
    scan->SetValue(TS::ParamScanRotation, CFxValue(CVector3(1, 2, 3)));
    scan->SetValue(TS::ParamScanTime, CFxValue(CVector3(0.5, 0.5, 0)));
    scan->SetValue(TS::ParamMeasureMask, CFxValue(3L));
    scan->SetValue(TS::ParamScanMode, CFxValue(2L));
    ASSERT_TRUE(Settle());
    // The baseline is taken once the settings have settled, since the SetValue calls may cause
    // device writes of their own.
    const size_t writes = DeviceWrites(from).size();
    // Added only now, because the SetValue calls above would be counted as changes too. From here
    // on a change could only come from the panel writing values back.
    scan->AddListener(applies.Listener());
    // Another round of the same values: the panel shows them and writes nothing back.
    RunFor(2000);
    scan->RemoveListener(applies.Listener());
    EXPECT_EQ(DeviceWrites(from).size(), writes);
    EXPECT_EQ(applies.count, 0);
    // The slopes are crossed: x of the rotation vector goes to Y-Slope and y to X-Slope, so (1, 2,
    // 3) shows as Y-Slope 1, X-Slope 2 and Rotation 3.
    const struct
    {
        int id;
        double value;
    } shown[] = {{P::IDC_SCANRANGE, 25.0}, {P::IDC_XOFFSET, 5.0}, {P::IDC_YOFFSET, 6.0}, {P::IDC_ZOFFSET, 7.0},
                 {P::IDC_YSLOPE, 1.0},     {P::IDC_XSLOPE, 2.0},  {P::IDC_ROTATION, 3.0}, {P::IDC_TIME, 0.5}};
    for (const auto& s : shown)
        EXPECT_NEAR(Field(s.id).GetValue(), s.value, 1e-3) << s.id;
    // The measure list is one behind its mask, so mask 3 is entry 2. The direction list uses the
    // mode itself as its index.
    EXPECT_EQ(static_cast<CComboBox*>(Panel()->GetDlgItem(P::IDC_MEASURE))->GetCurSel(), 2);
    EXPECT_EQ(static_cast<CComboBox*>(Panel()->GetDlgItem(P::IDC_SCANDIR))->GetCurSel(), 2);

    // An offset whose x stays leaves what is typed into X-Offset; a new z shows.
    const CVector3 now = Vector(TS::ParamScanOffset);
    Type(P::IDC_XOFFSET, "99");
    scan->SetValue(TS::ParamScanOffset, CFxValue(CVector3(now.x, now.y, 9)));
    // The case rests on x staying exactly the same. If the block had altered it, the field would
    // rightly be overwritten.
    ASSERT_EQ(Vector(TS::ParamScanOffset).x, now.x);
    // Compares just the two typed characters, leaving aside whatever may follow them.
    EXPECT_EQ(Text(P::IDC_XOFFSET).substr(0, 2), "99");
    EXPECT_NEAR(Field(P::IDC_ZOFFSET).GetValue(), 9.0, 1e-3);
}

TEST_F(ScanPanelRigTest, AListsChoiceIsWrittenOnlyWhenItDiffersFromTheBlock)
{
    struct SCase
    {
        int list;
        int param;
        int selection;
        LONG before;
        LONG written;   // -1: nothing
    };
    // For the measure list the mask is the selection plus one: entry 2 asks for 3, and entry 0
    // with mask 1 already set asks for nothing. For the direction list the value is the selection
    // itself.
    const SCase cases[] = {
        {P::IDC_MEASURE, TS::ParamMeasureMask, 2, 1, 3}, {P::IDC_MEASURE, TS::ParamMeasureMask, 0, 1, -1},
        {P::IDC_MEASURE, TS::ParamMeasureMask, 1, 3, 2}, {P::IDC_SCANDIR, TS::ParamScanMode, 1, 0, 1},
        {P::IDC_SCANDIR, TS::ParamScanMode, 0, 0, -1},   {P::IDC_SCANDIR, TS::ParamScanMode, 2, 1, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.list) + " " + std::to_string(c.selection));
        scan->SetValue(c.param, CFxValue(static_cast<long>(c.before)));
        ASSERT_TRUE(Settle());
        // Attached after the starting value has settled, so that value is not counted.
        SEventParams changed{CFxBlock::NotifyValueChanged};
        scan->AddListener(changed.Listener());
        auto* list = static_cast<CComboBox*>(Panel()->GetDlgItem(c.list));
        list->SetCurSel(c.selection);
        // SetCurSel sends no notification, so the message a user's choice would cause is sent by
        // hand.
        Panel()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.list), CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
        scan->RemoveListener(changed.Listener());
        // The change has to be announced exactly once, or not at all when the block already holds
        // the value.
        EXPECT_EQ(std::count(changed.params.begin(), changed.params.end(), c.param), c.written < 0 ? 0 : 1);
        EXPECT_EQ(Long(c.param), c.written < 0 ? c.before : c.written);
    }
}

TEST_F(ScanPanelRigTest, ZRangeShowsAndSetsTheGainOfTheShownChannel)
{
    // Input 1 with full scale 10: twice the full scale over 2^gain.
    CScanHeadCalibration* calibration = system->GetCalibration();
    ASSERT_NE(calibration, nullptr);
    CSignal input;
    // Fills a copy of the signal. The changes take effect only when SetInputSignal puts it back.
    calibration->GetInputSignal(input, 1);
    input.SetFullScaleValue(10.0);
    input.SetZeroValue(0.0);
    calibration->SetInputSignal(1, input);
    scan->SetValue(TS::ParamChRegOutGain, CFxValue(0L));
    ASSERT_TRUE(Settle());
    // Gain 0 shows the whole span: 2 * 10 / 2^0 = 20.
    EXPECT_EQ(Text(P::IDC_ZRANGE), "20.000um");
    struct SCase
    {
        const char* typed;
        LONG gain;
        const char* shown;
    };
    // 20 / 2.5 is 8 = 2^3, so 2.5 gives gain 3. Typing 0 asks for the highest gain, and the block
    // settles on 8. The field then shows what was realised, 20 / 256 = 0.078, and not what was
    // typed.
    const SCase cases[] = {
        {"2.5", 3, "2.500um"},
        {"0", 8, "0.078um"},   // asks 31; the block realises 8
        {"20", 0, "20.000um"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(P::IDC_ZRANGE, c.typed);
        PressEnter();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Long(TS::ParamChRegOutGain), c.gain);
        EXPECT_EQ(Text(P::IDC_ZRANGE), c.shown);
    }

    // A view of channel 3: no gain to show or set.
    CBufferView* view = Panel()->GetDataSetView()->GetViewAt(0);
    // Changing the channel in the view has to change the panel's label and the state of its field
    // at once; nothing is pumped in between.
    view->SetChannel(3);
    EXPECT_EQ(Panel()->GetCurrentChannel(), 3);
    EXPECT_EQ(Text(P::IDC_ZRANGE_LABEL), "Ch3-&Range");
    EXPECT_FALSE(Panel()->GetDlgItem(P::IDC_ZRANGE)->IsWindowEnabled());
    view->SetChannel(0);
    EXPECT_EQ(Text(P::IDC_ZRANGE_LABEL), "Input&Range");
    EXPECT_TRUE(Panel()->GetDlgItem(P::IDC_ZRANGE)->IsWindowEnabled());
}

TEST_F(ScanPanelRigTest, AGainIsZeroForASignalWithoutPositiveSpan)
{
    struct SCase
    {
        double fullTwice;
        double range;
        LONG gain;
    };
    // The gain is the power of two between the two values: 20 / 2.5 = 2^3, and 20 / 1e-8 is about
    // 2^30.9, which gives 31. A span that is zero, negative, infinite or not a number has no
    // usable logarithm and gives 0.
    const SCase cases[] = {
        {20.0, 2.5, 3}, {20.0, 20.0, 0}, {20.0, 1e-8, 31}, {0.0, 1.0, 0}, {-20.0, 1.0, 0},
        {std::numeric_limits<double>::infinity(), 1.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 1.0, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CViewHostPanel::GainForRange(c.fullTwice, c.range), c.gain) << c.fullTwice << " " << c.range;
}

TEST_F(ScanPanelRigTest, AClickOnAChannelButtonAsksForItsPair)
{
    struct SCase
    {
        LONG mask;
        int clicked;
        LONG asked;    // -1: nothing written
    };
    // The masks have one bit per channel. The expected values fit an exchange of channel 0 and
    // channel 2 that leaves channel 1 as it was: 3 becomes 6, 7 becomes 3, and 1 becomes 4.
    const SCase cases[] = {
        {3, P::IDC_CH12, 6}, {6, P::IDC_CH01, 3}, {3, P::IDC_CH01, -1}, {6, P::IDC_CH12, -1},
        {7, P::IDC_CH01, 3}, {1, P::IDC_CH12, 4},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.mask) + " " + std::to_string(c.clicked));
        scan->SetValue(TS::ParamSampleMask, CFxValue(static_cast<long>(c.mask)));
        ASSERT_TRUE(Settle());
        // Kept as a pointer, because a change of channels must go on in the same data set object
        // and not replace it.
        CDataSet* data = Panel()->GetDataSetView()->GetDataSet();
        const size_t from = TraceCount();
        ClickBox(Panel(), c.clicked);
        ASSERT_TRUE(Settle());
        if (c.asked < 0) {
            EXPECT_EQ(Long(TS::ParamSampleMask), c.mask);
            // The pair is already the one asked for, so not even the same value may be sent to the
            // device again.
            EXPECT_TRUE(DeviceWrites(from).empty()) << TraceDump();
        } else {
            EXPECT_EQ(Long(TS::ParamSampleMask), c.asked);
        }
        EXPECT_EQ(Panel()->GetDataSetView()->GetDataSet(), data);
        // Only the exact pair mask checks the second button. After the last case, with mask 4, the
        // first one is checked.
        const bool second = Long(TS::ParamSampleMask) == P::kMaskCh12;
        EXPECT_EQ(Panel()->IsDlgButtonChecked(P::IDC_CH12) == BST_CHECKED, second);
        EXPECT_EQ(Panel()->IsDlgButtonChecked(P::IDC_CH01) == BST_CHECKED, !second);
    }

    // While a view draws a whole image the pair cannot change.
    CBufferView* view = Panel()->GetDataSetView()->GetViewAt(1);
    // The view's own notifications are sent by hand, so the test needs no real drawing that would
    // have to be caught halfway.
    view->Notify(CBufferView::kDrawingBegun, view);
    EXPECT_FALSE(Panel()->GetDlgItem(P::IDC_CH01)->IsWindowEnabled());
    EXPECT_FALSE(Panel()->GetDlgItem(P::IDC_CH12)->IsWindowEnabled());
    view->Notify(CBufferView::kDrawingEnded, view);
    EXPECT_TRUE(Panel()->GetDlgItem(P::IDC_CH01)->IsWindowEnabled());
}

TEST_F(ScanPanelRigTest, TheToolBarFollowsTheScanAndItsCapture)
{
    Panel()->Show();
    CEventSubscription events;
    // Subscribed after the panel, so each recorded state already includes the panel's reaction to
    // that event.
    events.Subscribe(scan, CFxBlock::EventChannel(), {1, 2, 4, 5, 6, 7},
                     CEventListener(this, &ScanPanelRigTest::OnScanEvent));
    // Finish while idle does nothing.
    Click(P::ID_FINISH);
    EXPECT_FALSE(Panel()->GetToolBar().IsButtonChecked(P::ID_FINISH));
    EXPECT_TRUE(states.empty());

    const int documents = App().GetDocumentCount();
    Click(P::ID_START);
    // Two events mean that the start has been announced and the first frame has begun, so the
    // clicks below fall into a running frame.
    ASSERT_TRUE(RunUntil([this] { return states.size() >= 2; }, 10000));
    Click(P::ID_PHOTO);                 // mid-frame: pending until the frame's end
    Click(P::ID_FINISH);                // command 5: the frame ends, then the scan
    // Checked while the capture is pending. The document appears only at the end of the frame.
    EXPECT_TRUE(Panel()->GetToolBar().IsButtonChecked(P::ID_PHOTO));
    EXPECT_EQ(App().GetDocumentCount(), documents);
    ASSERT_TRUE(RunUntil([this] { return states.size() >= 5 && Idle(); }, 120000));
    // The start button first waits, disabled, and then becomes Stop. Photo loses its check between
    // events 6 and 7 once the capture is done, while Finish stays checked until the scan ends.
    const std::vector<std::string> expected = {
        "4: Wait/off Finish Photo",
        "1: Stop/checked/pressed Finish Photo",
        "6: Stop/checked/pressed Finish Photo/checked",
        "7: Stop/checked/pressed Finish/checked Photo",
        "5: Start Finish Photo",
    };
    EXPECT_EQ(states, expected);
    EXPECT_EQ(App().GetDocumentCount(), documents + 1);

    // Up or Down while idle scans one frame in its direction and stops.
    for (const auto& [button, event] : {std::pair{P::ID_UP, '1'}, std::pair{P::ID_DOWN, '2'}}) {
        SCOPED_TRACE(event);
        // The entries of the scan before would satisfy the wait at once.
        states.clear();
        Click(button);
        // Finish is checked straight after the click, because the scan is to end with its first
        // frame.
        EXPECT_TRUE(Panel()->GetToolBar().IsButtonChecked(P::ID_FINISH));
        ASSERT_TRUE(RunUntil([this] { return !states.empty() && states.back()[0] == '5' && Idle(); }, 120000));
        // Guards the access to states[1], where the frame's start event is expected after the
        // scan's own start.
        ASSERT_GE(states.size(), 3u);
        EXPECT_EQ(states[1], std::string(1, event) + ": Stop/checked/pressed Finish/checked Photo");
        EXPECT_EQ(states.back(), "5: Start Finish Photo");
    }
}

TEST_F(ScanPanelRigTest, StopDuringAScanWaitsForTheScansEnd)
{
    Click(P::ID_START);
    ASSERT_TRUE(RunUntil([this] { return Panel()->GetToolBar().IsButtonChecked(P::ID_START); }, 10000));
    // The same button now means stop, since its command depends on whether a scan is running.
    Click(P::ID_START);
    CToolBar& bar = Panel()->GetToolBar();
    // Until the scan has really ended the button shows Wait and takes no clicks, so a second stop
    // or a new start cannot come in between.
    EXPECT_EQ(State(bar, P::ID_START), "Wait/off/pressed");
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 120000));
    EXPECT_EQ(State(bar, P::ID_START), "Start");
}

TEST_F(ScanPanelRigTest, EachButtonsToolTipIsItsStringWhole)
{
    struct SCase
    {
        UINT id;
        const char* tip;
    };
    // The texts for Move and Spec end in a space. The comparison is exact, so a tip that was
    // trimmed or cut short would fail.
    const SCase cases[] = {
        {P::ID_START, "Start/stop measure an image"},
        {P::ID_FINISH, "Stop the measurement at the end of the current scan"},
        {P::ID_UP, "Restart the measurement at the bottom of the image"},
        {P::ID_DOWN, "Restart the measurement at the top of the image"},
        {P::ID_ZOOM, "Define an area to zoom into"},
        {P::ID_FULL, "Restart scan with maximum scan range"},
        {P::ID_MOVE, "Define a path to move the current measurement area "},
        {P::ID_SPEC, "Open the Spectroscopy Panel and copy the current image "},
        {P::ID_PHOTO, "Capture the current measured data into a document"},
    };
    Panel()->Show();
    CToolBar& bar = Panel()->GetToolBar();
    std::vector<std::string> texts;
    // Id 0 marks a separator, which has no text to check.
    for (int i = 0; i < bar.GetCount(); ++i)
        if (bar.GetItemID(i) != 0)
            texts.push_back(bar.GetButtonText(i).GetString());
    EXPECT_EQ(texts, (std::vector<std::string>{"Start", "Finish", "Up", "Down", "Zoom", "Full", "Move", "Spec", "Photo"}));
    for (const SCase& c : cases) {
        ASSERT_TRUE(SimulateToolBarHover(&bar, c.id));
        EXPECT_EQ(bar.GetShownToolTip(), CString(c.tip)) << c.id;
        // The string resource has the same id as the command, so a renumbered button would lose
        // its tip.
        EXPECT_EQ(LoadStringResource(c.id), CString(c.tip));
        CRect size;
        bar.GetItemRect(bar.CommandToIndex(c.id), &size);
        EXPECT_EQ(size.Size(), CSize(P::kButtonWidth, P::kButtonHeight));
    }
    EXPECT_EQ(bar.GetHeight(), P::kToolBarHeight);
}

TEST_F(ScanPanelRigTest, FullResetsTheAreaAndTheGain)
{
    // Offset and gain start away from the values that Full sets; otherwise the checks for zero
    // would prove nothing.
    scan->SetValue(TS::ParamScanOffset, CFxValue(CVector3(10, 20, 0)));
    scan->SetValue(TS::ParamChRegOutGain, CFxValue(3L));
    ASSERT_TRUE(Settle());
    Click(P::ID_FULL);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Vector(TS::ParamScanOffset).x, 0.0);
    EXPECT_EQ(Vector(TS::ParamScanOffset).y, 0.0);
    EXPECT_EQ(Long(TS::ParamChRegOutGain), 0);
    // Full asks for more than the block allows, and the block confines the range. The field has to
    // show the confined value and not the one that was asked for.
    const double confined = Vector(TS::ParamScanRange).x;
    EXPECT_LT(confined, P::kFullRange);
    EXPECT_GT(confined, 0.0);
    EXPECT_EQ(Field(P::IDC_SCANRANGE).GetValue(), confined);
}

TEST_F(ScanPanelRigTest, SpecHandsTheImageToTheSpectroscopyPanelInFront)
{
    // Mask 3 measures both directions, so there is a forward and a backward image to compare
    // below.
    scan->SetValue(TS::ParamMeasureMask, CFxValue(3L));
    ASSERT_TRUE(Settle());
    scan->Trigger(TS::CmdStartScanning);
    // The click has to come while a scan is running, because it is also expected to end that scan.
    ASSERT_TRUE(RunUntil([this] { return Panel()->GetToolBar().IsButtonChecked(P::ID_START); }, 10000));
    const size_t from = TraceCount();
    Click(P::ID_SPEC);
    auto* specPanel = dynamic_cast<CSpecPanel*>(spectroscopy->GetPanel());
    ASSERT_NE(specPanel, nullptr);
    EXPECT_TRUE(specPanel->IsWindowVisible());
    // Being visible is not enough: the panel has to be the active window, in front of the Scan
    // panel.
    EXPECT_EQ(CWnd::GetActiveWindow(), specPanel);
    const std::vector<std::string> writes = DeviceWrites(from);
    // The images are compared only after the scan has come to rest, when their lines no longer
    // change.
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 120000));
    // Storage that GetValue fills. It is used for both calls, so each pointer is taken out before
    // the next call overwrites it.
    CFxValue value(0L);
    auto* scanData = static_cast<CDataSet*>(scan->GetValue(value, TS::ParamDataSet).GetPointer());
    auto* specData = static_cast<CDataSet*>(spectroscopy->GetValue(value, CSpectroscopy::ParamDataSet).GetPointer());
    for (const char* name : {"ForwardScan", "BackwardScan"}) {
        SCOPED_TRACE(name);
        // Channels are matched by name because their positions in the two data sets may differ. -1
        // stays when a name is not found and fails the assertions below.
        int source = -1, copy = -1;
        for (int c = 0; c < scanData->GetChannelCount(); ++c)
            if (scanData->GetChannelName(c) == CString(name))
                source = c;
        for (int c = 0; c < specData->GetChannelCount(); ++c)
            if (specData->GetChannelName(c) == CString(name))
                copy = c;
        ASSERT_GE(source, 0);
        ASSERT_GE(copy, 0);
        const CDataBuffer* a = scanData->GetBuffer(source, 1);
        const CDataBuffer* b = specData->GetBuffer(copy, 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Equal sizes are asserted before the loop, which uses the source's line and point counts
        // for both buffers.
        ASSERT_EQ(a->GetPoints(), b->GetPoints());
        ASSERT_EQ(a->GetLines(), b->GetLines());
        // The casts are needed only because GetLine is not const; the lines are just read. A
        // failure names the first line that differs.
        for (WORD line = 0; line < a->GetLines(); ++line)
            ASSERT_EQ(0, std::memcmp(const_cast<CDataBuffer*>(a)->GetLine(line), const_cast<CDataBuffer*>(b)->GetLine(line),
                                     a->GetPoints()))
                << line;
    }
    // The button has come back from Stop, so the hand-over has ended the scan.
    EXPECT_FALSE(Panel()->GetToolBar().IsButtonChecked(P::ID_START));
    // Its image view shows the image, not the curves that come first in its data set.
    CBufferView* image = specPanel->GetDataSetView()->GetViewAt(0);
    // The view's frame is an index into the data set's channels. It has to lead to the channel
    // with id 0 wherever that stands.
    EXPECT_EQ(specData->GetChannelId(image->GetFrame()), 0);
    EXPECT_NE(image->GetBuffer(), nullptr);
}
} // namespace
