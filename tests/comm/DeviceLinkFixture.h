// The fixture of the device link's tests: a CST9Device with scripted transports in both slots
// (or the real simulator), its events and the trace recorded, and a stand-in for the
// communication-error notice that is a real self-deleting window.
#pragma once

#include "app/EventTraceDlg.h"
#include "comm/CommErrorNotice.h"
#include "comm/ST9Device.h"
#include "comm/TransportFactory.h"
#include "core/RegistrySettings.h"
#include "platform/Clock.h"
#include "platform/Wnd.h"
#include "tests/support/app/ScriptedTransport.h"
#include "tests/support/app/TessaroTest.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace devicelinktest
{
// Puts scripted transports into the slots; the simulator slot may keep the real simulator.
class CScriptedFactory : public CTransportFactory
{
public:
    explicit CScriptedFactory(bool scriptedSimulator = true) : m_scriptedSimulator(scriptedSimulator) {}

    std::unique_ptr<CTransportLayer> CreateSimulator() const override
    {
        if (!m_scriptedSimulator)
            return CTransportFactory::CreateSimulator();
        auto layer = std::make_unique<CScriptedTransport>("sim");
        simulator = layer.get();
        return layer;
    }
    std::unique_ptr<CTransportLayer> CreateSerialTransport() const override
    {
        auto layer = std::make_unique<CScriptedTransport>("serial");
        serial = layer.get();
        return layer;
    }

    mutable CScriptedTransport* simulator = nullptr;
    mutable CScriptedTransport* serial = nullptr;

private:
    bool m_scriptedSimulator;
};

struct SNoticeLog
{
    int created = 0;
    int deleted = 0;
    std::vector<CString> helpTexts;
    CWnd* parent = nullptr;
};

// The notice's buttons as the link relies on them; its window owns it.
class CFakeCommErrorNotice : public CWnd, public CCommErrorNotice
{
public:
    static constexpr int kStartSimulation = 1222;
    static constexpr int kTryAgain = 1223;

    CFakeCommErrorNotice(CWnd* parent, CST9Device* device, SNoticeLog* log) : m_device(device), m_log(log)
    {
        ++m_log->created;
        m_log->parent = parent;
        Create(nullptr, "No connection to microscope!", WS_OVERLAPPED | WS_CAPTION, CRect(0, 0, 200, 100), parent, 0);
    }
    ~CFakeCommErrorNotice() override { ++m_log->deleted; }

    void SetHelpText(const CString& text) override { m_log->helpTexts.push_back(text); }
    CWnd* GetNoticeWnd() override { return this; }

    // A button click, handled inside the notice's own handler.
    void Click(int id) { SendMessage(WM_COMMAND, static_cast<WPARAM>(id), 0); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM /*lParam*/) override
    {
        if (wParam == kTryAgain)
            m_device->RetryCurrentJob();
        else if (wParam == kStartSimulation)
            m_device->SelectTransport(CDeviceLink::TransportSimulator, 0);
        ++m_clicks;     // the object is still ours here, whatever the link destroyed
        return TRUE;
    }
    void PostNcDestroy() override { DeleteWhenSafe(); }

private:
    CST9Device* m_device;
    SNoticeLog* m_log;
    int m_clicks = 0;
};

using CEvents = std::vector<std::pair<int, intptr_t>>;

class DeviceLinkFixture : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct).SetInt("Application", "Tracing", 1);
        App().ReadSettings();
    }

    void TearDown() override
    {
        m_link.reset();
        TessaroTest::TearDown();
    }

    // The link on the serial slot (kind 1), opened, with the logs emptied.
    void MakeLink(bool scriptedSimulator = true, int kind = CDeviceLink::TransportSerial)
    {
        m_factory = std::make_unique<CScriptedFactory>(scriptedSimulator);
        m_link = std::make_unique<CST9Device>(m_factory.get());
        m_link->AddListener(CEventListener(this, &DeviceLinkFixture::OnLinkEvent));
        m_link->SetNoticeCreator([this](CWnd* parent, CST9Device* device) -> CCommErrorNotice* {
            m_notice = new CFakeCommErrorNotice(parent, device, &m_noticeLog);
            return m_notice;
        });
        m_link->SelectTransport(kind, 0);
        m_link->Open();
        if (Serial())
            Serial()->ClearLog();
        if (Simulator())
            Simulator()->ClearLog();
        m_events.clear();
        ClearTraces();
    }

    CST9Device& Link() { return *m_link; }
    CScriptedTransport* Serial() const { return m_factory->serial; }
    CScriptedTransport* Simulator() const { return m_factory->simulator; }

    void OnLinkEvent(CEventInfo* info) { m_events.emplace_back(info->GetId(), info->GetParam()); }

    // The notice while the link has one.
    CFakeCommErrorNotice* Notice() const
    {
        return m_link && m_link->GetCommErrorNotice() ? m_notice : nullptr;
    }

    std::vector<std::string> Traces() const
    {
        std::vector<std::string> lines;
        for (const CEventTraceDlg::SLine& line : App().GetTraceWindow()->GetLines())
            lines.push_back(line.text.Str());
        return lines;
    }
    int CountTraces(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : Traces())
            count += line == text ? 1 : 0;
        return count;
    }
    UINT TraceClassOf(const std::string& text) const
    {
        for (const CEventTraceDlg::SLine& line : App().GetTraceWindow()->GetLines())
            if (line.text.Str() == text)
                return line.traceClass;
        return 0;
    }
    void ClearTraces() { App().GetTraceWindow()->Clear(); }

    std::unique_ptr<CScriptedFactory> m_factory;
    std::unique_ptr<CST9Device> m_link;
    CEvents m_events;
    SNoticeLog m_noticeLog;
    CFakeCommErrorNotice* m_notice = nullptr;
};

using Log = CScriptedTransport::CLog;
} // namespace devicelinktest
