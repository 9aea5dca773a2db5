#include "pencere/install_driver.h"

#include <memory>
#include <string>

#include "core/clock.h"
#include "lib/setup_log.h"
#include "pencere/setup_screen.h"
#include "pencere/worker_thread.h"

namespace korvanta::setup {

namespace {

constexpr Millis WORKER_POLL{20};

// Posts an owned payload; the receiver frees it. When the post fails (the window is gone) the
// payload is freed here.
template <class T>
bool post_owned(HWND window, UINT message, std::unique_ptr<T> payload) {
  if (!PostMessageW(window, message, reinterpret_cast<WPARAM>(payload.get()), 0)) return false;
  payload.release();
  return true;
}

}  // namespace

bool report_step(HWND window, const std::atomic<bool>& cancel_requested, std::uint8_t step,
                 bool done) {
  if (cancel_requested.load(std::memory_order_relaxed)) return false;
  // A post fails only when the window is gone: the install stops here as if cancelled.
  if (!PostMessageW(window, WM_SETUP_STEP, step, done ? 1 : 0)) return false;
  return !cancel_requested.load(std::memory_order_relaxed);
}

void run_gui_install(HWND window, const WindowFlow& flow, InstallWorkerShared& shared) {
  Result<FilesReady> outcome = flow.install([window, &shared](std::uint8_t step, bool done) {
    return report_step(window, shared.cancel_requested, step, done);
  });
  if (shared.cancel_requested.load(std::memory_order_relaxed)) return;
  if (outcome) {
    post_owned(window, WM_SETUP_FILES_READY, std::make_unique<FilesReady>(std::move(*outcome)));
    return;
  }
  const Failure& failure = outcome.error();
  if (failure.top_text().find("iptal") != std::string::npos) return;
  auto message = std::make_unique<std::string>(flow.user_message(failure));
  setup_log("[SETUP] hata=" + failure.full_text());
  post_owned(window, WM_SETUP_FAILED, std::move(message));
}

bool start_install_worker(HWND window, const WindowFlow& flow,
                          std::shared_ptr<InstallWorkerShared> shared) {
  // The worker keeps its own copy of what it calls: it may outlive the caller's flow.
  auto own_flow = std::make_shared<WindowFlow>(flow);
  const bool started = start_named_thread(L"zorv-kur", [window, own_flow, shared] {
    run_gui_install(window, *own_flow, *shared);
    shared->finished.store(true);
  });
  if (!started) shared->finished.store(true);
  return started;
}

void cancel_and_wait(InstallWorkerShared& shared) {
  shared.cancel_requested.store(true, std::memory_order_relaxed);
  while (!shared.finished.load()) clock().sleep(WORKER_POLL);
}

}  // namespace korvanta::setup
