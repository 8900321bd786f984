// Recording fakes of a tool, its marker and the Tool Info readout (a panel registered as view
// panel 3), for tests of the image areas: each writes what it is asked into one shared log.
#pragma once

#include "core/AppServices.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "platform/Dialog.h"
#include "platform/WndRef.h"
#include "tools/Marker.h"
#include "tools/Tool.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using CToolLog = std::vector<std::string>;

// Writes each mouse or draw call into the test's log as one line of text. The log is borrowed and
// may be null, which silences the marker; otherwise it must outlive the marker, because even the
// destructor appends to it.
class CRecordingMarker : public CMarker
{
public:
    CRecordingMarker(CViewArea* area, CToolLog* log) : CMarker(area), m_log(log) {}
    ~CRecordingMarker() override
    {
        if (m_log)
            m_log->push_back("marker deleted");
    }

    // The type is kLine whatever type the tool that made the marker reports.
    int GetType() const override { return kLine; }
    void OnLButtonDown(UINT, CPoint point) override { Log("marker ldown", point); }
    void OnLButtonUp(UINT, CPoint point) override { Log("marker lup", point); }
    void OnRButtonDown(UINT, CPoint point) override { Log("marker rdown", point); }
    void OnMouseMove(UINT, CPoint point) override { Log("marker move", point); }
    void Draw(CDC*, int dx, int dy, BOOL screen) override
    {
        // The two numbers in a draw entry are the offsets, not a mouse position: Draw with dx 3,
        // dy 4 and screen TRUE logs "marker draw screen 3,4".
        Log(std::string(screen ? "marker draw screen" : "marker draw print"), CPoint(dx, dy));
    }

private:
    void Log(const std::string& what, CPoint p = CPoint())
    {
        if (m_log)
            m_log->push_back(what + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    CToolLog* m_log;
};

// A tool whose computation is left to the test through onCompute. It owns at most one marker, made
// by Attach and deleted by Cancel, and shares its log with that marker, so the order of entries
// shows how the two lifetimes interleave.
class CRecordingTool : public CTool
{
public:
    explicit CRecordingTool(CToolLog* log, int type = kMeasureLength) : m_log(log), m_type(type) {}
    ~CRecordingTool() override
    {
        // Inside a destructor the virtual call resolves to this class's own Cancel. With a marker
        // present the log therefore ends "tool cancel", "marker deleted", "tool deleted".
        Cancel();
        Log("tool deleted");
    }

    int GetType() const override { return m_type; }
    BOOL Attach(CViewArea* area) override
    {
        CTool::Attach(area);
        Log(area ? "tool attach" : "tool detach");
        // A marker is made only for a real area and only while none exists. Attaching null logs
        // "tool detach" but keeps the marker, which goes only with Cancel.
        if (area && !m_marker) {
            m_marker = new CRecordingMarker(area, m_log);
            area->SetMarker(m_marker);
            m_marker->Activate();
        }
        return TRUE;
    }
    void Cancel() override
    {
        Log("tool cancel");
        // Cancel may be called repeatedly: each call is logged, but the marker is deleted by the
        // first one only.
        DropMarker();
    }
    void UpdateReadout() override { Log("tool readout"); }
    void OnLButtonUp(UINT, CPoint) override { Log("tool lup"); }

    // Runs inside Apply, with the busy flag set.
    std::function<void()> onCompute;

protected:
    BOOL Compute() override
    {
        // The entry tells whether the busy flag was set when the computation ran, and it is
        // written before the callback, so anything the callback logs comes after it.
        Log(IsBusy() ? "tool compute busy" : "tool compute");
        // Calling an empty std::function throws, so a tool without a callback skips it and still
        // reports success.
        if (onCompute)
            onCompute();
        return TRUE;
    }

private:
    void DropMarker()
    {
        if (!m_marker)
            return;
        // The area must let go of the marker before it is deleted, or it would keep a dangling
        // pointer. Without a view there is nothing to tell.
        if (CViewArea* area = GetView())
            area->SetMarker(nullptr);
        delete m_marker;
        // The null makes a later Cancel, such as the destructor's, find nothing to delete, and
        // lets the next Attach make a fresh marker.
        m_marker = nullptr;
    }
    void Log(const std::string& what)
    {
        if (m_log)
            m_log->push_back(what);
    }
    CToolLog* m_log;
    int m_type;
    // Owned by the tool; the area receives the same pointer through SetMarker, so both have to be
    // cleared together in DropMarker.
    CRecordingMarker* m_marker = nullptr;
};

// The dialog template of the readout panel: nothing in it.
constexpr UINT IDD_RECORDING_READOUT = 9190;

// A real panel window that is also the readout interface. Setters and commands go to the log and
// change no readout state apart from `last`, while getters give fixed empty answers, so a test
// checks the log and not what it reads back.
class CRecordingReadoutPanel : public CPanel, public CToolInfoReadout
{
public:
    // Registered as view panel 3 while it lives (nothing without the application's managers).
    // Made with new; it deletes itself when its window is destroyed.
    explicit CRecordingReadoutPanel(CToolLog* log) : CPanel(IDD_RECORDING_READOUT), m_log(log)
    {
        // The static's initializer runs once per process, so making a second panel does not
        // register the same template again. It stands before Create() so that the template is
        // known by then.
        static const bool registered = [] {
            RegisterDialogTemplate({IDD_RECORDING_READOUT, "Tool Info", 0, 0, 60, 30, WS_POPUP | WS_CAPTION, 0, {}});
            return true;
        }();
        (void)registered;
        Create();
        if (CPanelManager* panels = Panels()) {
            // The application's own Tool Info panel steps aside while this one lives.
            m_displaced.Set(panels->FindPanel(CPanelManager::kToolInfoPanel));
            if (CPanel* real = m_displaced.Get())
                panels->RemovePanel(real);
            // Added only after the former holder of the id has been removed, so that one panel at
            // a time is registered as kToolInfoPanel.
            panels->AddPanel(this, CPanelManager::kToolInfoPanel);
        }
    }
    ~CRecordingReadoutPanel() override
    {
        // The managers are looked up afresh here because they may be gone by now; then nothing is
        // unregistered or restored. Otherwise this panel leaves first and the displaced one, if
        // still there, takes its id back.
        if (CPanelManager* panels = Panels()) {
            panels->RemovePanel(this);
            if (CPanel* real = m_displaced.Get())
                panels->AddPanel(real, CPanelManager::kToolInfoPanel);
        }
    }

    CString GetTitle() override { return "Tool Info"; }
    // Reading and writing settings succeed without touching the section, so a test's profile
    // neither shapes this panel nor gains entries from it.
    BOOL ReadIni(CProfileSection*, CStringValue) override { return TRUE; }
    BOOL WriteIni(CProfileSection*, CStringValue) override { return TRUE; }

    void SetXUnit(const CString& unit) override { Log("x unit " + std::string(unit)); }
    void SetYUnit(const CString& unit) override { Log("y unit " + std::string(unit)); }
    void SetZUnit(const CString& unit) override { Log("z unit " + std::string(unit)); }
    void EnableX(BOOL enable) override { Log(enable ? "x on" : "x off"); }
    void EnableY(BOOL enable) override { Log(enable ? "y on" : "y off"); }
    void EnableZ(BOOL enable) override { Log(enable ? "z on" : "z off"); }
    void SetXYZ(const CVector3& p) override
    {
        // The vector is kept because the log text is rounded: %g prints six significant digits, so
        // 0.123456789 is logged as 0.123457. Exact comparisons belong on `last`, which holds only
        // the latest call.
        last = p;
        char text[96];
        std::snprintf(text, sizeof text, "xyz %g,%g,%g", p.GetAt(0), p.GetAt(1), p.GetAt(2));
        Log(text);
    }

    void SetInfo1Unit(const CString& unit) override { Log("info1 unit " + std::string(unit)); }
    void SetInfo2Unit(const CString& unit) override { Log("info2 unit " + std::string(unit)); }
    CString GetXUnit() const override { return CString(); }
    CString GetYUnit() const override { return CString(); }
    CString GetZUnit() const override { return CString(); }
    void SetInfo1Label(const CString& label) override { Log("info1 label " + std::string(label)); }
    void SetInfo2Label(const CString& label) override { Log("info2 label " + std::string(label)); }
    CString GetInfo1Label() const override { return CString(); }
    CString GetInfo2Label() const override { return CString(); }
    // std::to_string prints six decimals, so 1.5 is logged as "info1 value 1.500000", unlike the
    // short form SetXYZ writes.
    void SetInfo1Value(double value) override { Log("info1 value " + std::to_string(value)); }
    void SetInfo2Value(double value) override { Log("info2 value " + std::to_string(value)); }
    void SetInfo1Text(const CString& text) override { Log("info1 text " + std::string(text)); }
    void SetInfo2Text(const CString& text) override { Log("info2 text " + std::string(text)); }
    CString GetInfo1Text() const override { return CString(); }
    CString GetInfo2Text() const override { return CString(); }
    void ShowInfo1() override { Log("info1 shown"); }
    void ShowInfo2() override { Log("info2 shown"); }
    void HideInfo1() override { Log("info1 hidden"); }
    void HideInfo2() override { Log("info2 hidden"); }
    // Stays FALSE even after ShowInfo1; only the "info1 shown" entry tells that it was called.
    BOOL IsInfo1Visible() const override { return FALSE; }
    BOOL IsInfo2Visible() const override { return FALSE; }
    void Clear() override { Log("clear"); }
    void CreateSectionView() override { Log("section made"); }
    CBufferView* GetSectionView() override { return nullptr; }
    void DestroySectionView() override { Log("section destroyed"); }
    void ShowReadout() override { Log("shown"); }

    CVector3 last{0, 0, 0};

private:
    static CPanelManager* Panels()
    {
        CAppServices* services = GetAppServices();
        // Null without application services; the constructor and destructor then leave
        // registration alone.
        return services ? services->GetViewPanels() : nullptr;
    }
    void Log(const std::string& what)
    {
        if (m_log)
            m_log->push_back(what);
    }
    CToolLog* m_log;
    CWndRef<CPanel> m_displaced;
};
