// Profile text: CIniText parses any bytes, lists what it can look up, and takes edits without
// turning a line into something else. The input is the file's bytes; an optional edit follows a
// NUL byte as section, key and value separated by 0x01.
#include "platform/IniText.h"
#include "tests/fuzz/FuzzSupport.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Entries = std::vector<std::pair<std::string, std::string>>;

// Every listed section and key is found by its listed name with the value the listing gives.
std::map<std::string, Entries> CheckListings(const CIniText& text)
{
    std::map<std::string, Entries> all;
    for (const std::string& section : text.GetSectionNames()) {
        FUZZ_CHECK(text.HasSection(section), "listed section '" + section + "' not found");
        std::vector<std::string> names;
        Entries entries;
        FUZZ_CHECK(text.GetKeyNames(section, names), section);
        FUZZ_CHECK(text.GetEntries(section, entries), section);
        FUZZ_CHECK(names.size() == entries.size(), section);
        for (size_t i = 0; i < names.size(); ++i) {
            std::string value;
            FUZZ_CHECK(text.GetValue(section, names[i], value), "listed key '" + names[i] + "' not found");
            FUZZ_CHECK(entries[i].first == names[i] && entries[i].second == value, names[i]);
        }
        // The map sorts the sections by name, so a caller that walks it meets them in that order
        // and not in the file's.
        all[section] = entries;
    }
    return all;
}

// Gives exactly the number of parts asked for. The last one takes the rest, separators included,
// and missing ones are empty: split at commas into three, "a,b,c,d" gives "a", "b" and "c,d",
// while "a" gives "a" and two empty texts.
std::vector<std::string> Split(const std::string& text, char separator, size_t parts)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() + 1 < parts) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos)
            break;
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    out.push_back(text.substr(start));
    out.resize(parts);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(FuzzBytes(data, size));
    const size_t nul = input.find('\0');
    // Without a NUL, nul is npos and substr takes the whole input as the file.
    const std::string file = input.substr(0, nul);

    CIniText text(file);
    FUZZ_CHECK(text.ToBytes() == file, "unchanged text does not give its bytes back");
    const std::map<std::string, Entries> before = CheckListings(text);

    // A listed key written with a new value changes that value alone.
    for (const auto& [section, entries] : before) {
        if (entries.empty())
            continue;
        // The trial write goes to a separate object, so that text stays unedited for the input's
        // own edit further down.
        CIniText edited(file);
        edited.SetValue(section, entries.front().first, "written");
        std::string value;
        FUZZ_CHECK(edited.GetValue(section, entries.front().first, value) && value == "written", entries.front().first);
        const CIniText reread(edited.ToBytes());
        const std::map<std::string, Entries> after = CheckListings(reread);
        FUZZ_CHECK(after.size() == before.size(), "a write to a listed key changed the sections");
        FUZZ_CHECK(after.at(section).size() == entries.size(), "a write to a listed key changed the keys");
        // One trial write per input is made, in the first section by name that has a key.
        break;
    }

    if (nul == std::string::npos)
        return 0;
    const std::vector<std::string> edit = Split(input.substr(nul + 1), '\x01', 3);
    const std::string& section = edit[0];
    const std::string& key = edit[1];
    const std::string& value = edit[2];
    const bool refused = CIniText::CleanKeyName(key).empty();
    // The input's edit is made inside this check. SetValue stands left of && so that it runs in
    // either case; with refused first, a usable key would not be written at all. A failed write of
    // a usable key is caught by the lookup after the re-read.
    FUZZ_CHECK(!(text.SetValue(section, key, value) && refused), "a key that cleans to empty was written");
    // The edit is judged on text parsed again from its bytes, so a value that broke out of its
    // line would show as a changed key or section.
    const CIniText reread(text.ToBytes());
    CheckListings(reread);
    std::string got;
    if (refused) {
        FUZZ_CHECK(reread.ToBytes() == file, "a refused write changed the text");
        return 0;
    }
    FUZZ_CHECK(reread.GetValue(section, key, got), "written key not found after a re-read");
    FUZZ_CHECK(got == FuzzValueAsRead(value), "written value reads back as '" + got + "'");

    // Every other key of the file keeps its value.
    for (const auto& [otherSection, entries] : before) {
        for (const auto& [otherKey, otherValue] : entries) {
            // Names are compared after cleaning, so a key that the file spells otherwise but that
            // cleans to the written name is left out: its value may rightly have changed.
            if (CIniText::NamesEqual(CIniText::CleanSectionName(otherSection), CIniText::CleanSectionName(section))
                && CIniText::NamesEqual(CIniText::CleanKeyName(otherKey), CIniText::CleanKeyName(key)))
                continue;
            FUZZ_CHECK(reread.GetValue(otherSection, otherKey, got), "key '" + otherKey + "' lost by a write");
            FUZZ_CHECK(got == otherValue, "key '" + otherKey + "' changed by a write to another");
        }
    }

    // Deletion starts from a fresh parse of the edited text. The key goes first and its section
    // after it, and the last listing checks that what remains can still be looked up.
    CIniText deleting(reread.ToBytes());
    deleting.DeleteKey(section, key);
    FUZZ_CHECK(!deleting.GetValue(section, key, got), "deleted key still found");
    deleting.DeleteSection(section);
    FUZZ_CHECK(!deleting.HasSection(section), "deleted section still found");
    CheckListings(CIniText(deleting.ToBytes()));
    return 0;
}
