#include "platform/RegistryStore.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/ProfileStore.h"
#include "tests/support/AsUser.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/TempEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const CString kSerial = "Software\\Veltrion\\Tessaro DFM\\Serial";

void WriteBytes(const CString& path, const std::string& bytes)
{
    ASSERT_TRUE(CreateFolderPath(GetFolderOfPath(path)));
    WriteFileBytes(path.Str(), bytes);
}

std::string ReadBytes(const CString& path)
{
    return ReadFileBytes(path.Str()).value_or(std::string());
}

class RegistryStoreTest : public testing::Test
{
protected:
    CString UserFile() const { return m_env.GetConfigHome() + "/Veltrion/Tessaro DFM/registry.ini"; }
    CString MachineFile() const { return m_env.GetMachineConfig() + "/Veltrion/Tessaro DFM/registry.ini"; }

    static CString Read(CRegistryStore::EStore store, const CString& key, const CString& name)
    {
        CString value("absent");
        CRegistryStore(store).QueryValue(key, name, value);
        return value;
    }

    // Writers in processes of their own, each its own values into one section; the odd ones
    // through otherSpelling as the config home where given.
    void WriteConcurrently(const CString& otherSpelling);

    CTempEnvironment m_env;
    CRegistryStore m_user{CRegistryStore::User};
    CRegistryStore m_machine{CRegistryStore::Machine};
};

