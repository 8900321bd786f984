/*
 * Drives a block network with five fake blocks that write each call they get into one shared log
 * of strings, so a test can compare which calls came and in what order. The fixture owns the
 * blocks and lends them to the network as plain pointers; the tests add them, start, stop, save or
 * load the network, and then read the log. The save tests compare the bytes written to a file. The
 * load tests write a file by hand and deduce from the logged section names and values which block
 * read which section. Tests that change the log's expected start clear it first.
 */
#include "control/FxNet.h"

#include "core/ProfileSection.h"
#include "tests/control/FakeFxBlock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

struct SKind
{
    DWORD kind;
    const char* name;
};

// In the order the owner adds them.
const SKind kKinds[] = {
    {CFxBlock::kMeassureSystem, "MS"}, {CFxBlock::kTipApproach, "TA"}, {CFxBlock::kFeedbackControl, "FC"},
    {CFxBlock::kTipScan, "TS"},        {CFxBlock::kSpectroscopy, "SP"},
};

// The blocks belong to the fixture and the network gets raw pointers, so a network that deleted
// its blocks would free them twice.
class FxNetTest : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        // The fakes all write to the fixture's one log, which is what makes the order of calls
        // between blocks visible.
        for (const SKind& k : kKinds)
            blocks.push_back(std::make_unique<CFakeFxBlock>(k.kind, k.name, log));
    }
    void TearDown() override
    {
        // The network has to go first: its destruction disconnects running blocks and clears their
        // network pointer, so the blocks must still exist.
        net.reset();
        blocks.clear();
        TessaroTest::TearDown();
    }

    void AddAll()
    {
        for (auto& block : blocks)
            net->AddBlock(block.get());
        // Whatever adding wrote is dropped, so a test sees only what it causes afterwards.
        log.clear();
    }
    CFakeFxBlock& Block(size_t index) { return *blocks[index]; }

    // The section names of a file, in file order.
    static std::vector<std::string> Sections(const std::string& bytes)
    {
        std::vector<std::string> names;
        // After the first section a '[' counts only at the start of a line. Otherwise the brackets
        // in a value such as Long=L[42]*[] would be taken for section names.
        for (size_t at = bytes.find('['); at != std::string::npos; at = bytes.find("\r\n[", at)) {
            // The search for "\r\n[" stops at the line end, so this moves on to the bracket
            // itself; for the first section it stays where it is.
            at = bytes.find('[', at);
            // For "[Net]" at 0 the closing bracket is at 4, so 4 - 0 - 1 = 3 characters are taken
            // from 1: "Net".
            names.push_back(bytes.substr(at + 1, bytes.find(']', at) - at - 1));
        }
        return names;
    }

    // Declared before the blocks and the network, so it is destroyed after both and can still take
    // their last entries.
    Log log;
    std::vector<std::unique_ptr<CFakeFxBlock>> blocks;
    std::unique_ptr<CFxNet> net = std::make_unique<CFxNet>();
};

TEST_F(FxNetTest, NewNetworkIsEmptyStoppedAndLoading)
{
    EXPECT_EQ(net->GetBlockCount(), 0);
    EXPECT_FALSE(net->IsRunning());
    EXPECT_FALSE(net->IsReady());
    EXPECT_EQ(net->GetFirstBlock(), nullptr);
    // Clearing the loading state is enough to make an empty, stopped network ready; it needs
    // neither blocks nor a start.
    net->SetLoading(FALSE);
    EXPECT_TRUE(net->IsReady());
}

