#include "main/dll_search.h"

#include <windows.h>
#include <delayimp.h>

#include <string>

namespace korvanta::setup {

namespace {

// Delay-loaded DLLs are loaded by their full path in the system directory. The limit set by
// SetDefaultDllDirectories should already keep a bare name out of the program's folder, but a
// loader that does not honour it for the delay-load helper's call (Wine's does not, measured
// with a planted version.dll) would still pick up a planted copy; a full path leaves it no choice.
FARPROC WINAPI load_from_system_directory(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr) {
    return nullptr;
  }
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path(folder, length);
  path += L'\\';
  for (const char* c = info->szDll; *c != '\0'; ++c) path += static_cast<wchar_t>(*c);
  return reinterpret_cast<FARPROC>(LoadLibraryExW(path.c_str(), nullptr, 0));
}

}  // namespace

bool restrict_dll_search_to_system() {
  __pfnDliNotifyHook2 = load_from_system_directory;
  return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

}  // namespace korvanta::setup
