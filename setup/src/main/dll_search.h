// Where the installer's DLLs come from. The installer runs elevated, usually from a download
// folder that anyone may have dropped files into; Windows searches a program's own folder first
// for every DLL that is not a KnownDLL. The system DLLs the installer needs beyond the KnownDLLs
// are delay-loaded (cmake/KorvantaDelayLoad.cmake), and this limits every later load, those
// included, to the system directory: the standard safe form for an elevated installer.
//
// The delay-load hook fails closed: a system DLL that cannot be loaded from the system directory
// ends the process (exit code 2, one log line) rather than letting the delay-load helper fall
// back to its own load by bare name, which could search elsewhere.
#pragma once

#include <windows.h>

namespace korvanta::setup {

// Exit code of a process whose system DLL could not be loaded.
inline constexpr unsigned SYSTEM_DLL_FAILURE_EXIT_CODE = 2;

// Limits the DLL search of this process to the system directory and installs the delay-load
// hook. Called as the first act of the entry point, before anything can load a DLL. False when
// the system refused (it cannot on the Windows versions the installer supports).
bool restrict_dll_search_to_system();

// What the hook does for one DLL: loads `dll` from the system directory by its full path,
// searching its dependencies in the system directory only. When that fails it logs
// "[SETUP] system dll {dll} not loaded from {path}: {full text}" and calls `end_process` with
// SYSTEM_DLL_FAILURE_EXIT_CODE (the hook passes ExitProcess); should `end_process` return,
// the result is null.
HMODULE load_system_dll(const char* dll, void (*end_process)(unsigned exit_code));

}  // namespace korvanta::setup
