// The whole run of DirFerry: DirFerryMain(argc, argv) is what its main does, and its exit code.
// A run that SIGINT, SIGTERM or SIGHUP stopped returns 128 plus the signal's number, its files
// put right and synced; DirFerryEnd then ends the process by that signal, so that the shell,
// script or make that started it stops too.
#pragma once

int DirFerryMain(int argc, char** argv);

// Raises the signal that stopped the run again, with its default action; else exitCode back.
int DirFerryEnd(int exitCode);
