// Where the installer's DLLs come from. The installer runs elevated, usually from a download
// folder that anyone may have dropped files into; Windows searches a program's own folder first
// for every DLL that is not a KnownDLL. The system DLLs the installer needs beyond the KnownDLLs
// are delay-loaded (cmake/KorvantaDelayLoad.cmake), and this limits every later load, those
// included, to the system directory: the standard safe form for an elevated installer.
#pragma once

namespace korvanta::setup {

// Limits the DLL search of this process to the system directory. Called as the first act of the
// entry point, before anything can load a DLL. False when the system refused (it cannot on the
// Windows versions the installer supports).
bool restrict_dll_search_to_system();

}  // namespace korvanta::setup
