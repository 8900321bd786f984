// The signals a desktop program is sent, heard as its own requests.
//
// A write past the file-size limit or into a closed pipe fails as any write fails and is
// reported so: SIGXFSZ and SIGPIPE are ignored. SIGINT, SIGTERM and SIGHUP ask the program to
// end as E&xit does: the handler only writes the signal's number into a pipe, the dispatcher
// turns it into a posted message, and the UI thread closes the main window from the top-level
// loop (a nested loop defers it there), with whatever questions that close asks. A second such
// signal while that close runs ends the program at once with exit code 128 + its number; a
// close that was refused (Cancel at a question) lets the next signal ask again. With no main
// window the program ends with exit code 0.
#pragma once

#include "platform/Types.h"

// Once per process, after the application object exists; later calls do nothing. FALSE when
// the pipe or a disposition could not be set.
BOOL InstallSignalHandling();

// Test support: forgets a close under way, as a new start of the program would.
void ForgetCloseSignal();
