#include "platform/IniText.h"

#include "tests/support/RegressionInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Names = std::vector<std::string>;

// Every section and key the text lists is found by the listed name, and writing a listed key
// changes that key's line instead of adding one.
void ExpectListingsFound(const std::string& bytes)
{
    CIniText text(bytes);
    const Names sections = text.GetSectionNames();
    for (const std::string& section : sections) {
        SCOPED_TRACE("section '" + section + "'");
        EXPECT_TRUE(text.HasSection(section));
        Names keys;
        ASSERT_TRUE(text.GetKeyNames(section, keys));
        for (const std::string& key : keys) {
            SCOPED_TRACE("key '" + key + "'");
            std::string value;
            EXPECT_TRUE(text.GetValue(section, key, value));
            CIniText edited(text.ToBytes());
            EXPECT_TRUE(edited.SetValue(section, key, "written") || value == "written");
            ASSERT_TRUE(edited.GetValue(section, key, value));
            EXPECT_EQ(value, "written");
            Names after;
            edited.GetKeyNames(section, after);
            EXPECT_EQ(after, keys);
            EXPECT_EQ(edited.GetSectionNames(), sections);
        }
    }
}

TEST(IniTextTest, ListedNamesAreFoundWhateverTheFileHolds)
{
    const std::string inputs[] = {
        RegressionInput("initext/lone-cr-section-name"),
        RegressionInput("initext/lone-cr-key-name"),
        "[a\rb]\r\nk\rey=1\r\n",
        "[ \r ]\nx=1\n[S]\n\r\r=2\n \r k =3\n",
        "\r[s]\n[t]\n\r[u=1\n",
    };
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(bytes);
        ExpectListingsFound(bytes);
    }
}

TEST(IniTextTest, ACrSectionNameIsListedAsItIsLookedUp)
{
    CIniText text(RegressionInput("initext/lone-cr-section-name"));
    EXPECT_EQ(text.GetSectionNames(), Names{""});
    EXPECT_TRUE(text.HasSection("\r"));

    // A key of nothing but a CR cleans to empty: it is no key, as the writer refuses it.
    CIniText keyText(RegressionInput("initext/lone-cr-key-name"));
    Names keys{"stale"};
    ASSERT_TRUE(keyText.GetKeyNames("", keys));
    EXPECT_TRUE(keys.empty());
    std::string value;
    EXPECT_FALSE(keyText.GetValue("", "\r", value));
    EXPECT_FALSE(keyText.SetValue("", "\r", "x"));
}
} // namespace
