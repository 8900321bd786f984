// A write into a pipe or socket whose reader has gone (a child killed, a connection the program
// closed) fails with EPIPE in a test program, where the test sees it, instead of ending the
// whole program with SIGPIPE and leaving every later test unreported.
#pragma once

// Catches SIGPIPE with a handler that does nothing. Unlike an ignored signal, a caught one is
// back at its default in every program a test starts, so the programs under test meet SIGPIPE
// as a shell leaves it to them. Runs by itself as a test program starts (also under
// GoogleTest's own main); later calls do the same again.
void HearBrokenPipesAsErrors();
