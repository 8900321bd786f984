/*
 * Runs a piece of test work in a forked child that has given up root for an ordinary test user,
 * and brings the outcome back to the parent. The accounts are made on demand by the system's tools
 * under a lock file, and a check of the finished state, not the tools' exit codes, decides whether
 * that worked. Parent and child share one pipe: its first byte tells whether the switch succeeded,
 * the rest is the report or the reason. Lookups, account making and the state folder come before
 * the fork, because they may need root and the child should do little but its work.
 */
#include "tests/support/AsUser.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Test programs run side by side (ctest -j): the users are made by one at a time.
const char kMakingLock[] = "/tmp/.tessaro-test-users.lock";
// How long a run as the user may take before it counts as hung.
constexpr int kRunBoundSeconds = 300;

std::optional<STestUser> LookUpUser(const char* name)
{
    // The entry's strings live in buffer, so only the numeric ids are taken from it; the name
    // comes from the argument.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    STestUser user;
    user.name = name;
    user.uid = found->pw_uid;
    user.gid = found->pw_gid;
    // getgrouplist takes the room in count and leaves the number of groups there. For a user in 70
    // groups the first call fails and sets count to 70, and the second call fits. For a user in 2
    // groups the final resize cuts the 64 slots to 2, so no zero-filled slot remains to pass for
    // group 0.
    int count = 64;
    user.groups.resize(count);
    if (::getgrouplist(name, user.gid, user.groups.data(), &count) < 0) {
        user.groups.resize(count);
        if (::getgrouplist(name, user.gid, user.groups.data(), &count) < 0)
            return std::nullopt;
    }
    user.groups.resize(count);
    return user;
}

std::optional<gid_t> LookUpGroup(const char* name)
{
    // As with users, a failed lookup and an unknown name give the same empty result.
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->gr_gid;
}

bool IsMember(const STestUser& user, gid_t group)
{
    // The user's own group counts too, since getgrouplist puts the gid it is given into the list.
    return std::find(user.groups.begin(), user.groups.end(), group) != user.groups.end();
}

// True when the users and the group are there as the tests need them.
bool Complete()
{
    // The tests rest on the contrast between the two users: one in the group, one outside it,
    // neither root and not sharing a uid. The lookups are made afresh on each call, so this can be
    // asked again after the tools have run.
    const std::optional<gid_t> lab = LookUpGroup(kLabGroup);
    const std::optional<STestUser> saver = LookUpUser(kSaverUser);
    const std::optional<STestUser> colleague = LookUpUser(kColleagueUser);
    return lab && saver && colleague && IsMember(*saver, *lab) && !IsMember(*colleague, *lab)
           && saver->uid != 0 && colleague->uid != 0 && saver->uid != colleague->uid;
}

