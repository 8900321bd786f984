// Data files: the bytes of a data file (profile text, "#!", binary rows) read by CDataSet
// (versions 1 and 2, the tail's length known as for a file); what loads must save again, and
// the saved file must load to the same channels, buffers, samples and infos.
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/ProfileSection.h"
#include "platform/IniText.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// What a text of the set reads back as after saving.
std::string AsReadBack(const std::string& text)
{
    return FuzzValueAsRead(DataFileText(CString(text)).Str());
}

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Everything of a set that its file carries, as text; a text that is saved only when it is not
// empty (the profile section's rule) gives way to the default it reads back as.
struct SSnapshot
{
    std::vector<std::string> lines;

    static SSnapshot Of(const CDataSet& set, bool asSaved)
    {
        auto text = [asSaved](const CString& value, const char* fallback) {
            if (!asSaved)
                return value.Str();
            const std::string back = AsReadBack(value.Str());
            return back.empty() ? std::string(fallback) : back;
        };
        SSnapshot s;
        for (int c = 0; c < set.GetChannelCount(); ++c) {
            const std::string channelDefault = "Group" + std::to_string(c);
            s.lines.push_back("channel " + text(set.GetChannelName(c), channelDefault.c_str()) + " id "
                              + std::to_string(set.GetChannelId(c)) + " frames " + std::to_string(set.GetFrameCount(c)));
            for (int f = 0; f < set.GetFrameCount(c); ++f) {
                const CDataBuffer* b = set.GetBuffer(c, f);
                if (!b) {
                    s.lines.push_back(" empty slot");
                    continue;
                }
                std::string line = " buffer " + text(b->GetName(), "Unknown") + " " + std::to_string(b->GetPoints()) + "x"
                                   + std::to_string(b->GetLines()) + " cur " + std::to_string(b->GetCurLine());
                for (WORD d = 0; d < 3; ++d) {
                    line += " [" + text(b->GetDimName(d), "Noname") + "|" + text(b->GetDimUnit(d), "") + "|"
                            + Number(b->GetDimMin(d)) + "|" + Number(b->GetDimRange(d)) + "]";
                }
                s.lines.push_back(line);
                std::string rows;
                for (WORD l = 0; l < b->GetLines(); ++l)
                    rows.append(reinterpret_cast<const char*>(b->GetLine(l)), b->GetPoints());
                s.lines.push_back(rows);
            }
        }
        for (int i = 0; i < set.GetEntryCount(); ++i) {
            const std::string value = set.GetEntryValue(i).GetCString().Str();
            s.lines.push_back("info " + set.GetEntryName(i).Str() + "=" + (asSaved ? AsReadBack(value) : value));
        }
        return s;
    }
};

// The data file framed as the document frames it: the tail's length is known (a file), or not
// (a stream).
bool Load(CDataSet& set, const std::string& bytes, std::string& error, bool lengthKnown = true)
{
    const size_t delimiter = bytes.find("#!");
    if (delimiter == std::string::npos)
        return false;
    const std::string text = FuzzWriteFile("load.ini", bytes.substr(0, delimiter));
    std::istringstream tail(bytes.substr(delimiter + 2));
    const uint64_t tailBytes = lengthKnown ? bytes.size() - delimiter - 2 : CDataBuffer::kUnknownTailBytes;
    BOOL loaded = FALSE;
    {
        CProfileSection profile{CStringValue(CString(text))};
        loaded = set.ReadIni(&profile, "DataSet", tailBytes) && set.LoadBinary(tail);
    }
    if (!loaded)
        error = set.TakeLastError().Str();
    CProfileStore::DiscardAll();
    ::unlink(text.c_str());
    return loaded;
}

bool Save(CDataSet& set, std::string& bytes, std::string& error)
{
    const std::string path = FuzzPath("save.tqd");
    ::unlink(path.c_str());
    {
        CProfileSection profile{CStringValue(CString(path))};
        if (!set.WriteIni(&profile, "DataSet")) {
            error = set.TakeLastError().Str();
            return false;
        }
    }
    CProfileStore::DiscardAll();
    std::ostringstream rows;
    if (!set.SaveBinary(rows)) {
        error = set.TakeLastError().Str();
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str() + "\r\n#!" + rows.str();
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzStartApplication();
    FuzzClearWorkFolder();
    std::string error;
    {
        const std::string input(FuzzBytes(data, size));
        CDataSet first;
        const bool loaded = Load(first, input, error);
        // Read as a stream of unknown length, the file loads, or fails, alike.
        {
            CDataSet streamed;
            std::string streamError;
            const bool streamLoaded = Load(streamed, input, streamError, false);
            FUZZ_CHECK(streamLoaded == loaded, "as a stream the file " + std::string(streamLoaded ? "loads" : "fails: ") + streamError);
            if (loaded)
                FUZZ_CHECK(SSnapshot::Of(streamed, false).lines == SSnapshot::Of(first, false).lines,
                           "as a stream the file loads to another set");
        }
        if (!loaded) {
            FuzzNote("refused: " + error);
            return 0;
        }
        std::string saved;
        FUZZ_CHECK(Save(first, saved, error), "a loaded data file does not save again: " + error);
        FuzzNote("saved as:\n" + saved.substr(0, saved.find("#!")));
        CDataSet second;
        FUZZ_CHECK(Load(second, saved, error), "a saved data file does not load again: " + error);
        const SSnapshot expected = SSnapshot::Of(first, true);
        const SSnapshot got = SSnapshot::Of(second, false);
        FuzzNote("loaded, saved and loaded again: " + std::to_string(got.lines.size()) + " lines");
        FUZZ_CHECK(got.lines.size() == expected.lines.size(),
                   "saving and loading changed the set's shape: " + std::to_string(expected.lines.size()) + " against "
                       + std::to_string(got.lines.size()) + " lines");
        for (size_t i = 0; i < got.lines.size(); ++i)
            FUZZ_CHECK(got.lines[i] == expected.lines[i], "saved and loaded '" + expected.lines[i].substr(0, 200)
                                                              + "' came back as '" + got.lines[i].substr(0, 200) + "'");
    }
    FuzzClearWorkFolder();
    return 0;
}
