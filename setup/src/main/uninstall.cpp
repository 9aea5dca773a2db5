#include "main/uninstall.h"

#include <windows.h>

#include "core/text.h"
#include "guncelle/stop_sequence.h"
#include "lib/install_layout.h"
#include "main/install_folder.h"
#include "main/registry_entries.h"
#include "main/service_bringup.h"
#include "main/shortcuts.h"

namespace korvanta::setup {

void run_uninstall() {
  (void)stop_running_product();

  // The service program removes its own registration; the installer makes no service call.
  const std::string service = install_path(SERVICE_EXE_NAME);
  if (::GetFileAttributesW(widen(service).c_str()) != INVALID_FILE_ATTRIBUTES) {
    unregister_service(service);
  }

  remove_shortcuts();
  delete_uninstall_entry();
  for (std::string_view name : {APP_EXE_NAME, SERVICE_EXE_NAME, AGENT_EXE_NAME}) {
    ::DeleteFileW(widen(install_path(name)).c_str());
  }
  delete_tree(staging_dir());
  // Only an empty folder goes: normally the installer's copy and its log keep it.
  ::RemoveDirectoryW(widen(INSTALL_DIR).c_str());
}

}  // namespace korvanta::setup
