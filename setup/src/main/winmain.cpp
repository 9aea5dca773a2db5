// KorvantaSetup.exe: reads the command line, runs one mode to its end and turns the outcome
// into the process exit code (0, or 2 for a failed silent install or a window that could not
// be opened).
#include <windows.h>

#include "main/entry.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return korvanta::setup::run_entry(korvanta::setup::process_arguments());
}
