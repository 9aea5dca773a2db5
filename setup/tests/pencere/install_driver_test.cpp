// The install worker as the window sees it: the messages it posts for each outcome, the log line
// of a failure (an exception included), silence only for the transaction's own cancellation, and
// the bounded wait for the worker when the window goes away in the middle of a step.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/clock.h"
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

TEST(InstallDriver, OnlyTheTransactionsOwnCancellationEndsSilently) {
  // On a Turkish system the messages of errors 995 and 1223 end in "iptal edildi.".
  const Failure aborted_io(
      "G/Ç işlemi, bir iş parçacığı çıkışı veya bir uygulama isteği nedeniyle iptal edildi. (os error 995)");
  const Failure user_cancelled("İşlem kullanıcı tarafından iptal edildi. (os error 1223)");
  struct Case {
    const char* what;
    bool cancel_first;  // the window was gone before the outcome
    Failure failure;
    bool shown;  // logged with "[SETUP] hata=" and posted as WM_SETUP_FAILED
  } cases[] = {
      {"the transaction's cancellation", false, Failure::cancellation("iptal"), false},
      {"cancelled, whatever the outcome", true, Failure("hizmet kurulamadı"), false},
      {"os error 995 in Turkish", false, aborted_io, true},
      {"os error 1223 in Turkish", false, user_cancelled, true},
      {"a cause holding iptal", false, Failure("staging boyut 0 != 1024", user_cancelled), true},
      {"the word alone, from elsewhere", false, Failure("iptal"), true},
      {"a cancellation wrapped by another failure", false,
       Failure::cancellation("iptal").wrap("kimlik kaydedilemedi"), true},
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
    const auto posted = receiver.drain();
    EXPECT_EQ(report_answer, !c.cancel_first) << c.what;
    if (c.shown) {
      ASSERT_EQ(posted.size(), 2u) << c.what;
      EXPECT_EQ(posted[1].message, WM_SETUP_FAILED) << c.what;
      EXPECT_EQ(posted[1].text, "kullanici: " + c.failure.top_text()) << c.what;
      EXPECT_EQ(log.lines(), std::vector<std::string>{"[SETUP] hata=" + c.failure.full_text()}) << c.what;
    } else {
      EXPECT_EQ(posted.size(), c.cancel_first ? 0u : 1u) << c.what;  // the step report only
      EXPECT_TRUE(log.lines().empty()) << c.what;
    }
  }
}

TEST(InstallDriver, AnExceptionOnTheWorkerIsLoggedAndShownAndTheWorkerFinishes) {
  struct Case {
    const char* what;
    std::function<void()> thrower;
    std::string failure;
  } cases[] = {
      {"a standard exception", [] { throw std::runtime_error("vector too long"); },
       "beklenmeyen hata (zorv-kur): vector too long"},
      {"anything else", [] { throw 42; }, "beklenmeyen hata (zorv-kur)"},
  };
  for (const Case& c : cases) {
    Receiver receiver;
    ScopedLogCapture log;
    auto shared = std::make_shared<InstallWorkerShared>();
    ASSERT_TRUE(start_install_worker(
        receiver.window(), flow_with([&](const ProgressReporter& report) -> Result<FilesReady> {
          report(0, false);
          c.thrower();
          return FilesReady{};
        }),
        shared));
    for (int i = 0; i < 500 && !shared->finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(shared->finished) << c.what;
    const auto posted = receiver.drain();
    ASSERT_EQ(posted.size(), 2u) << c.what;
    EXPECT_EQ(posted[1].message, WM_SETUP_FAILED) << c.what;
    EXPECT_EQ(posted[1].text, "kullanici: beklenmeyen hata (zorv-kur)") << c.what;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[SETUP] hata=" + c.failure}) << c.what;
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
  EXPECT_TRUE(cancel_and_wait(*shared, CLOSE_WAIT_LIMIT, "pencere kapandi"));
  EXPECT_TRUE(step_written);
  EXPECT_FALSE(later_report);
  EXPECT_TRUE(shared->finished);
  const auto posted = receiver.drain();
  ASSERT_EQ(posted.size(), 1u);  // only the report made before the window went
  EXPECT_EQ(posted[0].message, WM_SETUP_STEP);
}

TEST(InstallDriver, TheWaitForAWorkerThatNeverFinishesIsBoundedAndLogged) {
  FakeClock fake;
  ScopedClock use(fake);
  ScopedLogCapture log;
  InstallWorkerShared stuck;  // a step that never ends: `finished` stays false
  const Millis start = fake.now();
  EXPECT_FALSE(cancel_and_wait(stuck, CLOSE_WAIT_LIMIT, "pencere kapandi"));
  EXPECT_TRUE(stuck.cancel_requested);
  EXPECT_EQ(fake.now() - start, CLOSE_WAIT_LIMIT);
  for (Millis slept : fake.sleeps()) EXPECT_EQ(slept, WORKER_POLL);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[SETUP] zorv-kur bekleme doldu neden=pencere kapandi sure_ms=180000"});

  // An identity save that never ends is waited for as long, and named in the line.
  log.clear();
  InstallWorkerShared saving;
  saving.finished = true;
  saving.saving = true;
  EXPECT_FALSE(cancel_and_wait(saving, END_SESSION_WAIT_LIMIT, "oturum kapaniyor"));
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "[SETUP] zorv-kimlik bekleme doldu neden=oturum kapaniyor sure_ms=20000"});

  // A worker that has finished, with no save running, is not waited for at all.
  fake.clear_sleeps();
  InstallWorkerShared done;
  done.finished = true;
  EXPECT_TRUE(cancel_and_wait(done, CLOSE_WAIT_LIMIT, "pencere kapandi"));
  EXPECT_TRUE(fake.sleeps().empty());
}

}  // namespace
}  // namespace korvanta::setup
