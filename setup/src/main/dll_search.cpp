#include "main/dll_search.h"

#include <delayimp.h>

#include <string>

#include "core/failure.h"
#include "core/text.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

namespace {

void end_process(unsigned exit_code) { ::ExitProcess(exit_code); }

// Delay-loaded DLLs are loaded by their full path in the system directory. The limit set by
// SetDefaultDllDirectories should already keep a bare name out of the program's folder, but a
// loader that does not honour it for the delay-load helper's call (Wine's does not, measured
// with a planted version.dll) would still pick up a planted copy; a full path leaves it no choice.
FARPROC WINAPI load_from_system_directory(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(load_system_dll(info->szDll, end_process));
}

}  // namespace

HMODULE load_system_dll(const char* dll, void (*end_process)(unsigned exit_code)) {
  std::string name(dll);
  std::wstring path;
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  HMODULE module = nullptr;
  DWORD error = ERROR_PATH_NOT_FOUND;
  if (length != 0 && length < MAX_PATH) {
    path.assign(folder, length);
    path += L'\\';
    for (char c : name) path += static_cast<wchar_t>(static_cast<unsigned char>(c));
    module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) error = ::GetLastError();
  }
  if (module != nullptr) return module;
  setup_log("[SETUP] system dll " + name + " not loaded from " + narrow(path) + ": " +
            Failure::os_error(error).full_text());
  end_process(SYSTEM_DLL_FAILURE_EXIT_CODE);
  return nullptr;
}

bool restrict_dll_search_to_system() {
  __pfnDliNotifyHook2 = load_from_system_directory;
  return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

}  // namespace korvanta::setup