TEST_F(FxNetTest, AddSetsTheNetworkAndFindGivesTheFirstOfAKind)
{
    AddAll();
    // This block lives on the test's stack and dies before TearDown resets the network, so it must
    // be removed from the network before the test ends.
    CFakeFxBlock secondScan(CFxBlock::kTipScan, "TS2", log);
    net->AddBlock(&secondScan);
    net->AddBlock(nullptr);
    net->AddBlock(&Block(0));  // already held
    // Five blocks and the second scan block make 6; the null pointer and the block already held
    // add nothing.
    EXPECT_EQ(net->GetBlockCount(), 6);
    EXPECT_EQ(Block(3).GetNet(), net.get());
    EXPECT_EQ(net->FindBlock(CFxBlock::kTipScan), &Block(3));
    // 0x10103 is 65795, the one number from 65793 to 65798 that none of the five kinds uses.
    EXPECT_EQ(net->FindBlock(0x10103), nullptr);

    std::vector<CFxBlock*> walked;
    for (CFxBlock* block = net->GetFirstBlock(); block; block = net->GetNextBlock())
        walked.push_back(block);
    EXPECT_EQ(walked, (std::vector<CFxBlock*>{&Block(0), &Block(1), &Block(2), &Block(3), &Block(4), &secondScan}));

    net->RemoveBlock(&secondScan);
    EXPECT_EQ(secondScan.GetNet(), nullptr);
    EXPECT_EQ(net->GetBlockCount(), 5);
    // Removing a block that is no longer held is harmless and leaves the count alone.
    net->RemoveBlock(&secondScan);
    EXPECT_EQ(net->GetBlockCount(), 5);
    // On a stopped network, adding and removing connect and disconnect nothing.
    EXPECT_TRUE(log.empty());
}

TEST_F(FxNetTest, StartAllGoesOnAfterABlockThatWalksTheNetwork)
{
    AddAll();
    int peers = 0;
    // The walk uses the network's own first/next cursor from inside a callback. If StartAll or
    // StopAll stepped with that cursor too, the walk would leave it at the end and the later
    // blocks would get no call.
    auto walk = [&] {
        for (CFxBlock* block = net->GetFirstBlock(); block; block = net->GetNextBlock())
            ++peers;
    };
    Block(0).onConnect = walk;
    Block(2).onDisconnect = walk;
    net->StartAll();
    // A second start of a running network, like a second stop below, must not call the blocks
    // again; the log would show each twice.
    net->StartAll();
    EXPECT_TRUE(net->IsRunning());
    EXPECT_EQ(log, (Log{"MS: Connect", "TA: Connect", "FC: Connect", "TS: Connect", "SP: Connect"}));
    log.clear();
    net->StopAll();
    net->StopAll();
    EXPECT_FALSE(net->IsRunning());
    EXPECT_EQ(log, (Log{"MS: Disconnect", "TA: Disconnect", "FC: Disconnect", "TS: Disconnect", "SP: Disconnect"}));
    // Five blocks are walked once while the first connects and once while the third disconnects: 5
    // + 5 = 10.
    EXPECT_EQ(peers, 10);

    log.clear();
    net->SetDefaultsAll();
    EXPECT_EQ(log, (Log{"MS: SetDefaults", "TA: SetDefaults", "FC: SetDefaults", "TS: SetDefaults", "SP: SetDefaults"}));
}

TEST_F(FxNetTest, ChangesToARunningNetworkRestartIt)
{
    net->AddBlock(&Block(0));
    net->StartAll();
    log.clear();
    net->AddBlock(&Block(1));
    // Adding to a running network stops the blocks already in it, then connects them all in order,
    // the new one last.
    EXPECT_EQ(log, (Log{"MS: Disconnect", "MS: Connect", "TA: Connect"}));
    EXPECT_TRUE(net->IsRunning());

    log.clear();
    // A null block changes nothing, so it must not cost the running blocks a restart.
    net->AddBlock(nullptr);
    EXPECT_TRUE(log.empty());

    net->RemoveBlock(&Block(0));
    // The removed block is disconnected with the others but not connected again.
    EXPECT_EQ(log, (Log{"MS: Disconnect", "TA: Disconnect", "TA: Connect"}));
    EXPECT_EQ(Block(0).GetNet(), nullptr);
    EXPECT_TRUE(net->IsRunning());
}

TEST_F(FxNetTest, DeletingARunningNetworkStopsItsBlocksAndDeletesNone)
{
    AddAll();
    net->StartAll();
    log.clear();
    net.reset();
    EXPECT_EQ(log, (Log{"MS: Disconnect", "TA: Disconnect", "FC: Disconnect", "TS: Disconnect", "SP: Disconnect"}));
    for (auto& block : blocks) {
        EXPECT_FALSE(block->IsActive());
        // The blocks outlive the network, so a pointer left behind would dangle.
        EXPECT_EQ(block->GetNet(), nullptr);
    }
}

