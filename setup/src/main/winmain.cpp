// KorvantaSetup.exe: reads the command line, runs one mode to its end and turns the outcome
// into the process exit code (0, or 2 for a failed silent install or a window that could not
// be opened).
#include <windows.h>

#include "main/dll_search.h"
#include "main/entry.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // First: no DLL may come from the installer's own folder (main/dll_search.h). An installer
  // that cannot ensure this does nothing.
  if (!korvanta::setup::restrict_dll_search_to_system()) return 2;
  return korvanta::setup::run_entry(korvanta::setup::process_arguments());
}
