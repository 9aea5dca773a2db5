#include "pencere/identity_form.h"

#include <utility>

#include "core/text.h"
#include "lib/device_name.h"
#include "lib/setup_log.h"
#include "pencere/install_driver.h"
#include "pencere/worker_thread.h"

namespace korvanta::setup {

namespace {

// UTF-8 of a password read from an edit, converted once into storage of its exact size (so no
// growing string leaves copies behind); invalid UTF-16 becomes U+FFFD.
SecretText secret_from_utf16(const std::wstring& text) {
  if (text.empty()) return SecretText();
  const int length = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return SecretText();
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), bytes, nullptr, nullptr);
  SecretText secret(utf8);
  wipe_text(utf8);
  return secret;
}

SecretText read_secret(HWND edit) {
  std::wstring text = control_text(edit);
  SecretText secret = secret_from_utf16(text);
  wipe_text(text);
  return secret;
}

void set_buttons_enabled(const SetupWindowState& state, bool enabled) {
  EnableWindow(state.primary_button, enabled ? TRUE : FALSE);
  EnableWindow(state.secondary_button, enabled ? TRUE : FALSE);
}

void show_form(SetupWindowState& state) {
  state.screen = SetupScreen::IdentityForm;
  state.primary_label = LABEL_SAVE;
  update_controls(state);
  SetFocus(state.name_edit);
  // As dialogs do with a pre-filled edit that gets the focus: the proposed name is selected, so
  // typing replaces it instead of writing in front of it.
  SendMessageW(state.name_edit, EM_SETSEL, 0, -1);
}

void show_saved_identity(SetupWindowState& state) {
  state.screen = SetupScreen::SavedIdentity;
  state.primary_label = LABEL_YES;
  update_controls(state);
}

// Starts "zorv-kimlik"; when no thread starts the window stays busy until it is closed. While
// the thread runs, the window's work counts as busy: logoff waits for it, and so does the
// process once the window is closed.
void start_save(SetupWindowState& state, IdentitySave save) {
  auto job = std::make_shared<IdentitySave>(std::move(save));
  auto flow = std::make_shared<WindowFlow>(*state.flow);
  const HWND window = state.window;
  std::shared_ptr<InstallWorkerShared> work = state.install;
  if (work) work->saving.store(true);
  const bool started = start_named_thread(L"zorv-kimlik", [window, flow, job, work] {
    save_identity_worker(window, *flow, std::move(*job));
    if (work) work->saving.store(false);
  });
  if (!started && work) work->saving.store(false);
}

void save_form(SetupWindowState& state) {
  const std::string name = narrow(control_text(state.name_edit));
  const auto checked_name = validate_device_name(name);
  if (!checked_name) {
    state.form_error = checked_name.error();
    repaint(state);
    return;
  }
  SecretText password = read_secret(state.password_edit);
  SecretText repeat = read_secret(state.repeat_edit);
  auto checked_password =
      validate_password(password.text(), repeat.text(), state.password_optional);
  if (!checked_password) {
    state.form_error = checked_password.error();
    repaint(state);
    return;
  }
  if (!state.app_path) return;

  state.form_error.clear();
  state.screen = SetupScreen::Busy;
  state.primary_label = LABEL_SAVING;
  set_buttons_enabled(state, false);
  repaint(state);
  start_save(state, IdentitySave{*state.app_path, *checked_name, std::move(*checked_password)});
}

}  // namespace

void on_files_ready(SetupWindowState& state, std::unique_ptr<FilesReady> ready) {
  state.password_optional = ready->has_saved_password;
  state.saved_device_name = ready->proposed_name;
  state.has_saved_identity = ready->has_saved_identity;
  state.app_path = ready->app_path;
  SetWindowTextW(state.name_edit, widen(normalize_device_name(ready->proposed_name)).c_str());
  if (state.has_saved_identity) {
    show_saved_identity(state);
  } else {
    show_form(state);
  }
  repaint(state);
}

void on_name_changed(SetupWindowState& state) {
  const std::wstring text = control_text(state.name_edit);
  DWORD selection_start = 0;
  DWORD selection_end = 0;
  SendMessageW(state.name_edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selection_start),
               reinterpret_cast<LPARAM>(&selection_end));
  const auto normalized = normalize_name_edit(text, selection_end);
  if (!normalized) return;
  // Setting the text raises EN_CHANGE once more; the text is normal by then.
  SetWindowTextW(state.name_edit, normalized->text.c_str());
  SendMessageW(state.name_edit, EM_SETSEL, normalized->caret, static_cast<LPARAM>(normalized->caret));
}

void on_primary_clicked(SetupWindowState& state) {
  switch (state.screen) {
    case SetupScreen::SavedIdentity:
      state.password_optional = false;
      show_form(state);
      repaint(state);
      return;
    case SetupScreen::IdentityForm:
      save_form(state);
      return;
    case SetupScreen::Failed:
      DestroyWindow(state.window);
      return;
    case SetupScreen::Progress:
    case SetupScreen::Busy:
      return;
  }
}

void on_secondary_clicked(SetupWindowState& state) {
  if (state.screen == SetupScreen::IdentityForm) {
    state.form_error.clear();
    show_saved_identity(state);
    repaint(state);
  } else if (state.screen == SetupScreen::SavedIdentity) {
    if (!state.app_path) return;
    state.screen = SetupScreen::Busy;
    state.primary_label = LABEL_OPENING;
    set_buttons_enabled(state, false);
    update_controls(state);
    repaint(state);
    start_save(state, IdentitySave{*state.app_path, std::nullopt, std::nullopt});
  }
}

