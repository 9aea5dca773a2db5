#include "main/uninstall.h"

#include <windows.h>

#include "core/safe_file.h"
#include "core/text.h"
#include "guncelle/stop_sequence.h"
#include "lib/install_layout.h"
#include "lib/link_refusal.h"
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
  // Every removal goes through the install folder's handle and the file's own handle: a link
  // planted in the folder is logged and left, never followed.
  if (auto folder = SafeFolder::open(INSTALL_DIR)) {
    for (std::string_view name : {APP_EXE_NAME, SERVICE_EXE_NAME, AGENT_EXE_NAME}) {
      const Status removed = folder->delete_file(name);
      if (!removed) (void)log_if_refused(install_path(name), removed.error());
    }
  } else {
    (void)log_if_refused(INSTALL_DIR, folder.error());
  }
  delete_tree(std::string(INSTALL_DIR), STAGING_DIR_NAME);
  // Only an empty folder goes: normally the installer's copy and its log keep it.
  const std::string_view install_dir = INSTALL_DIR;
  const std::size_t split = install_dir.rfind('\\');
  if (auto parent = SafeFolder::open(install_dir.substr(0, split))) {
    const Status removed = parent->delete_empty_folder(install_dir.substr(split + 1));
    if (!removed) (void)log_if_refused(INSTALL_DIR, removed.error());
  }
}

}  // namespace korvanta::setup