TEST_F(RegistryStoreTest, StoresFollowTheEnvironmentAtEveryCall)
{
    EXPECT_EQ(m_user.GetFilePath(), UserFile());
    EXPECT_EQ(m_machine.GetFilePath(), MachineFile());

    ::setenv("XDG_CONFIG_DIRS", "relative:/first:/second", 1);
    EXPECT_EQ(m_machine.GetFilePath().Str(), "/first/Veltrion/Tessaro DFM/registry.ini");
    ::unsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(m_machine.GetFilePath().Str(), "/etc/xdg/Veltrion/Tessaro DFM/registry.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(m_user.GetFilePath(), m_env.GetHome() + "/.config/Veltrion/Tessaro DFM/registry.ini");
}

TEST_F(RegistryStoreTest, WriteCreatesTheUserStore)
{
    ASSERT_TRUE(m_user.SetValue(kSerial, "Baudrate", "38400"));
    EXPECT_EQ(ReadBytes(UserFile()), "[Software\\Veltrion\\Tessaro DFM\\Serial]\r\nBaudrate=38400\r\n");

    // Names without case; a rewrite keeps the stored spelling.
    EXPECT_EQ(Read(CRegistryStore::User, "SOFTWARE\\veltrion\\tessaro dfm\\serial", "BAUDRATE").Str(), "38400");
    ASSERT_TRUE(m_user.SetValue(kSerial, "baudrate", "9600"));
    EXPECT_EQ(ReadBytes(UserFile()), "[Software\\Veltrion\\Tessaro DFM\\Serial]\r\nBaudrate=9600\r\n");
}

TEST_F(RegistryStoreTest, UserStoreFirstThenMachineStore)
{
    WriteBytes(MachineFile(), "[Software\\Veltrion\\Tessaro DFM\\Serial]\nComPort=COM2\nDevice2=/dev/ttyUSB0\n");
    WriteBytes(UserFile(), "[Software\\Veltrion\\Tessaro DFM\\Serial]\r\nComPort=COM1\r\n");

    CString value;
    ASSERT_TRUE(CRegistryStore::ReadValue(kSerial, "ComPort", value));
    EXPECT_EQ(value.Str(), "COM1");
    ASSERT_TRUE(CRegistryStore::ReadValue(kSerial, "Device2", value));
    EXPECT_EQ(value.Str(), "/dev/ttyUSB0");
    value = "kept";
    EXPECT_FALSE(CRegistryStore::ReadValue(kSerial, "Device3", value));
    EXPECT_EQ(value.Str(), "kept");
}

TEST_F(RegistryStoreTest, KeyAndValueExistAnsweredPerStore)
{
    WriteBytes(UserFile(), "[App]\r\nTracing=\r\n");
    WriteBytes(MachineFile(), "[App]\nWebAddress=www.example.org\n[Tree\\Leaf]\nX=1\n");

    EXPECT_TRUE(m_user.KeyExists("app"));
    EXPECT_TRUE(m_user.ValueExists("App", "Tracing"));   // present with an empty value
    EXPECT_EQ(Read(CRegistryStore::User, "App", "Tracing").Str(), "");
    EXPECT_FALSE(m_user.ValueExists("App", "WebAddress"));
    EXPECT_FALSE(m_user.KeyExists("Tree"));

    EXPECT_TRUE(m_machine.ValueExists("App", "WebAddress"));
    EXPECT_FALSE(m_machine.ValueExists("App", "Tracing"));
    EXPECT_TRUE(m_machine.KeyExists("Tree"));            // a key with a subkey exists
    EXPECT_TRUE(m_machine.KeyExists("tree\\leaf"));
    EXPECT_FALSE(m_machine.KeyExists("Tre"));
    EXPECT_FALSE(m_machine.ValueExists("Tree", "X"));
    EXPECT_FALSE(m_machine.KeyExists("Missing"));

    EXPECT_FALSE(CRegistryStore(CRegistryStore::User).KeyExists("Nothing\\Here"));
}

TEST_F(RegistryStoreTest, WriteNeverTouchesTheMachineStore)
{
    const std::string machine = "[Software\\Veltrion\\Tessaro DFM\\Serial]\nComPort=COM2\n";
    WriteBytes(MachineFile(), machine);
    struct stat before;
    ASSERT_EQ(::stat(MachineFile().GetString(), &before), 0);

    ASSERT_TRUE(m_user.SetValue(kSerial, "ComPort", "COM3"));
    ASSERT_TRUE(m_user.DeleteKey(kSerial));
    EXPECT_FALSE(m_machine.SetValue(kSerial, "ComPort", "COM4"));
    EXPECT_FALSE(m_machine.DeleteValue(kSerial, "ComPort"));
    EXPECT_FALSE(m_machine.DeleteKey(kSerial));

    struct stat after;
    ASSERT_EQ(::stat(MachineFile().GetString(), &after), 0);
    EXPECT_EQ(ReadBytes(MachineFile()), machine);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(std::ifstream((MachineFile() + ".lock").Str()));
    EXPECT_EQ(Read(CRegistryStore::Machine, kSerial, "ComPort").Str(), "COM2");
}

TEST_F(RegistryStoreTest, DeleteValueAndKeyWithSubkeys)
{
    ASSERT_TRUE(m_user.SetValue("A", "X", "1"));
    ASSERT_TRUE(m_user.SetValue("A", "Y", "2"));
    ASSERT_TRUE(m_user.SetValue("A\\B", "Z", "3"));
    ASSERT_TRUE(m_user.SetValue("AB", "W", "4"));

    ASSERT_TRUE(m_user.DeleteValue("a", "x"));
    EXPECT_FALSE(m_user.ValueExists("A", "X"));
    EXPECT_TRUE(m_user.ValueExists("A", "Y"));

    ASSERT_TRUE(m_user.DeleteKey("A"));
    EXPECT_FALSE(m_user.KeyExists("A"));
    EXPECT_FALSE(m_user.KeyExists("A\\B"));
    EXPECT_EQ(ReadBytes(UserFile()), "[AB]\r\nW=4\r\n");
}

TEST_F(RegistryStoreTest, LongValuesReadBack)
{
    for (const size_t length : {300u, 5000u}) {
        const std::string value(length, 'v');
        ASSERT_TRUE(m_user.SetValue("Calibrations", "Head", CString(value)));
        EXPECT_EQ(Read(CRegistryStore::User, "Calibrations", "Head").Str(), value);
    }
}

// The values of one key go in with one replacement of the store, in the bytes that SetValue of
// each in turn writes; a name that cleans to empty is refused while the others go in, and
// values as stored already leave the file alone.
TEST_F(RegistryStoreTest, SeveralValuesOfAKeyGoInWithOneWrite)
{
    const std::string original = "[Other]\nKept=1\n[Software\\Pos]\nx1=5\n";
    const std::vector<std::pair<CString, CString>> values = {{"x1", "6"}, {"Y1", "7"}, {" = ", "8"}, {"x2", "9"}};
    WriteBytes(UserFile(), original);
    for (const auto& [name, value] : values)
        m_user.SetValue("software\\pos", name, value);
    const std::string inTurn = ReadBytes(UserFile());
    EXPECT_EQ(Read(CRegistryStore::User, "Software\\Pos", "x2").Str(), "9");

    WriteBytes(UserFile(), original);
    static int replacements;
    replacements = 0;
    CAtomicFile::SetStepHook([](CAtomicFile::EStep step, uint64_t) { replacements += step == CAtomicFile::kRename; });
    EXPECT_FALSE(m_user.SetValues("software\\pos", values));
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(ReadBytes(UserFile()), inTurn);
    EXPECT_TRUE(m_user.SetValues("Software\\Pos", {{"x1", "6"}, {"y1", "7"}}));
    EXPECT_EQ(replacements, 1);
    EXPECT_TRUE(m_user.SetValues("New", {{"a", "1"}, {"b", "2"}}));
    CAtomicFile::SetStepHook(nullptr);
    EXPECT_EQ(replacements, 2);
    EXPECT_EQ(Read(CRegistryStore::User, "New", "b").Str(), "2");

    // The machine's store takes no write.
    EXPECT_FALSE(m_machine.SetValues("New", {{"a", "1"}}));
}

TEST_F(RegistryStoreTest, ReadsSeeTheFileChangedOnDisk)
{
    ASSERT_TRUE(m_user.SetValue("App", "Tracing", "0"));
    EXPECT_EQ(Read(CRegistryStore::User, "App", "Tracing").Str(), "0");
    WriteBytes(UserFile(), "[App]\r\nTracing=1\r\nNew=yes\r\n");
    EXPECT_EQ(Read(CRegistryStore::User, "App", "Tracing").Str(), "1");
    EXPECT_EQ(Read(CRegistryStore::User, "App", "New").Str(), "yes");
}

TEST_F(RegistryStoreTest, AnotherInstancesValueSurvivesAWrite)
{
    ASSERT_TRUE(m_user.SetValue("App", "Mine", "1"));
    EXPECT_EQ(Read(CRegistryStore::User, "App", "Mine").Str(), "1");
    // The other instance rewrites the store as a whole, as every writer does.
    WriteBytes(UserFile() + ".new", "[App]\r\nMine=1\r\nTheirs=2\r\n");
    ASSERT_EQ(::rename((UserFile() + ".new").GetString(), UserFile().GetString()), 0);

    ASSERT_TRUE(m_user.SetValue("App", "Mine", "3"));
    EXPECT_EQ(ReadBytes(UserFile()), "[App]\r\nMine=3\r\nTheirs=2\r\n");
}

// Programs writing one store at once lose nothing: with the lock beside the store, and with
// only the runtime folder's (the store's folder takes no new lock), each program naming the
// folder by another spelling.
TEST_F(RegistryStoreTest, ConcurrentWritersLoseNothing)
{
    ASSERT_TRUE(m_user.SetValue("App", "A", "1"));
    const CString lock = UserFile() + ".lock";
    const CString spelling = m_env.GetRoot() + "/config-link";
    ASSERT_EQ(::symlink(m_env.GetConfigHome().GetString(), spelling.GetString()), 0);
    for (const bool besideLock : {true, false}) {
        SCOPED_TRACE(besideLock ? "a lock beside the store" : "the runtime folder's lock alone");
        if (!besideLock) {
            ASSERT_EQ(::unlink(lock.GetString()), 0);
            ASSERT_EQ(::mkdir(lock.GetString(), 0755), 0);
        }
        WriteConcurrently(besideLock ? CString() : spelling);
    }
}

void RegistryStoreTest::WriteConcurrently(const CString& otherSpelling)
{
    ASSERT_TRUE(m_user.DeleteKey("Shared"));
    constexpr int kWriters = 3;
    constexpr int kValues = 40;
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            if (w % 2 == 1 && !otherSpelling.IsEmpty())
                ::setenv("XDG_CONFIG_HOME", otherSpelling.GetString(), 1);
            CRegistryStore store(CRegistryStore::User);
            bool ok = true;
            for (int i = 0; i < kValues; ++i) {
                CString name;
                name.Format("W%dV%d", w, i);
                ok = store.SetValue("Shared", name, "x") && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValues; ++i) {
            CString name;
            name.Format("W%dV%d", w, i);
            EXPECT_TRUE(m_user.ValueExists("Shared", name)) << name.Str();
        }
    }
}