// Runs one of the system's user tools; its messages are added to problem when it fails.
bool RunTool(const std::vector<std::string>& arguments, std::string& problem)
{
    // The tool is sought in fixed folders, not through PATH, which may leave out the sbin folders.
    // The first executable match wins.
    std::string program;
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        if (::access((folder + arguments[0]).c_str(), X_OK) == 0) {
            program = folder + arguments[0];
            break;
        }
    }
    if (program.empty()) {
        problem += arguments[0] + " is not installed; ";
        return false;
    }
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return false;
    // Both pipe ends are close-on-exec, but the copies made by dup2 are not, so the tool keeps the
    // pipe only as its standard output and error.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    // The pointers lead into the strings of arguments, which must stay unchanged until the spawn
    // returns. The null at the end marks the end of the list.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, hence strerror(spawned)
    // below.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    // Reading to the end comes before waitpid: a tool that fills the pipe would otherwise block
    // while this process waits for it. The end is seen only because the parent has closed its own
    // write end.
    std::string said;
    char chunk[512];
    ssize_t n = 0;
    while ((n = ::read(output[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            said.append(chunk, static_cast<size_t>(n));
    ::close(output[0]);
    if (spawned != 0) {
        problem += program + " could not start: " + std::strerror(spawned) + "; ";
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    problem += program + " failed: " + said + "; ";
    return false;
}

// Makes what is missing of the users and the group. A tool that fails because another test
// program made the same a moment before is no failure: what counts is what is there after.
bool MakeUsers(std::string& problem)
{
    // The usual case, with all in place, needs neither root nor the lock.
    if (Complete())
        return true;
    if (::geteuid() != 0) {
        problem += std::string("the test users ") + kSaverUser + " and " + kColleagueUser + " and the group "
                   + kLabGroup + " are missing and only root can make them; ";
        return false;
    }
    // flock blocks until the other holder is done. The file itself stays behind; closing the
    // descriptor is what releases the lock.
    const int lock = ::open(kMakingLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        // The message is built before close, which could change errno.
        problem += std::string("cannot lock ") + kMakingLock + ": " + std::strerror(errno) + "; ";
        if (lock >= 0)
            ::close(lock);
        return false;
    }
    // Each item is looked up again under the lock, as another program may have made it during the
    // wait. Results of the tools are ignored here, but their messages stay in problem even if all
    // ends well, so callers must judge by the returned value, not by an empty text.
    if (!LookUpGroup(kLabGroup))
        RunTool({"groupadd", "--system", kLabGroup}, problem);
    for (const char* name : {kSaverUser, kColleagueUser}) {
        if (!LookUpUser(name))
            RunTool({"useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                     "/usr/sbin/nologin", name},
                    problem);
    }
    // Looked up only now, since the steps above may have just made them. The --append option keeps
    // the saver's other groups.
    const std::optional<gid_t> lab = LookUpGroup(kLabGroup);
    const std::optional<STestUser> saver = LookUpUser(kSaverUser);
    if (lab && saver && !IsMember(*saver, *lab))
        RunTool({"usermod", "--append", "--groups", kLabGroup, kSaverUser}, problem);
    ::close(lock);
    if (Complete())
        return true;
    problem += std::string("the test users and their group are not as the tests need them (") + kSaverUser
               + " in " + kLabGroup + ", " + kColleagueUser + " not); ";
    return false;
}

void WriteAll(int fd, const std::string& text)
{
    // A write may take only part of the text, so the loop goes on from where it stopped. Any error
    // other than an interruption ends it silently.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// In the child: takes on the user for good. Empty when it did, else why not.
std::string BecomeUser(const STestUser& user)
{
    // The order matters: groups first, then gid, then uid. Once the uid is no longer root's, the
    // process may not change its groups or gid freely. Real, effective and saved ids are all set,
    // so none keeps the old value.
    if (::setgroups(user.groups.size(), user.groups.data()) != 0)
        return std::string("setgroups: ") + std::strerror(errno);
    if (::setresgid(user.gid, user.gid, user.gid) != 0)
        return std::string("setresgid: ") + std::strerror(errno);
    if (::setresuid(user.uid, user.uid, user.uid) != 0)
        return std::string("setresuid: ") + std::strerror(errno);
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (::getresuid(&ruid, &euid, &suid) != 0 || ruid != user.uid || euid != user.uid || suid != user.uid)
        return "the user ids did not change";
    if (::getresgid(&rgid, &egid, &sgid) != 0 || rgid != user.gid || egid != user.gid || sgid != user.gid)
        return "the group ids did not change";
    // No way back: a child that could become root again would not meet the user's checks.
    if (::setresuid(0, 0, 0) == 0 || ::setresgid(0, 0, 0) == 0)
        return "root could be taken back";
    // Readable to the sanitizers and debuggers as before.
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    return {};
}
} // namespace

std::optional<STestUser> FindTestUser(const char* name, std::string* problem)
{
    // Text is gathered locally so that problem may be null; when given, it is overwritten, not
    // appended to.
    std::string why;
    std::optional<STestUser> user;
    if (MakeUsers(why))
        user = LookUpUser(name);
    if (!user)
        why += std::string("no user ") + name;
    if (problem)
        *problem = why;
    return user;
}

std::optional<gid_t> FindTestGroup(const char* name, std::string* problem)
{
    std::string why;
    std::optional<gid_t> gid;
    if (MakeUsers(why))
        gid = LookUpGroup(name);
    if (!gid)
        why += std::string("no group ") + name;
    if (problem)
        *problem = why;
    return gid;
}

::testing::AssertionResult SAsUserRun::Passed() const
{
    // Checked first, because without the switch the exit code and signal say nothing about the
    // work. The exit code check also catches the initial -1.
    if (!switched)
        return ::testing::AssertionFailure() << "did not run as the test user: " << problem;
    if (signal != 0)
        return ::testing::AssertionFailure() << "the run as the test user ended by signal " << signal << " ("
                                             << strsignal(signal) << ")" << (problem.empty() ? "" : ": ") << problem;
    if (exitCode != 0)
        return ::testing::AssertionFailure() << "the run as the test user failed (exit " << exitCode << ")"
                                             << (problem.empty() ? "" : ": ") << problem;
    return ::testing::AssertionSuccess();
}

std::string UserStateHome(const char* name)
{
    const std::optional<STestUser> user = FindTestUser(name);
    const char* tmp = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is ignored. With /t the folder is /t/tessaro-state-tessaro-saver;
    // without it, process 4711 uses /tmp/tessaro-state-tessaro-saver-4711.
    const bool own = tmp && tmp[0] == '/';
    const std::string folder = std::string(own ? tmp : "/tmp") + "/tessaro-state-" + name +
                               (own ? std::string() : "-" + std::to_string(::getpid()));
    // Ownership is handed over only when this call made the folder; one that exists is left as it
    // is.
    if (::mkdir(folder.c_str(), 0700) == 0 && user)
        (void)!::chown(folder.c_str(), user->uid, user->gid);
    // After the hand-over the folder no longer belongs to this process, so when root runs this
    // only the folders above it are opened and it stays at 0700.
    OpenWayTo(folder);
    return folder;
}

SAsUserRun RunAsUser(const char* name, const std::function<void(std::string& report)>& work)
{
    SAsUserRun run;
    const std::optional<STestUser> user = FindTestUser(name, &run.problem);
    if (!user)
        return run;
    const std::string state = UserStateHome(name);
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        run.problem = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    // What the child's standard streams still hold would be written twice.
    std::fflush(nullptr);
    // The child works on a copy of the memory: what the work changes in captured variables never
    // reaches the caller. Only the pipe and the exit status do.
    const pid_t child = ::fork();
    if (child < 0) {
        run.problem = std::string("fork: ") + std::strerror(errno);
        ::close(channel[0]);
        ::close(channel[1]);
        return run;
    }
    if (child == 0) {
        ::close(channel[0]);
        const std::string refused = BecomeUser(*user);
        if (!refused.empty()) {
            // F plus a reason means the switch failed, for example "Fsetgroups: ...", which the
            // parent turns into "cannot become ...".
            WriteAll(channel[1], "F" + refused);
            ::_exit(2);
        }
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        // Sent before the work starts, so a crash inside it still counts as having run as the
        // user.
        WriteAll(channel[1], "S");
        // Only the checks of the work count: the test may have failed before the fork.
        const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()
                                                  ? ::testing::UnitTest::GetInstance()->current_test_info()->result()
                                                  : nullptr;
        const auto failedParts = [result] {
            int failed = 0;
            for (int i = 0; result && i < result->total_part_count(); ++i)
                failed += result->GetTestPartResult(i).failed() ? 1 : 0;
            return failed;
        };
        const int failedBefore = failedParts();
        // Exit codes: 0 for success, 1 for a failed check, 2 for a refused switch, 3 for an
        // exception, which takes precedence over failed checks.
        int code = 0;
        std::string report;
        try {
            work(report);
        }
        catch (const std::exception& e) {
            report += std::string("\nthrew: ") + e.what();
            code = 3;
        }
        catch (...) {
            report += "\nthrew";
            code = 3;
        }
        WriteAll(channel[1], report);
        ::close(channel[1]);
        // _exit skips the usual flushing of streams, so it is done by hand.
        std::fflush(nullptr);
        if (code == 0 && failedParts() > failedBefore)
            code = 1;
        ::_exit(code);
    }
    ::close(channel[1]);
    // A child that hangs (a lock some other thread held at the fork) ends the run, not the test
    // program: the bound is far past what any work here takes, even under load.
    std::string said;
    bool hung = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunBoundSeconds);
    for (;;) {
        // The time left is worked out anew each round, so interruptions and partial reads cannot
        // stretch the bound.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            hung = true;
            ::kill(child, SIGKILL);
            break;
        }
        pollfd ready{channel[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        // A timeout goes back to the top, where the deadline check kills the child.
        if (polled <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(channel[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the child's write end is closed, so the message is complete.
        if (n <= 0)
            break;
        said.append(chunk, static_cast<size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            run.problem = std::string("waitpid: ") + std::strerror(errno);
            return run;
        }
    }
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    if (hung) {
        // A killed child may have sent S already; what it wrote is still kept.
        run.switched = !said.empty() && said[0] == 'S';
        if (run.switched)
            run.report = said.substr(1);
        run.problem = "the child did not end within " + std::to_string(kRunBoundSeconds) + " s and was killed";
    }
    else if (said.empty()) {
        run.problem = "the child ended before it took on the user";
    }
    else if (said[0] == 'F') {
        run.problem = "cannot become " + std::string(name) + ": " + said.substr(1);
    }
    else {
        run.switched = true;
        run.report = said.substr(1);
        // The exception's line is the last in the report: "abc\nthrew: full" gives "the work
        // threw: full".
        if (run.exitCode == 3)
            run.problem = "the work " + run.report.substr(run.report.rfind('\n') + 1);
    }
    return run;
}

bool OpenWayTo(const std::string& path)
{
    bool opened = true;
    const uid_t self = ::geteuid();
    // The search starts at 1 to skip the root: /a/b/c yields /a, /a/b and then the whole path,
    // where find returns npos and the loop ends.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = end == std::string::npos ? path : path.substr(0, end);
        struct stat st;
        // Folders of other owners, plain files and paths that do not exist are passed over and do
        // not make the result false. The chmod stands before "&& opened" so that it still runs
        // after an earlier failure.
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == self
            && (st.st_mode & S_IXOTH) == 0)
            opened = ::chmod(folder.c_str(), (st.st_mode & 07777) | S_IXOTH) == 0 && opened;
        if (end == std::string::npos)
            break;
    }
    return opened;
}
