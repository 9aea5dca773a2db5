// The install on the window's worker thread "zorv-kur": it runs the install transaction with a
// progress reporter that posts each step to the window and stops the install once the window is
// gone, and hands the outcome to the window as one posted message (files ready, or the user's
// message for a failure). A cancelled install ends silently.
//
// Closing the window does not cut the install short in the middle of a step: the main thread
// waits, once its message loop has ended, until the worker has reached its next report (where
// the cancellation stops the transaction) or its end, so the process never ends while the
// product's files are being written.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "pencere/window_flow.h"

namespace korvanta::setup {

struct InstallWorkerShared {
  std::atomic<bool> cancel_requested{false};  // set by the main thread when its loop has ended
  std::atomic<bool> finished{false};          // set by the worker as its last act
};

// The window's ProgressReporter: false (nothing posted) once cancelled; otherwise posts
// WM_SETUP_STEP and answers whether the install may go on (not when the window is gone).
bool report_step(HWND window, const std::atomic<bool>& cancel_requested, std::uint8_t step,
                 bool done);

// The worker's whole work: the install, then one WM_SETUP_FILES_READY or WM_SETUP_FAILED
// (logging "[SETUP] hata=" first), or nothing when cancelled.
void run_gui_install(HWND window, const WindowFlow& flow, InstallWorkerShared& shared);

// Starts "zorv-kur"; false (and `finished` set) when the thread cannot be started.
bool start_install_worker(HWND window, const WindowFlow& flow,
                          std::shared_ptr<InstallWorkerShared> shared);

// Sets the cancel flag and waits until the worker has finished.
void cancel_and_wait(InstallWorkerShared& shared);

}  // namespace korvanta::setup
