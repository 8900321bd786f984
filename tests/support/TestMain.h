// The main of every test program. What differs between the programs is their application
// object and the main window each test gets: a CTestProgram, made by the program's own main
// (the platform tests: a bare application with a plain main window; the system's tests: the
// real TessaroApp with its hidden main frame).
#pragma once

#include <functional>
#include <memory>

class CTestProgram
{
public:
    virtual ~CTestProgram() = default;

    // The application for a new test, with a fresh hidden main window. Called after the
    // platform's per-test reset, while the test's environment is in place.
    virtual void StartTest() = 0;
    // Takes the test's main window and whatever the application made with it down again.
    virtual void EndTest() = 0;
};

using TestProgramFactory = std::function<std::unique_ptr<CTestProgram>(int argc, char** argv)>;

// Sets up GoogleTest and Qt's offscreen platform, makes the program (which creates the
// application object), switches to the manual clock, runs every test and takes all down again.
int RunTestProgram(int argc, char** argv, const TestProgramFactory& factory);

// The running program; NULL outside RunTestProgram.
CTestProgram* GetTestProgram();
