/*
 * Checks that destroying a transport tells its listeners about it. An idle transport with fixed
 * answers fills in the abstract interface and sends no event of its own, so what arrives comes
 * from the base class. The recorder keeps the fields of each event; the one test attaches it,
 * deletes the transport and then checks what was kept.
 */
#include "comm/TransportLayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The smallest transport: the interface alone decides what its listeners see.
class CIdleTransport : public CTransportLayer
{
public:
    CStringValue GetName() const override { return "idle"; }
    BOOL Open() override { return TRUE; }
    BOOL Close() override { return TRUE; }
    BOOL IsOpen() const override { return FALSE; }
    BOOL SendPacket(const BYTE*, WORD) override { return TRUE; }
    BOOL SendCommand(BYTE, const BYTE*, WORD) override { return TRUE; }
    BOOL SendAbort() override { return TRUE; }
    BOOL ResetReceiver() override { return FALSE; }
    BOOL SendAcknowledge() override { return TRUE; }
    DWORD GetRxLength() const override { return 0; }
    const BYTE* GetRxData() const override { return nullptr; }
    BOOL SetPortName(const CStringValue&) override { return TRUE; }
    CStringValue GetPortName() const override { return ""; }
    BOOL LoadConfig() override { return TRUE; }
    BOOL SaveConfig() override { return TRUE; }
    CStringValue TakeLastError() override { return ""; }
    int GetBytesPerSecond() const override { return 3840; }
};

struct Recorder
{
    struct Seen
    {
        int id;
        intptr_t param;
        CEventSource* sender;
    };
    std::vector<Seen> seen;
    // Copies the three values out of the info, so the checks after the delete do not need the info
    // object itself.
    void OnEvent(CEventInfo* info) { seen.push_back({info->GetId(), info->GetParam(), info->GetSender()}); }
};

TEST(TransportLayerTest, DestroyingATransportSendsEventOneToItsListeners)
{
    Recorder recorder;
    auto* transport = new CIdleTransport;
    // Taken before the delete in the type the event reports; afterwards it is compared as an
    // address and not followed.
    CEventSource* const sender = transport;
    transport->AddListener(CEventListener(&recorder, &Recorder::OnEvent));
    delete static_cast<CTransportLayer*>(transport);

    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].id, CTransportLayer::EventDestroyed);
    EXPECT_EQ(recorder.seen[0].param, 0);
    EXPECT_EQ(recorder.seen[0].sender, sender);
}
} // namespace
