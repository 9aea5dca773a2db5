// The command line, the user-message table and the silent mode's road and exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/run_mode.h"
#include "lib/setup_log.h"
#include "main/silent_mode.h"
#include "main/user_message.h"

namespace korvanta::setup {
namespace {

TEST(RunMode, WholeCaseSensitiveSwitchesAnywhereUninstallWins) {
  struct Case {
    std::vector<std::wstring> args;
    RunMode expected;
  } cases[] = {
      {{}, RunMode::Interactive},
      {{L"--sessiz"}, RunMode::Silent},
      {{L"--uninstall"}, RunMode::Uninstall},
      {{L"--sessiz", L"--uninstall"}, RunMode::Uninstall},
      {{L"--uninstall", L"--sessiz"}, RunMode::Uninstall},
      {{L"foo", L"--sessiz", L"bar"}, RunMode::Silent},
      {{L"--SESSIZ"}, RunMode::Interactive},
      {{L"/sessiz"}, RunMode::Interactive},
      {{L"--sessiz=1"}, RunMode::Interactive},
      {{L" --sessiz"}, RunMode::Interactive},
      {{L"--Uninstall", L"--sessiz"}, RunMode::Silent},
      {{L"--install-elevated", L"--source", L"--startup"}, RunMode::Interactive},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_run_mode(c.args), c.expected)
        << "args: " << (c.args.empty() ? "(none)" : std::string(c.args[0].begin(), c.args[0].end()));
  }
}

TEST(UserMessage, FirstContainedKeyOfTheTopTextDecides) {
  const std::string reboot = "Korvanta kurulumu için bilgisayarı yeniden başlatmanız gerekiyor.";
  const std::string old = "Açık Korvanta kapatılamadı. Kurulumu tekrar çalıştırın.";
  const std::string service = "Sistem hizmeti başlatılamadı. Kurulumu tekrar çalıştırın.";
  const std::string autostart = "Açılış kaydı yazılamadı. Kurulumu tekrar çalıştırın.";
  const std::string generic =
      "Korvanta kurulumu tamamlanamadı. Ayrıntı C:\\Program Files\\Korvanta\\setup.log dosyasında.";
  const std::string damaged =
      "Kurulum dosyası bozuk. Korvanta kurulumunu yeniden indirip tekrar çalıştırın.";
  struct Case {
    std::string top;
    std::string expected;
  } cases[] = {
      {"reboot-gerekli", reboot},
      {"x reboot-gerekli y", reboot},
      {"Korvanta disi kilit: 412:edit.exe, 77:av.exe",
       "Başka bir program kurulum dosyalarını kilitliyor. Korvanta disi kilit: 412:edit.exe, 77:av.exe"},
      {"eski surecler kapanmadi", old},
      {"sistem hizmeti baslamadi", service},
      {"hizmet kurulamadı", service},
      {"agent hazir olmadi", service},
      {"acilis kaydi yazilamadi", autostart},
      {"iptal", generic},
      {"gomulu payload bos", generic},
      {"surum dogrulanamadi", generic},
      {"kurulum dosyasi bozuk: Korvanta.exe", damaged},
      // A damaged agent or service program is still the installer file's damage.
      {"kurulum dosyasi bozuk: KorvantaAgent.exe agent hizmet", damaged},
      {"config json bozuk", generic},
      {"", generic},
      // Order: the earlier key wins even when a later one comes first in the text.
      {"agent eski surecler", old},
      {"hizmet reboot-gerekli", reboot},
      // Case-sensitive keys.
      {"REBOOT-GEREKLI", generic},
      {"Hizmet", generic},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(user_message(Failure(c.top)), c.expected) << "top text: " << c.top;
  }
}

TEST(UserMessage, KeyOnlyInACauseIsIgnored) {
  const Failure failure = Failure("reboot-gerekli").wrap("config json bozuk");
  EXPECT_EQ(user_message(failure),
            "Korvanta kurulumu tamamlanamadı. Ayrıntı C:\\Program Files\\Korvanta\\setup.log dosyasında.");
  EXPECT_EQ(user_message(Failure("Erişim engellendi.").wrap("eski surecler kapanmadi")),
            "Açık Korvanta kapatılamadı. Kurulumu tekrar çalıştırın.");
}

struct SilentRun {
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  int exit_code = -1;
};

SilentRun run_silent_with(Result<FilesReady> install_result, Status keep_result) {
  SilentRun run;
  ScopedLogCapture capture;
  SilentSteps steps;
  steps.install = [&](const ProgressReporter& report) -> Result<FilesReady> {
    run.calls.push_back("install");
    // The silent reporter always answers "continue".
    for (std::uint8_t step = 0; step < 4; ++step) {
      if (!report(step, false) || !report(step, true)) run.calls.push_back("reporter-stopped");
    }
    return install_result;
  };
  steps.keep_saved_identity = [&]() -> Status {
    run.calls.push_back("keep");
    return keep_result;
  };
  steps.launch_application = [&](const std::string& path) { run.calls.push_back("launch " + path); };
  run.exit_code = run_silent(steps);
  run.lines = capture.lines();
  return run;
}

TEST(SilentMode, SuccessKeepsIdentityThenLaunchesAndExitsZero) {
  FilesReady ready;
  ready.app_path = "C:\\Program Files\\Korvanta\\Korvanta.exe";
  const SilentRun run = run_silent_with(ready, Status{});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.calls, (std::vector<std::string>{
                           "install", "keep", "launch C:\\Program Files\\Korvanta\\Korvanta.exe"}));
  EXPECT_EQ(run.lines, (std::vector<std::string>{"[SETUP] launch_args=--sessiz launch_mode=SILENT"}));
}

TEST(SilentMode, TransactionFailureIsLoggedWithFullTextAndExitsTwo) {
  const SilentRun run = run_silent_with(
      std::unexpected(Failure("Erişim engellendi. (os error 5)").wrap("staging boyut")), Status{});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.calls, (std::vector<std::string>{"install"}));
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           "[SETUP] launch_args=--sessiz launch_mode=SILENT",
                           "[SETUP] sessiz hata=staging boyut: Erişim engellendi. (os error 5)"}));
}

TEST(SilentMode, IdentityFailureIsLoggedAndTheLaunchStillHappens) {
  FilesReady ready;
  ready.app_path = "C:\\app.exe";
  const SilentRun run =
      run_silent_with(ready, std::unexpected(Failure("bad seed").wrap("config json bozuk")));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.calls, (std::vector<std::string>{"install", "keep", "launch C:\\app.exe"}));
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[1], "[SETUP] sessiz kimlik=config json bozuk: bad seed");
}

}  // namespace
}  // namespace korvanta::setup