TEST_F(FxNetTest, SaveWritesTheNetworkSectionFirst)
{
    AddAll();
    Block(3).Store(CFakeFxBlock::ParamLong, CFxValue(42L));
    {
        // The inner scope destroys the profile before the file is read back.
        CProfileSection profile("net.tqs");
        EXPECT_TRUE(net->Save(profile, "StandartFxNet"));
    }
    const std::string bytes = ReadFileBytes("net.tqs").value_or("");
    // Each entry holds a block's kind under its index, and index and kind together name the
    // block's section: index 0 with kind 65797 gives FxBlock0-65797.
    const std::string network = "[StandartFxNet]\r\n"
                                "FxBlockCount=5\r\n"
                                "FxBlock0=65797\r\n"
                                "FxBlock1=65793\r\n"
                                "FxBlock2=65796\r\n"
                                "FxBlock3=65794\r\n"
                                "FxBlock4=65798\r\n"
                                "[FxBlock0-65797]\r\n";
    EXPECT_EQ(bytes.substr(0, network.size()), network);
    EXPECT_EQ(Sections(bytes), (std::vector<std::string>{"StandartFxNet", "FxBlock0-65797", "FxBlock1-65793",
                                                         "FxBlock2-65796", "FxBlock3-65794", "FxBlock4-65798"}));
    EXPECT_NE(bytes.find("[FxBlock3-65794]\r\nLong=L[42]*[]\r\n"), std::string::npos);
    // Nothing writes a Version key, and the load tests show that a file without one is accepted.
    EXPECT_EQ(bytes.find("Version"), std::string::npos);
}

TEST_F(FxNetTest, EmptyNetworkSavesOnlyItsCount)
{
    {
        CProfileSection profile("empty.tqs");
        EXPECT_TRUE(net->Save(profile, "Net"));
    }
    EXPECT_EQ(ReadFileBytes("empty.tqs"), "[Net]\r\nFxBlockCount=0\r\n");
}

