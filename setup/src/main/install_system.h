// Every operation the install transaction calls, behind one interface, so the transaction's
// road (its order, its reporter calls, where it stops) can be checked against a recording
// stand-in while the installer itself runs the real operations. Each method is one call of the
// road; none of them logs anything beyond what the operation behind it logs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "core/failure.h"
#include "main/payload.h"

namespace korvanta::setup {

class InstallSystem {
 public:
  virtual ~InstallSystem() = default;

  virtual Status check_payloads() = 0;
  virtual Status create_install_folder() = 0;
  virtual void log_payload_versions() = 0;
  virtual std::string file_version(const std::string& path) = 0;
  virtual Status stop_running_product() = 0;
  virtual Result<std::string> stage_payload_file(const PayloadEntry& entry) = 0;
  virtual Status wait_files_unlocked(const std::vector<std::string>& paths) = 0;
  virtual Status schedule_replace_at_reboot(const std::string& staged, const std::string& target) = 0;
  virtual Status replace_when_unlocked(const std::string& staged, const std::string& target) = 0;
  virtual void copy_installer_into_install_folder() = 0;
  virtual void remove_legacy_files() = 0;
  virtual void clean_old_install_folders() = 0;
  virtual bool verify_installed_version(const std::string& path) = 0;
  virtual Status register_service(const std::string& service_path) = 0;
  virtual bool service_is_running() = 0;
  virtual bool wait_for_agent_process(int timeout_ms) = 0;
  virtual void remove_shortcuts() = 0;
  virtual Status create_shortcuts(const std::string& app_path) = 0;
  virtual void delete_legacy_uninstall_keys() = 0;
  virtual Status write_uninstall_entry(const std::string& setup_copy_path) = 0;
  virtual void delete_staging_and_backups() = 0;
  virtual std::size_t ui_process_count() = 0;
  virtual bool wait_single_instance_free(int timeout_ms) = 0;
  virtual Status write_autostart(const std::string& app_path) = 0;
  virtual Result<LoadedConfig> load_or_create_config() = 0;
};

// The operations of this machine.
InstallSystem& real_install_system();

}  // namespace korvanta::setup
