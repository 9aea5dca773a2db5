// The install worker as the window sees it: the messages it posts for each outcome, the log line
// of a failure, silence when cancelled, and the wait for the worker when the
// window goes away in the middle of a step.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "lib/setup_log.h"
#include "pencere/install_driver.h"
#include "pencere/setup_screen.h"

namespace korvanta::setup {
namespace {

struct Posted {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  std::string text;  // WM_SETUP_FAILED: the message; WM_SETUP_FILES_READY: path|name
};

// A message-only window on the test thread; the worker's posts queue up until drained.
class Receiver {
 public:
  Receiver() {
    window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~Receiver() { DestroyWindow(window_); }
  HWND window() const { return window_; }

  std::vector<Posted> drain() {
    std::vector<Posted> out;
    MSG msg;
    while (PeekMessageW(&msg, window_, WM_APP, WM_APP + 0x10, PM_REMOVE)) {
      Posted p{msg.message, msg.wParam, msg.lParam, {}};
      if (msg.message == WM_SETUP_FAILED) {
        std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(msg.wParam));
        p.text = *text;
      } else if (msg.message == WM_SETUP_FILES_READY) {
        std::unique_ptr<FilesReady> ready(reinterpret_cast<FilesReady*>(msg.wParam));
        p.text = ready->app_path + "|" + ready->proposed_name;
      }
      out.push_back(p);
    }
    return out;
  }

 private:
  HWND window_;
};

WindowFlow flow_with(std::function<Result<FilesReady>(const ProgressReporter&)> install) {
  WindowFlow flow;
  flow.install = std::move(install);
  flow.user_message = [](const Failure& f) { return "kullanici: " + f.top_text(); };
  return flow;
}

TEST(InstallDriver, PostsEachStepThenTheFilesReady) {
  Receiver receiver;
  ASSERT_NE(receiver.window(), nullptr);
  ScopedLogCapture log;
  InstallWorkerShared shared;
  run_gui_install(receiver.window(), flow_with([](const ProgressReporter& report) -> Result<FilesReady> {
                    for (std::uint8_t step = 0; step < 4; ++step) {
                      if (!report(step, false) || !report(step, true)) return fail("iptal");
                    }
                    return FilesReady{"C:\\Program Files\\Korvanta\\Korvanta.exe", "OFIS", false, false};
                  }),
                  shared);
  const auto posted = receiver.drain();
  ASSERT_EQ(posted.size(), 9u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(posted[i].message, WM_SETUP_STEP);
    EXPECT_EQ(posted[i].wparam, i / 2);
    EXPECT_EQ(posted[i].lparam, static_cast<LPARAM>(i % 2));
  }
  EXPECT_EQ(posted[8].message, WM_SETUP_FILES_READY);
  EXPECT_EQ(posted[8].text, "C:\\Program Files\\Korvanta\\Korvanta.exe|OFIS");
  EXPECT_TRUE(log.lines().empty());
}

TEST(InstallDriver, FailureIsLoggedWithItsCausesAndPostedAsTheUserMessage) {
  Receiver receiver;
  ScopedLogCapture log;
  InstallWorkerShared shared;
  run_gui_install(receiver.window(), flow_with([](const ProgressReporter& report) -> Result<FilesReady> {
                    report(0, false);
                    return fail("hizmet kurulamadı", Failure("exit code 1", Failure("kayit")));
                  }),
                  shared);
  const auto posted = receiver.drain();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].message, WM_SETUP_FAILED);
  EXPECT_EQ(posted[1].text, "kullanici: hizmet kurulamadı");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[SETUP] hata=hizmet kurulamadı: exit code 1: kayit"});
}

TEST(InstallDriver, CancelledInstallsEndSilently) {
  struct Case {
    const char* what;
    bool cancel_first;
    std::string failure;
  } cases[] = {
      {"the reporter said stop", true, "iptal"},
      {"a failure whose own text holds iptal", false, "kurulum iptal edildi"},
      {"cancelled, whatever the outcome", true, "hizmet kurulamadı"},
  };
  for (const Case& c : cases) {
    Receiver receiver;
    ScopedLogCapture log;
    InstallWorkerShared shared;
    shared.cancel_requested = c.cancel_first;
    bool report_answer = true;
    run_gui_install(receiver.window(), flow_with([&](const ProgressReporter& report) -> Result<FilesReady> {
                      report_answer = report(1, false);
                      return fail(c.failure);
                    }),
                    shared);
    EXPECT_TRUE(receiver.drain().size() == (c.cancel_first ? 0u : 1u)) << c.what;
    EXPECT_EQ(report_answer, !c.cancel_first) << c.what;
    EXPECT_TRUE(log.lines().empty()) << c.what;
  }
}

TEST(InstallDriver, AReportToAWindowThatIsGoneStopsTheInstall) {
  HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(gone, nullptr);
  DestroyWindow(gone);
  const std::atomic<bool> not_cancelled{false};
  EXPECT_FALSE(report_step(gone, not_cancelled, 0, false));
}

TEST(InstallDriver, ClosingWaitsForTheStepInProgressToEnd) {
  Receiver receiver;
  std::atomic<bool> in_step{false};
  std::atomic<bool> step_written{false};
  std::atomic<bool> later_report{true};
  auto shared = std::make_shared<InstallWorkerShared>();
  ASSERT_TRUE(start_install_worker(
      receiver.window(), flow_with([&](const ProgressReporter& report) -> Result<FilesReady> {
        report(0, false);
        in_step = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // writing files
        step_written = true;
        later_report = report(0, true);
        return later_report ? Result<FilesReady>(FilesReady{}) : fail("iptal");
      }),
      shared));
  while (!in_step) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  cancel_and_wait(*shared);
  EXPECT_TRUE(step_written);
  EXPECT_FALSE(later_report);
  EXPECT_TRUE(shared->finished);
  const auto posted = receiver.drain();
  ASSERT_EQ(posted.size(), 1u);  // only the report made before the window went
  EXPECT_EQ(posted[0].message, WM_SETUP_STEP);
}

}  // namespace
}  // namespace korvanta::setup
