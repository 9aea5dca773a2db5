// The install's two screens: Progress (a card with the four install steps) and Failed (the
// user's message and "Kapat").
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "pencere/window_state.h"

namespace korvanta::setup {

void paint_progress(const SetupWindowState& state, HDC dc, const Layout& layout);
void paint_failed(const SetupWindowState& state, HDC dc, const Layout& layout);

// WM_SETUP_STEP: the row of a step turns running or finished.
void on_setup_step(SetupWindowState& state, WPARAM step, LPARAM finished);
// WM_SETUP_FAILED: the Failed screen with the posted message.
void on_setup_failed(SetupWindowState& state, std::unique_ptr<std::string> message);

}  // namespace korvanta::setup
