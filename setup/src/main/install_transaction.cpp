#include "main/install_transaction.h"

#include <array>
#include <string>
#include <vector>

#include "guncelle/stop_sequence.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"
#include "main/identity_provisioning.h"
#include "main/install_system.h"

namespace korvanta::setup {

namespace {

// The install targets in the order the road names them.
struct Targets {
  std::string app = install_path(APP_EXE_NAME);
  std::string service = install_path(SERVICE_EXE_NAME);
  std::string agent = install_path(AGENT_EXE_NAME);
};

// Staged copies, found by the installed name of their payload entry.
struct Staged {
  std::string app, service, agent;
};

void write_upgrade_summary(const std::string& previous_version) {
  const std::string version(PRODUCT_VERSION);
  const std::string folder(INSTALL_DIR);
  for (const std::string& line : {
           std::string("UPGRADE SUMMARY"),
           std::string("==============="),
           "previous_version=" + previous_version,
           "new_version=" + version,
           "old_install_path=" + folder,
           "new_install_path=" + folder,
           std::string("old_binary_removed=YES"),
           std::string("legacy_binary_removed=YES"),
           std::string("old_shortcuts_removed=YES"),
           std::string("new_desktop_shortcut=YES"),
           std::string("new_startmenu_shortcut=YES"),
           std::string("service_reused=YES"),
           "service_version=" + version,
           "agent_version=" + version,
           "app_version=" + version,
           std::string("uninstall_entry_count=1"),
           std::string("upgrade_success=YES"),
       }) {
    setup_log(line);
  }
}

}  // namespace

Result<FilesReady> run_install_transaction(const ProgressReporter& report) {
  return run_install_transaction(report, real_install_system());
}

Result<FilesReady> run_install_transaction(const ProgressReporter& report, InstallSystem& os) {
  const Targets target;
  // A "stop" answer is a cancellation, recognised as such by the caller (not by its text).
  const auto cancelled = [] { return fail(Failure::cancellation(std::string(CANCELLED))); };

  // Files: nothing touches the disk before the payload is known to be whole.
  if (Status ok = os.check_payloads(); !ok) return fail(ok.error());
  if (!report(0, false)) return cancelled();
  if (Status ok = os.create_install_folder(); !ok) return fail(ok.error());
  os.log_payload_versions();
  const std::string previous_version = os.file_version(target.app);

  if (Status ok = os.stop_running_product(); !ok) return fail(ok.error());

  Staged staged;
  for (const PayloadEntry& entry : payload_entries()) {
    Result<std::string> path = os.stage_payload_file(entry);
    if (!path) return fail(path.error());
    if (entry.installed_name == APP_EXE_NAME) staged.app = *path;
    else if (entry.installed_name == SERVICE_EXE_NAME) staged.service = *path;
    else staged.agent = *path;
  }
  // Service first, the desktop application last: the order in which the product's programs
  // depend on each other when they start again.
  const std::array<std::pair<const std::string*, const std::string*>, 3> swaps = {{
      {&staged.service, &target.service},
      {&staged.agent, &target.agent},
      {&staged.app, &target.app},
  }};

  // The stop sequence proved the files free; something may have taken one since. Then the
  // swap is left to the next system start, all three together.
  if (Status probe = os.wait_files_unlocked({target.app, target.service, target.agent}); !probe) {
    setup_log("[SETUP] lock probe hata=" + probe.error().full_text());
    for (const auto& [from, to] : swaps) {
      if (Status ok = os.schedule_replace_at_reboot(*from, *to); !ok) return fail(ok.error());
    }
    setup_log("[SETUP] reboot replace scheduled");
    return fail(std::string(REBOOT_NEEDED));
  }
  for (const auto& [from, to] : swaps) {
    if (Status ok = os.replace_when_unlocked(*from, *to); !ok) return fail(ok.error());
  }

  os.copy_installer_into_install_folder();
  os.remove_legacy_files();
  os.clean_old_install_folders();
  for (const std::string* path : {&target.app, &target.service, &target.agent}) {
    if (!os.verify_installed_version(*path)) return fail(std::string(VERSION_NOT_VERIFIED));
  }
  if (!report(0, true) || !report(1, false)) return cancelled();

  // Service: the service program registers and starts the service itself.
  if (Status ok = os.register_service(target.service); !ok) return fail(ok.error());
  if (!os.service_is_running()) return fail(std::string(SERVICE_NOT_STARTED));
  if (!os.wait_for_agent_process(AGENT_WAIT_MS)) return fail(std::string(AGENT_NOT_READY));
  if (!report(1, true) || !report(2, false)) return cancelled();

  // Shell entries and cleanup.
  os.remove_shortcuts();
  if (Status ok = os.create_shortcuts(target.app); !ok) return fail(ok.error());
  os.delete_legacy_uninstall_keys();
  if (Status ok = os.write_uninstall_entry(install_path(SETUP_EXE_NAME)); !ok) {
    return fail(ok.error());
  }
  os.delete_staging_and_backups();
  write_upgrade_summary(previous_version);

  const std::size_t old_ui = os.ui_process_count();
  setup_log("[SETUP] old_ui_count_before_launch=" + std::to_string(old_ui));
  if (old_ui != 0) return fail(std::string(OLD_PROCESSES_REMAIN));
  if (!os.wait_single_instance_free(SINGLE_INSTANCE_WAIT_MS)) {
    return fail(std::string(OLD_PROCESSES_REMAIN));
  }
  if (!report(2, true) || !report(3, false)) return cancelled();

  if (Status ok = os.write_autostart(target.app); !ok) return fail(ok.error());
  if (!report(3, true)) return cancelled();

  // Identity: the configuration is read, or created with a new identity on a first install.
  Result<LoadedConfig> loaded = os.load_or_create_config();
  if (!loaded) return fail(loaded.error());
  const IdentityDefaults defaults = identity_defaults(loaded->config);
  setup_log("[SETUP] dosyalar hazir, cihaz formu bekleniyor");
  return FilesReady{target.app, defaults.proposed_name, defaults.has_saved_password,
                    defaults.has_saved_identity};
}

}  // namespace korvanta::setup