TEST_F(RegistryStoreTest, WriteFailsWhenTheStoreCannotBeWritten)
{
    ASSERT_TRUE(m_user.SetValue("App", "A", "1"));
    ASSERT_EQ(::chmod(UserFile().GetString(), 0444), 0);
    {
        // A read-only store says so once, however many writes it refuses.
        CMessageBoxResponder boxes;
        EXPECT_FALSE(m_user.SetValue("App", "A", "2"));
        EXPECT_FALSE(m_user.SetValue("App", "B", "2"));
        ASSERT_EQ(boxes.GetCount(), 1);
        EXPECT_EQ(boxes.GetRecords()[0].text, "Access denied - " + UserFile());
    }
    EXPECT_EQ(Read(CRegistryStore::User, "App", "A").Str(), "1");
    // Writable again, it takes the write, and a refusal after that is told again.
    ASSERT_EQ(::chmod(UserFile().GetString(), 0644), 0);
    EXPECT_TRUE(m_user.SetValue("App", "A", "3"));
    ASSERT_EQ(::chmod(UserFile().GetString(), 0444), 0);
    {
        CMessageBoxResponder boxes;
        EXPECT_FALSE(m_user.SetValue("App", "A", "4"));
        EXPECT_EQ(boxes.GetCount(), 1);
    }
    EXPECT_EQ(Read(CRegistryStore::User, "App", "A").Str(), "3");

    // Another user's store is refused to a user as a read-only one is.
    const std::optional<STestUser> colleague = FindTestUser(kColleagueUser);
    ASSERT_TRUE(colleague);
    ASSERT_EQ(::chmod(UserFile().GetString(), 0644), 0);
    ASSERT_TRUE(m_user.SetValue("App", "B", "4"));   // a write through: the next refusal is told
    ASSERT_EQ(::chown(UserFile().GetString(), colleague->uid, colleague->gid), 0);
    ASSERT_TRUE(OpenWayTo(GetFolderOfPath(UserFile()).Str()));
    const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) {
        CMessageBoxResponder boxes;
        EXPECT_FALSE(m_user.SetValue("App", "A", "5"));
        ASSERT_EQ(boxes.GetCount(), 1);
        EXPECT_EQ(boxes.GetRecords()[0].text, "Access denied - " + UserFile());
        EXPECT_EQ(Read(CRegistryStore::User, "App", "A").Str(), "3");
    });
    EXPECT_TRUE(run.Passed());

    // A store whose folder cannot be made says so too.
    const CString file = m_env.GetRoot() + "/plain-file";
    WriteBytes(file, "");
    ::setenv("XDG_CONFIG_HOME", file.GetString(), 1);
    {
        CMessageBoxResponder boxes;
        EXPECT_FALSE(m_user.SetValue(kSerial, "Baudrate", "38400"));
        EXPECT_FALSE(m_user.DeleteKey(kSerial));
        ASSERT_EQ(boxes.GetCount(), 1);
        EXPECT_EQ(boxes.GetRecords()[0].text, "Folder not found - " + file + "/Veltrion/Tessaro DFM/registry.ini");
    }
    EXPECT_EQ(ReadBytes(file), "");
}

