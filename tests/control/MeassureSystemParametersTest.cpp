// The application's parameter files as the start-up loads them into the block network.
#include "tests/control/MeassureSystemFixture.h"

#include "core/AppServices.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"

#include <sys/stat.h>

using namespace msys;

namespace
{
// The cases go through the application's load and write calls and look at both ends: the blocks'
// values and log on one side, the files, registry entries and current parameter name on the other.
class MeassureSystemParametersTest : public CMeassureSystemFixture
{
protected:
    // Section names join a block's index and its kind in decimal: 131073 is the probe's 0x20001.
    // The block texts are pasted in as they are, so each must be made of complete lines. The
    // version argument goes into [ScanConfig]; a version for a single block belongs in that
    // block's own text.
    static std::string ParameterFile(const std::string& systemBlock, const std::string& probeBlock,
                                     const std::string& version = "")
    {
        std::string text = "[ScanConfig]\r\n";
        if (!version.empty())
            text += "Version=" + version + "\r\n";
        text += Lines({"FxNetwork=StandartFxNet", "[StandartFxNet]", "FxBlockCount=2", "FxBlock0=65797",
                       "FxBlock1=131073", "[FxBlock0-65797]"});
        text += systemBlock + Lines({"[FxBlock1-131073]"}) + probeBlock;
        return text;
    }

    // The head-type step of a fresh start with head 6 and the end of its default-loading job.
    void StartDfm()
    {
        Start();
        // The reply that names the head; everything looked up by head name, such as the default
        // parameter file, depends on it.
        Value(93, "6");
        // The recording link runs no jobs by itself, so the end of the job is reported by hand;
        // the ready notice N1007 is expected as the last log line after it.
        JobDone(45);
    }
};

// The read-only HeadType line is skipped without making the load fail. AOut0 is compared with a
// tolerance because 2 V becomes code 6553, which is 1.99988 V.
TEST_F(MeassureSystemParametersTest, LoadSetsEveryBlockAndNamesTheFile)
{
    AddProbe();
    WriteFileBytes("set.tqs", ParameterFile(Lines({"AOut0=D[2]*[V]", "DOut1=B[1]*[]", "HeadType=L[4]*[]"}),
                                            Lines({"Long=L[7]*[]"})));
    EXPECT_TRUE(App().LoadParameters(Cwd("set.tqs")));
    EXPECT_EQ(App().GetParameterName(), Cwd("set.tqs"));
    EXPECT_NEAR(GetDouble(CMeassureSystem::ParamAOut0), 2.0, 1e-3);
    EXPECT_EQ(GetLong(CMeassureSystem::ParamDOut1), 1);
    EXPECT_EQ(GetLong(CMeassureSystem::ParamHeadType), 0);   // read only
    EXPECT_TRUE(InOrder(m_log, {"Probe: Load FxBlock1-131073", "Probe: Set Long=L[7]"}));

    // The empty path asks in the file dialog: cancelled, nothing is loaded.
    m_log.clear();
    CFileDialogResponder dialogs;
    dialogs.Cancel();
    // A cancelled dialog counts as success, not as a failed load, and leaves the parameter name
    // alone.
    EXPECT_TRUE(App().LoadParameters(""));
    EXPECT_EQ(dialogs.GetCount(), 1);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(App().GetParameterName(), Cwd("set.tqs"));
}

// Three depths of refusal: an unreadable file and a file of too new a version change nothing,
// while a refused block section costs only that block its values. All three return FALSE, so the
// result alone does not tell whether something was loaded.
TEST_F(MeassureSystemParametersTest, RefusedFilesAndSections)
{
    AddProbe();
    const CString before = App().GetParameterName();

    // Not readable: FALSE without a word (the failing responder would complain).
    EXPECT_FALSE(App().LoadParameters(Cwd("missing.tqs")));
    EXPECT_EQ(App().GetParameterName(), before);

    // Created only now, so that a box shown for the missing file would not be caught here.
    CMessageBoxResponder boxes;
    WriteFileBytes("newer.tqs", ParameterFile("", Lines({"Long=L[7]*[]"}), "2"));
    EXPECT_FALSE(App().LoadParameters(Cwd("newer.tqs")));
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text,
              "Sorry. The file version 2 for [ScanConfig]\nis not supported by this Tessaro version!\n"
              "Please surf to www.veltrion.example and lock for an update.");
    // The file version is checked before the blocks are reached, so even a valid probe section is
    // not applied.
    EXPECT_EQ(CountOf(m_log, "Probe: Set Long=L[7]"), 0u);
    EXPECT_EQ(App().GetParameterName(), before);

