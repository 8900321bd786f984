#include "tests/fuzz/FuzzSupport.h"

#include "app/TessaroApp.h"
#include "platform/Clock.h"
#include "platform/IniText.h"
#include "platform/Messages.h"
#include "platform/ModalLoop.h"
#include "platform/ProfileStore.h"
#include "platform/MessageBox.h"
#include "tests/support/TempEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct SPlatform
{
    std::unique_ptr<CTempEnvironment> environment;
    // Answers every message box with OK and keeps nothing of it: a record per box would grow
    // the heap with every input.
    MessageBoxResponder previousResponder;
    bool answering = false;
    std::unique_ptr<TessaroApp> app;
    std::string workFolder;
};

// Never destroyed: the harness runs until libFuzzer exits the process.
SPlatform& Platform()
{
    static SPlatform* platform = new SPlatform;
    return *platform;
}
} // namespace

namespace
{
// Control bytes and NULs of the input made visible.
std::string Printable(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '\n' || (byte >= 0x20 && byte != 0x7F)) {
            out += ch;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}
} // namespace

void FuzzFinding(const char* file, int line, const std::string& what)
{
    std::fprintf(stderr, "==FINDING== %s:%d: %s\n", file, line, Printable(what).c_str());
    std::fflush(stderr);
    std::abort();
}

void FuzzNote(const std::string& what)
{
    static const bool verbose = std::getenv("TESSARO_FUZZ_VERBOSE") != nullptr;
    if (verbose)
        std::fprintf(stderr, "note: %s\n", Printable(what).c_str());
}

const std::string& FuzzStartPlatform()
{
    SPlatform& platform = Platform();
    if (!platform.environment) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        platform.environment = std::make_unique<CTempEnvironment>();
        platform.workFolder = platform.environment->GetWorkFolder().Str();
        const std::string runtime = platform.environment->GetRoot().Str() + "/runtime";
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    return platform.workFolder;
}

TessaroApp& FuzzStartApplication()
{
    SPlatform& platform = Platform();
    if (!platform.app) {
        FuzzStartPlatform();
        platform.app = std::make_unique<TessaroApp>();
        UseManualClock();
        platform.previousResponder = SetMessageBoxResponder([](const CString&, const CString&, UINT) { return IDOK; });
        platform.answering = true;
        SetModalScript([](CWnd*, CModalLoop& loop) { loop.End(); });
        if (!platform.app->StartUp(SW_HIDE))
            FuzzFinding(__FILE__, __LINE__, "the application did not start");
        platform.app->DiscardMessages();
        // The application goes before the layer's tables (made by now) when libFuzzer exits:
        // its windows are only found through those tables, so the leak check would take them
        // for lost. It goes before Qt's data of this thread too, which the end of a native
        // window still reads: a thread-local object made after Qt's is destroyed before it,
        // and before every function registered with atexit.
        struct SAppTeardown
        {
            ~SAppTeardown()
            {
                Platform().app.reset();
                if (Platform().answering)
                    SetMessageBoxResponder(Platform().previousResponder);
                Platform().answering = false;
            }
        };
        static thread_local SAppTeardown teardown;
        (void)teardown;
    }
    return *platform.app;
}

std::string FuzzValueAsRead(const std::string& written)
{
    std::string value = CIniText::CleanValue(written);
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

void FuzzClearWorkFolder()
{
    CProfileStore::DiscardAll();
    ClearBeepLog();
    const std::string& folder = Platform().workFolder;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                ::unlink((folder + "/" + name).c_str());
        }
        ::closedir(dir);
    }
}

std::string FuzzPath(const char* name)
{
    return Platform().workFolder + "/" + name;
}

std::string FuzzWriteFile(const char* name, std::string_view bytes)
{
    const std::string path = FuzzPath(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}