// A store that is there but cannot be read is not written over: the write says so, once.
TEST_F(RegistryStoreTest, AStoreThatCannotBeReadIsKeptAndTheWriteSaysWhy)
{
    ASSERT_TRUE(m_user.SetValue("App", "A", "1"));
    const off_t size = static_cast<off_t>(CProfileStore::kMaxFileBytes + 1);
    ASSERT_EQ(::truncate(UserFile().GetString(), size), 0);
    {
        CMessageBoxResponder boxes;
        EXPECT_FALSE(m_user.SetValue("App", "A", "2"));
        EXPECT_FALSE(m_user.SetValue("App", "B", "2"));
        ASSERT_EQ(boxes.GetCount(), 1);
        EXPECT_EQ(boxes.GetRecords()[0].text, "Can't read the file - " + UserFile());
    }
    struct stat st;
    ASSERT_EQ(::stat(UserFile().GetString(), &st), 0);
    EXPECT_EQ(st.st_size, size);
}

// A settings folder that takes no new file, with the store writable in it and no lock beside
// it: a write is saved, or it is refused and told, never lost in silence. With a runtime folder
// of the user's own the lock is taken there; with none either, the lock's failure is told.
TEST_F(RegistryStoreTest, AFolderThatTakesNoNewFileSavesOrTellsEveryWrite)
{
    ASSERT_TRUE(m_user.SetValue("App", "A", "1"));
    const std::string store = UserFile().Str();
    const std::string folder = GetFolderOfPath(UserFile()).Str();
    ASSERT_EQ(::unlink((store + ".lock").c_str()), 0);
    const std::optional<STestUser> saver = FindTestUser(kSaverUser);
    ASSERT_TRUE(saver);
    const std::string runtime = m_env.GetRoot().Str() + "/saver-run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    for (const std::string& path : {store, folder, runtime})
        ASSERT_EQ(::chown(path.c_str(), saver->uid, saver->gid), 0) << path;
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ASSERT_TRUE(OpenWayTo(folder));

    struct SCase
    {
        const char* name;
        bool ownRuntime;   // the user has a runtime folder
        const char* value;
    };
    for (const SCase& c : {SCase{"a runtime folder of its own", true, "2"}, SCase{"no runtime folder", false, "3"}}) {
        SCOPED_TRACE(c.name);
        const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) {
            // Without one of its own, the runtime folder is the test's (root's) and the temporary
            // folder takes no folder of the user's.
            ::setenv("XDG_RUNTIME_DIR", c.ownRuntime ? runtime.c_str() : m_env.GetRuntimeFolder().GetString(), 1);
            const CString before = Read(CRegistryStore::User, "App", "A");
            CMessageBoxResponder boxes;
            if (m_user.SetValue("App", "A", c.value)) {
                EXPECT_EQ(boxes.GetCount(), 0);
                EXPECT_EQ(Read(CRegistryStore::User, "App", "A").Str(), c.value);
            }
            else {
                // The folder refused the lock.
                ASSERT_EQ(boxes.GetCount(), 1);
                EXPECT_EQ(boxes.GetRecords()[0].text.Str(), "Access denied - " + folder);
                EXPECT_EQ(Read(CRegistryStore::User, "App", "A"), before);
            }
            EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"registry.ini"});
            // The lock was had where the user can always make it.
            EXPECT_EQ(FolderEntries(runtime).size(), 1u);
        });
        EXPECT_TRUE(run.Passed());
    }
    ::chmod(folder.c_str(), 0755);
}

