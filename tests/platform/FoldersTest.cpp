/*
 * Checks how the folder functions find, make and name paths: the program's own folder, the
 * documents, data, config, temporary and runtime folders, absolute paths, path splitting,
 * temporary files and the check for a readable file. Tests on the FoldersTest fixture work inside
 * a temporary environment; they change variables, files or the working folder and compare the
 * answer with a path built from that environment. Environment variables and the working folder
 * belong to the whole process, so a step sees what earlier steps set, and their order matters. The
 * helpers IsFolder and IsFile ask the file system directly, so results are not judged by the
 * functions under test.
 */
#include "platform/Folders.h"

#include "tests/support/AsUser.h"
#include "tests/support/TempEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Follows links, so a link to a folder counts as a folder. A path that cannot be examined counts
// as none.
bool IsFolder(const CString& path)
{
    struct stat st;
    return ::stat(path.GetString(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Accepts regular files only, after following links; folders, devices and missing paths give
// false.
bool IsFile(const CString& path)
{
    struct stat st;
    return ::stat(path.GetString(), &st) == 0 && S_ISREG(st.st_mode);
}

// The test framework builds a new fixture object for each test, so each one starts with its own
// environment and sees no files of another.
class FoldersTest : public testing::Test
{
protected:
    // Replaces the whole file, since opening the stream truncates it. The stream is a temporary
    // that closes at the end of the statement, so the text is on disk before the next lookup reads
    // it.
    void WriteUserDirs(const std::string& text)
    {
        std::ofstream((m_env.GetConfigHome() + "/user-dirs.dirs").Str()) << text;
    }

    CTempEnvironment m_env;
};

TEST_F(FoldersTest, ApplicationDirectoryHoldsTheRunningProgram)
{
    const CString folder = GetApplicationDirectory();
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_EQ(folder[0], '/');
    // Without a slash at the end, a caller can append "/" and a name, as the next check does.
    EXPECT_NE(folder[folder.GetLength() - 1], '/');
    // The C library takes this name from the command line, after the last slash. The check
    // therefore holds when the program is started under its own file name.
    EXPECT_TRUE(IsFile(folder + "/" + program_invocation_short_name));
}

TEST_F(FoldersTest, DocumentsFolderFromUserDirsElseHomeDocuments)
{
    // The test has written no user-dirs.dirs yet, so this is the fallback.
    EXPECT_EQ(GetPersonalDocumentsFolder(), m_env.GetHome() + "/Documents");

    // After the compiler has read the literal, the entry is "$HOME/Meine \"Texte\"/" with its
    // backslashes. The result has $HOME replaced, the backslashes gone and the last slash dropped;
    // the comment line and the desktop entry are passed over.
    WriteUserDirs("# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Meine \\\"Texte\\\"/\"\n");
    EXPECT_EQ(GetPersonalDocumentsFolder(), m_env.GetHome() + "/Meine \"Texte\"");

    WriteUserDirs("XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    EXPECT_EQ(GetPersonalDocumentsFolder().Str(), "/srv/docs");

    WriteUserDirs("XDG_DOCUMENTS_DIR=\"relative/docs\"\n");   // not a valid entry
    EXPECT_EQ(GetPersonalDocumentsFolder(), m_env.GetHome() + "/Documents");
}

TEST_F(FoldersTest, DataAndConfigFoldersFollowXdgVariables)
{
    // First the variables as the environment set them; then one is unset and the other empty, and
    // both cases must give the default below the home folder.
    EXPECT_EQ(GetLocalAppDataFolder(), m_env.GetDataHome());
    EXPECT_EQ(GetUserConfigFolder(), m_env.GetConfigHome());
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(GetLocalAppDataFolder(), m_env.GetHome() + "/.local/share");
    EXPECT_EQ(GetUserConfigFolder(), m_env.GetHome() + "/.config");
}

TEST_F(FoldersTest, AbsolutePathAgainstCurrentDirectory)
{
    const CString work = m_env.GetWorkFolder();
    EXPECT_EQ(GetAbsolutePath("a.ini"), work + "/a.ini");
    EXPECT_EQ(GetAbsolutePath("./sub//b.ini"), work + "/sub/b.ini");
    // ".." is kept. Taking it out together with the name before it would lead elsewhere if that
    // name were a link.
    EXPECT_EQ(GetAbsolutePath("../x"), work + "/../x");
    EXPECT_EQ(GetAbsolutePath("/etc/./xdg/").Str(), "/etc/xdg");
    EXPECT_EQ(GetFolderOfPath("/a/b.ini").Str(), "/a");
    // The root keeps its slash, so a file in "/" can be told from a bare name, whose folder is
    // empty.
    EXPECT_EQ(GetFolderOfPath("/b.ini").Str(), "/");
    EXPECT_EQ(GetFolderOfPath("b.ini").Str(), "");
}

// In a working folder that was removed there is nothing to resolve a relative path against: it
// comes back relative, so that a caller can tell; absolute paths are made clean as ever.
TEST_F(FoldersTest, ARelativePathStaysRelativeWhenTheWorkingFolderIsGone)
{
    // The folder is made, entered and then removed by its absolute path. Linux allows this for an
    // empty folder and leaves the process in a place that no longer has a path.
    const CString gone = m_env.GetWorkFolder() + "/gone";
    ASSERT_EQ(::mkdir(gone.GetString(), 0700), 0);
    ASSERT_EQ(::chdir(gone.GetString()), 0);
    ASSERT_EQ(::rmdir(gone.GetString()), 0);
    EXPECT_EQ(GetAbsolutePath("same.tqd").Str(), "same.tqd");
    EXPECT_EQ(GetAbsolutePath("/data/./same.tqd").Str(), "/data/same.tqd");
    // Goes back to a folder that exists, so that what runs afterwards can use relative paths
    // again.
    ASSERT_EQ(::chdir(m_env.GetWorkFolder().GetString()), 0);
}

// One rule for the temporary folder: TMPDIR counts when it is absolute, for temporary files as for
// the private runtime folder made in it; relative or empty, both use /tmp.
TEST_F(FoldersTest, ARelativeTmpdirIsIgnoredByEveryUseOfTheTemporaryFolder)
{
    // The account's name in the user database is the ending expected for the private runtime
    // folder.
    const CString user = CString(::getpwuid(::getuid())->pw_name);
    // The value for TMPDIR and the folder expected from it. The second case shows that slashes at
    // the end are dropped.
    const struct
    {
        std::string tmpdir;
        CString folder;
    } cases[] = {
        {m_env.GetTempFolder().Str(), m_env.GetTempFolder()},
        {m_env.GetTempFolder().Str() + "//", m_env.GetTempFolder()},
        {"tmp", "/tmp"},
        {"", "/tmp"},
    };
    // Makes the relative "tmp" a real, private folder in the working folder. It is then passed
    // over for being relative, not for being missing.
    ASSERT_EQ(::mkdir("tmp", 0700), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir);
        ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
        EXPECT_EQ(GetTempFolder(), c.folder);
        // An empty folder argument means the temporary folder, so both uses must agree on the same
        // rule.
        const CString file = CreateTempFile(CString(), "tessaro-test");
        EXPECT_EQ(GetFolderOfPath(file), c.folder);
        ::unlink(file.GetString());
        // Only the fallback's name: /tmp/runtime-<user> is not this test's to make.
        if (c.folder != "/tmp") {
            EXPECT_EQ(GetPrivateRuntimeFolder(), c.folder + "/runtime-" + user);
        }
    }
    ::setenv("TMPDIR", m_env.GetTempFolder().GetString(), 1);
}

// The toolkit is given the runtime folder the program's rule chose: the one set where it is
// usable, else the private one (a relative WAYLAND_DISPLAY then named where it was found);
// nothing where no folder can be had.
TEST_F(FoldersTest, TheToolkitIsGivenTheRuntimeFolderOfTheProgramsRule)
{
    const CString runtime = m_env.GetRuntimeFolder();
    // Mode 0755 lets other users read and enter this folder, which is enough for it to be turned
    // down as a runtime folder.
    const CString open = m_env.GetRoot() + "/open";
    ASSERT_EQ(::mkdir(open.GetString(), 0755), 0);
    const CString user = CString(::getpwuid(::getuid())->pw_name);
    const CString fallback = m_env.GetTempFolder() + "/runtime-" + user;
    const char* savedWayland = std::getenv("WAYLAND_DISPLAY");
    // The value is copied because later setenv calls may change or free what getenv pointed to.
    // The old pointer is then used only to tell whether the variable was set.
    const std::string wayland = savedWayland ? savedWayland : "";
    // When an existing folder is turned down, a relative display name would be looked up in the
    // new folder and not be found. So "wayland-1" becomes the full path in the old folder, while
    // an absolute name stays. With the variable unset or relative there is no old folder to name,
    // and the display stays as it was.
    const struct
    {
        const char* name;
        const char* runtime;   // nullptr: unset
        const char* waylandDisplay;
        CString runtimeAfter;
        std::string waylandAfter;
    } cases[] = {
        {"usable", runtime.GetString(), "wayland-1", runtime, "wayland-1"},
        {"unset", nullptr, "wayland-1", fallback, "wayland-1"},
        {"relative", "run", "wayland-1", fallback, "wayland-1"},
        {"open to others", open.GetString(), "wayland-1", fallback, open.Str() + "/wayland-1"},
        {"open to others, absolute display", open.GetString(), "/elsewhere/w", fallback, "/elsewhere/w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runtime)
            ::setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("WAYLAND_DISPLAY", c.waylandDisplay, 1);
        SetRuntimeFolderForToolkit();
        EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), c.runtimeAfter.GetString());
        EXPECT_STREQ(std::getenv("WAYLAND_DISPLAY"), c.waylandAfter.c_str());
        // The fallback folder must exist as well, not just be named in the variable.
        EXPECT_TRUE(IsFolder(c.runtimeAfter));
    }
    // No folder to be had (a link stands at the private one's place): nothing is set.
    ::rmdir(fallback.GetString());
    // The link points to a folder that was usable under its own path, yet it is refused because it
    // is a link. The private folder from the loop was removed first to free its name.
    ASSERT_EQ(::symlink(runtime.GetString(), fallback.GetString()), 0);
    ::unsetenv("XDG_RUNTIME_DIR");
    SetRuntimeFolderForToolkit();
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
    ::unlink(fallback.GetString());
    if (savedWayland)
        ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    else
        ::unsetenv("WAYLAND_DISPLAY");
}

// Needs no environment: the functions work on the text of the path alone, and none of these files
// exists.
TEST(FolderPathTest, FileNameAndTitleSplitAtBothSeparators)
{
    // The title loses only the last extension, so "archive.tar.gz" gives "archive.tar". A dot in a
    // folder's name is no extension, as in "/a.b/noext", and a path that ends in a separator has
    // neither name nor title.
    const struct
    {
        const char* path;
        const char* name;
        const char* title;
    } cases[] = {
        {"/home/user/cal/SN1234.map", "SN1234.map", "SN1234"},
        {"C:\\Program Files\\Tessaro\\ScanHead.map", "ScanHead.map", "ScanHead"},
        {"D:/mixed\\dir/uncal.tqh", "uncal.tqh", "uncal"},
        {"uncal.tqh", "uncal.tqh", "uncal"},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar"},
        {"/a.b/noext", "noext", "noext"},
        {"folder\\", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileNameOfPath(c.path).Str(), c.name) << c.path;
        EXPECT_EQ(GetFileTitleOfPath(c.path).Str(), c.title) << c.path;
    }
}

TEST_F(FoldersTest, CreateFolderPathMakesEveryLevel)
{
    EXPECT_TRUE(CreateFolderPath("one/two/three"));
    EXPECT_TRUE(IsFolder("one/two/three"));
    EXPECT_TRUE(CreateFolderPath("one/two"));   // already there
    // A regular file in the way makes the call fail, both as the last level and as a level above
    // it.
    std::ofstream("file") << "x";
    EXPECT_FALSE(CreateFolderPath("file"));
    EXPECT_FALSE(CreateFolderPath("file/below"));
}

TEST_F(FoldersTest, ATestEnvironmentLivesInTheTemporaryFolder)
{
    // m_env points TMPDIR at its own temporary folder.
    const CTempEnvironment inner;
    // The inner environment's root lies directly in the outer one's temporary folder, not in the
    // system's.
    EXPECT_EQ(GetFolderOfPath(inner.GetRoot()), m_env.GetTempFolder());
}

TEST_F(FoldersTest, TempFilesAreCreatedWithUniqueNames)
{
    // Two calls with the same prefix must differ, and both files must exist: the name is taken by
    // creating the file, not merely proposed.
    const CString first = CreateTempFile(m_env.GetWorkFolder(), "scan");
    const CString second = CreateTempFile(m_env.GetWorkFolder(), "scan");
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(IsFile(first));
    EXPECT_TRUE(IsFile(second));
    EXPECT_EQ(GetFolderOfPath(first), m_env.GetWorkFolder());

    const char* saved = std::getenv("TMPDIR");
    const std::string oldTemp = saved ? saved : "";
    ::setenv("TMPDIR", m_env.GetRoot().GetString(), 1);
    // Without arguments the folder comes from TMPDIR at the time of the call. The old value is put
    // back before the result is looked at.
    const CString inTemp = CreateTempFile();
    if (saved)
        ::setenv("TMPDIR", oldTemp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(GetFolderOfPath(inTemp), m_env.GetRoot());
    EXPECT_TRUE(IsFile(inTemp));

    // A missing folder is not made on the way; the failure shows as an empty path.
    EXPECT_TRUE(CreateTempFile(m_env.GetRoot() + "/missing").IsEmpty());

    // A suffix follows the random part; the folder defaults to the temporary folder.
    const CString copy = CreateTempFile(CString(), "tqd_", ".tmp");
    EXPECT_EQ(GetFolderOfPath(copy), m_env.GetTempFolder());
    const CString name = GetFileNameOfPath(copy);
    EXPECT_EQ(name.Left(4), "tqd_");
    EXPECT_EQ(name.Right(4), ".tmp");
    // Four characters of prefix, six random ones and four of suffix make 14.
    EXPECT_EQ(name.GetLength(), 14);
    struct stat st;
    ASSERT_EQ(::stat(copy.GetString(), &st), 0);
    // Only the owner may read or write the new file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
} // namespace

namespace
{
// What a path is, told from its status before anything is opened: a FIFO without a writer would
// block an open for reading, so a check that opened it would not come back. Root opens a file of
// mode 0 all the same; a user is refused it.
TEST_F(FoldersTest, AReadableFileIsToldApartFromEveryOtherKindOfPath)
{
    const CString work = m_env.GetWorkFolder();
    std::ofstream((work + "/scan.tqd").Str()) << "x";
    std::ofstream((work + "/locked.tqd").Str()) << "x";
    ::chmod((work + "/locked.tqd").GetString(), 0);
    ASSERT_EQ(::mkfifo((work + "/fifo").GetString(), 0600), 0);
    ::mkdir((work + "/folder").GetString(), 0700);
    // Binding the socket is what creates its node in the file system; nothing listens or connects.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (work + "/socket").Str();
    // The path must be shorter than the field, not equal to it: copy adds no terminating null, so
    // the null comes from the zeroed structure.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::symlink("/dev/null", (work + "/device.tqd").GetString());
    ::chmod((work + "/scan.tqd").GetString(), 0644);
    // The check below also runs as another user, who needs to pass through every folder above the
    // files. Otherwise the cases would end at a folder and not at the file in question.
    ASSERT_TRUE(OpenWayTo(work.Str()));

    // The list is the same for both runs except for the file of mode 0, whose answer depends on
    // who asks.
    const auto check = [&](bool asUser) {
        // A path that goes on below a regular file counts as not found, and so does the empty
        // path. "device.tqd" is a link to /dev/null: the link is followed and what it leads to
        // decides, not the name.
        const struct
        {
            CString path;
            EFileFailure check;
        } cases[] = {
            {work + "/scan.tqd", EFileFailure::None},
            {work + "/missing.tqd", EFileFailure::NotFound},
            {work + "/scan.tqd/inside.tqd", EFileFailure::NotFound},
            {CString(), EFileFailure::NotFound},
            {work + "/folder", EFileFailure::Folder},
            {work + "/fifo", EFileFailure::NotAFile},
            {work + "/socket", EFileFailure::NotAFile},
            {work + "/device.tqd", EFileFailure::NotAFile},
            {work + "/locked.tqd", asUser ? EFileFailure::AccessDenied : EFileFailure::None},
        };
        for (const auto& c : cases)
            EXPECT_EQ(CheckReadableFile(c.path), c.check) << c.path.Str() << (asUser ? " as a user" : " as root");
    };
    // The expectations for root hold only if the test itself runs as root, so this run is left out
    // otherwise. The run as a user follows in either case.
    if (::geteuid() == 0)
        check(false);
    const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) { check(true); });
    EXPECT_TRUE(run.Passed());
    ::close(listener);
}
} // namespace
