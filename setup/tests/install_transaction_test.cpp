// The install transaction's road against a recording machine: the order of its operations and
// reporter calls, where each failure and each "stop" ends it, the reboot branch, the upgrade
// summary and the values it hands on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/setup_log.h"
#include "main/install_system.h"
#include "main/install_transaction.h"

namespace korvanta::setup {
namespace {

const std::string APP = "C:\\Program Files\\Korvanta\\Korvanta.exe";
const std::string SERVICE = "C:\\Program Files\\Korvanta\\KorvantaService.exe";
const std::string AGENT = "C:\\Program Files\\Korvanta\\KorvantaAgent.exe";
const std::string STAGING = "C:\\Program Files\\Korvanta\\.update\\";

// Records every call as one line; `failing` names the calls that fail (a bool operation then
// answers false), `reporter_stops_at` the reporter call (1..8) that answers "stop".
class RecordingSystem final : public InstallSystem {
 public:
  std::vector<std::string> calls;
  std::set<std::string> failing;
  std::string previous_version = "-";
  std::size_t ui_count = 0;
  AppConfig config;

  Status check_payloads() override { return step("check_payloads"); }
  Status create_install_folder() override { return step("create_install_folder"); }
  void log_payload_versions() override { calls.push_back("log_payload_versions"); }
  std::string file_version(const std::string& path) override {
    calls.push_back("file_version " + path);
    return previous_version;
  }
  Status stop_running_product() override { return step("stop_running_product"); }
  Result<std::string> stage_payload_file(const PayloadEntry& entry) override {
    const std::string name(entry.installed_name);
    if (Status ok = step("stage " + name); !ok) return fail(ok.error());
    return STAGING + name;
  }
  Status wait_files_unlocked(const std::vector<std::string>& paths) override {
    std::string line = "wait_files_unlocked";
    for (const std::string& path : paths) line += " " + path;
    calls.push_back(line);
    if (failing.contains("wait_files_unlocked")) return fail("kilit kalkmadi: " + APP);
    return {};
  }
  Status schedule_replace_at_reboot(const std::string& staged, const std::string& target) override {
    return step("schedule " + staged + " -> " + target);
  }
  Status replace_when_unlocked(const std::string& staged, const std::string& target) override {
    return step("replace " + staged + " -> " + target);
  }
  void copy_installer_into_install_folder() override { calls.push_back("self_copy"); }
  void remove_legacy_files() override { calls.push_back("remove_legacy_files"); }
  void clean_old_install_folders() override { calls.push_back("clean_old_install_folders"); }
  bool verify_installed_version(const std::string& path) override {
    return answer("verify " + path);
  }
  Status register_service(const std::string& path) override { return step("register " + path); }
  bool service_is_running() override { return answer("service_is_running"); }
  bool wait_for_agent_process(int timeout_ms) override {
    return answer("wait_for_agent " + std::to_string(timeout_ms));
  }
  void remove_shortcuts() override { calls.push_back("remove_shortcuts"); }
  Status create_shortcuts(const std::string& app) override { return step("create_shortcuts " + app); }
  void delete_legacy_uninstall_keys() override { calls.push_back("delete_legacy_uninstall_keys"); }
  Status write_uninstall_entry(const std::string& copy) override {
    return step("write_uninstall_entry " + copy);
  }
  void delete_staging_and_backups() override { calls.push_back("delete_staging_and_backups"); }
  std::size_t ui_process_count() override {
    calls.push_back("ui_process_count");
    return ui_count;
  }
  bool wait_single_instance_free(int timeout_ms) override {
    return answer("wait_single_instance_free " + std::to_string(timeout_ms));
  }
  Status write_autostart(const std::string& app) override { return step("write_autostart " + app); }
  Result<LoadedConfig> load_or_create_config() override {
    if (Status ok = step("load_or_create_config"); !ok) return fail(ok.error());
    return LoadedConfig{config, {}};
  }

