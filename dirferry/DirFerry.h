// The whole run of DirFerry: DirFerryMain(argc, argv) is what its main does, and its exit code.
#pragma once

int DirFerryMain(int argc, char** argv);