// Load counts from 0 up to FxBlockCount, takes the kind from each entry and lets the first block
// of that kind read section FxBlock<index>-<kind>. Indices without a usable entry are passed over
// without failing the load, and a network version that is too new stops it before a block is read.
TEST_F(FxNetTest, LoadFollowsTheFilesList)
{
    // Each section holds a different number, so the value in the log tells which section was read.
    const std::string blockSections = "[FxBlock0-65794]\r\nLong=L[1]\r\n[FxBlock1-65794]\r\nLong=L[2]\r\n"
                                      "[FxBlock2-65797]\r\nLong=L[3]\r\n[FxBlock3-65794]\r\nLong=L[4]\r\n";
    const struct
    {
        const char* name;
        std::string network;
        BOOL result;
        Log loads;
        const char* error;
    } cases[] = {
        {"OnlyTipScan", "FxBlockCount=4\r\nFxBlock3=65794\r\n", TRUE, {"TS: Load FxBlock3-65794", "TS: Set Long=L[4]"}, ""},
        {"UnknownAndEmptyKindsSkipped", "FxBlockCount=3\r\nFxBlock0=65795\r\nFxBlock1=\r\nFxBlock2=65797\r\n", TRUE,
         {"MS: Load FxBlock2-65797", "MS: Set Long=L[3]"}, ""},
        {"KindNamedTwiceLoadsTwice", "FxBlockCount=2\r\nFxBlock1=65794\r\nFxBlock0=65794\r\n", TRUE,
         {"TS: Load FxBlock0-65794", "TS: Set Long=L[1]", "TS: Load FxBlock1-65794", "TS: Set Long=L[2]"}, ""},
        {"CountBelowTheEntries", "FxBlockCount=1\r\nFxBlock0=65794\r\nFxBlock3=65794\r\n", TRUE,
         {"TS: Load FxBlock0-65794", "TS: Set Long=L[1]"}, ""},
        {"NewerNetwork", "Version=2\r\nFxBlockCount=1\r\nFxBlock0=65794\r\n", FALSE, {},
         "Sorry. The file version 2 for [FxNet]\nis not supproted by this version.\nTry www.veltrion.example to load "
         "an update."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the network destroys the old one, which lets go of the blocks so that AddAll
        // can give them to the new one.
        net = std::make_unique<CFxNet>();
        AddAll();
        WriteFileBytes("params.tqs", "[Net]\r\n" + c.network + blockSections);
        CProfileSection profile("params.tqs");
        EXPECT_EQ(net->Load(profile, "Net"), c.result);
        EXPECT_EQ(log, c.loads);
        EXPECT_EQ(std::string(net->TakeLastError()), c.error);
    }
}

// In the second row FxBlock1 is listed only under the repeated "[net]", so a count of 2 still
// loads one block and the load succeeds.
TEST_F(FxNetTest, LoadReadsTheListedBlocksInTurnWhereverTheirSectionsLie)
{
    const struct
    {
        const char* name;
        const char* section;
        std::string bytes;
        Log loads;
    } cases[] = {
        // The first block's section is the network's own: the block reads it whole, and the
        // entries after it are still read.
        {"ABlockInTheNetworksSection", "FxBlock0-65794",
         "[FxBlock0-65794]\r\nFxBlockCount=2\r\nFxBlock0=65794\r\nFxBlock1=65797\r\nLong=L[7]\r\n"
         "[FxBlock1-65797]\r\nLong=L[8]\r\n",
         {"TS: Load FxBlock0-65794", "TS: Set Long=L[7]", "MS: Load FxBlock1-65797", "MS: Set Long=L[8]"}},
        // Only the first section of the network's name holds it, and the first of an entry's keys.
        {"TheNetworkSectionAndAnEntryTwice", "Net",
         "[Net]\r\nFxBlockCount=2\r\nFxBlock0=65797\r\nFxBlock0=65794\r\n[FxBlock0-65797]\r\nLong=L[1]\r\n"
         "[net]\r\nFxBlock1=65794\r\n[FxBlock1-65794]\r\nLong=L[2]\r\n",
         {"MS: Load FxBlock0-65797", "MS: Set Long=L[1]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net = std::make_unique<CFxNet>();
        AddAll();
        WriteFileBytes("params.tqs", c.bytes);
        CProfileSection profile("params.tqs");
        EXPECT_TRUE(net->Load(profile, c.section));
        EXPECT_EQ(log, c.loads);
    }
}

TEST_F(FxNetTest, ARefusedBlockSectionFailsTheLoadButNotTheOthers)
{
    AddAll();
    WriteFileBytes("params.tqs", "[Net]\r\nFxBlockCount=3\r\nFxBlock0=65794\r\nFxBlock1=65797\r\nFxBlock2=65793\r\n"
                              "[FxBlock0-65794]\r\nVersion=3\r\nLong=L[1]\r\n"
                              "[FxBlock1-65797]\r\nLong=L[2]\r\n"
                              "[FxBlock2-65793]\r\nVersion=2\r\nLong=L[3]\r\n");
    CProfileSection profile("params.tqs");
    EXPECT_FALSE(net->Load(profile, "Net"));
    // The refused blocks log their Load but no Set: the version is checked before a parameter is
    // taken over.
    EXPECT_EQ(log, (Log{"TS: Load FxBlock0-65794", "MS: Load FxBlock1-65797", "MS: Set Long=L[2]",
                        "TA: Load FxBlock2-65793"}));
    // The later refusal's text, and the blocks keep none.
    EXPECT_EQ(std::string(net->TakeLastError()),
              "Sorry. The file version 2 for [FxBlock]\nis not supproted by this version.\nTry www.veltrion.example "
              "to load an update.");
    EXPECT_EQ(Block(3).TakeLastError(), CString());
    // Taking the text also clears it, so a second call gives an empty string.
    EXPECT_EQ(net->TakeLastError(), CString());
}
} // namespace
