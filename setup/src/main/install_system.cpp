#include "main/install_system.h"

#include <array>
#include <cstdint>
#include <optional>
#include <system_error>
#include <thread>

#include "guncelle/file_lock.h"
#include "guncelle/file_version.h"
#include "guncelle/named_objects.h"
#include "guncelle/process_inventory.h"
#include "guncelle/service_control.h"
#include "guncelle/staged_replace.h"
#include "guncelle/stop_sequence.h"
#include "lib/install_layout.h"
#include "main/install_folder.h"
#include "main/legacy_cleanup.h"
#include "main/registry_entries.h"
#include "main/service_bringup.h"
#include "main/shortcuts.h"

namespace korvanta::setup {

namespace {

class RealInstallSystem final : public InstallSystem {
 public:
  Status check_payloads() override { return setup::check_payloads(); }
  Status create_install_folder() override { return setup::create_install_folder(); }
  void log_payload_versions() override { setup::log_payload_versions(); }
  std::string file_version(const std::string& path) override { return setup::file_version(path); }
  // The stop sequence spends most of its time waiting (the desktop application's grace period
  // alone is 2 s); the programs are decoded into the staging folder meanwhile, on a thread of
  // their own. Nothing the running product uses is touched by it: the staging folder is ours,
  // and the swap still waits for the stop. The thread has ended when this returns, whatever
  // the stop's outcome.
  Status stop_running_product() override {
    std::optional<std::thread> staging;
    try {
      staging.emplace([this] { stage_all(); });
    } catch (const std::system_error&) {
      // No thread: the programs are staged one by one when the road asks for them.
    }
    Status stopped = setup::stop_running_product();
    if (staging) staging->join();
    return stopped;
  }
  Result<std::string> stage_payload_file(const PayloadEntry& entry) override {
    const std::size_t index = index_of(entry);
    if (std::optional<Result<std::string>>& ahead = staged_[index]) {
      Result<std::string> path = std::move(*ahead);
      ahead.reset();
      return path;
    }
    return stage(index);
  }
  Status wait_files_unlocked(const std::vector<std::string>& paths) override {
    return setup::wait_files_unlocked(paths);
  }
  Status schedule_replace_at_reboot(const std::string& staged, const std::string& target) override {
    return setup::schedule_replace_at_reboot(staged, target);
  }
  Status replace_when_unlocked(const std::string& staged, const std::string& target) override {
    return setup::replace_when_unlocked(staged, target);
  }
  void copy_installer_into_install_folder() override {
    setup::copy_installer_into_install_folder();
  }
  void remove_legacy_files() override { setup::remove_legacy_files(std::string(INSTALL_DIR)); }
  void clean_old_install_folders() override { setup::clean_old_install_folders(); }
  bool verify_installed_version(const std::string& path) override {
    return setup::verify_installed_version(path);
  }
  Status register_service(const std::string& service_path) override {
    return setup::register_service(service_path);
  }
  bool service_is_running() override { return setup::service_is_running(); }
  bool wait_for_agent_process(int timeout_ms) override {
    return setup::wait_for_agent_process(timeout_ms);
  }
  void remove_shortcuts() override { setup::remove_shortcuts(); }
  Status create_shortcuts(const std::string& app_path) override {
    return setup::create_shortcuts(app_path);
  }
  void delete_legacy_uninstall_keys() override { setup::delete_legacy_uninstall_keys(); }
  Status write_uninstall_entry(const std::string& setup_copy_path) override {
    return setup::write_uninstall_entry(setup_copy_path);
  }
  void delete_staging_and_backups() override { setup::delete_staging_and_backups(); }
  std::size_t ui_process_count() override { return setup::ui_process_count(); }
  bool wait_single_instance_free(int timeout_ms) override {
    return setup::wait_single_instance_free(timeout_ms);
  }
  Status write_autostart(const std::string& app_path) override {
    return setup::write_autostart(app_path);
  }
  Result<LoadedConfig> load_or_create_config() override { return korvanta::load_or_create_config(); }

 private:
  static std::size_t index_of(const PayloadEntry& entry) {
    const auto entries = payload_entries();
    std::size_t index = 0;
    while (index + 1 < entries.size() && entries[index].installed_name != entry.installed_name) {
      ++index;
    }
    return index;
  }

  Result<std::string> stage(std::size_t index) {
    return setup::stage_payload_file(staging_dir(), unpacker_.program(index));
  }

  // Stages every program in the stream's order and keeps each outcome for the road; after the
  // first failure the rest is left to the road, which stops at that failure anyway.
  void stage_all() {
    for (std::size_t index = 0; index < staged_.size(); ++index) {
      try {
        staged_[index] = stage(index);
      } catch (const std::exception& e) {
        staged_[index] = fail("beklenmeyen hata (staging)", Failure(e.what()));
      } catch (...) {
        staged_[index] = fail("beklenmeyen hata (staging)");
      }
      if (!*staged_[index]) return;
    }
  }

  // The programs are decoded from one stream, in the order the transaction stages them.
  PayloadUnpacker unpacker_;
  std::array<std::optional<Result<std::string>>, 3> staged_;
};

}  // namespace

InstallSystem& real_install_system() {
  static RealInstallSystem system;
  return system;
}

}  // namespace korvanta::setup
