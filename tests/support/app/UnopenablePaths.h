// Paths that name no data file the program can read, one of each kind, made in a folder for a
// test, each with the message that opening it gives.
#pragma once

#include "platform/String.h"

#include <vector>

struct SUnopenablePath
{
    CString path;
    CString message;
};

// A missing file, a FIFO (nobody writes it: an open for reading would wait for good), a
// folder, a character device, a file whose reads fail (even for root), and, unless the test
// runs as root (who reads any file), a file without read rights.
std::vector<SUnopenablePath> MakeUnopenablePaths(const CString& folder);
