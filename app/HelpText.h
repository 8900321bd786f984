// What "Tessaro --help" prints: the usage and the places the program reads and writes, found
// without a display or an application object.
#pragma once

#include <string>

// TRUE when an argument before a "--" asks for the help.
bool AsksForHelp(int argc, char** argv);
std::string HelpText();