// A write that fails at any step of replacing the store: the file keeps its bytes, nothing else
// is left beside it, the value is not read back, and one message names the file and why,
// however many writes fail in a row; the next write after the fault goes through.
TEST_F(RegistryStoreTest, AFailedWriteKeepsTheStoreAndSaysSoOnce)
{
    struct SCase
    {
        CAtomicFile::EStep step;
        uint64_t afterBytes;
    };
    const SCase cases[] = {{CAtomicFile::kCreate, 0}, {CAtomicFile::kWrite, 0}, {CAtomicFile::kWrite, 5},
                           {CAtomicFile::kSync, 0}, {CAtomicFile::kRename, 0}};
    ASSERT_TRUE(m_user.SetValue("App", "A", "1"));
    const std::string before = ReadBytes(UserFile());
    const std::string folder = GetFolderOfPath(UserFile()).Str();
    const std::vector<std::string> entries = FolderEntries(folder);
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " after " << c.afterBytes);
        CMessageBoxResponder boxes;
        CAtomicFile::SetFault(CAtomicFile::SFault{c.step, c.afterBytes});
        EXPECT_FALSE(m_user.SetValue("App", "A", "2"));
        EXPECT_FALSE(m_user.SetValue("App", "B", "3"));
        CAtomicFile::SetFault(std::nullopt);
        EXPECT_EQ(ReadBytes(UserFile()), before);
        EXPECT_EQ(FolderEntries(folder), entries);
        EXPECT_EQ(Read(CRegistryStore::User, "App", "A").Str(), "1");
        EXPECT_EQ(Read(CRegistryStore::User, "App", "B").Str(), "absent");
        ASSERT_EQ(boxes.GetRecords().size(), 1u);
        EXPECT_EQ(boxes.GetRecords()[0].text, "Disk full - " + UserFile());

        ASSERT_TRUE(m_user.SetValue("App", "C", "4"));
        EXPECT_EQ(Read(CRegistryStore::User, "App", "C").Str(), "4");
        ASSERT_TRUE(m_user.DeleteValue("App", "C"));
        EXPECT_EQ(ReadBytes(UserFile()), before);
    }

    // A full disk, as a file size limit shows it (the signal would end the program).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CMessageBoxResponder boxes;
        const bool refused = !m_user.SetValue("App", "A", "a value longer than the limit");
        const bool told = boxes.GetRecords().size() == 1 && boxes.GetRecords()[0].text == "Disk full - " + UserFile();
        ::_exit(refused && told && ReadBytes(UserFile()) == before && FolderEntries(folder) == entries ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A write keeps the parsed store while the file is the one it wrote, and reads it again when
// another program replaced it in place of a rename (same size, same inode).
TEST_F(RegistryStoreTest, AWriteSeesAStoreChangedInPlace)
{
    ASSERT_TRUE(m_user.SetValue("App", "Mine", "1"));
    ASSERT_TRUE(m_user.SetValue("App", "Theirs", "1"));
    // The other program writes the same number of bytes into the same file.
    const std::string changed = "[App]\r\nMine=1\r\nTheirs=2\r\n";
    ASSERT_EQ(changed.size(), ReadBytes(UserFile()).size());
    {
        std::fstream out(UserFile().GetString(), std::ios::in | std::ios::out | std::ios::binary);
        out << changed;
    }
    ASSERT_TRUE(m_user.SetValue("App", "Mine", "3"));
    EXPECT_EQ(ReadBytes(UserFile()), "[App]\r\nMine=3\r\nTheirs=2\r\n");
}
} // namespace
