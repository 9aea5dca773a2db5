// The install on the window's worker thread "zorv-kur": it runs the install transaction with a
// progress reporter that posts each step to the window and stops the install once the window is
// gone, and hands the outcome to the window as one posted message (files ready, or the user's
// message for a failure). A cancelled install ends silently; an exception on the worker is a
// failure like any other (logged, shown).
//
// Closing the window does not cut the install short in the middle of a step: the main thread
// waits, once its message loop has ended, until the worker has reached its next report (where
// the cancellation stops the transaction) or its end, so the process never ends while the
// product's files are being written. That wait is bounded: a step that never ends (a product
// program that hangs) must not leave an invisible installer holding the single-instance mutex
// for ever; giving up is logged.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/clock.h"
#include "pencere/window_flow.h"

namespace korvanta::setup {

// The longest healthy step is the service step: its registration run is bounded at 120 s and
// the agent wait at 10 s. The close wait leaves room above that for a loaded machine.
inline constexpr Millis CLOSE_WAIT_LIMIT{180'000};
// Once the session ends the system ends the process soon anyway; the wait only lets the file
// being written be finished.
inline constexpr Millis END_SESSION_WAIT_LIMIT{20'000};
inline constexpr Millis WORKER_POLL{20};

struct InstallWorkerShared {
  std::atomic<bool> cancel_requested{false};  // set by the main thread: window gone, session ends
  std::atomic<bool> finished{false};          // set by the worker as its last act
  // The identity save "zorv-kimlik" runs: config.json is being written, the app started. It has
  // no step boundary to stop at, but the process must not end under it either.
  std::atomic<bool> saving{false};

  bool busy() const { return !finished.load() || saving.load(); }
};

// The window's ProgressReporter: false (nothing posted) once cancelled; otherwise posts
// WM_SETUP_STEP and answers whether the install may go on (not when the window is gone).
bool report_step(HWND window, const std::atomic<bool>& cancel_requested, std::uint8_t step,
                 bool done);

// The worker's whole work: the install, then one WM_SETUP_FILES_READY or WM_SETUP_FAILED
// (logging "[SETUP] hata=" first), or nothing when cancelled. An exception thrown by the install
// is logged and posted as a failure too (logged even when cancelled: it is a fault).
void run_gui_install(HWND window, const WindowFlow& flow, InstallWorkerShared& shared);

// Starts "zorv-kur"; false (and `finished` set) when the thread cannot be started.
bool start_install_worker(HWND window, const WindowFlow& flow,
                          std::shared_ptr<InstallWorkerShared> shared);

// Sets the cancel flag and waits, at most `limit` on the clock, until the worker has finished
// and no identity save runs. False when the wait ran out; then
// "[SETUP] <thread> bekleme doldu neden=<why> sure_ms=<limit>" is logged (zorv-kur or
// zorv-kimlik, whichever was still at work) and the thread is left to the end of the process.
bool cancel_and_wait(InstallWorkerShared& shared, Millis limit, std::string_view why);

}  // namespace korvanta::setup
