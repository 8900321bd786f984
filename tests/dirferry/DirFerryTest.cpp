// DirFerry as a program: every case runs the built tool on a fresh temporary tree and checks its
// exit code, both output streams, the target folder's files byte for byte, and that the source
// folder is left exactly as it was.

#include "dirferry/DirFerry.h"
#include "dirferry/FileCopier.h"
#include "platform/FileReplace.h"
#include "tests/support/AsUser.h"
#include "tests/support/SharedFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const std::string kUsage = "Usage: DirFerry fromdir todir filemask\n";
const std::string kAcute = "\xC3\xA9.tqd"; // one character before the dot, two bytes
const std::string kLong(200, 'L');         // folder plus name is far beyond 256 bytes
const std::string kLongest(255, 'N');      // the longest name a file may have

// --- running the tool -----------------------------------------------------------------------

struct Outcome
{
    bool exited = false; // false: killed after the time-out, or ended by a signal
    int exitCode = -1;
    int signal = 0; // the signal that ended it
    std::string out;
    std::string err;
};

struct Limits
{
    rlim_t fileSize = RLIM_INFINITY;
    bool ignoreFileSizeSignal = false;
};

// Reads both streams of a running tool until it closes them, then waits for it; a tool that
// hangs is killed, never waited for.
Outcome Collect(pid_t pid, int outFd, int errFd)
{
    Outcome outcome;
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool timedOut = false;
    for (int openStreams = 2; openStreams > 0;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            timedOut = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0)
        {
            if (errno == EINTR)
                continue;
            timedOut = true;
            break;
        }
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0)
            {
                sinks[i]->append(chunk, static_cast<size_t>(got));
            }
            else if (got == 0 || errno != EINTR)
            {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openStreams;
            }
        }
    }
    if (timedOut)
        kill(pid, SIGKILL);
    for (pollfd& fd : fds)
    {
        if (fd.fd >= 0)
            close(fd.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exited = !timedOut && WIFEXITED(status);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

// The tool runs in cwd, with the temporary folder cwd/tmp and its state (where a copy in place
// keeps the older bytes) in cwd/state, made the user's where it is missing. Run as a user, it is
// a copy of the tool in cwd that runs: the build tree need not be open to that user.
pid_t StartDirFerry(const std::vector<std::string>& args, const fs::path& cwd, const Limits& limits,
                    const STestUser* user, int& outFd, int& errFd);

Outcome RunDirFerry(const std::vector<std::string>& args, const fs::path& cwd, const Limits& limits,
                    const STestUser* user = nullptr)
{
    int outFd = -1, errFd = -1;
    const pid_t pid = StartDirFerry(args, cwd, limits, user, outFd, errFd);
    return pid > 0 ? Collect(pid, outFd, errFd) : Outcome{};
}

// The tool started as RunDirFerry runs it, its two output streams left to read: its pid, or -1.
pid_t StartDirFerry(const std::vector<std::string>& args, const fs::path& cwd, const Limits& limits,
                    const STestUser* user, int& outFd, int& errFd)
{
    std::string program = DIRFERRY_PATH;
    if (user)
    {
        program = (cwd / "DirFerry").string();
        std::error_code error;
        fs::copy_file(DIRFERRY_PATH, program, fs::copy_options::skip_existing, error);
        if (error || chmod(program.c_str(), 0755) != 0)
            return -1;
    }
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string dir = cwd.string();
    const fs::path state = cwd / "state";
    if (mkdir(state.c_str(), 0700) == 0 && user && chown(state.c_str(), user->uid, user->gid) != 0)
        return -1;
    std::vector<std::string> settings = {"TMPDIR=" + (cwd / "tmp").string(), "XDG_STATE_HOME=" + state.string()};
    for (char** entry = environ; *entry; ++entry)
    {
        if (std::strncmp(*entry, "TMPDIR=", 7) != 0 && std::strncmp(*entry, "XDG_STATE_HOME=", 15) != 0)
            settings.push_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return -1;
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        dup2(devNull, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        if (limits.fileSize != RLIM_INFINITY)
        {
            rlimit limit = {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = limits.fileSize;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        struct sigaction action = {};
        action.sa_handler = limits.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL;
        sigaction(SIGXFSZ, &action, nullptr);
        if (user && (setgroups(user->groups.size(), user->groups.data()) != 0 ||
                     setresgid(user->gid, user->gid, user->gid) != 0 || setresuid(user->uid, user->uid, user->uid) != 0))
        {
            const char refused[] = "cannot become the test user\n";
            (void)!write(STDERR_FILENO, refused, sizeof refused - 1);
            _exit(125);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    close(devNull);
    outFd = outPipe[0];
    errFd = errPipe[0];
    return pid;
}

// --- the tree every case starts from --------------------------------------------------------

size_t SizeOf(const std::string& name)
{
    static const std::map<std::string, size_t> sizes = {
        {"a.tqd", (size_t{2} << 20) + 123}, // several chunks and a partial one
        {"B.TQD", 1000},
        {"c.tqdx", 10},
        {".h.tqd", 20},
        {"noext", 30},
        {"[a].tqd", 40},
        {kAcute, 50},
        {"empty.tqd", 0},
        {"mid.tqd", 200 << 10},
    };
    const auto found = sizes.find(name);
    return found == sizes.end() ? 600 : found->second;
}

// Bytes that differ from file to file, so a copy of the wrong file or a shifted chunk shows.
std::string ContentOf(const std::string& name)
{
    std::uint32_t state = 2166136261u;
    for (char ch : name)
        state = (state ^ static_cast<unsigned char>(ch)) * 16777619u;
    std::string bytes(SizeOf(name), '\0');
    for (char& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Folders
{
    fs::path root;
    fs::path src;
    fs::path dst;
    fs::path shm; // a source folder on a file system of its own, when a case mounts one
};

void MakeStandardSource(const Folders& folders)
{
    for (const char* name : {"a.tqd", "B.TQD", "c.tqdx", ".h.tqd", "noext", "[a].tqd", "empty.tqd"})
        WriteFile(folders.src / name, ContentOf(name));
    WriteFile(folders.src / kAcute, ContentOf(kAcute));
    fs::create_directory(folders.src / "sub.tqd");
    WriteFile(folders.src / "sub.tqd" / "inner.tqd", ContentOf("inner.tqd"));
    ASSERT_EQ(mkfifo((folders.src / "fifo.tqd").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", folders.src / "zero.tqd"); // endless if ever read
    WriteFile(folders.root / "outside.bin", ContentOf("link.tqd"));
    fs::create_symlink("../outside.bin", folders.src / "link.tqd");
}

// What the source folder holds: each entry's own type and, for regular files (links followed),
// its bytes. FIFOs and devices are never opened.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    {
        std::string state = std::to_string(static_cast<int>(entry.symlink_status().type()));
        if (entry.is_regular_file())
        {
            state += ':';
            state += ReadFile(entry.path());
        }
        entries[entry.path().lexically_relative(folder).string()] = state;
    }
    return entries;
}

// --- the cases ------------------------------------------------------------------------------

struct Case
{
    const char* name = "";
    std::vector<std::string> args = {}; // {root}, {src}, {dst}, {shm}, {long} are filled in
    int exitCode = 0;
    std::string out = {};                  // exact standard output
    size_t errorLines = 0;                 // lines on standard error
    std::vector<std::string> targets = {}; // every regular file below {dst} afterwards
    void (*arrange)(Folders&) = nullptr;
    Limits limits = {};
    std::string err = {};                 // exact standard error, where a case gives it
    void (*check)(const Folders&) = nullptr; // what else must hold afterwards
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::string Created(const std::string& prefix, const std::vector<std::string>& names)
{
    std::string lines;
    for (const std::string& name : names)
        lines += prefix + name + " created.\n";
    return lines;
}

std::string Expand(std::string text, const Folders& folders)
{
    const std::pair<std::string, std::string> fills[] = {
        {"{root}", folders.root.string()}, {"{src}", folders.src.string()}, {"{dst}", folders.dst.string()},
        {"{shm}", folders.shm.string()},   {"{long}", kLong},   {"{longest}", kLongest},
    };
    for (const auto& [key, value] : fills)
    {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

const std::vector<std::string> kMatchedByTqd = {".h.tqd", "B.TQD", "[a].tqd", "a.tqd", "link.tqd", kAcute};
const std::vector<std::string> kEveryFile = {".h.tqd", "B.TQD", "[a].tqd", "a.tqd", "c.tqdx", "link.tqd", "noext", kAcute};
const std::vector<std::string> kAllButBig = {".h.tqd", "B.TQD", "[a].tqd", "c.tqdx", "link.tqd", "noext", kAcute};
const std::vector<std::string> kOneCharStem = {"B.TQD", "a.tqd", kAcute};
constexpr rlim_t kSmallFileLimit = 64 * 1024; // below a.tqd, above every other file

const std::vector<Case> kCases = {
    {.name = "UsageWithoutArguments", .args = {}, .exitCode = 1, .out = kUsage},
    {.name = "UsageWithTwoArguments", .args = {"{src}", "{dst}"}, .exitCode = 1, .out = kUsage},
    {.name = "UsageWithFourArguments", .args = {"{src}", "{dst}", "*", "x"}, .exitCode = 1, .out = kUsage},

    // Empty file, subdirectory, FIFO and device all match "*.tqd" and are passed over.
    {.name = "CopiesMatchingRegularFilesInByteOrder",
     .args = {"{src}", "{dst}", "*.tqd"},
     .out = Created("{dst}/", kMatchedByTqd),
     .targets = kMatchedByTqd},
    {.name = "TrailingSlashesJoinWithOneSlash",
     .args = {"{src}/", "{dst}/", "?.tqd"},
     .out = Created("{dst}/", kOneCharStem),
     .targets = kOneCharStem},
    {.name = "StarDotStarMatchesNamesWithoutDot", .args = {"{src}", "{dst}", "*.*"}, .out = Created("{dst}/", kEveryFile), .targets = kEveryFile},
    {.name = "StarMatchesEveryName", .args = {"{src}", "{dst}", "*"}, .out = Created("{dst}/", kEveryFile), .targets = kEveryFile},
    {.name = "BracketIsLiteral", .args = {"{src}", "{dst}", "[a].tqd"}, .out = Created("{dst}/", {"[a].tqd"}), .targets = {"[a].tqd"}},
    {.name = "QuestionMarkIsOneCharacter", .args = {"{src}", "{dst}", "?.tqd"}, .out = Created("{dst}/", kOneCharStem), .targets = kOneCharStem},
    {.name = "CaseIgnored", .args = {"{src}", "{dst}", "A.TQD"}, .out = Created("{dst}/", {"a.tqd"}), .targets = {"a.tqd"}},
    {.name = "LongerExtensionOnlyWhenAsked", .args = {"{src}", "{dst}", "*.TQDX"}, .out = Created("{dst}/", {"c.tqdx"}), .targets = {"c.tqdx"}},
    {.name = "NoMatchIsSuccess", .args = {"{src}", "{dst}", "*.none"}},
    {.name = "MaskWithSlashMatchesNothing", .args = {"{src}", "{dst}", "sub.tqd/*"}},

    {.name = "OverwritesLongerTarget",
     .args = {"{src}", "{dst}", "b.tqd"},
     .out = Created("{dst}/", {"B.TQD"}),
     .targets = {"B.TQD"},
     .arrange = [](Folders& f) { WriteFile(f.dst / "B.TQD", std::string(5000, 'x')); }},
    {.name = "RelativeArgumentsFromStartFolder",
     .args = {"src", "./dst/", "?.tqd"},
     .out = Created("./dst/", kOneCharStem),
     .targets = kOneCharStem},
    {.name = "PathsBeyond256Bytes",
     .args = {"{src}/{long}", "{dst}/{long}", "*"},
     .out = "{dst}/{long}/{long}.tqd created.\n",
     .targets = {"{long}/{long}.tqd"},
     .arrange =
         [](Folders& f) {
             fs::create_directory(f.src / kLong);
             fs::create_directory(f.dst / kLong);
             WriteFile(f.src / kLong / (kLong + ".tqd"), ContentOf(kLong + ".tqd"));
         }},
    // The new file's temporary name beside the target stays within a name's longest.
    {.name = "ReplacesATargetOfTheLongestName",
     .args = {"{src}", "{dst}", "{longest}"},
     .out = "{dst}/{longest} created.\n",
     .targets = {"{longest}"},
     .arrange =
         [](Folders& f) {
             WriteFile(f.src / kLongest, ContentOf(kLongest));
             WriteFile(f.dst / kLongest, "older");
         }},
    {.name = "SourceOnAnotherFileSystem",
     .args = {"{shm}", "{dst}", "*"},
     .out = "{dst}/a.tqd created.\n",
     .targets = {"a.tqd"},
     .arrange =
         [](Folders& f) {
             // A small file system of the test's own (the tests run as root).
             fs::create_directory(f.root / "other");
             ASSERT_EQ(mount("tmpfs", (f.root / "other").c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
             f.shm = f.root / "other";
             WriteFile(f.shm / "a.tqd", ContentOf("a.tqd"));
         }},

    // A file that cannot be written costs that file only; its partial target is removed.
    {.name = "WriteFailureRemovesTarget",
     .args = {"{src}", "{dst}", "*"},
     .exitCode = 2,
     .out = Created("{dst}/", kAllButBig),
     .errorLines = 1,
     .targets = kAllButBig,
     .limits = {.fileSize = kSmallFileLimit, .ignoreFileSizeSignal = true}},
    {.name = "WriteFailureRemovesTargetWhenSignalNotIgnored",
     .args = {"{src}", "{dst}", "*"},
     .exitCode = 2,
     .out = Created("{dst}/", kAllButBig),
     .errorLines = 1,
     .targets = kAllButBig,
     .limits = {.fileSize = kSmallFileLimit}},
    {.name = "MissingSourceFolder", .args = {"{root}/missing", "{dst}", "*"}, .exitCode = 2, .errorLines = 1},
    {.name = "MissingTargetFolderFailsEachFile", .args = {"{src}", "{root}/missing", "?.tqd"}, .exitCode = 2, .errorLines = 3},
    {.name = "EmptyTargetRefused", .args = {"{src}", "", "a.tqd"}, .exitCode = 2, .errorLines = 1},
    {.name = "TargetFifoNeverBlocks",
     .args = {"{src}", "{dst}", "B.TQD"},
     .exitCode = 2,
     .errorLines = 1,
     .arrange = [](Folders& f) { ASSERT_EQ(mkfifo((f.dst / "B.TQD").c_str(), 0644), 0); }},

    // A link as target stays a link: the file it names gets the bytes, and a link to nothing is
    // never written through.
    {.name = "LinkTargetReplacesTheFileItNames",
     .args = {"{src}", "{dst}", "B.TQD"},
     .out = Created("{dst}/", {"B.TQD"}),
     .targets = {"B.TQD"},
     .arrange =
         [](Folders& f) {
             fs::create_directory(f.root / "elsewhere");
             WriteFile(f.root / "elsewhere" / "named.tqd", std::string(5000, 'o'));
             fs::create_symlink("../elsewhere/named.tqd", f.dst / "B.TQD");
         },
     .check =
         [](const Folders& f) {
             EXPECT_TRUE(fs::is_symlink(f.dst / "B.TQD"));
             EXPECT_EQ(ReadFile(f.root / "elsewhere" / "named.tqd"), ContentOf("B.TQD"));
             EXPECT_EQ(std::distance(fs::directory_iterator(f.root / "elsewhere"), fs::directory_iterator()), 1);
         }},
    {.name = "DanglingLinkTargetRefused",
     .args = {"{src}", "{dst}", "?.tqd"},
     .exitCode = 2,
     .out = Created("{dst}/", {"a.tqd", kAcute}),
     .errorLines = 1,
     .targets = {"a.tqd", kAcute},
     .arrange = [](Folders& f) { fs::create_symlink("missing.tqd", f.dst / "B.TQD"); },
     .err = "DirFerry: cannot create {dst}/B.TQD: dangling symbolic link\n",
     .check =
         [](const Folders& f) {
             EXPECT_EQ(fs::read_symlink(f.dst / "B.TQD"), "missing.tqd");
             EXPECT_FALSE(fs::exists(fs::symlink_status(f.dst / "missing.tqd")));
         }},

    // The source must survive being its own target, however the target is spelt.
    {.name = "SourceFolderAsTarget", .args = {"{src}", "{src}", "*.tqd"}, .exitCode = 2, .errorLines = kMatchedByTqd.size()},
    {.name = "SourceFolderAsTargetSpeltOtherwise", .args = {"{src}", "{root}/./src/", "a.tqd"}, .exitCode = 2, .errorLines = 1},
    {.name = "TargetHardLinkedToSource",
     .args = {"{src}", "{dst}", "a.tqd"},
     .exitCode = 2,
     .errorLines = 1,
     .targets = {"a.tqd"},
     .arrange = [](Folders& f) { fs::create_hard_link(f.src / "a.tqd", f.dst / "a.tqd"); }},
};

// A fresh temporary tree with the standard source folder and an empty target folder.
class DirFerryTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "dirferry-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folders.root = pattern;
        m_folders.src = m_folders.root / "src";
        m_folders.dst = m_folders.root / "dst";
        fs::create_directory(m_folders.src);
        fs::create_directory(m_folders.dst);
        fs::create_directory(m_folders.root / "tmp");
        ASSERT_EQ(chmod((m_folders.root / "tmp").c_str(), 01777), 0);
        MakeStandardSource(m_folders);
    }

    void TearDown() override
    {
        std::error_code ignored;
        if (!m_folders.shm.empty())
        {
            EXPECT_EQ(umount(m_folders.shm.c_str()), 0) << std::strerror(errno);
        }
        if (!m_folders.root.empty())
            fs::remove_all(m_folders.root, ignored);
    }

    Folders m_folders;
};

class DirFerryTest : public DirFerryTreeTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(DirFerryTest, Runs)
{
    const Case& c = GetParam();
    if (c.arrange)
        c.arrange(m_folders);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto sourceBefore = Snapshot(m_folders.src);

    std::vector<std::string> args;
    for (const std::string& arg : c.args)
        args.push_back(Expand(arg, m_folders));
    const Outcome run = RunDirFerry(args, m_folders.root, c.limits);

    ASSERT_TRUE(run.exited) << "hung or crashed; stdout:\n" << run.out << "stderr:\n" << run.err;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, Expand(c.out, m_folders));

    std::vector<std::string> errorLines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);)
        errorLines.push_back(line);
    EXPECT_EQ(errorLines.size(), c.errorLines) << run.err;
    EXPECT_TRUE(run.err.empty() || run.err.back() == '\n') << run.err;
    for (const std::string& line : errorLines)
        EXPECT_EQ(line.rfind("DirFerry: ", 0), 0u) << line;
    if (!c.err.empty())
    {
        EXPECT_EQ(run.err, Expand(c.err, m_folders));
    }

    std::map<std::string, std::string> expected;
    for (const std::string& target : c.targets)
    {
        const std::string path = Expand(target, m_folders);
        expected[path] = ContentOf(fs::path(path).filename().string());
    }
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_folders.dst))
    {
        if (entry.is_regular_file())
            found[entry.path().lexically_relative(m_folders.dst).string()] = ReadFile(entry.path());
    }
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& [path, bytes] : expected)
    {
        ASSERT_TRUE(found.count(path)) << path << " missing";
        EXPECT_TRUE(found[path] == bytes) << path << ": " << found[path].size() << " bytes, expected " << bytes.size();
    }
    for (const auto& [path, bytes] : found)
        EXPECT_TRUE(expected.count(path)) << path << " should not be there";

    EXPECT_TRUE(Snapshot(m_folders.src) == sourceBefore) << "the source folder changed";
    EXPECT_TRUE(fs::is_empty(m_folders.root / "tmp")) << "left in the temporary folder";
    if (c.check)
        c.check(m_folders);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirFerryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// --- an older target that is replaced, or kept when the copy fails --------------------------

// What says who the file is and who may use it, besides its bytes; a link is followed.
struct FileState
{
    std::string bytes;
    struct stat stat = {};
    std::string acl;
    std::string note;
};

std::string Attribute(const fs::path& path, const char* name)
{
    std::string value(256, '\0');
    const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(size < 0 ? 0 : static_cast<size_t>(size));
    return value;
}

FileState StateOf(const fs::path& path)
{
    FileState state;
    state.bytes = ReadFile(path);
    EXPECT_EQ(stat(path.c_str(), &state.stat), 0) << path;
    state.acl = Attribute(path, "system.posix_acl_access");
    state.note = Attribute(path, "user.note");
    return state;
}

std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An access control list in the kernel's form: the owner, one more user, the owning group, the
// mask and others, each with its permission bits.
std::string AclGranting(uid_t user, std::uint16_t owner, std::uint16_t granted, std::uint16_t group, std::uint16_t mask,
                        std::uint16_t others)
{
    struct Entry
    {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    const Entry entries[] = {{0x01, owner, 0}, {0x02, granted, user}, {0x04, group, 0}, {0x10, mask, 0}, {0x20, others, 0}};
    std::string acl = {'\x02', '\0', '\0', '\0'};
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

// The owner rwx, user 1234 r-x, the owning group and the mask r-x, others nothing.
std::string AclGrantingUser1234()
{
    return AclGranting(1234, 7, 5, 5, 5, 0);
}

// An older target owned by another user and group, with an ACL, a user's attribute and set-ID
// bits: the copy that replaces it keeps all but the set-ID bits.
using DirFerryReplaceTest = DirFerryTreeTest;

TEST_F(DirFerryReplaceTest, ReplacedTargetKeepsOwnerGroupModeAclAndAttributes)
{
    const fs::path target = m_folders.dst / "B.TQD";
    WriteFile(target, std::string(5000, 'o'));
    ASSERT_EQ(chown(target.c_str(), 1234, 5678), 0);
    const std::string acl = AclGrantingUser1234();
    ASSERT_EQ(setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0) << std::strerror(errno);
    ASSERT_EQ(setxattr(target.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(target.c_str(), 06750), 0);
    const FileState before = StateOf(target);

    const Outcome run = RunDirFerry({m_folders.src.string(), m_folders.dst.string(), "B.TQD"}, m_folders.root, {});

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, target.string() + " created.\n");
    const FileState after = StateOf(target);
    EXPECT_TRUE(after.bytes == ContentOf("B.TQD"));
    EXPECT_EQ(after.stat.st_uid, 1234u);
    EXPECT_EQ(after.stat.st_gid, 5678u);
    EXPECT_EQ(after.stat.st_mode, S_IFREG | 0750);
    EXPECT_EQ(after.acl, before.acl);
    EXPECT_EQ(after.note, "kept");
    EXPECT_EQ(NamesIn(m_folders.dst), std::vector<std::string>{"B.TQD"});
}

// A folder whose default list would give the new file access the old one never granted.
TEST_F(DirFerryReplaceTest, ReplacedTargetTakesNoListFromItsFolder)
{
    const fs::path target = m_folders.dst / "B.TQD";
    WriteFile(target, std::string(5000, 'o'));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const FileState before = StateOf(target);
    const std::string acl = AclGrantingUser1234();
    ASSERT_EQ(setxattr(m_folders.dst.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0) << std::strerror(errno);

    const Outcome run = RunDirFerry({m_folders.src.string(), m_folders.dst.string(), "B.TQD"}, m_folders.root, {});

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const FileState after = StateOf(target);
    EXPECT_TRUE(after.bytes == ContentOf("B.TQD"));
    EXPECT_EQ(after.acl, "");
    EXPECT_EQ(after.stat.st_mode, S_IFREG | 0640);
    EXPECT_NE(after.stat.st_ino, before.stat.st_ino) << "replaced by a new file";
}

// The target folder is a small file system of its own, mounted for the test (the tests run as
// root), with an older target that leaves too little room for the new bytes.
class DirFerryFullDiskTest : public DirFerryTreeTest
{
protected:
    static constexpr const char* kSize = "size=512k";

    void SetUp() override
    {
        DirFerryTreeTest::SetUp();
        ASSERT_EQ(mount("tmpfs", m_folders.dst.c_str(), "tmpfs", 0, kSize), 0) << "mount a small tmpfs: " << std::strerror(errno);
        m_mounted = true;
    }

    void TearDown() override
    {
        if (m_mounted)
        {
            EXPECT_EQ(umount(m_folders.dst.c_str()), 0) << std::strerror(errno);
        }
        DirFerryTreeTest::TearDown();
    }

    bool m_mounted = false;
};

TEST_F(DirFerryFullDiskTest, FailedCopyKeepsTheOlderTarget)
{
    // a.tqd is 2 MiB; 300 KiB of the 512 KiB are taken by its older copy.
    const fs::path target = m_folders.dst / "a.tqd";
    WriteFile(target, std::string(300 << 10, 'o'));
    ASSERT_EQ(chown(target.c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const FileState before = StateOf(target);

    // B.TQD before it and the accented name after it fit: the failed copy gave its room back.
    const Outcome run = RunDirFerry({m_folders.src.string(), m_folders.dst.string(), "?.tqd"}, m_folders.root, {});

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, Created(m_folders.dst.string() + "/", {"B.TQD", kAcute}));
    EXPECT_EQ(run.err, "DirFerry: cannot write " + target.string() + ": No space left on device\n");
    const FileState after = StateOf(target);
    EXPECT_TRUE(after.bytes == before.bytes) << after.bytes.size() << " bytes";
    EXPECT_EQ(after.stat.st_ino, before.stat.st_ino);
    EXPECT_EQ(after.stat.st_mode, before.stat.st_mode);
    EXPECT_EQ(after.stat.st_uid, before.stat.st_uid);
    EXPECT_EQ(after.stat.st_gid, before.stat.st_gid);
    EXPECT_EQ(after.stat.st_mtim.tv_sec, before.stat.st_mtim.tv_sec);
    EXPECT_EQ(after.stat.st_mtim.tv_nsec, before.stat.st_mtim.tv_nsec);
    EXPECT_EQ(NamesIn(m_folders.dst), (std::vector<std::string>{"B.TQD", "a.tqd", kAcute}));
}
// --- an older target as a user meets it: written into, replaced whole, or kept as it was ------

// The one who copies, a colleague, and the lab's group, which the first is in and the other not.
struct TestUsers
{
    STestUser saver;
    STestUser colleague;
    gid_t lab = 0;
};

struct InPlaceCase
{
    const char* name = "";
    bool bySaver = false;                                        // else root copies
    void (*arrange)(const Folders&, const TestUsers&) = nullptr; // makes the older target
    std::vector<std::string> names = {};                         // every name of its file, below the root
    bool sameFile = true;                                        // copied into the older file itself
    const char* file = "B.TQD";                                  // the one file copied
    const char* fileSystem = nullptr;                            // mounted on {dst} first
    const char* mountOptions = "";
    Limits limits = {};
    std::string err = {}; // a copy that fails: its exact standard error
    bool protectFiles = false; // the kernel's protection of others' files in shared folders on
};

void PrintTo(const InPlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

void MakeOlder(const fs::path& path, size_t size, uid_t uid, gid_t gid, mode_t mode)
{
    WriteFile(path, std::string(size, 'o'));
    ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << std::strerror(errno);
}

void GiveFolder(const fs::path& folder, uid_t uid, mode_t mode)
{
    ASSERT_EQ(chown(folder.c_str(), uid, static_cast<gid_t>(-1)), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(folder.c_str(), mode), 0) << std::strerror(errno);
}

// Each entry of a folder by name, with the file it is (a link itself, not what it names).
std::map<std::string, ino_t> EntriesOf(const fs::path& folder)
{
    std::map<std::string, ino_t> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        struct stat st = {};
        EXPECT_EQ(lstat(entry.path().c_str(), &st), 0) << entry.path();
        entries[entry.path().filename().string()] = st.st_ino;
    }
    return entries;
}

constexpr size_t kOlderSize = 5000;

template <size_t size>
void OlderATqdWithTwoNames(const Folders& f, const TestUsers&)
{
    MakeOlder(f.dst / "a.tqd", size, 0, 0, 0644);
    fs::create_hard_link(f.dst / "a.tqd", f.dst / "other.tqd");
}

// a.tqd on a file system that reserves nothing, beyond the size a file may have.
InPlaceCase WrittenPartWay(const char* name, void (*arrange)(const Folders&, const TestUsers&))
{
    return {.name = name,
            .arrange = arrange,
            .names = {"dst/a.tqd", "dst/other.tqd"},
            .file = "a.tqd",
            .fileSystem = "ramfs",
            .limits = {.fileSize = 256 << 10},
            .err = "DirFerry: cannot write {dst}/a.tqd: File too large\n"};
}

const std::vector<InPlaceCase> kInPlaceCases = {
    {.name = "OwnFileInAFolderThatTakesNoNewFile",
     .bySaver = true,
     .arrange =
         [](const Folders& f, const TestUsers& u) {
             MakeOlder(f.dst / "B.TQD", kOlderSize, u.saver.uid, u.saver.gid, 0644);
             GiveFolder(f.dst, u.saver.uid, 0555);
         },
     .names = {"dst/B.TQD"}},
    {.name = "ColleaguesWritableFileInAStickyFolder",
     .bySaver = true,
     .arrange =
         [](const Folders& f, const TestUsers& u) {
             MakeOlder(f.dst / "B.TQD", kOlderSize, u.colleague.uid, u.colleague.gid, 0666);
             GiveFolder(f.dst, 0, 01777);
         },
     .names = {"dst/B.TQD"}},
    // The kernel refuses the user's plain write into another user's file in a shared folder: so
    // the copy, which leaves it as it was.
    {.name = "ColleaguesWritableFileInAStickyFolderTheKernelProtects",
     .bySaver = true,
     .arrange =
         [](const Folders& f, const TestUsers& u) {
             MakeOlder(f.dst / "B.TQD", kOlderSize, u.colleague.uid, u.colleague.gid, 0666);
             GiveFolder(f.dst, 0, 01777);
         },
     .names = {"dst/B.TQD"},
     .err = "DirFerry: cannot write {dst}/B.TQD: Permission denied\n",
     .protectFiles = true},
    {.name = "ColleaguesWritableFileInTheUsersFolder",
     .bySaver = true,
     .arrange =
         [](const Folders& f, const TestUsers& u) {
             MakeOlder(f.dst / "B.TQD", kOlderSize, u.colleague.uid, u.colleague.gid, 0666);
             GiveFolder(f.dst, u.saver.uid, 0755);
         },
     .names = {"dst/B.TQD"}},
    {.name = "ColleaguesFileGrantedByAnAclInTheColleaguesFolder",
     .bySaver = true,
     .arrange =
         [](const Folders& f, const TestUsers& u) {
             MakeOlder(f.dst / "B.TQD", kOlderSize, u.colleague.uid, u.colleague.gid, 0644);
             const std::string acl = AclGranting(u.saver.uid, 6, 6, 4, 6, 4);
             ASSERT_EQ(setxattr((f.dst / "B.TQD").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
                 << std::strerror(errno);
             GiveFolder(f.dst, u.colleague.uid, 0755);
         },
     .names = {"dst/B.TQD"}},
    {.name = "OwnFileOfAGroupTheUserIsNotIn",
     .bySaver = true,
     .arrange =
         [](const Folders& f, const TestUsers& u) {
             MakeOlder(f.dst / "B.TQD", kOlderSize, u.saver.uid, u.colleague.gid, 0640);
             GiveFolder(f.dst, u.saver.uid, 0755);
         },
     .names = {"dst/B.TQD"}},
    {.name = "LinkToAFileInAFolderThatTakesNoNewFile",
     .bySaver = true,
     .arrange =
         [](const Folders& f, const TestUsers& u) {
             fs::create_directory(f.root / "elsewhere");
             MakeOlder(f.root / "elsewhere" / "named.tqd", kOlderSize, u.saver.uid, u.saver.gid, 0644);
             GiveFolder(f.root / "elsewhere", u.saver.uid, 0555);
             fs::create_symlink("../elsewhere/named.tqd", f.dst / "B.TQD");
         },
     .names = {"elsewhere/named.tqd", "dst/B.TQD"}},
    // The new bytes do not run with the older ones' set-user and set-group ID.
    {.name = "FileWithTwoNames",
     .arrange =
         [](const Folders& f, const TestUsers&) {
             MakeOlder(f.dst / "B.TQD", kOlderSize, 0, 0, 06755);
             fs::create_hard_link(f.dst / "B.TQD", f.dst / "other.tqd");
         },
     .names = {"dst/B.TQD", "dst/other.tqd"}},
    // Where the new file can carry all the older one has, it takes the older one's place.
    {.name = "OwnFileOfTheLabGroupIsReplacedWhole",
     .bySaver = true,
     .arrange =
         [](const Folders& f, const TestUsers& u) {
             MakeOlder(f.dst / "B.TQD", kOlderSize, u.saver.uid, u.lab, 0640);
             ASSERT_EQ(setxattr((f.dst / "B.TQD").c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
             GiveFolder(f.dst, u.saver.uid, 0755);
         },
     .names = {"dst/B.TQD"},
     .sameFile = false},

    // 400 KiB of the 512 KiB are taken by the older target: the new 200 KiB fit in its place only.
    {.name = "RoomForTheNewBytesInTheOlderFileOnly",
     .arrange =
         [](const Folders& f, const TestUsers&) {
             WriteFile(f.src / "mid.tqd", ContentOf("mid.tqd"));
             MakeOlder(f.dst / "mid.tqd", 400 << 10, 0, 0, 0644);
         },
     .names = {"dst/mid.tqd"},
     .file = "mid.tqd",
     .fileSystem = "tmpfs",
     .mountOptions = "size=512k"},

    // The copy that fails leaves every name with the older bytes.
    {.name = "NowhereToKeepTheOlderBytes",
     .bySaver = true,
     .arrange =
         [](const Folders& f, const TestUsers& u) {
             MakeOlder(f.dst / "B.TQD", 200 << 10, u.saver.uid, u.saver.gid, 0644);
             GiveFolder(f.dst, u.saver.uid, 0555);
             fs::create_directory(f.root / "state");
             GiveFolder(f.root / "state", 0, 0755);
         },
     .names = {"dst/B.TQD"},
     .err = "DirFerry: cannot keep a copy of {dst}/B.TQD in {root}/state/DirFerry: Permission denied\n"},
    // a.tqd is 2 MiB: 300 KiB of the 512 KiB are taken by its older copy.
    {.name = "TwoNamesOnAFullDisk",
     .arrange = OlderATqdWithTwoNames<300 << 10>,
     .names = {"dst/a.tqd", "dst/other.tqd"},
     .file = "a.tqd",
     .fileSystem = "tmpfs",
     .mountOptions = "size=512k",
     .err = "DirFerry: cannot write {dst}/a.tqd: No space left on device\n"},
    // Another user's set-ID file on a full disk: the copy fails before a byte changes, and the
    // file keeps its mode.
    {.name = "ColleaguesSetIdFileOnAFullDisk",
     .bySaver = true,
     .arrange =
         [](const Folders& f, const TestUsers& u) {
             MakeOlder(f.dst / "a.tqd", 300 << 10, u.colleague.uid, u.colleague.gid, 06666);
             GiveFolder(f.dst, 0, 01777);
         },
     .names = {"dst/a.tqd"},
     .file = "a.tqd",
     .fileSystem = "tmpfs",
     .mountOptions = "size=512k",
     .err = "DirFerry: cannot write {dst}/a.tqd: No space left on device\n"},
    // A file system that reserves no room, and a write that fails part-way: the older bytes,
    // small and large, go back.
    WrittenPartWay("TwoNamesWrittenPartWaySmall", OlderATqdWithTwoNames<10 << 10>),
    WrittenPartWay("TwoNamesWrittenPartWayLarge", OlderATqdWithTwoNames<200 << 10>),
};

class DirFerryInPlaceTest : public DirFerryTreeTest, public ::testing::WithParamInterface<InPlaceCase>
{
protected:
    void SetUp() override
    {
        DirFerryTreeTest::SetUp();
        std::string problem;
        const std::optional<STestUser> saver = FindTestUser(kSaverUser, &problem);
        ASSERT_TRUE(saver) << problem;
        const std::optional<STestUser> colleague = FindTestUser(kColleagueUser, &problem);
        ASSERT_TRUE(colleague) << problem;
        const std::optional<gid_t> lab = FindTestGroup(kLabGroup, &problem);
        ASSERT_TRUE(lab) << problem;
        m_users = {*saver, *colleague, *lab};
        ASSERT_TRUE(OpenWayTo(m_folders.root.string()));
        // Other users' files in shared folders are written as the case has the kernel's rule.
        m_protection.emplace();
        ASSERT_TRUE(m_protection->IsOn());
        if (GetParam().protectFiles)
        {
            ASSERT_TRUE(m_protection->ProtectFiles(true));
        }
        if (const char* type = GetParam().fileSystem)
        {
            ASSERT_EQ(mount(type, m_folders.dst.c_str(), type, 0, GetParam().mountOptions), 0) << type << ": " << std::strerror(errno);
            m_mounted = true;
        }
    }

    void TearDown() override
    {
        if (m_mounted)
        {
            EXPECT_EQ(umount(m_folders.dst.c_str()), 0) << std::strerror(errno);
        }
        DirFerryTreeTest::TearDown();
    }

    TestUsers m_users;
    bool m_mounted = false;
    std::optional<CProtectedLinks> m_protection;
};

TEST_P(DirFerryInPlaceTest, KeepsWhatTheOlderFileIs)
{
    const InPlaceCase& c = GetParam();
    c.arrange(m_folders, m_users);
    if (HasFatalFailure())
        return;
    std::vector<FileState> before;
    std::map<fs::path, std::map<std::string, ino_t>> entriesBefore;
    for (const std::string& name : c.names)
    {
        before.push_back(StateOf(m_folders.root / name));
        entriesBefore[(m_folders.root / name).parent_path()] = {};
    }
    for (auto& [folder, entries] : entriesBefore)
        entries = EntriesOf(folder);

    ASSERT_EQ(chmod(m_folders.src.c_str(), 0755), 0);
    ASSERT_EQ(chmod((m_folders.src / c.file).c_str(), 0644), 0);
    const Outcome run = RunDirFerry({m_folders.src.string(), m_folders.dst.string(), c.file}, m_folders.root, c.limits,
                                    c.bySaver ? &m_users.saver : nullptr);

    ASSERT_TRUE(run.exited) << run.err;
    const bool copied = c.err.empty();
    EXPECT_EQ(run.exitCode, copied ? 0 : 2) << run.err;
    EXPECT_EQ(run.out, copied ? (m_folders.dst / c.file).string() + " created.\n" : "");
    if (!copied)
    {
        EXPECT_EQ(run.err, Expand(c.err, m_folders));
    }
    for (size_t i = 0; i < c.names.size(); ++i)
    {
        const FileState after = StateOf(m_folders.root / c.names[i]);
        const std::string& expected = copied ? ContentOf(c.file) : before[i].bytes;
        EXPECT_TRUE(after.bytes == expected) << c.names[i] << ": " << after.bytes.size() << " bytes, expected " << expected.size();
        EXPECT_EQ(after.stat.st_ino == before[i].stat.st_ino, c.sameFile || !copied) << c.names[i];
        EXPECT_EQ(after.stat.st_nlink, before[i].stat.st_nlink) << c.names[i];
        EXPECT_EQ(after.stat.st_uid, before[i].stat.st_uid) << c.names[i];
        EXPECT_EQ(after.stat.st_gid, before[i].stat.st_gid) << c.names[i];
        EXPECT_EQ(after.stat.st_mode, before[i].stat.st_mode & ~(copied ? S_ISUID | S_ISGID : 0)) << c.names[i];
        EXPECT_EQ(after.acl, before[i].acl) << c.names[i];
        EXPECT_EQ(after.note, before[i].note) << c.names[i];
    }
    // Nothing beside, nothing else replaced; the temporary folder is left empty.
    for (const auto& [folder, entries] : entriesBefore)
    {
        std::map<std::string, ino_t> now = EntriesOf(folder);
        std::map<std::string, ino_t> expected = entries;
        if (!c.sameFile && copied)
            now[c.file] = expected[c.file] = 0; // a new file took the name
        EXPECT_EQ(now, expected) << folder;
    }
    EXPECT_TRUE(fs::is_empty(m_folders.root / "tmp")) << "left in the temporary folder";
    EXPECT_TRUE(!fs::exists(m_folders.root / "state" / "DirFerry") || fs::is_empty(m_folders.root / "state" / "DirFerry"))
        << "a copy of the older bytes left";
}

INSTANTIATE_TEST_SUITE_P(Cases, DirFerryInPlaceTest, ::testing::ValuesIn(kInPlaceCases),
                         [](const ::testing::TestParamInfo<InPlaceCase>& info) { return std::string(info.param.name); });

// --- a copy in place as safe as one by rename --------------------------------------------------

// The copier driven here, with the write's step hook; its kept copies in {root}/state as the
// tool's runs have them.
class DirFerryCopierTest : public DirFerryTreeTest
{
protected:
    void SetUp() override
    {
        DirFerryTreeTest::SetUp();
        const char* was = getenv("XDG_STATE_HOME");
        m_stateWas = was ? std::optional<std::string>(was) : std::nullopt;
        setenv("XDG_STATE_HOME", (m_folders.root / "state").c_str(), 1);
        FileReplace::SetProgramName("DirFerry");
    }
    void TearDown() override
    {
        FileReplace::SetStepHook(nullptr);
        FileReplace::SetSyncHook(nullptr);
        FileReplace::SetProgramName("Tessaro");
        if (m_stateWas)
            setenv("XDG_STATE_HOME", m_stateWas->c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        DirFerryTreeTest::TearDown();
    }

    // The older target with two names, so it is written in place.
    std::string OlderWithTwoNames(const std::string& name, const std::string& bytes)
    {
        WriteFile(m_folders.dst / name, bytes);
        fs::create_hard_link(m_folders.dst / name, m_folders.dst / "other.tqd");
        return (m_folders.dst / name).string();
    }

    std::vector<std::string> Copies() const
    {
        const fs::path copies = m_folders.root / "state" / "DirFerry";
        return fs::exists(copies) ? NamesIn(copies) : std::vector<std::string>{};
    }

    // The next run's word of a killed copy of target written since: the later version whole, the
    // older bytes in the one copy it names (removed here).
    void ExpectLaterVersionKept(const Outcome& next, const std::string& target, const std::string& older,
                                const std::string& later)
    {
        EXPECT_TRUE(ReadFile(target) == later) << "the later version whole";
        const std::vector<std::string> copies = Copies();
        ASSERT_EQ(copies.size(), 1u);
        const fs::path copy = m_folders.root / "state" / "DirFerry" / copies[0];
        EXPECT_EQ(next.err, "DirFerry: The save of " + target +
                                " was interrupted; the file has changed since, so its earlier version is kept in " +
                                copy.string() + ".\n");
        EXPECT_TRUE(ReadFile(copy) == older);
        fs::remove(copy);
    }

    std::optional<std::string> m_stateWas;
};

// The older bytes copied aside and synced (whole, with their record, when the first new byte
// goes in), the new size reserved before the first byte, the cut and the sync after the last,
// the copy gone at the end.
TEST_F(DirFerryCopierTest, TheStepsOfACopyInPlaceComeInTheirOrder)
{
    const std::string older(3 << 20, 'o');
    const std::string target = OlderWithTwoNames("a.tqd", older);
    std::vector<FileReplace::EStep> steps;
    std::vector<std::string> copiesAtFirstWrite;
    bool copyWhole = false;
    FileReplace::SetStepHook([&](FileReplace::EStep step, uint64_t) {
        if (step == FileReplace::EStep::Write && std::find(steps.begin(), steps.end(), step) == steps.end())
        {
            copiesAtFirstWrite = Copies();
            for (const std::string& name : copiesAtFirstWrite)
                copyWhole = copyWhole || (name.ends_with(".copy") && ReadFile(m_folders.root / "state" / "DirFerry" / name) == older);
        }
        if (steps.empty() || steps.back() != step || step != FileReplace::EStep::Write)
            steps.push_back(step);
        return 0;
    });
    CFileCopier copier;
    EXPECT_EQ(copier.Copy((m_folders.src / "a.tqd").string(), target), CFileCopier::Result::Copied) << copier.Error();
    using FileReplace::EStep;
    EXPECT_EQ(steps, (std::vector<EStep>{EStep::KeepOld, EStep::SyncCopy, EStep::Reserve, EStep::Write, EStep::Cut,
                                         EStep::Sync, EStep::RemoveCopy}));
    EXPECT_EQ(copiesAtFirstWrite.size(), 2u);
    EXPECT_TRUE(copyWhole);
    EXPECT_EQ(Copies(), std::vector<std::string>{});
    EXPECT_TRUE(ReadFile(m_folders.dst / "other.tqd") == ContentOf("a.tqd"));

    // By rename: the new file synced before it takes the older one's place.
    steps.clear();
    WriteFile(m_folders.dst / "B.TQD", std::string(5000, 'o'));
    EXPECT_EQ(copier.Copy((m_folders.src / "B.TQD").string(), (m_folders.dst / "B.TQD").string()), CFileCopier::Result::Copied);
    EXPECT_EQ(steps, (std::vector<EStep>{EStep::Write, EStep::SyncNew, EStep::Rename, EStep::SyncFolder}));
}

// Every sync of a copy goes through the one seam: a copy whose sync fails, by rename or in place,
// fails and keeps the older target.
TEST_F(DirFerryCopierTest, ACopyWhoseSyncFailsKeepsTheOlderTarget)
{
    for (const bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "by rename");
        const std::string older(5000, 'o');
        fs::remove(m_folders.dst / "other.tqd");
        fs::remove(m_folders.dst / "B.TQD");
        WriteFile(m_folders.dst / "B.TQD", older);
        if (inPlace)
            fs::create_hard_link(m_folders.dst / "B.TQD", m_folders.dst / "other.tqd");
        int syncs = 0;
        FileReplace::SetSyncHook([&](int) { return ++syncs > 0 ? EIO : 0; });
        CFileCopier copier;
        const CFileCopier::Result result = copier.Copy((m_folders.src / "B.TQD").string(), (m_folders.dst / "B.TQD").string());
        FileReplace::SetSyncHook(nullptr);
        EXPECT_EQ(result, CFileCopier::Result::Failed);
        EXPECT_GE(syncs, 1);
        EXPECT_TRUE(ReadFile(m_folders.dst / "B.TQD") == older);
    }
}

// A short source over a long target with two names, the sync after the cut failing: every
// older byte is back, on both names.
TEST_F(DirFerryCopierTest, ASyncThatFailsAfterTheCutKeepsEveryOlderByte)
{
    WriteFile(m_folders.src / "short.tqd", "new");
    std::string older(10000, '\0');
    for (size_t i = 0; i < older.size(); ++i)
        older[i] = static_cast<char>('a' + i % 26);
    const std::string target = OlderWithTwoNames("short.tqd", older);
    FileReplace::SetStepHook([](FileReplace::EStep step, uint64_t) { return step == FileReplace::EStep::Sync ? EIO : 0; });
    CFileCopier copier;
    EXPECT_EQ(copier.Copy((m_folders.src / "short.tqd").string(), target), CFileCopier::Result::Failed);
    EXPECT_EQ(copier.Error(), "cannot write " + target + ": Input/output error");
    EXPECT_TRUE(ReadFile(target) == older);
    EXPECT_TRUE(ReadFile(m_folders.dst / "other.tqd") == older);
    EXPECT_EQ(Copies(), std::vector<std::string>{});
}

// A copy in place of a.tqd by the program named (its copies kept in its own folder), killed from
// outside once 1 MiB of its bytes went in.
void KillCopy(const Folders& f, const std::string& target, const char* program)
{
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t copying = fork();
    if (copying == 0)
    {
        FileReplace::SetProgramName(program);
        FileReplace::SetStepHook([&](FileReplace::EStep step, uint64_t bytes) {
            if (step == FileReplace::EStep::Write && bytes >= (1u << 20))
            {
                const char c = 'h';
                (void)!write(held[1], &c, 1);
                pause();
            }
            return 0;
        });
        CFileCopier copier;
        copier.Copy((f.src / "a.tqd").string(), target);
        _exit(0);
    }
    ASSERT_GT(copying, 0);
    close(held[1]);
    char c = 0;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    close(held[0]);
    ASSERT_EQ(kill(copying, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(copying, &status, 0), copying);
}

void WriteInto(const fs::path& path, off_t at, const std::string& bytes, int flags)
{
    const int fd = open(path.c_str(), O_WRONLY | flags | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(at < 0 ? write(fd, bytes.data(), bytes.size()) : pwrite(fd, bytes.data(), bytes.size(), at),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// A copy in place killed from outside while its bytes go in: the next run puts the older bytes
// back and says so once, on standard error (standard output keeps its "created." lines); where
// the target was written in place since, its later bytes stay and the copy of the older ones is
// named once.
TEST_F(DirFerryCopierTest, ACopyKilledWhileWritingIsPutBackByTheNextRunOnlyIntoTheTargetAsItLeftIt)
{
    struct SCase
    {
        const char* what;
        std::function<void(const fs::path& target)> write; // none: nothing written since
    };
    const SCase cases[] = {
        {"nothing written since", nullptr},
        {"written anew and a line appended",
         [](const fs::path& target) {
             WriteInto(target, -1, std::string(2 << 20, 'l'), O_TRUNC);
             WriteInto(target, -1, "a line\n", O_APPEND);
         }},
        {"a plain write after a seek", [](const fs::path& target) { WriteInto(target, 12345, "later", 0); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string older(3 << 20, 'o');
        older[777] = 'x';
        fs::remove(m_folders.dst / "other.tqd");
        fs::remove(m_folders.dst / "B.TQD");
        const std::string target = OlderWithTwoNames("a.tqd", older);
        KillCopy(m_folders, target, "DirFerry");
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(ReadFile(target) == older) << "killed while the new bytes went in";
        if (c.write)
            c.write(target);
        const std::string later = ReadFile(target);

        const Outcome next = RunDirFerry({m_folders.src.string(), m_folders.dst.string(), "B.TQD"}, m_folders.root, {});
        ASSERT_TRUE(next.exited);
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(next.out, (m_folders.dst / "B.TQD").string() + " created.\n");
        const Outcome again = RunDirFerry({m_folders.src.string(), m_folders.dst.string(), "*.none"}, m_folders.root, {});
        EXPECT_EQ(again.out + again.err, "") << "told once";
        if (!c.write)
        {
            EXPECT_EQ(next.err, "DirFerry: The save of " + target + " was interrupted; its earlier version was put back.\n");
            EXPECT_TRUE(ReadFile(target) == older);
            EXPECT_TRUE(ReadFile(m_folders.dst / "other.tqd") == older);
            EXPECT_EQ(Copies(), std::vector<std::string>{});
            continue;
        }
        ExpectLaterVersionKept(next, target, older, later);
    }
}

// A small target (one piece) whose copy was killed as that piece was to go in: the next run puts
// the older bytes back when nothing was written since, and keeps another version of the same
// size copied onto it since, naming the older bytes' copy.
TEST_F(DirFerryCopierTest, ACopyKilledAsItsOnlyPieceWasToGoInIsPutBackOnlyWhereNothingWasWrittenSince)
{
    for (const bool copiedOnto : {false, true})
    {
        SCOPED_TRACE(copiedOnto ? "another version copied onto it since" : "nothing written since");
        const std::string older(40000, 'o');
        fs::remove(m_folders.dst / "other.tqd");
        const std::string target = OlderWithTwoNames("small.tqd", older);
        WriteFile(m_folders.src / "small.tqd", std::string(60000, 'n'));
        int held[2];
        ASSERT_EQ(pipe(held), 0);
        const pid_t copying = fork();
        if (copying == 0)
        {
            FileReplace::SetProgramName("DirFerry");
            FileReplace::SetStepHook([&](FileReplace::EStep step, uint64_t) {
                if (step == FileReplace::EStep::Write)
                {
                    (void)!write(held[1], "h", 1);
                    pause();
                }
                return 0;
            });
            CFileCopier copier;
            copier.Copy((m_folders.src / "small.tqd").string(), target);
            _exit(0);
        }
        ASSERT_GT(copying, 0);
        close(held[1]);
        char c = 0;
        ASSERT_EQ(read(held[0], &c, 1), 1) << "the copy never came so far";
        close(held[0]);
        ASSERT_EQ(kill(copying, SIGKILL), 0);
        ASSERT_EQ(waitpid(copying, nullptr, 0), copying);
        const std::string later(40000, 'c');
        if (copiedOnto)
            WriteInto(target, -1, later, O_TRUNC);
        const Outcome next = RunDirFerry({m_folders.src.string(), m_folders.dst.string(), "*.none"}, m_folders.root, {});
        EXPECT_EQ(next.out, "");
        if (!copiedOnto)
        {
            EXPECT_EQ(next.err, "DirFerry: The save of " + target + " was interrupted; its earlier version was put back.\n");
            EXPECT_TRUE(ReadFile(target) == older);
            EXPECT_EQ(Copies(), std::vector<std::string>{});
            continue;
        }
        ExpectLaterVersionKept(next, target, older, later);
    }
}

// Each program puts back only its own: a killed save of the main program is left as it is by a
// run of this tool, and put back by the program's next start; and the other way round.
TEST_F(DirFerryCopierTest, EachProgramPutsBackOnlyItsOwn)
{
    for (const bool programFirst : {true, false})
    {
        SCOPED_TRACE(programFirst ? "the main program's save" : "this tool's copy");
        const std::string older(3 << 20, 'o');
        fs::remove(m_folders.dst / "other.tqd");
        const std::string target = OlderWithTwoNames("a.tqd", older);
        KillCopy(m_folders, target, programFirst ? "Tessaro" : "DirFerry");
        if (HasFatalFailure())
            return;
        const std::string left = ReadFile(target);
        const std::string put = "The save of " + target + " was interrupted; its earlier version was put back.";
        const auto startOfTheProgram = [] {
            FileReplace::SetProgramName("Tessaro");
            std::string told;
            for (const FileReplace::SInterruptedSave& save : FileReplace::PutBackInterruptedSaves())
                told += FileReplace::InterruptedSaveText(save) + "\n";
            FileReplace::SetProgramName("DirFerry");
            return told;
        };
        const auto runOfTheTool = [&] {
            const Outcome run = RunDirFerry({m_folders.src.string(), m_folders.dst.string(), "*.none"}, m_folders.root, {});
            EXPECT_EQ(run.out, "");
            return run.err;
        };
        if (programFirst)
        {
            EXPECT_EQ(runOfTheTool(), "");
            EXPECT_TRUE(ReadFile(target) == left) << "as the kill left it";
            EXPECT_EQ(startOfTheProgram(), put + "\n");
        }
        else
        {
            EXPECT_EQ(startOfTheProgram(), "");
            EXPECT_TRUE(ReadFile(target) == left) << "as the kill left it";
            EXPECT_EQ(runOfTheTool(), "DirFerry: " + put + "\n");
        }
        EXPECT_TRUE(ReadFile(target) == older);
    }
}

// What the tool tells of a copy in place: another save holds the target, and a put-back that
// fails too, with where the older bytes are kept.
TEST_F(DirFerryCopierTest, ATargetInUseAndOlderBytesKeptAreTold)
{
    const std::string older(10000, 'o');
    const std::string target = OlderWithTwoNames("short.tqd", older);
    WriteFile(m_folders.src / "short.tqd", "new");
    {
        const int holder = open(target.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
        const Outcome run = RunDirFerry({m_folders.src.string(), m_folders.dst.string(), "short.tqd"}, m_folders.root, {});
        close(holder);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "DirFerry: cannot write " + target + ": in use by another save\n");
        EXPECT_TRUE(ReadFile(target) == older);
    }
    FileReplace::SetStepHook([](FileReplace::EStep step, uint64_t) {
        return step == FileReplace::EStep::Cut || step == FileReplace::EStep::PutBack ? EIO : 0;
    });
    CFileCopier copier;
    EXPECT_EQ(copier.Copy((m_folders.src / "short.tqd").string(), target), CFileCopier::Result::Failed);
    const std::string start = "cannot write " + target + ": Input/output error; its earlier version is kept in ";
    ASSERT_EQ(copier.Error().rfind(start, 0), 0u) << copier.Error();
    const std::string copy = copier.Error().substr(start.size());
    EXPECT_EQ(fs::path(copy).parent_path(), m_folders.root / "state" / "DirFerry");
    EXPECT_TRUE(ReadFile(copy) == older);
}

// A colleague's links in a shared folder to the saver's own files, one there and one not: the
// kernel refuses the saver's plain write through them, and so the copy; nothing is written or
// made.
TEST_F(DirFerryTreeTest, APlantedLinkIsRefusedAsThePlainWriteIs)
{
    const CProtectedLinks protection;
    ASSERT_TRUE(protection.IsOn());
    std::string problem;
    const std::optional<STestUser> saver = FindTestUser(kSaverUser, &problem);
    const std::optional<STestUser> colleague = FindTestUser(kColleagueUser, &problem);
    ASSERT_TRUE(saver && colleague) << problem;
    ASSERT_TRUE(OpenWayTo(m_folders.root.string()));
    ASSERT_EQ(mount("tmpfs", m_folders.dst.c_str(), "tmpfs", 0, "size=4m,mode=1777"), 0) << std::strerror(errno);
    const fs::path home = m_folders.dst / "saver";
    fs::create_directory(home);
    ASSERT_EQ(chown(home.c_str(), saver->uid, saver->gid), 0);
    ASSERT_EQ(chmod(home.c_str(), 0700), 0);
    WriteFile(home / ".bashrc", "the saver's own\n");
    ASSERT_EQ(chown((home / ".bashrc").c_str(), saver->uid, saver->gid), 0);
    for (const auto& [name, to] : {std::pair{"B.TQD", ".bashrc"}, std::pair{"a.tqd", ".profile"}})
    {
        fs::create_symlink(home / to, m_folders.dst / name);
        ASSERT_EQ(lchown((m_folders.dst / name).c_str(), colleague->uid, colleague->gid), 0);
    }
    const auto entries = EntriesOf(m_folders.dst);

    const Outcome run = RunDirFerry({m_folders.src.string(), m_folders.dst.string(), "?.tqd"}, m_folders.root, {}, &*saver);

    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "DirFerry: cannot create " + (m_folders.dst / "B.TQD").string() + ": Permission denied\n" +
                           "DirFerry: cannot create " + (m_folders.dst / "a.tqd").string() + ": Permission denied\n");
    EXPECT_EQ(ReadFile(home / ".bashrc"), "the saver's own\n");
    EXPECT_EQ(NamesIn(home), std::vector<std::string>{".bashrc"});
    std::map<std::string, ino_t> expected = entries;
    expected.erase(kAcute);
    std::map<std::string, ino_t> now = EntriesOf(m_folders.dst);
    now.erase(kAcute);   // the one file there was no link for
    EXPECT_EQ(now, expected);
    EXPECT_EQ(umount(m_folders.dst.c_str()), 0) << std::strerror(errno);
}

// The colleague swaps a shared name between a file of his own and a link to the saver's own
// file while the saver copies onto that name a hundred times: not one copy reaches the saver's
// file.
TEST(DirFerrySharedFolderTest, ANameSwappedWithAPlantedLinkNeverLeadsToTheSaversFile)
{
    const CProtectedLinks protection;
    ASSERT_TRUE(protection.IsOn());
    std::string problem;
    const std::optional<STestUser> saver = FindTestUser(kSaverUser, &problem);
    ASSERT_TRUE(saver && FindTestUser(kColleagueUser, &problem)) << problem;
    EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
        const std::string home = root + "/saver", shared = root + "/shared", source = root + "/source.tqd";
        const std::string bashrc = home + "/.bashrc", name = shared + "/report.tqd", stop = root + "/stop";
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(chown(home.c_str(), saver->uid, saver->gid), 0);
        WriteFile(bashrc, "the saver's own\n");
        ASSERT_EQ(chown(bashrc.c_str(), saver->uid, saver->gid), 0);
        ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        WriteFile(source, "the copied file\n");
        ASSERT_EQ(chmod(source.c_str(), 0644), 0);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t swapper = fork();
        if (swapper == 0)
        {
            const SAsUserRun run = RunAsUser(kColleagueUser, [&](std::string&) {
                umask(0);
                const std::string file = shared + "/.c", link = shared + "/.l";
                for (int i = 0; access(stop.c_str(), F_OK) != 0; ++i)
                {
                    if (i % 2 == 0)
                    {
                        WriteFile(file, "the colleague's");
                        rename(file.c_str(), name.c_str());
                    }
                    else
                    {
                        symlink(bashrc.c_str(), link.c_str());
                        rename(link.c_str(), name.c_str());
                    }
                    if (i == 2)
                        (void)!write(ready[1], "r", 1);
                }
            });
            _exit(run.Passed() ? 0 : 1);
        }
        ASSERT_GT(swapper, 0);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) {
            CFileCopier copier;
            for (int i = 0; i < 100; ++i)
                copier.Copy(source, name);
        });
        WriteFile(stop, "");
        int status = 0;
        ASSERT_EQ(waitpid(swapper, &status, 0), swapper);
        EXPECT_TRUE(run.Passed());
        EXPECT_EQ(ReadFile(bashrc), "the saver's own\n");
        EXPECT_EQ(NamesIn(home), std::vector<std::string>{".bashrc"});
    }));
}
// --- a run stopped, or a source that moves under it -------------------------------------------

// DirFerry's whole run in a child process of the test's own, as the tool runs (cwd, its
// temporary and state folders as RunDirFerry gives them), its step hook holding it at the first
// piece of a copy at or past 1 MiB until the test lets it go on. A signal ignored is ignored
// when the run begins, as nohup has it; a hook given takes the place of the hold.
class CHeldRun
{
public:
    static constexpr uint64_t kHeldAt = 1 << 20;

    CHeldRun(std::vector<std::string> args, const fs::path& cwd, bool unnamed = true, int ignored = 0,
             FileReplace::StepHook hook = nullptr)
    {
        int outPipe[2], errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(m_held, O_CLOEXEC) != 0 ||
            pipe2(m_go, O_CLOEXEC) != 0)
            return;
        mkdir((cwd / "state").c_str(), 0700);
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(outPipe[1], STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            setenv("TMPDIR", (cwd / "tmp").c_str(), 1);
            setenv("XDG_STATE_HOME", (cwd / "state").c_str(), 1);
            if (chdir(cwd.c_str()) != 0)
                _exit(126);
            FileReplace::SetUnnamedFiles(unnamed);
            // A run started in the foreground: the end signals at their default, whatever the
            // test program was started with (a background job has SIGINT ignored, and the tool
            // leaves an ignored one so); a test may ask for one ignored, as under nohup.
            for (const int signal : {SIGINT, SIGTERM, SIGHUP})
                std::signal(signal, SIG_DFL);
            if (ignored != 0)
                std::signal(ignored, SIG_IGN);
            const int held = m_held[1], go = m_go[0];
            FileReplace::SetStepHook([held, go, once = false](FileReplace::EStep step, uint64_t bytes) mutable {
                if (step == FileReplace::EStep::Write && bytes >= kHeldAt && !once)
                {
                    once = true;
                    char c = 'h';
                    (void)!write(held, &c, 1);
                    while (read(go, &c, 1) < 0 && errno == EINTR)
                    {
                    }
                }
                return 0;
            });
            if (hook)
                FileReplace::SetStepHook(hook);
            std::vector<std::string> words = {"DirFerry"};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            const int code = DirFerryMain(static_cast<int>(words.size()), argv.data());
            std::fflush(nullptr);
            _exit(code);
        }
        close(outPipe[1]);
        close(errPipe[1]);
        close(m_held[1]);
        close(m_go[0]);
        m_out = outPipe[0];
        m_err = errPipe[0];
    }
    ~CHeldRun()
    {
        if (m_pid > 0 && !m_collected)
        {
            kill(m_pid, SIGKILL);
            Finish();
        }
        close(m_held[0]);
        close(m_go[1]);
    }

    // True once the run is held (within a deadline).
    bool AwaitHeld() const
    {
        pollfd fd = {m_held[0], POLLIN, 0};
        char c = 0;
        return m_pid > 0 && poll(&fd, 1, 30000) == 1 && read(m_held[0], &c, 1) == 1;
    }
    void Signal(int signal) const { kill(m_pid, signal); }
    // A run already gone (killed) has no reader left: the write then fails with EPIPE.
    void Release() const { (void)!write(m_go[1], "g", 1); }
    Outcome Finish()
    {
        m_collected = true;
        return Collect(m_pid, m_out, m_err);
    }

private:
    pid_t m_pid = -1;
    int m_out = -1, m_err = -1;
    int m_held[2] = {-1, -1}, m_go[2] = {-1, -1};
    bool m_collected = false;
};

std::vector<std::string> CopiesLeft(const fs::path& state)
{
    std::vector<std::string> left;
    for (const char* program : {"Tessaro", "DirFerry"})
    {
        if (fs::exists(state / program))
        {
            for (const std::string& name : NamesIn(state / program))
                left.push_back(name);
        }
    }
    return left;
}

struct StopCase
{
    const char* name;
    int signal;
    bool unnamed; // else a file system without unnamed files, as far as DirFerry knows
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class DirFerryStopTest : public DirFerryTreeTest, public ::testing::WithParamInterface<StopCase>
{
};

// A copy to a new file stopped half-way: the target folder holds nothing new, and a run from it
// copies nothing stray.
TEST_P(DirFerryStopTest, LeavesNothingInTheTargetFolder)
{
    const StopCase& c = GetParam();
    CHeldRun run({m_folders.src.string(), m_folders.dst.string(), "a.tqd"}, m_folders.root, c.unnamed);
    ASSERT_TRUE(run.AwaitHeld());
    run.Signal(c.signal);
    run.Release();
    const Outcome stopped = run.Finish();

    if (c.signal == SIGKILL)
    {
        EXPECT_EQ(stopped.signal, SIGKILL);
    }
    else
    {
        ASSERT_TRUE(stopped.exited) << stopped.err;
        EXPECT_EQ(stopped.exitCode, 128 + c.signal);
        EXPECT_EQ(stopped.err, "DirFerry: interrupted; " + (m_folders.dst / "a.tqd").string() + " kept as it was\n");
    }
    EXPECT_EQ(stopped.out, "");
    EXPECT_EQ(NamesIn(m_folders.dst), std::vector<std::string>{});

    fs::create_directory(m_folders.root / "dst2");
    const Outcome later = RunDirFerry({m_folders.dst.string(), (m_folders.root / "dst2").string(), "*"}, m_folders.root, {});
    EXPECT_EQ(later.exitCode, 0) << later.err;
    EXPECT_EQ(later.out, "");
    EXPECT_EQ(NamesIn(m_folders.root / "dst2"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, DirFerryStopTest,
                         ::testing::Values(StopCase{"Interrupt", SIGINT, true}, StopCase{"Terminate", SIGTERM, true},
                                           StopCase{"Kill", SIGKILL, true},
                                           StopCase{"InterruptNamedFile", SIGINT, false},
                                           StopCase{"HangUpNamedFile", SIGHUP, false}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A write in place (a target with two names) stopped half-way: both names hold every older byte
// the moment the run has ended, and no copy is left.
TEST_F(DirFerryTreeTest, AWriteInPlaceStoppedIsPutBackBeforeTheRunEnds)
{
    const std::string older(3 << 20, 'o');
    WriteFile(m_folders.dst / "a.tqd", older);
    fs::create_hard_link(m_folders.dst / "a.tqd", m_folders.dst / "other.tqd");
    CHeldRun run({m_folders.src.string(), m_folders.dst.string(), "a.tqd"}, m_folders.root);
    ASSERT_TRUE(run.AwaitHeld());
    ASSERT_FALSE(ReadFile(m_folders.dst / "a.tqd") == older) << "held while the new bytes go in";
    run.Signal(SIGINT);
    run.Release();
    const Outcome stopped = run.Finish();

    ASSERT_TRUE(stopped.exited) << stopped.err;
    EXPECT_EQ(stopped.exitCode, 128 + SIGINT);
    EXPECT_EQ(stopped.out, "");
    EXPECT_EQ(stopped.err, "DirFerry: interrupted; " + (m_folders.dst / "a.tqd").string() + " kept as it was\n");
    EXPECT_TRUE(ReadFile(m_folders.dst / "a.tqd") == older);
    EXPECT_TRUE(ReadFile(m_folders.dst / "other.tqd") == older);
    EXPECT_EQ(CopiesLeft(m_folders.root / "state"), std::vector<std::string>{});
}

enum class ETarget
{
    Absent,
    Replaced, // one name: a new file would take its place
    InPlace,  // two names: written where it is
};

enum class EChange
{
    Cut,       // to 4 KiB
    Grown,     // by 1 MiB
    Rewritten, // its first 4 KiB, its size as it was: only its change time tells
};

struct ChangeCase
{
    const char* name;
    EChange change;
    ETarget target;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DirFerryChangedSourceTest : public DirFerryTreeTest, public ::testing::WithParamInterface<ChangeCase>
{
};

// a.tqd cut to 4 KiB, grown by 1 MiB, or rewritten at its size (within the second it was
// written in, as a rule) by another process while it is copied: it is not copied, its target is
// as it was, and the run goes on with the next file.
TEST_P(DirFerryChangedSourceTest, IsNotCopied)
{
    const ChangeCase& c = GetParam();
    const fs::path target = m_folders.dst / "a.tqd";
    const std::string older(5000, 'o');
    if (c.target != ETarget::Absent)
        WriteFile(target, older);
    if (c.target == ETarget::InPlace)
        fs::create_hard_link(target, m_folders.dst / "other.tqd");
    struct stat before = {};
    stat(target.c_str(), &before);

    CHeldRun run({m_folders.src.string(), m_folders.dst.string(), "?.tqd"}, m_folders.root);
    ASSERT_TRUE(run.AwaitHeld());
    const fs::path source = m_folders.src / "a.tqd";
    if (c.change == EChange::Grown)
        std::ofstream(source, std::ios::binary | std::ios::app) << std::string(1 << 20, 'g');
    else if (c.change == EChange::Cut)
        ASSERT_EQ(truncate(source.c_str(), 4096), 0);
    else
        WriteInto(source, 0, std::string(4096, 'r'), 0);
    run.Release();
    const Outcome outcome = run.Finish();

    ASSERT_TRUE(outcome.exited) << outcome.err;
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.out, Created(m_folders.dst.string() + "/", {"B.TQD", kAcute}));
    EXPECT_EQ(outcome.err, "DirFerry: " + source.string() + " changed while it was copied\n");
    if (c.target == ETarget::Absent)
    {
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(NamesIn(m_folders.dst), (std::vector<std::string>{"B.TQD", kAcute}));
        return;
    }
    EXPECT_TRUE(ReadFile(target) == older);
    struct stat after = {};
    EXPECT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (c.target == ETarget::InPlace)
    {
        EXPECT_TRUE(ReadFile(m_folders.dst / "other.tqd") == older);
        EXPECT_EQ(CopiesLeft(m_folders.root / "state"), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DirFerryChangedSourceTest,
                         ::testing::Values(ChangeCase{"CutToANewTarget", EChange::Cut, ETarget::Absent},
                                           ChangeCase{"GrownToANewTarget", EChange::Grown, ETarget::Absent},
                                           ChangeCase{"CutOverAReplacedTarget", EChange::Cut, ETarget::Replaced},
                                           ChangeCase{"GrownOverAReplacedTarget", EChange::Grown, ETarget::Replaced},
                                           ChangeCase{"CutIntoATargetInPlace", EChange::Cut, ETarget::InPlace},
                                           ChangeCase{"GrownIntoATargetInPlace", EChange::Grown, ETarget::InPlace},
                                           ChangeCase{"RewrittenAtItsSizeToANewTarget", EChange::Rewritten, ETarget::Absent},
                                           ChangeCase{"RewrittenAtItsSizeOverAReplacedTarget", EChange::Rewritten,
                                                      ETarget::Replaced},
                                           ChangeCase{"RewrittenAtItsSizeIntoATargetInPlace", EChange::Rewritten,
                                                      ETarget::InPlace}),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// --- what a new target may be read and written by, and its holes -------------------------------

// Under umask 022 a new target has the plain write's bits without those its source lacks; an
// existing target keeps its own.
TEST_F(DirFerryTreeTest, ANewTargetHasNoBitItsSourceLacks)
{
    const fs::path from = m_folders.root / "modes";
    fs::create_directory(from);
    const std::vector<std::pair<mode_t, mode_t>> modes = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0755, 0644}};
    for (const auto& [source, expected] : modes)
    {
        const fs::path path = from / ("m" + std::to_string(source));
        WriteFile(path, "bytes");
        ASSERT_EQ(chmod(path.c_str(), source), 0);
    }
    WriteFile(from / "kept", "new bytes");
    ASSERT_EQ(chmod((from / "kept").c_str(), 0600), 0);
    WriteFile(m_folders.dst / "kept", "old");
    ASSERT_EQ(chmod((m_folders.dst / "kept").c_str(), 0604), 0);

    const mode_t umaskWas = umask(022);
    const Outcome run = RunDirFerry({from.string(), m_folders.dst.string(), "*"}, m_folders.root, {});
    umask(umaskWas);

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const auto& [source, expected] : modes)
    {
        struct stat st = {};
        ASSERT_EQ(stat((m_folders.dst / ("m" + std::to_string(source))).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, expected) << std::oct << source;
    }
    struct stat kept = {};
    ASSERT_EQ(stat((m_folders.dst / "kept").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFile(m_folders.dst / "kept"), "new bytes");
}

// The two files have the same size and bytes. Where neither has data (as its file system tells)
// both read as zeros, so only the data of each is read and compared with the other's bytes
// there: 2 GiB of holes are not read.
bool SameBytes(const fs::path& a, const fs::path& b)
{
    const int fds[2] = {open(a.c_str(), O_RDONLY | O_CLOEXEC), open(b.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat sa = {}, sb = {};
    bool same = fds[0] >= 0 && fds[1] >= 0 && fstat(fds[0], &sa) == 0 && fstat(fds[1], &sb) == 0 && sa.st_size == sb.st_size;
    std::vector<char> x(1 << 20), y(1 << 20);
    for (int f = 0; f < 2 && same; ++f)
    {
        for (off_t at = 0; same;)
        {
            const off_t data = lseek(fds[f], at, SEEK_DATA);
            if (data < 0)
                break;
            const off_t end = lseek(fds[f], data, SEEK_HOLE);
            for (off_t i = data; i < end && same;)
            {
                const size_t n = static_cast<size_t>(std::min<off_t>(end - i, static_cast<off_t>(x.size())));
                same = pread(fds[0], x.data(), n, i) == static_cast<ssize_t>(n) &&
                       pread(fds[1], y.data(), n, i) == static_cast<ssize_t>(n) && std::equal(x.begin(), x.begin() + n, y.begin());
                i += static_cast<off_t>(n);
            }
            at = end;
        }
    }
    for (const int fd : fds)
    {
        if (fd >= 0)
            close(fd);
    }
    return same;
}

// A 2 GiB source holding 8 KiB of data at its start and at 1 GiB: its copy has its bytes and
// its holes, as a new file and written in place (a target with two names).
TEST_F(DirFerryTreeTest, ASparseSourceKeepsItsHoles)
{
    const fs::path from = m_folders.root / "sparse";
    fs::create_directory(from);
    const fs::path source = from / "holes.bin";
    {
        const std::string data(8 << 10, 'd');
        const int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pwrite(fd, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
        EXPECT_EQ(pwrite(fd, data.data(), data.size(), off_t{1} << 30), static_cast<ssize_t>(data.size()));
        EXPECT_EQ(ftruncate(fd, off_t{2} << 30), 0);
        close(fd);
    }
    for (const bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "a new file");
        const fs::path target = m_folders.dst / "holes.bin";
        fs::remove(target);
        fs::remove(m_folders.dst / "other.bin");
        if (inPlace)
        {
            WriteFile(target, std::string(3 << 20, 'o'));
            fs::create_hard_link(target, m_folders.dst / "other.bin");
        }
        const Outcome run = RunDirFerry({from.string(), m_folders.dst.string(), "*"}, m_folders.root, {});
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, target.string() + " created.\n");
        struct stat st = {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, off_t{2} << 30);
        EXPECT_LE(st.st_blocks * 512, 1 << 20);
        EXPECT_TRUE(SameBytes(source, target));
    }
}

// --- how a run ends, and runs side by side -----------------------------------------------------

// A shell loop of three runs, SIGINT to its process group (as Ctrl+C sends it) during the first
// run's copy: that run drops its new file, says so, and ends by the signal, so the shell ends
// the loop there, as it does for cp.
TEST_F(DirFerryTreeTest, CtrlCDuringARunEndsTheShellLoopThatStartedIt)
{
    int held[2], go[2], out[2], err[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    std::string setting = "DIRFERRY_HELD=" + std::to_string(held[1]) + "," + std::to_string(go[0]);
    const std::string state = "XDG_STATE_HOME=" + (m_folders.root / "state").string();
    const std::string loop = "for f in a.tqd B.TQD c.tqdx; do \"$0\" \"$1\" \"$2\" \"$f\"; done";
    const std::string src = m_folders.src.string(), dst = m_folders.dst.string();
    std::fflush(nullptr);
    const pid_t shell = fork();
    ASSERT_GE(shell, 0);
    if (shell == 0)
    {
        setpgid(0, 0);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        putenv(setting.data());
        putenv(const_cast<char*>(state.c_str()));
        execl("/bin/bash", "bash", "-c", loop.c_str(), HELD_DIRFERRY_PATH, src.c_str(), dst.c_str(), nullptr);
        _exit(127);
    }
    setpgid(shell, shell);
    close(held[1]);
    close(go[0]);
    close(out[1]);
    close(err[1]);
    pollfd fd = {held[0], POLLIN, 0};
    char c = 0;
    const bool wasHeld = poll(&fd, 1, 30000) == 1 && read(held[0], &c, 1) == 1;
    EXPECT_TRUE(wasHeld) << "the first run never reached its copy";
    if (wasHeld)
        kill(-shell, SIGINT);
    (void)!write(go[1], "g", 1);
    close(go[1]);
    const Outcome loopRun = Collect(shell, out[0], err[0]);
    close(held[0]);

    EXPECT_EQ(loopRun.signal, SIGINT) << "exit code " << loopRun.exitCode << "; " << loopRun.err;
    EXPECT_EQ(loopRun.out, "");
    EXPECT_EQ(loopRun.err, "DirFerry: interrupted; " + (m_folders.dst / "a.tqd").string() + " kept as it was\n");
    EXPECT_EQ(NamesIn(m_folders.dst), std::vector<std::string>{}) << "a later run of the loop copied";
}

// A hang-up that the run was started to ignore (under nohup) leaves it to copy on.
TEST_F(DirFerryTreeTest, ASignalIgnoredWhenTheRunBeganStaysIgnored)
{
    CHeldRun run({m_folders.src.string(), m_folders.dst.string(), "a.tqd"}, m_folders.root, true, SIGHUP);
    ASSERT_TRUE(run.AwaitHeld());
    run.Signal(SIGHUP);
    run.Release();
    const Outcome outcome = run.Finish();

    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, (m_folders.dst / "a.tqd").string() + " created.\n");
    EXPECT_TRUE(ReadFile(m_folders.dst / "a.tqd") == ContentOf("a.tqd"));
}

// A signal that comes while the last file is synced (a replaced one's folder, or the file
// system a new one went to, at the end of the run): the file is whole and told, and the run
// still ends as stopped.
TEST_F(DirFerryTreeTest, ASignalAtTheLastSyncStillEndsTheRunAsStopped)
{
    const fs::path target = m_folders.dst / "B.TQD";
    for (const FileReplace::EStep sync : {FileReplace::EStep::SyncFolder, FileReplace::EStep::SyncFileSystem})
    {
        const bool replaced = sync == FileReplace::EStep::SyncFolder;
        SCOPED_TRACE(replaced ? "a replaced target" : "a new target");
        fs::remove(target);
        if (replaced)
            WriteFile(target, std::string(5000, 'o'));
        CHeldRun run({m_folders.src.string(), m_folders.dst.string(), "B.TQD"}, m_folders.root, true, 0,
                     [sync](FileReplace::EStep step, uint64_t) {
                         if (step == sync)
                             kill(getpid(), SIGTERM);
                         return 0;
                     });
        const Outcome outcome = run.Finish();

        ASSERT_TRUE(outcome.exited) << outcome.err;
        EXPECT_EQ(outcome.exitCode, 128 + SIGTERM);
        EXPECT_EQ(outcome.out, target.string() + " created.\n");
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(ReadFile(target) == ContentOf("B.TQD"));
    }
}

// New targets are put in place unsynced, each file system they went to synced once at the end;
// a sync that fails there is told and fails the run, its files told "created." all the same.
TEST_F(DirFerryCopierTest, NewTargetsAreSyncedOnceForAllAtTheEnd)
{
    std::vector<FileReplace::EStep> steps;
    FileReplace::SetStepHook([&](FileReplace::EStep step, uint64_t) {
        steps.push_back(step);
        return 0;
    });
    CFileCopier copier;
    for (const char* name : {"B.TQD", "c.tqdx", "noext"})
    {
        EXPECT_EQ(copier.Copy((m_folders.src / name).string(), (m_folders.dst / name).string()), CFileCopier::Result::Copied);
    }
    EXPECT_EQ(copier.SyncWritten(), "");
    FileReplace::SetStepHook(nullptr);
    using FileReplace::EStep;
    EXPECT_EQ(steps, (std::vector<EStep>{EStep::Write, EStep::Rename, EStep::Write, EStep::Rename, EStep::Write,
                                         EStep::Rename, EStep::SyncFileSystem}));
    for (const char* name : {"B.TQD", "c.tqdx", "noext"})
        EXPECT_TRUE(ReadFile(m_folders.dst / name) == ContentOf(name)) << name;

    fs::remove(m_folders.dst / "B.TQD");
    CHeldRun run({m_folders.src.string(), m_folders.dst.string(), "B.TQD"}, m_folders.root, true, 0,
                 [](FileReplace::EStep step, uint64_t) { return step == FileReplace::EStep::SyncFileSystem ? EIO : 0; });
    const Outcome failed = run.Finish();
    ASSERT_TRUE(failed.exited);
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_EQ(failed.out, (m_folders.dst / "B.TQD").string() + " created.\n");
    EXPECT_EQ(failed.err, "DirFerry: cannot write the copies in " + m_folders.dst.string() + " to disk: Input/output error\n");
}

// A copy to a new file on a file system without unnamed files, killed while its bytes go in,
// leaves its hidden file; the next run, from and to any folders, removes it before anything
// else, so the target folder holds nothing new and nothing of it is copied on.
TEST_F(DirFerryTreeTest, AHiddenFileThatAKilledRunLeftIsRemovedByTheNextRun)
{
    {
        CHeldRun run({m_folders.src.string(), m_folders.dst.string(), "a.tqd"}, m_folders.root, false);
        ASSERT_TRUE(run.AwaitHeld());
        run.Signal(SIGKILL);
        EXPECT_EQ(run.Finish().signal, SIGKILL);
    }
    const std::vector<std::string> left = NamesIn(m_folders.dst);
    ASSERT_EQ(left.size(), 1u) << "the killed copy's hidden file";
    EXPECT_EQ(left[0].rfind(".a.tqd.", 0), 0u) << left[0];

    fs::create_directory(m_folders.root / "elsewhere");
    const Outcome next = RunDirFerry({m_folders.src.string(), (m_folders.root / "elsewhere").string(), "B.TQD"},
                                     m_folders.root, {});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(NamesIn(m_folders.dst), std::vector<std::string>{});
    EXPECT_EQ(CopiesLeft(m_folders.root / "state"), std::vector<std::string>{}) << "its record gone too";
}

// Another writer replaces the target while it is copied (just before the new file takes its
// place): the copy goes to the file now there; a name that moves again fails with words that
// say so, and the last writer's file stays.
TEST_F(DirFerryCopierTest, ATargetReplacedWhileItIsCopiedIsFoundAnewOnce)
{
    for (const bool always : {false, true})
    {
        SCOPED_TRACE(always ? "replaced at every try" : "replaced once");
        const fs::path target = m_folders.dst / "B.TQD";
        WriteFile(target, std::string(5000, 'o'));
        int replaced = 0;
        FileReplace::SetStepHook([&](FileReplace::EStep step, uint64_t) {
            if (step == FileReplace::EStep::Rename && (always || replaced == 0))
            {
                const fs::path other = m_folders.dst / "writer.tmp";
                WriteFile(other, "the other writer's " + std::to_string(++replaced));
                fs::rename(other, target);
            }
            return 0;
        });
        CFileCopier copier;
        const CFileCopier::Result result = copier.Copy((m_folders.src / "B.TQD").string(), target.string());
        FileReplace::SetStepHook(nullptr);
        if (always)
        {
            EXPECT_EQ(result, CFileCopier::Result::Failed);
            EXPECT_EQ(copier.Error(), target.string() + " was replaced while it was copied");
            EXPECT_EQ(replaced, 2);
            EXPECT_EQ(ReadFile(target), "the other writer's 2");
        }
        else
        {
            EXPECT_EQ(result, CFileCopier::Result::Copied) << copier.Error();
            EXPECT_EQ(replaced, 1);
            EXPECT_TRUE(ReadFile(target) == ContentOf("B.TQD"));
        }
        EXPECT_EQ(NamesIn(m_folders.dst), std::vector<std::string>{"B.TQD"});
    }
}

// Two runs at once from two sources onto the same 40 older targets with one name each, three
// rounds: neither tells an error, and every target is whole, one source's or the other's.
TEST_F(DirFerryTreeTest, TwoRunsAtOnceOntoTheSameOlderTargets)
{
    const fs::path sources[2] = {m_folders.root / "one", m_folders.root / "two"};
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".tqd");
    const auto bytesOf = [](int source, const std::string& name) {
        return name + std::string(64 << 10, source == 0 ? '1' : '2');
    };
    for (int source = 0; source < 2; ++source)
    {
        fs::create_directory(sources[source]);
        for (const std::string& name : names)
            WriteFile(sources[source] / name, bytesOf(source, name));
    }
    for (const std::string& name : names)
        WriteFile(m_folders.dst / name, "older");
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        int out[2] = {-1, -1}, err[2] = {-1, -1};
        pid_t runs[2] = {-1, -1};
        for (int source = 0; source < 2; ++source)
            runs[source] = StartDirFerry({sources[source].string(), m_folders.dst.string(), "*.tqd"}, m_folders.root, {},
                                         nullptr, out[source], err[source]);
        for (int source = 0; source < 2; ++source)
        {
            ASSERT_GT(runs[source], 0);
            const Outcome outcome = Collect(runs[source], out[source], err[source]);
            ASSERT_TRUE(outcome.exited);
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            EXPECT_EQ(outcome.err, "");
            EXPECT_EQ(outcome.out, Created(m_folders.dst.string() + "/", names));
        }
        EXPECT_EQ(NamesIn(m_folders.dst), names) << "something beside the targets";
        for (const std::string& name : names)
        {
            const std::string bytes = ReadFile(m_folders.dst / name);
            EXPECT_TRUE(bytes == bytesOf(0, name) || bytes == bytesOf(1, name)) << name << ": " << bytes.size() << " bytes";
        }
    }
}

// The version check of a source, by its status before and after the copy.
TEST(DirFerryVersionTest, ASourceIsTheSameVersionOnlyWithItsSizeAndChangeTimeToTheNanosecond)
{
    struct stat opened = {};
    opened.st_size = 4096;
    opened.st_ctim = {1700000000, 500};
    struct SCase
    {
        const char* what;
        void (*change)(struct stat&);
        bool same;
    };
    const SCase cases[] = {
        {"as it was", [](struct stat&) {}, true},
        {"another size", [](struct stat& st) { st.st_size += 1; }, false},
        {"changed a second later", [](struct stat& st) { st.st_ctim.tv_sec += 1; }, false},
        {"changed in the same second", [](struct stat& st) { st.st_ctim.tv_nsec += 1; }, false},
    };
    for (const SCase& c : cases)
    {
        struct stat now = opened;
        c.change(now);
        EXPECT_EQ(CFileCopier::SameVersion(opened, now), c.same) << c.what;
    }
}
} // namespace
