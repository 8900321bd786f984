/*
 * Checks the device code table through DeviceCodeTable::Lookup from three sides: which codes have
 * an entry, which entries are commands, and how a sample of the names is spelled. The tests share
 * no state and need neither a link nor a transport.
 */
#include "comm/DeviceCodeTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
TEST(DeviceCodeTableTest, EveryCodeFrom45To137HasAnEntryAndNoOtherDoes)
{
    std::set<std::string> names;
    // Runs past both ends of the table, so a lookup that indexed without a range check would show
    // here. 137 - 45 + 1 gives the 93 entries expected below; a duplicate name would make the set
    // smaller.
    for (int code = -1; code <= 256; ++code) {
        const DeviceCodeEntry* entry = DeviceCodeTable::Lookup(code);
        if (code < 45 || code > 137) {
            EXPECT_EQ(entry, nullptr) << code;
            continue;
        }
        ASSERT_NE(entry, nullptr) << code;
        ASSERT_NE(entry->name, nullptr) << code;
        EXPECT_TRUE(entry->kind == DeviceCodeEntry::Attribute || entry->kind == DeviceCodeEntry::Command) << code;
        names.insert(entry->name);
    }
    EXPECT_EQ(names.size(), 93u) << "names are unique";
}

TEST(DeviceCodeTableTest, CommandsAreExactlyTheseCodes)
{
    const std::set<int> commands = {45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 78, 79,
                                    85, 94, 98, 99, 110, 116, 117, 120, 121, 122, 126, 127, 128, 131};
    ASSERT_EQ(commands.size(), 29u);
    // Lookup's result is dereferenced unchecked, which relies on each code from FirstCode to
    // LastCode having an entry.
    for (int code = DeviceCodeTable::FirstCode; code <= DeviceCodeTable::LastCode; ++code)
        EXPECT_EQ(DeviceCodeTable::Lookup(code)->kind,
                  commands.count(code) ? DeviceCodeEntry::Command : DeviceCodeEntry::Attribute)
            << code << " " << DeviceCodeTable::Lookup(code)->name;
}

TEST(DeviceCodeTableTest, NamesAsTheTraceShowsThem)
{
    const struct
    {
        int code;
        const char* name;
    } cases[] = {
        {45, "SyncLoadDefault"}, {49, "DoFrame"},        {58, "AxisSelect"},
        {82, "StepperPeriode"},  {93, "HeadTyp"},        {109, "SerialNr"},
        {114, "undef - TovaBridgeOff"}, {117, "SFM_RefFrq"}, {137, "AxisMiniStep"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(DeviceCodeTable::Lookup(c.code)->name, c.name) << c.code;
}
} // namespace
