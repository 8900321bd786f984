// CMeassureSystem: the firmware download the electronics ask for with ':'.
#include "control/MeassureSystem.h"

#include "comm/DeviceCodeTable.h"
#include "comm/DeviceLink.h"
#include "platform/MessageBox.h"

namespace
{
constexpr const char* kEndRecord = ":00000001FF";
} // namespace

void CMeassureSystem::OnFirmwareRequest(CEventInfo* /*info*/)
{
    if (!m_device)
        return;
    if (m_firmware) {
        // Asked again mid-way: start over with the first line.
        m_firmware->Rewind();
        if (!m_device->IsIdle())
            m_device->EndCurrentJob(TRUE);
        SendNextFirmwareLine();
        return;
    }

    m_targetSerialNr = -1;
    Notify(NotifyFirmwareBegin);
    auto file = std::make_unique<CFirmwareFile>();
    if (!file->Open(m_firmwarePath)) {
        FallBackToSimulator();
        AppMessageBox("Error! Could not open file:\n" + m_firmwarePath, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_firmware = std::move(file);
    if (m_device)
        m_device->SendCommand(DeviceCode::kLoad, CStringValue(), 0, -1);
}

void CMeassureSystem::SendNextFirmwareLine()
{
    if (!m_firmware || !m_device)
        return;
    if (m_firmware->AtEnd()) {
        FailFirmware("Unexpected EndOfFile reached");
        return;
    }
    CString line;
    if (m_firmware->ReadLine(line, kFirmwareLineMax) != CFirmwareFile::ReadResult::Line) {
        FailFirmware("Reason unknown.");
        return;
    }
    if (line.GetAt(0) != ':') {
        FailFirmware("Missing ':'");
        return;
    }
    if (line == kEndRecord) {
        m_firmware.reset();
        Notify(NotifyFirmwareEnd);
        if (m_device)
            m_device->SendCommand(DeviceCode::kStart, CStringValue(), 0, -1);
        return;
    }
    // Taken before the send: a ':' inside it may rewind the file.
    const int percent = static_cast<int>(m_firmware->Tell() * 100 / m_firmware->GetLength());
    m_device->SendCommand(DeviceCode::kLoad, CStringValue(line), kFirmwareLineTimeoutMs, -1);
    Notify(NotifyFirmwareProgress, percent);
}

void CMeassureSystem::FailFirmware(const CString& reason)
{
    const CString text = "Readerror in file: " + m_firmwarePath + ".\n" + reason;
    // Cleaned up before the box: a ':' inside its loop must find no download to restart.
    FallBackToSimulator();
    AppMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CMeassureSystem::FallBackToSimulator()
{
    m_firmware.reset();
    Notify(NotifyFirmwareEnd);
    m_transportKind = CDeviceLink::TransportSimulator;
    if (!m_device)
        return;
    m_device->SelectTransport(CDeviceLink::TransportSimulator, 1);
    if (m_device && IsActive())
        m_device->Open();
    // The switch flushed the queued identification, and while the system loads the link's
    // transport notice queues none: without these reads the start-up would never end.
    if (m_device && IsSystemLoading())
        QueueIdentification();
}
