#include "tests/fuzz/FuzzSupport.h"

#include "app/TessaroApp.h"
#include "platform/Clock.h"
#include "platform/IniText.h"
#include "platform/Messages.h"
#include "platform/ModalLoop.h"
#include "platform/ProfileStore.h"
#include "platform/MessageBox.h"
#include "tests/support/TempEnvironment.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

namespace
{
// libFuzzer's flags whose values are paths (a list of them after a comma, or a file of them
// after an @, for seed_inputs).
const std::string kPathFlags[] = {"artifact_prefix", "exact_artifact_path", "dict", "features_dir",
                                      "merge_control_file", "data_flow_trace", "mutation_graph_file", "seed_inputs"};

std::string Absolute(const std::string& path, const std::string& from)
{
    return path.empty() || path[0] == '/' ? path : from + "/" + path;
}

std::string AbsoluteList(const std::string& list, const std::string& from)
{
    if (!list.empty() && list[0] == '@')
        return "@" + Absolute(list.substr(1), from);
    std::string out;
    for (size_t start = 0; start <= list.size();) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (start > 0)
            out += ',';
        out += Absolute(list.substr(start, comma - start), from);
        start = comma + 1;
    }
    return out;
}

// The command line with every path made absolute; findings go to the folder the run started
// in unless a place for them was given.
std::vector<std::string> WithAbsolutePaths(const std::vector<std::string>& args, const std::string& from)
{
    std::vector<std::string> out;
    bool artifactsPlaced = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i == 0 || arg.empty()) {
            out.push_back(arg);
            continue;
        }
        if (arg[0] != '-') {
            out.push_back(Absolute(arg, from));
            continue;
        }
        // Flags are -name=value.
        const size_t name = arg.find_first_not_of('-');
        const size_t equals = arg.find('=');
        if (name == std::string::npos || equals == std::string::npos || equals < name) {
            out.push_back(arg);
            continue;
        }
        const std::string flag = arg.substr(name, equals - name);
        const std::string value = arg.substr(equals + 1);
        const bool isPath = std::find(std::begin(kPathFlags), std::end(kPathFlags), flag) != std::end(kPathFlags);
        if (!isPath)
            out.push_back(arg);
        else
            out.push_back(arg.substr(0, equals + 1) + (flag == "seed_inputs" ? AbsoluteList(value, from) : Absolute(value, from)));
        artifactsPlaced = artifactsPlaced || flag == "artifact_prefix" || flag == "exact_artifact_path";
    }
    if (!artifactsPlaced)
        out.insert(out.begin() + (out.empty() ? 0 : 1), "-artifact_prefix=" + from + "/");
    return out;
}
} // namespace

// A harness works in a folder of its own, the current directory from its first input on, but
// libFuzzer opens the inputs it was given and writes its findings by their paths long after
// that: made absolute here, before libFuzzer reads the command line, a relative path still
// means what it meant where the run was started.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    char* here = ::getcwd(nullptr, 0);
    if (!here)
        return 0;
    const std::string from = here;
    std::free(here);
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    args = WithAbsolutePaths(std::vector<std::string>(*argv, *argv + *argc), from);
    pointers.clear();
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
    return 0;
}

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