    // One block refuses its section: one box, the rest is loaded and the file named.
    WriteFileBytes("block.tqs", ParameterFile(Lines({"Version=2", "AOut0=D[2]*[V]"}), Lines({"Long=L[7]*[]"})));
    EXPECT_FALSE(App().LoadParameters(Cwd("block.tqs")));
    // The responder counts over the whole test: one box from the file before and one from this
    // one.
    ASSERT_EQ(boxes.GetCount(), 2);
    EXPECT_EQ(boxes.GetRecords()[1].text, FileVersionMessage(2, "FxBlock"));
    EXPECT_EQ(CountOf(m_log, "Probe: Set Long=L[7]"), 1u);
    // AOut0 keeps its earlier 1 V, although the refused section asked for 2 V.
    EXPECT_NEAR(GetDouble(CMeassureSystem::ParamAOut0), 1.0, 1e-3);
    EXPECT_EQ(App().GetParameterName(), Cwd("block.tqs"));
}

// The saved number is the one the device code stands for: 6553 / 32767 * 10 is 1.99988. Read-only
// parameters such as HeadType are left out of the file.
TEST_F(MeassureSystemParametersTest, WriteSavesTheNetworkUnlessReadOnly)
{
    Set(CMeassureSystem::ParamAOut0, CFxValue(2.0));
    ASSERT_TRUE(App().WriteParameters(Cwd("out.tqs")));
    EXPECT_EQ(App().GetParameterName(), Cwd("out.tqs"));
    const auto bytes = ReadFileBytes("out.tqs");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_NE(bytes->find("[ScanConfig]\r\nFxNetwork=StandartFxNet\r\n"), std::string::npos);
    EXPECT_NE(bytes->find("[FxBlock0-65797]\r\nAOut0=D[1.99988]*[V]\r\n"), std::string::npos);
    EXPECT_EQ(bytes->find("HeadType"), std::string::npos);

    ::chmod("out.tqs", 0444);
    EXPECT_FALSE(App().WriteParameters(Cwd("out.tqs")));
    // A refused write must leave the old contents whole, neither emptied nor partly replaced.
    EXPECT_EQ(ReadFileBytes("out.tqs"), bytes);
}

// The default file in the work folder is only the source for the first start. The network's state
// is saved to the user's folder and registered under the head name, and the registered copy takes
// precedence from then on.
TEST_F(MeassureSystemParametersTest, FirstStartCopiesTheDefaultFileAndLaterStartsLoadTheCopy)
{
    WriteFileBytes("Default_DFM.tqs", ParameterFile(Lines({"AOut0=D[2]*[V]"}), ""));
    StartDfm();
    EXPECT_EQ(m_log.back(), "N1007");
    const CString copy = App().GetUserDataFolder() + "/Default_DFM.tqs";
    EXPECT_EQ(Registry().GetString("DefaultParameters", "DFM", ""), copy);
    const auto copied = ReadFileBytes(copy.GetString());
    ASSERT_TRUE(copied.has_value());
    // The default file says 2, the copy 1.99988: it was written out from the network after
    // loading, not copied byte by byte.
    EXPECT_NE(copied->find("AOut0=D[1.99988]*[V]"), std::string::npos);

    // The next start loads the copy, with what the user edited in it.
    std::string edited = *copied;
    const std::string old = "AOut0=D[1.99988]";
    edited.replace(edited.find(old), old.size(), "AOut0=D[3]");
    WriteFileBytes(copy.GetString(), edited);
    // The default file still holds 2 V, so reading 3 V afterwards shows that the copy was loaded.
    Rebuild();
    StartDfm();
    EXPECT_NEAR(GetDouble(CMeassureSystem::ParamAOut0), 3.0, 1e-3);
    EXPECT_EQ(App().GetParameterName(), copy);
}

// A missing default file must not hold up the start: the ready notice still comes, and neither a
// registry entry nor a copy is left that a later start would follow.
TEST_F(MeassureSystemParametersTest, WithoutDefaultFileNothingIsCopiedAndTheSystemStillGetsReady)
{
    StartDfm();
    EXPECT_EQ(m_log.back(), "N1007");
    EXPECT_FALSE(Registry().Exists("DefaultParameters", "DFM"));
    EXPECT_FALSE(ReadFileBytes((App().GetUserDataFolder() + "/Default_DFM.tqs").GetString()).has_value());
}
} // namespace
