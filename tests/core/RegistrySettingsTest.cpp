/*
 * Checks how CRegistrySettings maps a section and entry to lines of ini files, with a user store
 * read first, a machine store as fallback, and writes going to the user store. Tests lay down
 * store files through WriteBytes, call the settings object held by the fixture and compare its
 * answers or the bytes read back. GetString, GetInt and Exists differ in when they look at the
 * machine store, which the read table pins down. The last tests cover a change made by another
 * writer and a store that cannot be created.
 */
#include "core/RegistrySettings.h"

#include "platform/Folders.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace
{
// Appended to a folder name, hence the leading slash. The path stays the same when
// CRegistrySettings gets other company and product names; those go into the section header.
const char kStoreFile[] = "/Veltrion/Tessaro DFM/registry.ini";

// Creates the folders first, since the store lies two levels below the config folder. A failing
// ASSERT leaves just this helper, so the calling test goes on.
void WriteBytes(const CString& path, const std::string& bytes)
{
    ASSERT_TRUE(CreateFolderPath(GetFolderOfPath(path)));
    WriteFileBytes(path.Str(), bytes);
}

std::optional<std::string> ReadBytes(const CString& path)
{
    return ReadFileBytes(path.Str());
}

class RegistrySettingsTest : public PlatformTest
{
protected:
    CString UserStore() { return Environment().GetConfigHome() + kStoreFile; }
    CString MachineStore() { return Environment().GetMachineConfig() + kStoreFile; }

    // Built before a test body runs, so store files laid down by the test must be picked up at the
    // time of a call and not at construction.
    CRegistrySettings m_settings{"Veltrion", "Tessaro DFM"};
};

// ---- Where values are read from -------------------------------------------------------------

const char kMachine[] = "[Software\\Veltrion\\Tessaro DFM\\Serial]\r\nBaudrate=19200\r\n";

struct SReadCase
{
    const char* name;
    const char* user;      // nullptr: no user store
    const char* machine;   // nullptr: no machine store
    const char* text;      // GetString ("Serial", "Baudrate", "dflt")
    int number;            // GetInt ("Serial", "Baudrate", -1)
    // Concerns the user store alone: a value found in the machine store gives FALSE.
    BOOL exists;
};

void PrintTo(const SReadCase& c, std::ostream* os) { *os << c.name; }

// GetInt stops at the user store once the Serial key is there, even if a subkey alone implies it,
// and then gives -1; GetString goes on to the machine store and finds 19200. An empty user value
// counts as found and gives 0 as a number, while an empty machine value makes GetString return the
// default.
const SReadCase kReadCases[] = {
    {"Nowhere", nullptr, nullptr, "dflt", -1, FALSE},
    {"MachineOnly", nullptr, kMachine, "19200", 19200, FALSE},
    // The user's key exists: GetInt does not look further, GetString does.
    {"UserKeyWithoutValue", "[Software\\Veltrion\\Tessaro DFM\\Serial]\r\nComPort=2\r\n", kMachine, "19200", -1,
     FALSE},
    {"UserSubkeyOnly", "[Software\\Veltrion\\Tessaro DFM\\Serial\\Sub]\r\nX=1\r\n", kMachine, "19200", -1, FALSE},
    {"UserOtherSectionOnly", "[Software\\Veltrion\\Tessaro DFM\\Application]\r\nBaudrate=1\r\n", kMachine, "19200",
     19200, FALSE},
    {"UserWins", "[Software\\Veltrion\\Tessaro DFM\\Serial]\r\nBaudrate=9600\r\n", kMachine, "9600", 9600, TRUE},
    {"UserNamesWithoutCase", "[software\\veltrion\\tessaro dfm\\serial]\r\nBAUDRATE=9600\r\n", nullptr, "9600", 9600,
     TRUE},
    {"UserEmptyValue", "[Software\\Veltrion\\Tessaro DFM\\Serial]\r\nBaudrate=\r\n", kMachine, "", 0, TRUE},
    {"MachineEmptyValue", nullptr, "[Software\\Veltrion\\Tessaro DFM\\Serial]\r\nBaudrate=\r\n", "dflt", 0, FALSE},
    {"NotANumberIsZero", "[Software\\Veltrion\\Tessaro DFM\\Serial]\r\nBaudrate=fast\r\n", nullptr, "fast", 0, TRUE},
    {"LeadingNumberRead", "[Software\\Veltrion\\Tessaro DFM\\Serial]\r\nBaudrate= -42x\r\n", nullptr, "-42x", -42,
     TRUE},
};

class RegistryReadTest : public RegistrySettingsTest, public testing::WithParamInterface<SReadCase>
{
};

TEST_P(RegistryReadTest, UserThenMachine)
{
    const SReadCase& c = GetParam();
    if (c.user)
        WriteBytes(UserStore(), c.user);
    if (c.machine)
        WriteBytes(MachineStore(), c.machine);
    EXPECT_EQ(m_settings.GetString("Serial", "Baudrate", "dflt"), c.text);
    EXPECT_EQ(m_settings.GetInt("Serial", "Baudrate", -1), c.number);
    EXPECT_EQ(m_settings.Exists("Serial", "Baudrate"), c.exists);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryReadTest, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<SReadCase>& info) { return info.param.name; });

