#include "main/dll_search.h"

#include <windows.h>

namespace korvanta::setup {

bool restrict_dll_search_to_system() {
  return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

}  // namespace korvanta::setup
