// The controls of the demo dialog and the demo panel, which share one template: three entry
// fields (set point, gain, angle), Apply (the default button), OK and Cancel, and an expander
// that hides a fourth field (offset) and a "Hold" button.
#pragma once

#include "core/CallbackButton.h"
#include "core/EntryField.h"
#include "core/MoreButton.h"
#include "platform/Types.h"

class CDataExchange;

#include <string>
#include <vector>

constexpr UINT IDD_DEMO = 9200;
constexpr int IDC_DEMO_SETPOINT = 9201;
constexpr int IDC_DEMO_GAIN = 9202;
constexpr int IDC_DEMO_ANGLE = 9203;
constexpr int IDC_DEMO_OFFSET = 9204;
constexpr int IDC_DEMO_APPLY = 9205;
constexpr int IDC_DEMO_MORE = 9206;
constexpr int IDC_DEMO_HOLD = 9207;

// Registers the shared template (once is enough; again does no harm).
void RegisterDemoTemplate();

struct SDemoValues
{
    double setPoint = 0.0;
    double gain = 1.0;
    double angle = 0.0;
    double offset = 0.0;
};

class CDemoControls
{
public:
    // Takes over the template's controls of the dialog; FALSE when one is missing.
    BOOL Attach(CWnd* dialog);
    // The values as the fields hold them (typed text taken over).
    SDemoValues Take();
    // Shows the values, clamped, without reports.
    void Show(const SDemoValues& values);
    // Apply's click: TRUE when the command was it.
    BOOL OnCommand(WPARAM wParam);
    // The dialog's data exchange: taking the data fills taken.
    void Exchange(CDataExchange* dx);

    CEntryField& SetPoint() { return m_setPoint; }
    CEntryField& Gain() { return m_gain; }
    CEntryField& Angle() { return m_angle; }
    CEntryField& Offset() { return m_offset; }
    CMoreButton& More() { return m_more; }
    CCallbackButton& Hold() { return m_hold; }

    // The values the last data exchange took, every Apply's values, and what the Hold button
    // and the fields reported.
    SDemoValues taken;
    std::vector<SDemoValues> applied;
    std::vector<std::string> events;

private:
    void OnHoldDown(CCallbackButton*) { events.push_back("hold down"); }
    void OnHoldUp(CCallbackButton*) { events.push_back("hold up"); }
    void OnFieldChanged(CEntryField* field);

    CEntryField m_setPoint;
    CEntryField m_gain;
    CEntryField m_angle;
    CEntryField m_offset;
    CMoreButton m_more;
    CCallbackButton m_hold;
};
