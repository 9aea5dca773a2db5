#include "main/service_bringup.h"

#include <windows.h>

#include "guncelle/file_version.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"
#include "main/child_process.h"

namespace korvanta::setup {

namespace {

void log_timeout(std::string_view run, Millis limit, const ChildRun& child) {
  setup_log("[SETUP SERVICE] " + std::string(run) + " timeout limit_ms=" +
            std::to_string(limit.count()) + " pid=" + std::to_string(child.pid) +
            " still_alive=" + (child.gone ? "false" : "true"));
}

}  // namespace

bool verify_installed_version(const std::string& path) {
  const std::string version = file_version(path);
  setup_log("[SETUP] file=" + path + " version=" + version + " expected=" +
            std::string(PRODUCT_VERSION));
  return version == PRODUCT_VERSION;
}

Status register_service(const std::string& service_path) {
  const Result<ChildRun> run =
      run_and_wait(service_path, {"--install-elevated", "--source", service_path},
                   ChildStart{.creation_flags = CREATE_NO_WINDOW,
                              .working_folder = std::string(INSTALL_DIR)},
                   SERVICE_REGISTRATION_LIMIT);
  if (!run) return fail(run.error());
  if (!run->exit_code) {
    log_timeout("registration", SERVICE_REGISTRATION_LIMIT, *run);
    return fail(std::string(SERVICE_NOT_INSTALLED));
  }
  if (*run->exit_code != 0) return fail(std::string(SERVICE_NOT_INSTALLED));
  return {};
}

void unregister_service(const std::string& service_path) {
  const Result<ChildRun> run =
      run_and_wait(service_path, {"--uninstall"},
                   ChildStart{.working_folder = std::string(INSTALL_DIR)},
                   SERVICE_UNREGISTRATION_LIMIT);
  if (run && !run->exit_code) log_timeout("unregistration", SERVICE_UNREGISTRATION_LIMIT, *run);
}

}  // namespace korvanta::setup
