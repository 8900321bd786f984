// The demo dialog and demo panel, driven as a user would: typed values applied with Enter,
// stepping with the keys and the spin control, the expander, and how each kind ends.
#include "tests/core/DemoDialog.h"
#include "tests/core/DemoFrame.h"
#include "tests/core/DemoPanel.h"

#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/Clock.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "platform/WinApp.h"
#include "tests/support/app/TessaroTest.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
CString Text(CWnd& wnd)
{
    return wnd.GetWindowText();
}

// The focus in the field, its text emptied, so that typing gives exactly the typed text.
void TypeInto(CEntryField& field, const char* text)
{
    // SimulateText names no target, so the focus has to be in the field before the typing starts.
    field.SetFocus();
    field.SetWindowText("");
    SimulateText(text);
}

enum class EKind
{
    Dialog,
    Panel,
};

// Each TEST_P below runs twice, once per kind, so the dialog and the panel are held to the same
// behaviour of the shared controls.
class DemoTest : public TessaroTest, public testing::WithParamInterface<EKind>
{
protected:
    // Runs the body on a shown demo of the kind: inside the dialog's modal loop, which it then
    // ends, or on a shown panel.
    void RunInDemo(const std::function<void(CDialog& demo, CDemoControls& controls)>& body)
    {
        if (GetParam() == EKind::Panel) {
            // The panel is made with new and not deleted here: its window owns it, so
            // DestroyWindow is its end and the pointer must not be used afterwards.
            CDemoPanel* panel = new CDemoPanel(nullptr);
            panel->Show();
            body(*panel, panel->Controls());
            panel->DestroyWindow();
            return;
        }
        CDemoDialog dialog;
        // DoModal does not return until the dialog ends, so the script has to be in place before
        // the call. It runs the body from inside the loop and then ends the dialog. The captures
        // by reference hold because dialog and body outlive the loop.
        CModalScriptScope script([&](CWnd*, CModalLoop&) {
            body(dialog, dialog.Controls());
            dialog.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
};

TEST_P(DemoTest, StartsWithTheFieldsFormatted)
{
    RunInDemo([](CDialog&, CDemoControls& controls) {
        EXPECT_EQ(Text(controls.SetPoint()), "0.00nA");
        EXPECT_EQ(Text(controls.Gain()), "1.00");
        EXPECT_EQ(Text(controls.Angle()), "0.0\xB0");
        EXPECT_EQ(Text(controls.Offset()), "0.000V");
        EXPECT_TRUE(controls.SetPoint().GetSpin().IsWindowVisible());
        EXPECT_TRUE(controls.Gain().GetSpin().IsWindowVisible());
        // The angle was attached without a spin. The check passes both when the spin has no window
        // and when it has a hidden one.
        EXPECT_FALSE(controls.Angle().GetSpin().GetSafeHwnd() && controls.Angle().GetSpin().IsWindowVisible());
    });
}

TEST_P(DemoTest, TypedValueAndEnterApplyAndShowTheGroupedValue)
{
    RunInDemo([](CDialog& demo, CDemoControls& controls) {
        // The apostrophe is accepted as a group separator in typed text and shown again in the
        // formatted value, so 1'500 is applied as 1500.0.
        TypeInto(controls.SetPoint(), "1'500");
        // Enter reaches Apply because it is the template's default button; the focus stays out of
        // it.
        SimulateKey(VK_RETURN);
        ASSERT_EQ(controls.applied.size(), 1u);
        EXPECT_EQ(controls.applied[0].setPoint, 1500.0);
        EXPECT_EQ(Text(controls.SetPoint()), "1'500.00nA");
        // Apply keeps the window.
        EXPECT_TRUE(demo.IsWindowVisible());
        // Past the range the value is clamped.
        TypeInto(controls.Angle(), "200");
        SimulateKey(VK_RETURN);
        ASSERT_EQ(controls.applied.size(), 2u);
        // An angle past the range stops at the limit and does not wrap around: 200 gives 180, not
        // -160.
        EXPECT_EQ(controls.applied[1].angle, 180.0);
        EXPECT_EQ(Text(controls.Angle()), "180.0\xB0");
    });
}

TEST_P(DemoTest, KeysAndTheSpinStepTheFields)
{
    RunInDemo([](CDialog&, CDemoControls& controls) {
        controls.Gain().SetFocus();
        SimulateKey(VK_UP);
        SimulateKey(VK_UP);
        // The gain starts at 1.00 and goes by 2.00 to 4.00.
        EXPECT_EQ(Text(controls.Gain()), "4.00");
        // One report for the series, once the field's repeat delay has passed.
        AdvanceClock(700);
        // Comparing the whole list also proves that the two key presses did not give two reports.
        EXPECT_EQ(controls.events, std::vector<std::string>{"changed " + std::to_string(IDC_DEMO_GAIN)});

        CSpinControl& spin = controls.SetPoint().GetSpin();
        CRect client;
        spin.GetClientRect(&client);
        // A click near the top edge steps up and one near the bottom edge steps down. With a step
        // of 0.5 the set point goes from 0.00 to 0.50, and the two clicks below take it by 0.00 to
        // -0.50.
        SimulateClick(&spin, CPoint(client.Width() / 2, 2));
        EXPECT_EQ(Text(controls.SetPoint()), "0.50nA");
        SimulateClick(&spin, CPoint(client.Width() / 2, client.Height() - 3));
        SimulateClick(&spin, CPoint(client.Width() / 2, client.Height() - 3));
        EXPECT_EQ(Text(controls.SetPoint()), "-0.50nA");
    });
}

TEST_P(DemoTest, ExpanderHidesTheFourthFieldAndHold)
{
    RunInDemo([](CDialog& demo, CDemoControls& controls) {
        CRect whole;
        // The full size is taken before the first click, as the reference for both the cut and the
        // restored dialog.
        demo.GetClientRect(&whole);
        SimulateClick(&controls.More());
        EXPECT_EQ(Text(controls.More()), ">>");
        CRect cut;
        demo.GetClientRect(&cut);
        CRect offset;
        controls.Offset().GetWindowRect(&offset);
        // GetWindowRect gives screen coordinates, which have to be converted before they can be
        // compared with the client area.
        demo.ScreenToClient(&offset);
        CRect hold;
        controls.Hold().GetWindowRect(&hold);
        demo.ScreenToClient(&hold);
        EXPECT_LT(cut.Height(), whole.Height());
        // The collapsed window is only cut shorter: the controls keep their place and now lie at
        // or below its lower edge.
        EXPECT_GE(offset.top, cut.bottom);
        EXPECT_GE(hold.top, cut.bottom);

        SimulateClick(&controls.More());
        EXPECT_EQ(Text(controls.More()), "<<");
        demo.GetClientRect(&cut);
        EXPECT_EQ(cut, whole);
        // Hold can be clicked only after the second click on the expander has brought it back. One
        // click gives both reports, down before up.
        SimulateClick(&controls.Hold());
        EXPECT_EQ(controls.events, (std::vector<std::string>{"hold down", "hold up"}));
    });
}

// The name function makes the two runs show up as Dialog and Panel instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(BothKinds, DemoTest, testing::Values(EKind::Dialog, EKind::Panel),
                         [](const testing::TestParamInfo<EKind>& info) {
                             return info.param == EKind::Dialog ? "Dialog" : "Panel";
                         });

class DemoWindowTest : public TessaroTest
{
};

// Each way of ending the dialog starts from the same typed 12.5, so the cases differ only in
// whether that text is taken.
TEST_F(DemoWindowTest, DialogEndsWithEscapeAsCancelAndWithOkAsOk)
{
    struct
    {
        const char* what;
        std::function<void(CDemoDialog&)> act;
        INT_PTR result;
    } const cases[] = {
        {"Escape", [](CDemoDialog&) { SimulateKey(VK_ESCAPE); }, IDCANCEL},
        {"close box", [](CDemoDialog& d) { SimulateCloseBox(&d); }, IDCANCEL},
        {"Cancel", [](CDemoDialog& d) { SimulateClick(d.GetDlgItem(IDCANCEL)); }, IDCANCEL},
        {"OK", [](CDemoDialog& d) { SimulateClick(d.GetDlgItem(IDOK)); }, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDemoDialog dialog;
        CModalScriptScope script([&](CWnd*, CModalLoop& loop) {
            TypeInto(dialog.Controls().SetPoint(), "12.5");
            c.act(dialog);
            // Without this an action that fails to end the dialog would leave DoModal running
            // forever. The -2 matches none of the expected results, so the case fails instead of
            // hanging.
            if (!loop.IsEnded())
                dialog.EndDialog(-2);   // the action did not end it
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        // Only OK runs the saving data exchange. On the other ways out the typed 12.5 is dropped
        // and the set point stays at its initial 0.0.
        EXPECT_EQ(dialog.GetValues().setPoint, c.result == IDOK ? 12.5 : 0.0);
        // OK takes the values without passing through Apply, so nothing is recorded there.
        EXPECT_TRUE(dialog.Controls().applied.empty());
    }
}

TEST_F(DemoWindowTest, PanelHidesOnEscapeTakesDataOnOkAndKeepsItsSettings)
{
    CPanelManager manager;
    CDemoPanel* panel = new CDemoPanel(&manager);
    // The constructor alone has already registered the panel.
    ASSERT_EQ(manager.FindPanel(CDemoPanel::kId), panel);
    panel->Show();
    TypeInto(panel->Controls().Gain(), "8");
    SimulateClick(panel->GetDlgItem(IDOK));
    EXPECT_EQ(panel->GetValues().gain, 8.0);
    // Unlike in the dialog, OK takes the data but leaves the panel open; Escape then hides it
    // without destroying it, so its controls can still be set below.
    EXPECT_TRUE(panel->IsWindowVisible());
    SimulateKey(VK_ESCAPE);
    EXPECT_FALSE(panel->IsWindowVisible());

    // Its settings go through the manager's workspace sections and come back in a new panel.
    panel->Controls().Angle().SetValue(-45.0);
    panel->Controls().More().SetExpanded(FALSE);
    {
        // The block ends this profile's life before a second one is opened on the same file.
        CProfileSection profile(CStringValue{"demo.tqw"});
        manager.WriteIni(&profile, "DemoPanels");
    }
    panel->DestroyWindow();
    // A destroyed panel leaves its manager, which frees the id for the next one.
    ASSERT_EQ(manager.GetCount(), 0);
    CDemoPanel* again = new CDemoPanel(&manager);
    {
        CProfileSection profile(CStringValue{"demo.tqw"});
        EXPECT_TRUE(manager.ReadIni(&profile, "DemoPanels", TRUE));
    }
    // A new panel starts with gain 1.00, angle 0.0 and the expander open, so these values can only
    // have come from the file.
    EXPECT_EQ(Text(again->Controls().Gain()), "8.00");
    EXPECT_EQ(Text(again->Controls().Angle()), "-45.0\xB0");
    EXPECT_FALSE(again->Controls().More().IsExpanded());
    // The first panel was hidden when it was saved, and loading does not show the new one.
    EXPECT_FALSE(again->IsWindowVisible());
    again->DestroyWindow();
}

// The window stands in as the application's main window while the scope lives.
class CMainWindowScope
{
public:
    // The previous main window is remembered before the new one is set, so the destructor can put
    // it back.
    explicit CMainWindowScope(CWnd* wnd) : m_previous(GetMainWnd()) { GetApp()->SetMainWnd(wnd); }
    ~CMainWindowScope() { GetApp()->SetMainWnd(m_previous); }

private:
    CWnd* m_previous;
};

TEST_F(DemoWindowTest, DemoProgramShowsThePanelOnCtrlF5AndKeepsItInDemoTqw)
{
    CDemoFrame frame;
    ASSERT_TRUE(frame.Make());
    // Declared after the frame, the scope ends before it, so the application does not keep a
    // pointer to a destroyed frame.
    CMainWindowScope scope(&frame);
    frame.ShowWindow(SW_SHOW);
    CDemoPanel* panel = frame.GetPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->IsWindowVisible());

    SimulateKey(VK_F(5), FCONTROL);
    ASSERT_TRUE(panel->IsWindowVisible());
    // In the panel's field the key is still the frame's, not the field's.
    panel->Controls().SetPoint().SetFocus();
    SimulateKey(VK_F(5), FCONTROL);
    EXPECT_TRUE(panel->IsWindowVisible());
    // An unchanged set point shows that the field did not take the key as input.
    EXPECT_EQ(Text(panel->Controls().SetPoint()), "0.00nA");

    CRect rect;
    panel->GetWindowRect(&rect);
    panel->MoveWindow(50, 60, rect.Width(), rect.Height());
    // Position (50, 60) and gain 16 are what gets saved. Both are changed after the save, to (300,
    // 300) and 1.0, and the panel is hidden, so the load has to bring back all three.
    panel->Controls().Gain().SetValue(16.0);
    SimulateClick(frame.GetDlgItem(CDemoFrame::ID_DEMO_SAVE));
    EXPECT_EQ(frame.GetStatus(), "demo.tqw saved.");
    panel->MoveWindow(300, 300, rect.Width(), rect.Height());
    panel->Controls().Gain().SetValue(1.0);
    panel->Controls().Gain().SetFocus();
    SimulateKey(VK_ESCAPE);
    ASSERT_FALSE(panel->IsWindowVisible());
    SimulateClick(frame.GetDlgItem(CDemoFrame::ID_DEMO_LOAD));
    EXPECT_EQ(frame.GetStatus(), "demo.tqw loaded.");
    // The panel was visible when saved, so loading shows it again although Escape had hidden it.
    EXPECT_TRUE(panel->IsWindowVisible());
    panel->GetWindowRect(&rect);
    EXPECT_EQ(rect.TopLeft(), CPoint(50, 60));
    EXPECT_EQ(Text(panel->Controls().Gain()), "16.00");

    // The click below does not return until the dialog has ended, so the script that presses
    // Escape must exist first.
    CModalScriptScope script([](CWnd*, CModalLoop&) { SimulateKey(VK_ESCAPE); });
    SimulateClick(frame.GetDlgItem(CDemoFrame::ID_DEMO_DIALOG));
    // The 2 is IDCANCEL, and the set point is 0 because a cancelled dialog takes no data.
    EXPECT_EQ(frame.GetStatus(), "The dialog returned 2; set point 0.");
}
} // namespace
