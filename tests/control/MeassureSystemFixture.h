// The MeassureSystem block's tests: the engine fixture with the recording device link, the
// network holding only the MeassureSystem block (other blocks would talk to the link as well)
// plus the peers a test adds, and one ordered log of the link's calls and the block's notices.
#pragma once

#include "app/TessaroApp.h"
#include "comm/DeviceLink.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/RegistrySettings.h"
#include "platform/Folders.h"
#include "tests/control/FakeFxBlock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/app/EngineFixture.h"
#include "tests/support/app/RecordingDeviceLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace msys
{
constexpr DWORD kProbeKind = 0x20001;

inline std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// A version 2 calibration file of the standard signals; Z-axis full scale and head as given.
inline std::string CalibrationFile(const std::string& head = "DFM", const std::string& zFullScale = "10",
                                   const std::string& springConst = "1.5")
{
    return Lines({"[MicroscopeCalibration]", "Version=2", "HeadTyp=" + head, "SerialNo=T1", "ScanFit=None",
                  "OutCount=2", "Out0=2,ScanAxis2,Z-Axis,um," + zFullScale + ",0",
                  "Out1=4,AnalogOut0,Tip Potential,V,10,0", "InCount=1", "In0=3,LeverDC,LeverSig,um,8,0",
                  "LeverSpringConst=" + springConst});
}

// A file in the test's work folder (the current directory), by its full path.
inline CString Cwd(const std::string& name)
{
    return GetAbsolutePath(CString(name));
}

// Whether expected appears in log in this order (other lines between them allowed).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& log, const std::vector<std::string>& expected)
{
    auto at = log.begin();
    for (const std::string& line : expected) {
        at = std::find(at, log.end(), line);
        if (at == log.end()) {
            std::string all;
            for (const std::string& entry : log)
                all += "  " + entry + "\n";
            return ::testing::AssertionFailure() << "\"" << line << "\" missing (in order) from:\n" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

inline std::vector<std::string> Without(const std::vector<std::string>& log, const std::string& prefix)
{
    std::vector<std::string> kept;
    for (const std::string& line : log) {
        if (line.rfind(prefix, 0) != 0)
            kept.push_back(line);
    }
    return kept;
}

inline size_t CountOf(const std::vector<std::string>& log, const std::string& line)
{
    return static_cast<size_t>(std::count(log.begin(), log.end(), line));
}

// FeedbackControl as the MeassureSystem block reads it: "SetPoint" (3) and
// "ForceModCh2Signal" (24).
class CFakeFeedback : public CFxFactoryBlock
{
public:
    CFakeFeedback() : CFxFactoryBlock(CFxBlock::kFeedbackControl, "FeedbackControl") {}

    double setPoint = 0.0;
    LONG forceModCh2Signal = 0;

protected:
    void SetDefaults() override {}
    void SetParameter(int, const CFxValue&) override {}
    void GetParameter(CFxValue& out, int id) override
    {
        if (id == 3)
            out = CFxValue(setPoint);
        else if (id == 24)
            out = CFxValue(static_cast<long>(forceModCh2Signal));
        else
            out = CFxValue(0L);
    }
    int ExecuteCommand(int) override { return 0; }
    void ParameterUnit(CString& out, int, int) override { out.Empty(); }
    const CFxTableEntry* NameTable(int) override { return nullptr; }
};

// A block of a kind of its own that writes (58, 1) to the link on every resend request, unless
// the network is loading, and logs its section loads.
class CProbeBlock : public CFakeFxBlock
{
public:
    explicit CProbeBlock(std::vector<std::string>& log) : CFakeFxBlock(kProbeKind, "Probe", log)
    {
        onConnect = [this] {
            if (!m_device && GetFactory())
                m_device = GetFactory()->GetDevice();
            if (m_device && !m_listening) {
                m_device->AddListener(CEventListener(this, &CProbeBlock::OnDevice));
                m_listening = true;
            }
        };
    }
    ~CProbeBlock() override
    {
        if (m_device && m_listening)
            m_device->RemoveListener(CEventListener(this, &CProbeBlock::OnDevice));
    }

private:
    void OnDevice(CEventInfo* info)
    {
        if (info->GetId() == CDeviceLink::EventDestroyed) {
            m_device = nullptr;
            return;
        }
        if (info->GetId() == CDeviceLink::EventResendRequest && GetNet() && GetNet()->IsReady())
            m_device->WriteAttribute(58, 1, 0, -1);
    }

    CDeviceLink* m_device = nullptr;
    bool m_listening = false;
};

// The engine with the MeassureSystem block alone in the network.
class CMeassureSystemFixture : public CEngineFixture
{
protected:
    // Whether the factory's link is the recording one (else the electronics' own).
    virtual bool UseRecordingLink() const { return true; }

    CFxBlockFactory* CreateFactory() override
    {
        if (!UseRecordingLink())
            return new CFxBlockFactory();
        return new CFxBlockFactory([this]() -> CDeviceLink* {
            m_link = new CRecordingDeviceLink(m_log);
            m_link->AddListener(CEventListener(this, &CMeassureSystemFixture::OnLinkEvent));
            return m_link;
        });
    }

    void SetUp() override
    {
        CEngineFixture::SetUp();
        if (!HasFatalFailure())
            Attach();
    }

    void TearDown() override
    {
        Detach();
        CEngineFixture::TearDown();
        m_peers.clear();
    }

    // The engine taken down and built again, as a new program start.
    void Rebuild()
    {
        Detach();
        TearDownEngine();
        m_peers.clear();
        BuildEngine();
        Attach();
    }

    void Attach()
    {
        for (DWORD kind : {0x10101u, 0x10104u, 0x10102u, 0x10106u}) {
            if (CFxBlock* block = Block(kind))
                Net()->RemoveBlock(block);
        }
        m_system = dynamic_cast<CMeassureSystem*>(Block(CFxBlock::kMeassureSystem));
        ASSERT_NE(m_system, nullptr);
        m_system->AddListener(CEventListener(this, &CMeassureSystemFixture::OnNotice));
    }

    void Detach()
    {
        if (m_system)
            m_system->RemoveListener(CEventListener(this, &CMeassureSystemFixture::OnNotice));
        m_system = nullptr;
        if (m_link)
            m_link->RemoveListener(CEventListener(this, &CMeassureSystemFixture::OnLinkEvent));
        m_link = nullptr;
    }

    // A peer in the network, after the MeassureSystem block; owned by the fixture.
    template <class T>
    T* AddPeer(std::unique_ptr<T> block)
    {
        T* raw = block.get();
        raw->SetFactory(Factory());
        Net()->AddBlock(raw);
        m_peers.push_back(std::move(block));
        return raw;
    }
    CFakeFeedback* AddFeedback() { return AddPeer(std::make_unique<CFakeFeedback>()); }
    CProbeBlock* AddProbe() { return AddPeer(std::make_unique<CProbeBlock>(m_log)); }

    void Start() { Net()->StartAll(); }
    // Started, with the system-loading flag cleared and everything written as after start-up,
    // and the log emptied.
    void StartReady()
    {
        Start();
        Net()->SetLoading(FALSE);
        if (m_link)
            m_link->RequestResend();
        m_log.clear();
        if (m_link)
            m_link->ClearJobs();
    }

    void Reply(BYTE replyCode, const std::string& payload) { m_link->Deliver(replyCode, payload); }
    void Value(BYTE code, const std::string& text) { Reply('=', std::string(1, static_cast<char>(code)) + text); }
    void JobDone(BYTE code) { m_link->Notify(CDeviceLink::EventJobDone, code); }

    void Set(int id, const CFxValue& value) { m_system->SetValue(id, value); }
    CFxValue Get(int id)
    {
        CFxValue value(0L);
        return m_system->GetValue(value, id);
    }
    double GetDouble(int id) { return Get(id).GetDouble(); }
    LONG GetLong(int id) { return Get(id).GetLong(); }

    static CRegistrySettings Registry() { return CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct); }

    void OnNotice(CEventInfo* info)
    {
        const int id = info->GetId();
        std::string line = "N" + std::to_string(id);
        switch (id) {
        case CFxBlock::NotifyValueChanged:
        case CFxBlock::NotifyUnitChanged:
        case CMeassureSystem::NotifyTransportSelected:
        case CMeassureSystem::NotifyHardwareError:
            line += "(" + std::to_string(*reinterpret_cast<const int*>(info->GetParam())) + ")";
            break;
        case CMeassureSystem::NotifyHeadTypeRefused:
            line += "(" + std::to_string(*reinterpret_cast<const int*>(info->GetParam())) +
                    ") head=" + std::to_string(GetLong(CMeassureSystem::ParamHeadType));
            break;
        case CMeassureSystem::NotifyFirmwareProgress:
        case CMeassureSystem::NotifyConverterRead:
            line += "(" + std::to_string(info->GetParam()) + ")";
            break;
        case CMeassureSystem::NotifyCalibrationError:
            m_calibrationErrors.push_back(*reinterpret_cast<const CString*>(info->GetParam()));
            break;
        default:
            break;
        }
        m_log.push_back(line);
    }

    void OnLinkEvent(CEventInfo* info)
    {
        if (info->GetId() == CDeviceLink::EventResendRequest)
            m_log.push_back(std::string("Resend ready=") + (Net() && Net()->IsReady() ? "1" : "0"));
        else if (info->GetId() == CDeviceLink::EventDestroyed)
            m_link = nullptr;
    }

    std::vector<std::string> m_log;
    std::vector<CString> m_calibrationErrors;
    CRecordingDeviceLink* m_link = nullptr;
    CMeassureSystem* m_system = nullptr;
    std::vector<std::unique_ptr<CFxFactoryBlock>> m_peers;
};
} // namespace msys
