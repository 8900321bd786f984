// Support of the fuzz harnesses (one program per reader of outside input, driven by libFuzzer):
// the rule check that turns a broken rule into a finding, and the environment that the readers
// need, made once per process and reset by each harness between inputs so that every finding
// reproduces on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TessaroApp;

// A broken rule: the message goes to standard error and the process aborts, so libFuzzer keeps
// the input as a finding (as it does for every sanitizer report).
[[noreturn]] void FuzzFinding(const char* file, int line, const std::string& what);

#define FUZZ_CHECK(condition, what)                                                       \
    do {                                                                                  \
        if (!(condition))                                                                 \
            FuzzFinding(__FILE__, __LINE__, std::string(#condition) + ": " + (what));     \
    } while (0)

// Tells what the harness did with the input, when TESSARO_FUZZ_VERBOSE is set (replaying one
// input by hand).
void FuzzNote(const std::string& what);

inline std::string_view FuzzBytes(const uint8_t* data, size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A temporary home and work folder (the current directory) for the whole run, and the offscreen
// Qt platform on the manual clock; message boxes are answered with OK and modal dialogs end
// at once. Once per process; returns the work folder.
const std::string& FuzzStartPlatform();
// The same with the real application started, its main frame hidden.
TessaroApp& FuzzStartApplication();

// What reading a profile file gives for a value written as given: line ends as blanks,
// surrounding blanks trimmed, then an enclosing pair of equal quotes dropped.
std::string FuzzValueAsRead(const std::string& written);

// Between inputs: every file in the work folder removed, every profile image and the log of
// beeps forgotten.
void FuzzClearWorkFolder();
// The path of a file in the work folder.
std::string FuzzPath(const char* name);
// Writes the bytes into a file of the work folder and returns its path.
std::string FuzzWriteFile(const char* name, std::string_view bytes);
