// The installer window itself, for the interactive mode (run_setup_window) and for tests that
// drive the real window procedure: the window with its state, its screens and its answers to
// the system (logoff and shutdown), without the message loop or the install worker.
#pragma once

#include <windows.h>

#include <memory>

#include "core/clock.h"
#include "pencere/install_driver.h"
#include "pencere/window_flow.h"

namespace korvanta::setup {

// A second installer that finds the mutex looks this long for the first one's window before it
// tells the user that the previous installer is still finishing.
inline constexpr Millis OTHER_WINDOW_WAIT{5000};
inline constexpr Millis OTHER_WINDOW_POLL{100};

// Registers the class and opens the window (shown and painted) with its state; `install` holds
// the flags of the worker that will run the install (the window asks them whether the install
// runs, and cancels through them). nullptr when the class or the window cannot be made. `flow`
// must outlive the window.
HWND create_setup_window(const WindowFlow& flow, std::shared_ptr<InstallWorkerShared> install);

}  // namespace korvanta::setup
