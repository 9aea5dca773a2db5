#include "pencere/install_driver.h"

#include <memory>
#include <string>

#include "lib/setup_log.h"
#include "pencere/setup_screen.h"
#include "pencere/worker_thread.h"

namespace korvanta::setup {

namespace {

// Posts an owned payload; the receiver frees it. When the post fails (the window is gone) the
// payload is freed here.
template <class T>
bool post_owned(HWND window, UINT message, std::unique_ptr<T> payload) {
  if (!PostMessageW(window, message, reinterpret_cast<WPARAM>(payload.get()), 0)) return false;
  payload.release();
  return true;
}

// A failed install: logged with its chain, then shown (unless the window is gone).
void report_failure(HWND window, const WindowFlow& flow, const InstallWorkerShared& shared,
                    const Failure& failure) {
  auto message = std::make_unique<std::string>(flow.user_message(failure));
  setup_log("[SETUP] hata=" + failure.full_text());
  if (shared.cancel_requested.load(std::memory_order_relaxed)) return;
  post_owned(window, WM_SETUP_FAILED, std::move(message));
}

void install_and_post(HWND window, const WindowFlow& flow, InstallWorkerShared& shared) {
  Result<FilesReady> outcome = flow.install([window, &shared](std::uint8_t step, bool done) {
    return report_step(window, shared.cancel_requested, step, done);
  });
  if (shared.cancel_requested.load(std::memory_order_relaxed)) return;
  if (outcome) {
    post_owned(window, WM_SETUP_FILES_READY, std::make_unique<FilesReady>(std::move(*outcome)));
    return;
  }
  // Only the transaction's own cancellation ends silently. A system message may read
  // "... iptal edildi." (errors 995, 1223 on a Turkish system): that is a failure like any other.
  if (outcome.error().is_cancellation()) return;
  report_failure(window, flow, shared, outcome.error());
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
  try {
    install_and_post(window, flow, shared);
  } catch (...) {
    report_failure(window, flow, shared, current_exception_failure("zorv-kur"));
  }
}

bool start_install_worker(HWND window, const WindowFlow& flow,
                          std::shared_ptr<InstallWorkerShared> shared) {
  // The worker keeps its own copy of what it calls: it may outlive the caller's flow.
  auto own_flow = std::make_shared<WindowFlow>(flow);
  const bool started = start_named_thread(L"zorv-kur", [window, own_flow, shared] {
    // Finished on every way out, an exception while reporting one included.
    struct MarkFinished {
      InstallWorkerShared& shared;
      ~MarkFinished() { shared.finished.store(true); }
    } mark{*shared};
    run_gui_install(window, *own_flow, *shared);
  });
  if (!started) shared->finished.store(true);
  return started;
}

bool cancel_and_wait(InstallWorkerShared& shared, Millis limit, std::string_view why) {
  shared.cancel_requested.store(true, std::memory_order_relaxed);
  const Millis start = clock().now();
  while (shared.busy()) {
    if (elapsed_since(start) >= limit) {
      const std::string_view thread = shared.finished.load() ? "zorv-kimlik" : "zorv-kur";
      setup_log("[SETUP] " + std::string(thread) + " bekleme doldu neden=" + std::string(why) +
                " sure_ms=" + std::to_string(limit.count()));
      return false;
    }
    clock().sleep(WORKER_POLL);
  }
  return true;
}

}  // namespace korvanta::setup
