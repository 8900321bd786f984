// SimulatorFixture: a CTargetSimulator driven directly through its transport interface, with
// tracing on, the manual clock, and every delivered packet recorded with its time.
#pragma once

#include "app/EventTraceDlg.h"
#include "app/TessaroApp.h"
#include "comm/TargetSimulator.h"
#include "core/RegistrySettings.h"
#include "platform/Clock.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace simulatortest
{
struct SPacket
{
    char code = 0;
    std::string payload;  // the bytes after the reply code
    DWORD at = 0;         // platform clock at delivery

    bool operator==(const SPacket& o) const { return code == o.code && payload == o.payload; }
};

inline std::ostream& operator<<(std::ostream& out, const SPacket& p)
{
    out << "'" << p.code << "' \"";
    for (unsigned char c : p.payload) {
        if (c >= 0x20 && c < 0x7F)
            out << c;
        else
            out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    }
    return out << "\" @" << p.at;
}

// The '=' payload: the attribute code byte, then the value text.
inline std::string Value(BYTE code, const std::string& text)
{
    return std::string(1, static_cast<char>(code)) + text;
}

// The four-byte text form, most significant byte first.
inline std::string FourByte(DWORD v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u,%u,%u,%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

class SimulatorFixture : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct).SetInt("Application", "Tracing", 1);
        App().ReadSettings();
        MakeSimulator();
    }

    void TearDown() override
    {
        m_sim.reset();
        TessaroTest::TearDown();
    }

    // A fresh simulator, open, with the logs emptied.
    void MakeSimulator()
    {
        m_sim.reset();
        m_sim = std::make_unique<CTargetSimulator>();
        m_raw = m_sim.get();
        m_sim->AddListener(CEventListener(this, &SimulatorFixture::OnEvent));
        m_sim->Open();
        m_packets.clear();
        m_otherEvents.clear();
        App().GetTraceWindow()->Clear();
    }

    CTargetSimulator& Sim() { return *m_raw; }

    void Send(BYTE code, const std::string& text = "")
    {
        Sim().SendCommand(code, reinterpret_cast<const BYTE*>(text.data()), static_cast<WORD>(text.size()));
    }
    // A write, then its '>' is let through and the log emptied.
    void Write(BYTE code, const std::string& text)
    {
        Send(code, text);
        Settle();
    }
    // A read: the '=' text answered inside the call ("" when none came).
    std::string Read(BYTE code)
    {
        const size_t before = m_packets.size();
        Send(code);
        std::string text;
        for (size_t i = before; i < m_packets.size(); ++i) {
            if (m_packets[i].code == '=' && !m_packets[i].payload.empty() && static_cast<BYTE>(m_packets[i].payload[0]) == code)
                text = m_packets[i].payload.substr(1);
        }
        Settle();
        return text;
    }
    // Lets a pending '>' through and empties the log.
    void Settle()
    {
        AdvanceClock(10);
        m_packets.clear();
    }

    std::vector<SPacket> Packets(char code) const
    {
        std::vector<SPacket> found;
        for (const SPacket& p : m_packets) {
            if (p.code == code)
                found.push_back(p);
        }
        return found;
    }
    std::string Codes() const
    {
        std::string codes;
        for (const SPacket& p : m_packets)
            codes += p.code;
        return codes;
    }

    int CountTraces(const std::string& text) const
    {
        int n = 0;
        for (const CEventTraceDlg::SLine& line : App().GetTraceWindow()->GetLines())
            n += line.text.Str() == text ? 1 : 0;
        return n;
    }

    virtual void OnPacket(const SPacket&) {}

    std::unique_ptr<CTargetSimulator> m_sim;
    CTargetSimulator* m_raw = nullptr;  // still usable while m_sim is being reset
    std::vector<SPacket> m_packets;
    std::vector<int> m_otherEvents;

private:
    void OnEvent(CEventInfo* info)
    {
        if (info->GetId() != CTransportLayer::EventPacketReceived) {
            m_otherEvents.push_back(info->GetId());
            return;
        }
        // The parameter and GetRxData name the same bytes, reply code first.
        const BYTE* data = m_raw->GetRxData();
        EXPECT_EQ(reinterpret_cast<const BYTE*>(info->GetParam()), data);
        const DWORD length = m_raw->GetRxLength();
        SPacket packet;
        packet.code = static_cast<char>(data[0]);
        packet.payload.assign(reinterpret_cast<const char*>(data) + 1, length - 1);
        packet.at = GetTickCount();
        m_packets.push_back(packet);
        OnPacket(packet);
    }
};
} // namespace simulatortest
