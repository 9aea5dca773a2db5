// The identity save thread's work: which provisioning call it makes with what, the launch after
// a successful save, the log line and message of a failed one, and that the password reaches
// the provisioning call only (never the log or a posted message).
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>

#include "lib/setup_log.h"
#include "pencere/identity_form.h"
#include "pencere/setup_screen.h"

namespace korvanta::setup {
namespace {

struct Calls {
  std::string applied_name;
  std::optional<std::string> applied_password;
  int applied = 0;
  int kept = 0;
  std::string launched;
};

struct Outcome {
  UINT message = 0;
  std::string text;
};

Outcome run_save(IdentitySave save, Calls& calls, Status result) {
  const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  WindowFlow flow;
  flow.apply_identity = [&](std::string_view name, const std::optional<std::string>& password) {
    ++calls.applied;
    calls.applied_name = name;
    calls.applied_password = password;
    return result;
  };
  flow.keep_saved_identity = [&] {
    ++calls.kept;
    return result;
  };
  flow.launch_application = [&](const std::string& path) { calls.launched = path; };
  save_identity_worker(window, flow, std::move(save));
  Outcome outcome;
  MSG msg;
  if (PeekMessageW(&msg, window, WM_APP, WM_APP + 0x10, PM_REMOVE)) {
    outcome.message = msg.message;
    if (msg.message == WM_SETUP_SAVE_FAILED) {
      std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(msg.wParam));
      outcome.text = *text;
    }
  }
  DestroyWindow(window);
  return outcome;
}

const std::string APP = "C:\\Program Files\\Korvanta\\Korvanta.exe";

TEST(IdentitySave, NewNameAndPasswordThenLaunch) {
  ScopedLogCapture log;
  Calls calls;
  const Outcome out =
      run_save(IdentitySave{APP, "OFIS-2", std::optional<SecretText>(std::in_place, "gizli şifre")}, calls, {});
  EXPECT_EQ(calls.applied, 1);
  EXPECT_EQ(calls.kept, 0);
  EXPECT_EQ(calls.applied_name, "OFIS-2");
  EXPECT_EQ(calls.applied_password, std::optional<std::string>("gizli şifre"));
  EXPECT_EQ(calls.launched, APP);
  EXPECT_EQ(out.message, WM_SETUP_DONE);
  EXPECT_TRUE(log.lines().empty());
}

TEST(IdentitySave, KeepingTheSavedIdentityThenLaunch) {
  Calls calls;
  const Outcome out = run_save(IdentitySave{APP, std::nullopt, std::nullopt}, calls, {});
  EXPECT_EQ(calls.kept, 1);
  EXPECT_EQ(calls.applied, 0);
  EXPECT_EQ(calls.launched, APP);
  EXPECT_EQ(out.message, WM_SETUP_DONE);
}

TEST(IdentitySave, AFailedSaveIsLoggedAndReportedWithoutThePasswordAndLaunchesNothing) {
  for (const bool keep : {false, true}) {
    ScopedLogCapture log;
    Calls calls;
    IdentitySave save{APP, std::nullopt, std::nullopt};
    if (!keep) {
      save.name = "OFIS";
      save.password.emplace("parola-1234");
    }
    const Outcome out = run_save(std::move(save), calls, fail("config yazilamadi", Failure("disk dolu")));
    EXPECT_EQ(out.message, WM_SETUP_SAVE_FAILED) << keep;
    EXPECT_EQ(out.text, "Cihaz adı veya bağlantı şifresi kaydedilemedi. Tekrar deneyin.") << keep;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[SETUP] kimlik=config yazilamadi: disk dolu"}) << keep;
    EXPECT_TRUE(calls.launched.empty()) << keep;
  }
}

TEST(IdentitySave, AnExceptionIsLoggedAndReportedAsAFailedSave) {
  struct Case {
    const char* what;
    bool keep;
    bool throw_in_launch;
  } cases[] = {{"new identity", false, false}, {"kept identity", true, false}, {"launch", false, true}};
  for (const Case& c : cases) {
    ScopedLogCapture log;
    const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    WindowFlow flow;
    flow.apply_identity = [&](std::string_view, const std::optional<std::string>&) -> Status {
      if (!c.throw_in_launch) throw std::runtime_error("bad_alloc");
      return {};
    };
    flow.keep_saved_identity = []() -> Status { throw std::runtime_error("bad_alloc"); };
    flow.launch_application = [](const std::string&) { throw std::runtime_error("bad_alloc"); };
    IdentitySave save{APP, std::nullopt, std::nullopt};
    if (!c.keep) {
      save.name = "OFIS";
      save.password.emplace("parola-1234");
    }
    save_identity_worker(window, flow, std::move(save));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, window, WM_APP, WM_APP + 0x10, PM_REMOVE)) << c.what;
    EXPECT_EQ(msg.message, WM_SETUP_SAVE_FAILED) << c.what;
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(msg.wParam));
    EXPECT_EQ(*text, "Cihaz adı veya bağlantı şifresi kaydedilemedi. Tekrar deneyin.") << c.what;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[SETUP] kimlik=beklenmeyen hata (zorv-kimlik): bad_alloc"})
        << c.what;
    DestroyWindow(window);
  }
}

}  // namespace
}  // namespace korvanta::setup
