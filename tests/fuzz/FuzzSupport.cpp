#include "tests/fuzz/FuzzSupport.h"

#include "app/TessaroApp.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ModalLoop.h"
#include "platform/ProfileStore.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/TempEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace
{
struct SPlatform
{
    std::unique_ptr<CTempEnvironment> environment;
    std::unique_ptr<CMessageBoxResponder> responder;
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

void FuzzFinding(const char* file, int line, const std::string& what)
{
    std::fprintf(stderr, "==FINDING== %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

const std::string& FuzzStartPlatform()
{
    SPlatform& platform = Platform();
    if (!platform.environment) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        platform.environment = std::make_unique<CTempEnvironment>();
        platform.workFolder = platform.environment->GetWorkFolder().Str();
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
        platform.responder = std::make_unique<CMessageBoxResponder>(IDOK);
        SetModalScript([](CWnd*, CModalLoop& loop) { loop.End(); });
        if (!platform.app->StartUp(SW_HIDE))
            FuzzFinding(__FILE__, __LINE__, "the application did not start");
        platform.app->DiscardMessages();
    }
    return *platform.app;
}

void FuzzClearWorkFolder()
{
    CProfileStore::DiscardAll();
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
