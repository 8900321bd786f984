// Firmware files: any bytes as the firmware file of the MeassureSystem download on a link that
// acknowledges every line, on the engine brought back to its start state (started, the link's
// calls forgotten) before each input. The download sends the file's lines in order, each without its line
// end and within the line limit, reports progress from 0 to 100, and always comes to an end.
#include "app/TessaroApp.h"
#include "comm/DeviceLink.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "platform/Messages.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/app/RecordingDeviceLink.h"

#include <string>
#include <vector>

namespace
{
constexpr BYTE kCodeLoad = 47;

// The file's lines as the download reads them: up to LF, a CR right before it dropped (also
// at the file's end, where the LF of a cut-off CR LF is missing).
std::vector<std::string> FileLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

struct CProgress
{
    void OnEvent(CEventInfo* info)
    {
        if (info->GetId() == CMeassureSystem::NotifyFirmwareProgress) {
            const auto percent = static_cast<long>(info->GetParam());
            FUZZ_CHECK(percent >= last && percent <= 100, "progress " + std::to_string(percent) + " after " + std::to_string(last));
            last = percent;
        }
    }
    long last = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TessaroApp& app = FuzzStartApplication();
    // The link lives as long as the engine; its log is of no use here and is emptied each time.
    static std::vector<std::string> log;
    static CRecordingDeviceLink* link = nullptr;
    CFuzzEngine& engine = FuzzSharedEngine([] { return link = new CRecordingDeviceLink(log); });
    auto* system = dynamic_cast<CMeassureSystem*>(engine.Block(CFxBlock::kMeassureSystem));
    FUZZ_CHECK(system != nullptr, "no MeassureSystem block");
    if (!engine.HasStartState()) {
        engine.Net().StartAll();
        app.DiscardMessages();
        engine.TakeStartState();
    }
    engine.Reset();
    FUZZ_CHECK(!system->IsDownloading(), "a download of the last input still runs");
    link->ClearJobs();
    log.clear();
    FuzzClearWorkFolder();
    const std::string bytes(FuzzBytes(data, size));
    const std::string path = FuzzWriteFile("fw.hex", bytes);
    {
        system->SetFirmwarePath(CString(path));
        CProgress progress;
        system->AddListener(CEventListener(&progress, &CProgress::OnEvent));
        // The electronics ask for their firmware, then acknowledge every line.
        link->Deliver(':', "");
        const std::vector<std::string> lines = FileLines(bytes);
        size_t rounds = 0;
        while (system->IsDownloading()) {
            FUZZ_CHECK(++rounds <= lines.size() + 3, "the download does not end");
            link->Notify(CDeviceLink::EventJobDone, kCodeLoad);
            app.DiscardMessages();
        }

        size_t next = 0;
        for (const CRecordingDeviceLink::Call& call : link->Calls()) {
            if (call.code != kCodeLoad || call.text.empty())
                continue;
            FUZZ_CHECK(call.text.size() <= static_cast<size_t>(CMeassureSystem::kFirmwareLineMax), "a line beyond the limit was sent");
            FUZZ_CHECK(call.text.find('\n') == std::string::npos, "a line end was sent");
            while (next < lines.size() && lines[next] != call.text)
                ++next;
            FUZZ_CHECK(next < lines.size(), "sent '" + call.text + "', which is no line of the file in this order");
            ++next;
        }
        system->RemoveListener(CEventListener(&progress, &CProgress::OnEvent));
        FuzzNote("download ended after " + std::to_string(rounds) + " lines");
    }
    link->ClearJobs();
    log.clear();
    app.DiscardMessages();
    FuzzClearWorkFolder();
    return 0;
}
