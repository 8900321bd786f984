// Parameter files: the bytes of a parameter file loaded by the application into every block of
// the engine in its start state; what loaded saves again, and the saved file loaded into the
// engine brought back to its start state saves to the same bytes.
#include "app/TessaroApp.h"
#include "platform/Messages.h"
#include "platform/ProfileStore.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzSupport.h"

#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Loads the file into the engine in its start state and saves the engine's parameters; the
// saved bytes, or nothing when the load was refused.
bool LoadAndSave(TessaroApp& app, const std::string& path, const std::string& savedPath, std::string& saved)
{
    FuzzSharedEngine().Reset();
    const BOOL loaded = app.LoadParameters(CString(path));
    app.DiscardMessages();
    if (!loaded)
        return false;
    FUZZ_CHECK(app.WriteParameters(CString(savedPath)), "loaded parameters do not save");
    CProfileStore::DiscardAll();
    saved = FileBytes(savedPath);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TessaroApp& app = FuzzStartApplication();
    CFuzzEngine& engine = FuzzSharedEngine();
    if (!engine.HasStartState())
        engine.TakeStartState();
    FuzzClearWorkFolder();
    std::string first, second;
    if (!LoadAndSave(app, FuzzWriteFile("input.tqs", FuzzBytes(data, size)), FuzzPath("first.tqs"), first)) {
        FuzzNote("refused");
        FuzzClearWorkFolder();
        return 0;
    }
    FUZZ_CHECK(LoadAndSave(app, FuzzPath("first.tqs"), FuzzPath("second.tqs"), second), "saved parameters do not load");
    FUZZ_CHECK(first == second, "saved parameters load to other values:\n" + first + "\n-- then --\n" + second);
    FuzzNote("loaded, saved, loaded and saved alike (" + std::to_string(first.size()) + " bytes)");
    FuzzClearWorkFolder();
    return 0;
}
