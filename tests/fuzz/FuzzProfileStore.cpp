// The profile store and section on disk: a file of any bytes read through CProfileStore and
// CProfileSection lists only what it finds, takes a write of every listed key, and a section
// copied key by key into a new file reads back with the same values.
#include "core/ProfileSection.h"
#include "platform/IniText.h"
#include "platform/ProfileStore.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
using Entries = std::vector<std::pair<CString, CString>>;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzStartPlatform();
    FuzzClearWorkFolder();
    const std::string bytes(FuzzBytes(data, size));
    const std::string path = FuzzWriteFile("p.ini", bytes);
    const std::vector<std::string> sections = CIniText(bytes).GetSectionNames();
    {
        CProfileStore store{CString(path)};
        for (const std::string& name : sections) {
            const CString section(name);
            FUZZ_CHECK(store.HasSection(section), "listed section '" + name + "' not found by the store");
            std::vector<CString> names;
            Entries entries;
            FUZZ_CHECK(store.GetKeyNames(section, names) && store.GetEntries(section, entries), name);
            FUZZ_CHECK(names.size() == entries.size(), name);
            for (size_t i = 0; i < names.size(); ++i) {
                CString value;
                FUZZ_CHECK(store.FindValue(section, names[i], value) && value == entries[i].second,
                           "listed key '" + names[i].Str() + "' not found by the store");
            }

            // The section's cache holds what the store lists.
            CProfileSection profile{CStringValue(CString(path))};
            profile.SetSection(section);
            FUZZ_CHECK(profile.GetEntryCount() == static_cast<int>(entries.size()), "section cache of '" + name + "'");
            for (size_t i = 0; i < entries.size() && i <= 0xFFFF; ++i) {
                FUZZ_CHECK(profile.GetKeyAt(static_cast<WORD>(i)).GetCString() == entries[i].first, name);
                FUZZ_CHECK(profile.GetValueAt(static_cast<WORD>(i)).GetCString() == entries[i].second, name);
            }

            // Copied key by key into a new file, the section reads back the same; an empty value
            // of a new key is not written (the section's rule).
            {
                CProfileSection copy{CStringValue(CString(FuzzPath("copy.ini")))};
                copy.SetSection(section);
                for (const auto& [key, value] : entries)
                    FUZZ_CHECK(copy.SetValue(key, value), "copy of key '" + key.Str() + "' refused");
                FUZZ_CHECK(copy.Flush(), "copy not written");
            }
            CProfileStore copied{CString(FuzzPath("copy.ini"))};
            for (const auto& [key, value] : entries) {
                if (value.IsEmpty())
                    continue;
                CString back;
                FUZZ_CHECK(copied.FindValue(section, key, back), "copied key '" + key.Str() + "' lost");
                FUZZ_CHECK(back.Str() == FuzzValueAsRead(value.Str()), "copied key '" + key.Str() + "' reads '" + back.Str() + "'");
            }
            ::unlink(FuzzPath("copy.ini").c_str());
            CProfileStore::DiscardAll();
        }

        // A write to every listed key reaches the file and changes no listing.
        CProfileStore writer{CString(path)};
        size_t keyCount = 0;
        for (const std::string& name : sections) {
            std::vector<CString> names;
            writer.GetKeyNames(CString(name), names);
            keyCount += names.size();
            for (const CString& key : names)
                FUZZ_CHECK(writer.SetValue(CString(name), key, "w"), "write of listed key '" + key.Str() + "' refused");
        }
        FUZZ_CHECK(writer.Flush(), "file not written");
        CProfileStore::DiscardAll();
        const CIniText written = [&] {
            CIniText text;
            text.ReadFile(path, CProfileStore::kMaxFileBytes);
            return text;
        }();
        FUZZ_CHECK(written.GetSectionNames() == sections, "the sections changed by writes to their keys");
        size_t after = 0;
        for (const std::string& name : sections) {
            std::vector<std::pair<std::string, std::string>> entries;
            written.GetEntries(name, entries);
            after += entries.size();
            for (const auto& [key, value] : entries)
                FUZZ_CHECK(value == "w", "key '" + key + "' not written");
        }
        FUZZ_CHECK(after == keyCount, "writes to listed keys changed the number of keys");
    }
    CProfileStore::DiscardAll();
    return 0;
}