// ---- Writing --------------------------------------------------------------------------------

TEST_F(RegistrySettingsTest, WriteCreatesTheStoreWithTheKeyPath)
{
    EXPECT_TRUE(m_settings.SetInt("Serial", "Baudrate", 38400));
    // Read straight after SetInt, so the write must be on disk when the call returns.
    EXPECT_EQ(ReadBytes(UserStore()), "[Software\\Veltrion\\Tessaro DFM\\Serial]\r\nBaudrate=38400\r\n");
    EXPECT_TRUE(m_settings.Exists("Serial", "Baudrate"));
    EXPECT_EQ(m_settings.GetInt("Serial", "Baudrate", 0), 38400);
    EXPECT_EQ(m_settings.GetString("Serial", "Baudrate", ""), "38400");
    EXPECT_FALSE(ReadBytes(MachineStore()));
}

TEST_F(RegistrySettingsTest, KeyPathJoinsCompanyAndProduct)
{
    CRegistrySettings other("Acme", "Widget");
    EXPECT_TRUE(other.SetInt("Section", "Count", -7));
    EXPECT_EQ(ReadBytes(UserStore()), "[Software\\Acme\\Widget\\Section]\r\nCount=-7\r\n");
    EXPECT_EQ(other.GetInt("Section", "Count", 0), -7);
    EXPECT_FALSE(m_settings.Exists("Section", "Count"));
}

TEST_F(RegistrySettingsTest, TextsReadBackAsWritten)
{
    const std::string texts[] = {
        "COM1",
        "",
        std::string(300, 'x'),
        std::string(5000, 'y'),
        "/home/user/My Files/uncal.tqh",
        "a=b;c",
        "90\xB0",   // the degree sign as its single byte
    };
    for (const std::string& text : texts) {
        ASSERT_TRUE(m_settings.SetString("Directories", "Last", text)) << text.size();
        const CString read = m_settings.GetString("Directories", "Last", "dflt");
        EXPECT_EQ(read.Str(), text);
        // No terminating NUL inside the text: appending joins directly.
        EXPECT_EQ((read + "!").Str(), text + "!");
        // A second object must find the same text, so the result cannot rest on state held in
        // m_settings.
        EXPECT_EQ(CRegistrySettings("Veltrion", "Tessaro DFM").GetString("Directories", "Last", "dflt").Str(), text);
    }
}

TEST_F(RegistrySettingsTest, AnotherInstancesValueSurvivesAWrite)
{
    ASSERT_TRUE(m_settings.SetInt("Application", "Tracing", 1));
    // Another running instance of the program writes its own value meanwhile.
    WriteBytes(UserStore(), "[Software\\Veltrion\\Tessaro DFM\\Application]\r\nTracing=1\r\nSimulateTarget=1\r\n");
    // Writing back a copy remembered from the first SetInt would drop the SimulateTarget line, so
    // the write has to start from the file's present content.
    ASSERT_TRUE(m_settings.SetInt("Application", "ShowCalibPanel", 1));
    EXPECT_EQ(m_settings.GetInt("Application", "SimulateTarget", 0), 1);
    EXPECT_EQ(ReadBytes(UserStore()), "[Software\\Veltrion\\Tessaro DFM\\Application]\r\nTracing=1\r\n"
                                      "SimulateTarget=1\r\nShowCalibPanel=1\r\n");
}

TEST_F(RegistrySettingsTest, UnwritableStoreFailsTheWrite)
{
    // A plain file takes the place of the config folder, so no store folder can be created below
    // it.
    const CString notAFolder = Environment().GetRoot() + "/config-file";
    WriteBytes(notAFolder, "not a folder");
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", notAFolder.GetString(), 1), 0);   // restored by the environment

    {
        // Told once, however many writes fail.
        CMessageBoxResponder boxes;
        EXPECT_FALSE(m_settings.SetString("Serial", "ComPort", "2"));
        EXPECT_FALSE(m_settings.SetInt("Serial", "ComPort", 2));
        ASSERT_EQ(boxes.GetCount(), 1);
        EXPECT_EQ(boxes.GetRecords()[0].text, "Folder not found - " + notAFolder + "/Veltrion/Tessaro DFM/registry.ini");
    }
    // The failed value 2 must not linger in memory, so GetInt gives the default 1.
    EXPECT_FALSE(m_settings.Exists("Serial", "ComPort"));
    EXPECT_EQ(m_settings.GetInt("Serial", "ComPort", 1), 1);
    EXPECT_EQ(ReadBytes(notAFolder), "not a folder");
}
} // namespace
