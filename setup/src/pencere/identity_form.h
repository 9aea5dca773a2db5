// The device identity screens: the question whether to keep the saved identity, the form for a
// new device name and connection password (normalized while typed, checked before saving), and
// the busy screen while the "zorv-kimlik" thread stores the answer and starts the application.
// The password lives in the password edits and in one wiped copy handed to the save thread; it
// is never logged, posted or kept in the window state.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "pencere/validation.h"
#include "pencere/window_state.h"

namespace korvanta::setup {

void on_files_ready(SetupWindowState& state, std::unique_ptr<FilesReady> ready);
void on_name_changed(SetupWindowState& state);
void on_primary_clicked(SetupWindowState& state);
void on_secondary_clicked(SetupWindowState& state);
void on_save_failed(SetupWindowState& state, std::unique_ptr<std::string> message);
void on_identity_click(SetupWindowState& state, int x, int y);
// WM_SETUP_DONE: the password edits are overwritten before the window goes.
void wipe_password_edits(SetupWindowState& state);

void paint_saved_identity(const SetupWindowState& state, HDC dc, const Layout& layout);
void paint_identity_form(const SetupWindowState& state, HDC dc, const Layout& layout);

// The save thread's work: apply or keep the identity, then launch, then one posted message.
struct IdentitySave {
  std::string app_path;
  std::optional<std::string> name;  // none: keep the saved identity
  std::optional<SecretText> password;
};
void save_identity_worker(HWND window, const WindowFlow& flow, IdentitySave save);

}  // namespace korvanta::setup