 private:
  Status step(const std::string& call) {
    calls.push_back(call);
    if (failing.contains(call)) return fail("failed: " + call);
    return {};
  }
  bool answer(const std::string& call) {
    calls.push_back(call);
    return !failing.contains(call);
  }
};

// The whole road of a successful run, reporter calls included.
const std::vector<std::string> FULL_ROAD = {
    "check_payloads",
    "report 0 false",
    "create_install_folder",
    "log_payload_versions",
    "file_version " + APP,
    "stop_running_product",
    "stage Korvanta.exe",
    "stage KorvantaService.exe",
    "stage KorvantaAgent.exe",
    "wait_files_unlocked " + APP + " " + SERVICE + " " + AGENT,
    "replace " + STAGING + "KorvantaService.exe -> " + SERVICE,
    "replace " + STAGING + "KorvantaAgent.exe -> " + AGENT,
    "replace " + STAGING + "Korvanta.exe -> " + APP,
    "self_copy",
    "remove_legacy_files",
    "clean_old_install_folders",
    "verify " + APP,
    "verify " + SERVICE,
    "verify " + AGENT,
    "report 0 true",
    "report 1 false",
    "register " + SERVICE,
    "service_is_running",
    "wait_for_agent 10000",
    "report 1 true",
    "report 2 false",
    "remove_shortcuts",
    "create_shortcuts " + APP,
    "delete_legacy_uninstall_keys",
    "write_uninstall_entry C:\\Program Files\\Korvanta\\KorvantaSetup.exe",
    "delete_staging_and_backups",
    "ui_process_count",
    "wait_single_instance_free 4000",
    "report 2 true",
    "report 3 false",
    "write_autostart " + APP,
    "report 3 true",
    "load_or_create_config",
};

struct Outcome {
  Result<FilesReady> result;
  std::vector<std::string> log;
};

Outcome run(RecordingSystem& system, int stop_at_report = 0) {
  ScopedLogCapture capture;
  int report_calls = 0;
  Result<FilesReady> result = run_install_transaction(
      [&](std::uint8_t step, bool done) {
        system.calls.push_back("report " + std::to_string(step) + (done ? " true" : " false"));
        return ++report_calls != stop_at_report;
      },
      system);
  return {std::move(result), capture.lines()};
}

// The road up to and including `call`.
std::vector<std::string> road_until(const std::string& call) {
  auto end = std::find(FULL_ROAD.begin(), FULL_ROAD.end(), call);
  EXPECT_NE(end, FULL_ROAD.end()) << call;
  return {FULL_ROAD.begin(), end == FULL_ROAD.end() ? end : end + 1};
}

TEST(InstallTransaction, SuccessFollowsTheRoadAndProposesTheStoredIdentity) {
  RecordingSystem system;
  system.config.alias = "  OFIS-PC  ";
  system.config.unattended_hash = "$argon2id$...";
  const Outcome done = run(system);

  ASSERT_TRUE(done.result.has_value()) << done.result.error().full_text();
  EXPECT_EQ(system.calls, FULL_ROAD);
  EXPECT_EQ(done.result->app_path, APP);
  EXPECT_EQ(done.result->proposed_name, "OFIS-PC");
  EXPECT_TRUE(done.result->has_saved_password);
  EXPECT_TRUE(done.result->has_saved_identity);
  EXPECT_EQ(done.log.back(), "[SETUP] dosyalar hazir, cihaz formu bekleniyor");
}

TEST(InstallTransaction, TheSavedNameAndTheSavedPasswordAreReportedEachInItsOwnField) {
  struct Case {
    const char* what;
    std::string alias;
    std::optional<std::string> hash;
    bool has_saved_password;
    bool has_saved_identity;
  } cases[] = {
      {"a saved name without a saved password", "OFIS-PC", std::nullopt, false, true},
      {"a saved password without a saved name", "", "$argon2id$...", true, true},
      {"neither", "", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    RecordingSystem system;
    system.config.alias = c.alias;
    system.config.unattended_hash = c.hash;
    const Outcome done = run(system);
    ASSERT_TRUE(done.result.has_value()) << c.what;
    EXPECT_EQ(done.result->has_saved_password, c.has_saved_password) << c.what;
    EXPECT_EQ(done.result->has_saved_identity, c.has_saved_identity) << c.what;
  }
}

TEST(InstallTransaction, UpgradeSummaryIsSeventeenLinesWithThePreviousVersion) {
  for (const std::string previous : {"-", "0.31.54"}) {
    RecordingSystem system;
    system.previous_version = previous;
    const Outcome done = run(system);
    ASSERT_TRUE(done.result.has_value());
    const std::vector<std::string> expected = {
        "UPGRADE SUMMARY",
        "===============",
        "previous_version=" + previous,
        "new_version=0.31.55",
        "old_install_path=C:\\Program Files\\Korvanta",
        "new_install_path=C:\\Program Files\\Korvanta",
        "old_binary_removed=YES",
        "legacy_binary_removed=YES",
        "old_shortcuts_removed=YES",
        "new_desktop_shortcut=YES",
        "new_startmenu_shortcut=YES",
        "service_reused=YES",
        "service_version=0.31.55",
        "agent_version=0.31.55",
        "app_version=0.31.55",
        "uninstall_entry_count=1",
        "upgrade_success=YES",
        "[SETUP] old_ui_count_before_launch=0",
        "[SETUP] dosyalar hazir, cihaz formu bekleniyor",
    };
    EXPECT_EQ(done.log, expected) << previous;
  }
}

TEST(InstallTransaction, StopAtAnyReporterCallEndsWithIptalAndNothingLater) {
  std::vector<std::string> report_calls;
  for (const std::string& call : FULL_ROAD) {
    if (call.starts_with("report ")) report_calls.push_back(call);
  }
  ASSERT_EQ(report_calls.size(), 8u);
  for (int stop_at = 1; stop_at <= 8; ++stop_at) {
    RecordingSystem system;
    const Outcome stopped = run(system, stop_at);
    ASSERT_FALSE(stopped.result.has_value());
    EXPECT_EQ(stopped.result.error().full_text(), "iptal");
    EXPECT_TRUE(stopped.result.error().is_cancellation()) << "stop at call " << stop_at;
    EXPECT_EQ(system.calls, road_until(report_calls[stop_at - 1])) << "stop at call " << stop_at;
  }
}

TEST(InstallTransaction, EachFailureEndsTheRoadWithItsText) {
  struct Case {
    std::string failing;     // the call that fails
    std::string text;        // the transaction's failure text
    std::string last_call;   // nothing after this one runs
  } cases[] = {
      {"check_payloads", "failed: check_payloads", "check_payloads"},
      {"create_install_folder", "failed: create_install_folder", "create_install_folder"},
      {"stop_running_product", "failed: stop_running_product", "stop_running_product"},
      {"stage KorvantaService.exe", "failed: stage KorvantaService.exe", "stage KorvantaService.exe"},
      {"replace " + STAGING + "KorvantaAgent.exe -> " + AGENT,
       "failed: replace " + STAGING + "KorvantaAgent.exe -> " + AGENT,
       "replace " + STAGING + "KorvantaAgent.exe -> " + AGENT},
      {"verify " + SERVICE, "surum dogrulanamadi", "verify " + SERVICE},
      {"register " + SERVICE, "failed: register " + SERVICE, "register " + SERVICE},
      {"service_is_running", "sistem hizmeti baslamadi", "service_is_running"},
      {"wait_for_agent 10000", "agent hazir olmadi", "wait_for_agent 10000"},
      {"create_shortcuts " + APP, "failed: create_shortcuts " + APP, "create_shortcuts " + APP},
      {"write_uninstall_entry C:\\Program Files\\Korvanta\\KorvantaSetup.exe",
       "failed: write_uninstall_entry C:\\Program Files\\Korvanta\\KorvantaSetup.exe",
       "write_uninstall_entry C:\\Program Files\\Korvanta\\KorvantaSetup.exe"},
      {"wait_single_instance_free 4000", "eski surecler kapanmadi", "wait_single_instance_free 4000"},
      {"write_autostart " + APP, "failed: write_autostart " + APP, "write_autostart " + APP},
      {"load_or_create_config", "failed: load_or_create_config", "load_or_create_config"},
  };
  for (const Case& c : cases) {
    RecordingSystem system;
    system.failing = {c.failing};
    const Outcome failed = run(system);
    ASSERT_FALSE(failed.result.has_value()) << c.failing;
    EXPECT_EQ(failed.result.error().full_text(), c.text) << c.failing;
    EXPECT_FALSE(failed.result.error().is_cancellation()) << c.failing;
    EXPECT_EQ(system.calls, road_until(c.last_call)) << c.failing;
  }
}

TEST(InstallTransaction, OldDesktopApplicationLeftEndsWithOldProcessesAfterLoggingTheCount) {
  RecordingSystem system;
  system.ui_count = 2;
  const Outcome failed = run(system);
  ASSERT_FALSE(failed.result.has_value());
  EXPECT_EQ(failed.result.error().full_text(), "eski surecler kapanmadi");
  EXPECT_EQ(system.calls, road_until("ui_process_count"));
  EXPECT_EQ(failed.log.back(), "[SETUP] old_ui_count_before_launch=2");
}

TEST(InstallTransaction, LockedTargetSchedulesAllThreeMovesAndAsksForARestart) {
  RecordingSystem system;
  system.failing = {"wait_files_unlocked"};
  const Outcome failed = run(system);
  ASSERT_FALSE(failed.result.has_value());
  EXPECT_EQ(failed.result.error().full_text(), "reboot-gerekli");
  std::vector<std::string> expected = road_until("wait_files_unlocked " + APP + " " + SERVICE + " " + AGENT);
  expected.push_back("schedule " + STAGING + "KorvantaService.exe -> " + SERVICE);
  expected.push_back("schedule " + STAGING + "KorvantaAgent.exe -> " + AGENT);
  expected.push_back("schedule " + STAGING + "Korvanta.exe -> " + APP);
  EXPECT_EQ(system.calls, expected);
  // Why the swap waits for a restart is in the log, on its own line before the branch's line.
  ASSERT_GE(failed.log.size(), 2u);
  EXPECT_EQ(failed.log[failed.log.size() - 2], "[SETUP] lock probe hata=kilit kalkmadi: " + APP);
  EXPECT_EQ(failed.log.back(), "[SETUP] reboot replace scheduled");

  // A move that cannot be scheduled ends the branch with its own failure, before the line.
  RecordingSystem refused;
  refused.failing = {"wait_files_unlocked", "schedule " + STAGING + "KorvantaAgent.exe -> " + AGENT};
  const Outcome refusal = run(refused);
  ASSERT_FALSE(refusal.result.has_value());
  EXPECT_EQ(refusal.result.error().full_text(),
            "failed: schedule " + STAGING + "KorvantaAgent.exe -> " + AGENT);
  EXPECT_EQ(refused.calls.back(), "schedule " + STAGING + "KorvantaAgent.exe -> " + AGENT);
  EXPECT_TRUE(std::find(refusal.log.begin(), refusal.log.end(), "[SETUP] reboot replace scheduled") ==
              refusal.log.end());
  EXPECT_EQ(refusal.log.back(), "[SETUP] lock probe hata=kilit kalkmadi: " + APP);
}

}  // namespace
}  // namespace korvanta::setup
