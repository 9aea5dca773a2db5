#include "main/service_bringup.h"

#include <windows.h>

#include "guncelle/file_version.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"
#include "main/child_process.h"

namespace korvanta::setup {

bool verify_installed_version(const std::string& path) {
  const std::string version = file_version(path);
  setup_log("[SETUP] file=" + path + " version=" + version + " expected=" +
            std::string(PRODUCT_VERSION));
  return version == PRODUCT_VERSION;
}

Status register_service(const std::string& service_path) {
  const Result<std::uint32_t> exit_code =
      run_and_wait(service_path, {"--install-elevated", "--source", service_path}, CREATE_NO_WINDOW);
  if (!exit_code) return fail(exit_code.error());
  if (*exit_code != 0) return fail(std::string(SERVICE_NOT_INSTALLED));
  return {};
}

}  // namespace korvanta::setup