void on_save_failed(SetupWindowState& state, std::unique_ptr<std::string> message) {
  const bool was_keeping = state.opening();
  state.form_error = std::move(*message);
  if (was_keeping) {
    show_saved_identity(state);
  } else {
    state.screen = SetupScreen::IdentityForm;
    state.primary_label = LABEL_SAVE;
    update_controls(state);
  }
  set_buttons_enabled(state, true);
  repaint(state);
}

void on_identity_click(SetupWindowState& state, int x, int y) {
  const Layout layout = state.layout();
  const HWND edits[] = {state.name_edit, state.password_edit, state.repeat_edit};
  for (std::size_t i = 0; i < 3; ++i) {
    const int top = layout.field_top[i];
    if (x >= layout.margin && x < layout.margin + layout.content_width && y >= top &&
        y < top + layout.field_height) {
      SetFocus(edits[i]);
      return;
    }
  }
}

void wipe_password_edits(SetupWindowState& state) {
  for (HWND edit : {state.password_edit, state.repeat_edit}) {
    // Same-length filler first, so the edit's own buffer is overwritten in place.
    const int length = GetWindowTextLengthW(edit);
    if (length > 0) SetWindowTextW(edit, std::wstring(static_cast<std::size_t>(length), L'*').c_str());
    SetWindowTextW(edit, L"");
  }
}

// The saved device name under its caption: on the saved-identity screen and while it is kept.
void paint_saved_name(const SetupWindowState& state, HDC dc, const Layout& layout) {
  const int m = layout.margin;
  const int right = layout.right;
  draw_text(dc, state.body_font.get(), TEXT_SAVED_NAME_CAPTION,
            to_rect(m, layout.caption_top, right, layout.caption_top + state.s(20)),
            COLOUR_SECONDARY_TEXT, true, true);
  draw_text(dc, state.title_font.get(), state.saved_device_name,
            to_rect(m, layout.name_top, right, layout.name_top + state.s(28)), COLOUR_TEXT, true,
            true);
}

void paint_saved_identity(const SetupWindowState& state, HDC dc, const Layout& layout) {
  paint_saved_name(state, dc, layout);
  draw_text(dc, state.body_font.get(), TEXT_SAVED_QUESTION,
            to_rect(layout.margin, layout.question_top, layout.right, layout.question_bottom),
            COLOUR_TEXT, true, false);
  // A keep-identity save that failed is reported here, under the two buttons.
  if (!state.form_error.empty()) {
    draw_text(dc, state.body_font.get(), state.form_error, to_rect(layout.saved_error),
              COLOUR_ERROR, true, false);
  }
}

void paint_identity_form(const SetupWindowState& state, HDC dc, const Layout& layout) {
  const int m = layout.margin;
  const int right = layout.right;
  if (state.screen == SetupScreen::Busy && state.opening()) {
    // The saved identity is being kept: show which one, not an empty form.
    paint_saved_name(state, dc, layout);
    return;
  }
  const HWND focus = GetFocus();
  const HWND edits[] = {state.name_edit, state.password_edit, state.repeat_edit};
  const std::string_view captions[] = {CAPTION_NAME, CAPTION_PASSWORD, CAPTION_REPEAT};
  for (std::size_t i = 0; i < 3; ++i) {
    const int top = layout.field_top[i];
    draw_rounded_box(dc, to_rect(m, top, m + layout.content_width, top + layout.field_height),
                     2 * state.s(6), focus == edits[i] ? COLOUR_ACCENT : COLOUR_BORDER, COLOUR_FILL);
    draw_text(dc, state.body_font.get(), captions[i], to_rect(m, top - state.s(20), right, top),
              COLOUR_TEXT, false, true);
  }
  draw_text(dc, state.body_font.get(), TEXT_HINT, to_rect(m, layout.hint_top, right, layout.hint_bottom),
            COLOUR_SECONDARY_TEXT, true, false);
  if (!state.form_error.empty()) {
    draw_text(dc, state.body_font.get(), state.form_error,
              to_rect(m, layout.hint_bottom, right, layout.error_bottom), COLOUR_ERROR, true, false);
  }
}

namespace {

void report_save_failure(HWND window, const Failure& failure) {
  setup_log("[SETUP] kimlik=" + failure.full_text());
  auto message = std::make_unique<std::string>(TEXT_SAVE_FAILED);
  if (PostMessageW(window, WM_SETUP_SAVE_FAILED, reinterpret_cast<WPARAM>(message.get()), 0)) {
    message.release();
  }
}

void save_and_launch(HWND window, const WindowFlow& flow, IdentitySave& save) {
  Status saved;
  if (save.name) {
    std::optional<std::string> password;
    if (save.password) password.emplace(save.password->text());
    // The copy is wiped on every way out, an exception from the save included.
    struct WipeOnExit {
      std::optional<std::string>& password;
      ~WipeOnExit() {
        if (password) wipe_text(*password);
      }
    } wipe{password};
    saved = flow.apply_identity(*save.name, password);
  } else {
    saved = flow.keep_saved_identity();
  }
  // The hash is made (or failed): no copy of the password outlives this point.
  if (save.password) save.password->wipe();
  if (!saved) {
    report_save_failure(window, saved.error());
    return;
  }
  flow.launch_application(save.app_path);
  PostMessageW(window, WM_SETUP_DONE, 0, 0);
}

}  // namespace

void save_identity_worker(HWND window, const WindowFlow& flow, IdentitySave save) {
  try {
    save_and_launch(window, flow, save);
  } catch (...) {
    report_save_failure(window, current_exception_failure("zorv-kimlik"));
  }
  if (save.password) save.password->wipe();
}

}  // namespace korvanta::setup
