// The recent-file list: newest first, six at most, kept in the registry store, and its menu
// items with shortened and escaped texts.
#include "platform/Menu.h"
#include "platform/RecentFileList.h"
#include "platform/RegistryStore.h"
#include "platform/TextCodec.h"
#include "tests/support/PlatformTest.h"

namespace
{
// The key starts with Software and names its subkeys with backslashes; the lists built on it in
// one test share the values stored there.
constexpr const char* kKey = "Software\\Veltrion\\Tessaro\\Recent File List";
constexpr UINT kFirst = 57616;

class RecentFileListTest : public PlatformTest
{
};

TEST_F(RecentFileListTest, KeepsTheNewestFirstInTheStore)
{
    CRecentFileList list(kKey, 3, kFirst, "Recent File");
    // With room for three, the adds give a, then b a, then c b a. Adding a again moves it up (a c
    // b) instead of storing it twice, and e pushes out b.
    for (const char* path : {"/d/a.tqd", "/d/b.tqd", "/d/c.tqd", "/d/a.tqd", "/d/e.tqd"})
        list.Add(path);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetPath(0), "/d/e.tqd");
    EXPECT_EQ(list.GetPath(1), "/d/a.tqd");
    EXPECT_EQ(list.GetPath(2), "/d/c.tqd");
    CString stored;
    // Stored names count from 1 while indexes count from 0, so File1 is GetPath(0).
    ASSERT_TRUE(CRegistryStore::ReadValue(kKey, "File1", stored));
    EXPECT_EQ(stored, "/d/e.tqd");

    list.Remove(1);
    // A second list on the same key knows only what the store holds, so this shows that Remove
    // reached it.
    CRecentFileList again(kKey, 3, kFirst, "Recent File");
    again.ReadList();
    ASSERT_EQ(again.GetCount(), 2);
    EXPECT_EQ(again.GetPath(1), "/d/c.tqd");
    // With c moved up to File2, a File3 left behind would list it twice.
    EXPECT_FALSE(CRegistryStore::ReadValue(kKey, "File3", stored));
    // The command range follows the capacity of three, not the two entries held: offset 2 still
    // maps, offset 3 does not.
    EXPECT_EQ(again.IndexOfCommand(kFirst + 2), 2);
    EXPECT_EQ(again.IndexOfCommand(kFirst + 3), -1);
}

TEST_F(RecentFileListTest, MenuTextsAreShortenedAndEscaped)
{
    struct SCase
    {
        const char* path;
        const char* shown;
    };
    // Leading folders give way to "/..." until the text fits, but the file name is never cut: the
    // last result is two characters longer than its path.
    const SCase cases[] = {
        {"/data/scan.tqd", "/data/scan.tqd"},
        {"/home/someone/data/2024/scan.tqd", "/.../data/2024/scan.tqd"},
        {"/home/user/measurements/20245/scan.tqd", "/.../20245/scan.tqd"},
        {"/a/averyveryveryverylongscanname.tqd", "/.../averyveryveryverylongscanname.tqd"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CRecentFileList::Abbreviate(c.path), c.shown) << c.path;

    CRecentFileList list(kKey, 2, kFirst, "Recent File");
    CMenu menu;
    menu.AppendMenu(MF_ENABLED, 1, "&Open");
    menu.AppendMenu(MF_GRAYED, kFirst, "Recent File");
    menu.AppendMenu(MF_ENABLED, 2, "E&xit");
    // With no entries, the grayed placeholder stays as it is.
    list.UpdateMenu(&menu);
    EXPECT_EQ(menu.GetMenuItemCount(), 3);
    EXPECT_EQ(menu.GetMenuState(kFirst), MF_GRAYED);

    list.Add("/data/R&D.tqd");
    list.Add("/data/scan.tqd");
    list.UpdateMenu(&menu);
    // Two entries take the place of the one placeholder, which pushes Exit from position 2 to 3.
    ASSERT_EQ(menu.GetMenuItemCount(), 4);
    EXPECT_EQ(menu.GetMenuItemID(1), kFirst);
    EXPECT_EQ(menu.GetMenuString(kFirst), "&1 /data/scan.tqd");
    // A single & would mark a mnemonic, as it does before the digit, so one in a name is doubled.
    EXPECT_EQ(menu.GetMenuString(kFirst + 1), "&2 /data/R&&D.tqd");
    EXPECT_EQ(menu.GetMenuState(kFirst + 1), 0u);
    EXPECT_EQ(menu.GetMenuItemID(3), 2u);

    // A name that is not UTF-8 is shown as the system shows it and kept by its bytes.
    list.Add("/data/\xFF\xFE.tqd");
    EXPECT_EQ(ToDisplayUtf8(list.GetMenuText(0).Str()), "&1 /data/\uFFFD\uFFFD.tqd");
    EXPECT_EQ(list.GetPath(0), "/data/\xFF\xFE.tqd");
}
} // namespace
