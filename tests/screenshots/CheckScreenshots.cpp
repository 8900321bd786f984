// Checks a folder of screenshots: CheckScreenshots <folder> <expected>...
// An expected name ending in ".png" is a file that must be there; any other is a shot, which
// must have "<shot>-screen.png" and at least one window picture "<shot>-<window>.png". Every
// picture in the folder must be readable and show more than one colour: a picture of one
// colour is a window that drew nothing. Names each problem on standard error; exit status 1
// when there is one.
#include "platform/ImageCapture.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace
{
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: CheckScreenshots <folder> <shot or file.png>...\n";
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::vector<std::string> pictures;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && EndsWith(entry.path().filename().string(), ".png"))
            pictures.push_back(entry.path().filename().string());
    if (error) {
        std::cerr << folder.string() << ": " << error.message() << "\n";
        return 1;
    }
    std::sort(pictures.begin(), pictures.end());
    auto has = [&](const std::string& name) { return std::binary_search(pictures.begin(), pictures.end(), name); };

    int problems = 0;
    auto problem = [&](const std::string& text) {
        std::cerr << folder.string() << ": " << text << "\n";
        ++problems;
    };
    for (int i = 2; i < argc; ++i) {
        const std::string expected = argv[i];
        if (EndsWith(expected, ".png")) {
            if (!has(expected))
                problem(expected + " is missing");
            continue;
        }
        const std::string prefix = expected + "-";
        if (!has(prefix + "screen.png"))
            problem(prefix + "screen.png is missing");
        const bool window = std::any_of(pictures.begin(), pictures.end(), [&](const std::string& name) {
            return StartsWith(name, prefix) && name != prefix + "screen.png" && name != prefix + "page.png";
        });
        if (!window)
            problem("no window picture " + prefix + "<window>.png");
    }
    for (const std::string& name : pictures) {
        SRgbImage image;
        if (!ReadImageRgb((folder / name).c_str(), &image) || image.pixels.empty()) {
            problem(name + " cannot be read");
            continue;
        }
        const COLORREF first = image.pixels.front();
        if (std::all_of(image.pixels.begin(), image.pixels.end(), [&](COLORREF c) { return c == first; }))
            problem(name + " is of one colour");
    }
    return problems == 0 ? 0 : 1;
}
