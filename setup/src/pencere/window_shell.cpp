// The installer window's shell: the single-instance guard, the window class and the window,
// fonts, brushes and child controls, the double-buffered paint cycle, the owner-drawn buttons,
// the message loop and the window procedure. The screens paint and react in progress_view and
// identity_form.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/text.h"
#include "core/win_handle.h"
#include "lib/setup_log.h"
#include "pencere/identity_form.h"
#include "pencere/install_driver.h"
#include "pencere/progress_view.h"
#include "pencere/session_end_watch.h"
#include "pencere/window_flow.h"
#include "pencere/window_shell.h"
#include "pencere/window_state.h"

namespace korvanta::setup {

namespace {

constexpr DWORD WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr int EXIT_OK = 0;
constexpr int EXIT_WINDOW_FAILED = 2;

SetupWindowState* state_of(HWND window) {
  return reinterpret_cast<SetupWindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The other installer's window, looked for until it shows up (an installer that has just
// taken the mutex opens its window within moments) or the wait runs out.
HWND find_other_installer() {
  const Millis start = clock().now();
  for (;;) {
    if (const HWND other = FindWindowW(SETUP_WINDOW_CLASS, nullptr)) return other;
    if (elapsed_since(start) >= OTHER_WINDOW_WAIT) return nullptr;
    clock().sleep(OTHER_WINDOW_POLL);
  }
}

// Restores the other installer's window and brings it to the foreground.
void bring_other_installer_forward(HWND other) {
  ShowWindow(other, SW_RESTORE);
  const DWORD own_thread = GetCurrentThreadId();
  const DWORD foreground_thread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  if (foreground_thread != 0 && foreground_thread != own_thread) {
    AttachThreadInput(own_thread, foreground_thread, TRUE);
    SetForegroundWindow(other);
    AttachThreadInput(own_thread, foreground_thread, FALSE);
  } else {
    SetForegroundWindow(other);
  }
}

std::uint32_t read_screen_dpi() {
  WindowDc screen(nullptr);
  return effective_dpi(screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0);
}

HFONT create_font(int height, int weight) {
  return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                     L"Segoe UI");
}

HWND create_child(HWND parent, const wchar_t* window_class, std::string_view text, DWORD style,
                  int id) {
  return CreateWindowExW(0, window_class, widen(text).c_str(), WS_CHILD | WS_TABSTOP | style, 0, 0,
                         10, 10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

// The five controls, hidden, in their Tab order; the edits take the body font.
void create_child_controls(SetupWindowState& state) {
  const HWND window = state.window;
  state.name_edit = create_child(window, L"EDIT", "", ES_AUTOHSCROLL, ID_NAME_EDIT);
  state.password_edit = create_child(window, L"EDIT", "", ES_AUTOHSCROLL | ES_PASSWORD, ID_PASSWORD_EDIT);
  state.repeat_edit = create_child(window, L"EDIT", "", ES_AUTOHSCROLL | ES_PASSWORD, ID_REPEAT_EDIT);
  state.primary_button = create_child(window, L"BUTTON", LABEL_SAVE, BS_OWNERDRAW, ID_PRIMARY_BUTTON);
  state.secondary_button = create_child(window, L"BUTTON", LABEL_SAVE, BS_OWNERDRAW, ID_SECONDARY_BUTTON);
  for (HWND edit : {state.name_edit, state.password_edit, state.repeat_edit}) {
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(state.body_font.get()), TRUE);
  }
}

std::string_view title_text(const SetupWindowState& state) {
  switch (state.screen) {
    case SetupScreen::SavedIdentity:
    case SetupScreen::IdentityForm:
    case SetupScreen::Busy: return TEXT_TITLE_IDENTITY;
    case SetupScreen::Failed: return TEXT_TITLE_FAILED;
    case SetupScreen::Progress: break;
  }
  return state.logo ? TEXT_TITLE_PROGRESS : TEXT_PRODUCT;
}

void paint(SetupWindowState& state) {
  PaintPass pass(state.window);
  RECT client{};
  GetClientRect(state.window, &client);
  MemoryDc memory(CreateCompatibleDC(pass.dc()));
  GdiBitmap bitmap(CreateCompatibleBitmap(pass.dc(), client.right, client.bottom));
  if (!memory || !bitmap) return;
  {
    Selection selected(memory.get(), bitmap.get());
    const HDC dc = memory.get();
    FillRect(dc, &client, state.background_brush.get());
    SetBkMode(dc, TRANSPARENT);
    const Layout layout = state.layout();
    if (state.logo) draw_logo(dc, layout.logo, *state.logo);
    draw_text(dc, state.title_font.get(), title_text(state),
              to_rect(layout.margin, layout.title_top, layout.right, layout.title_top + state.s(28)),
              COLOUR_TEXT, true, true);
    switch (state.screen) {
      case SetupScreen::Progress: paint_progress(state, dc, layout); break;
      case SetupScreen::Failed: paint_failed(state, dc, layout); break;
      case SetupScreen::SavedIdentity: paint_saved_identity(state, dc, layout); break;
      case SetupScreen::IdentityForm:
      case SetupScreen::Busy: paint_identity_form(state, dc, layout); break;
    }
    BitBlt(pass.dc(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  }
}

void draw_button(const SetupWindowState& state, const DRAWITEMSTRUCT& item) {
  std::string_view caption = state.primary_label;
  if (item.CtlID == ID_SECONDARY_BUTTON) {
    caption = state.screen == SetupScreen::SavedIdentity ? LABEL_KEEP : LABEL_BACK;
  }
  const bool busy = state.screen == SetupScreen::Busy;
  draw_rounded_box(item.hDC, item.rcItem, 2 * state.s(6), COLOUR_BORDER,
                   busy ? COLOUR_BUSY_FILL : COLOUR_FILL);
  SetBkMode(item.hDC, TRANSPARENT);
  draw_text(item.hDC, state.body_font.get(), caption, item.rcItem,
            busy ? COLOUR_SECONDARY_TEXT : COLOUR_TEXT, true, true);
}

void on_command(SetupWindowState& state, WORD id, WORD code) {
  if (code == EN_SETFOCUS || code == EN_KILLFOCUS) {
    InvalidateRect(state.window, nullptr, TRUE);
    return;
  }
  if (id == ID_PRIMARY_BUTTON && code == BN_CLICKED) {
    on_primary_clicked(state);
  } else if (id == ID_SECONDARY_BUTTON && code == BN_CLICKED) {
    on_secondary_clicked(state);
  } else if (id == ID_NAME_EDIT && code == EN_CHANGE) {
    on_name_changed(state);
  }
}

template <class T>
std::unique_ptr<T> take_payload(WPARAM wparam) {
  return std::unique_ptr<T>(reinterpret_cast<T*>(wparam));
}

bool work_running(const SetupWindowState& state) {
  return state.install != nullptr && state.install->busy();
}

// Logoff or shutdown asks first: not while the install writes the product's files and
// registers its service (a process killed mid-swap leaves a broken product), nor while the
// device identity is being stored. The reason is
// what Windows shows the user on its "apps are preventing shutdown" screen.
LRESULT on_query_end_session(SetupWindowState& state) {
  if (!work_running(state)) return TRUE;
  // The answer is what holds the session; the reason only explains it (Wine has no screen for
  // it and refuses it), so the refusal stands either way.
  if (!state.shutdown_blocked) {
    ShutdownBlockReasonCreate(state.window, widen(TEXT_SHUTDOWN_BLOCKED).c_str());
    state.shutdown_blocked = true;
  }
  return FALSE;
}

// The session ends all the same (the user chose to end it): stop the install at its next step
// boundary and give it a bounded while to get there; the system ends the process afterwards.
void on_end_session(SetupWindowState& state, bool ending) {
  if (!ending || !work_running(state)) return;
  setup_log("[SETUP] oturum kapaniyor, kurulum durduruluyor");
  cancel_and_wait(*state.install, END_SESSION_WAIT_LIMIT, "oturum kapaniyor");
}

void allow_shutdown(SetupWindowState& state) {
  if (!state.shutdown_blocked) return;
  ShutdownBlockReasonDestroy(state.window);
  state.shutdown_blocked = false;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  SetupWindowState* state = state_of(window);
  if (state == nullptr) {
    // A payload posted after the state is gone is still owned by this message.
    if (message == WM_SETUP_FILES_READY) take_payload<FilesReady>(wparam);
    if (message == WM_SETUP_FAILED || message == WM_SETUP_SAVE_FAILED) take_payload<std::string>(wparam);
    return DefWindowProcW(window, message, wparam, lparam);
  }
  switch (message) {
    case WM_DESTROY: {
      allow_shutdown(*state);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      wipe_password_edits(*state);
      delete state;  // fonts, brushes and the logo bitmap go with it
      PostQuitMessage(0);
      return 0;
    }
    case WM_PAINT: paint(*state); return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wparam), &client, state->background_brush.get());
      return 1;
    }
    case WM_DRAWITEM: draw_button(*state, *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)); return TRUE;
    case WM_COMMAND: on_command(*state, LOWORD(wparam), HIWORD(wparam)); return 0;
    case WM_CTLCOLOREDIT: {
      const HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, COLOUR_TEXT);
      SetBkColor(dc, COLOUR_FILL);
      return reinterpret_cast<LRESULT>(state->edit_brush.get());
    }
    case WM_LBUTTONDOWN:
      if (state->screen == SetupScreen::IdentityForm) {
        on_identity_click(*state, static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
      }
      return 0;
    case WM_SETUP_STEP: on_setup_step(*state, wparam, lparam); return 0;
    case WM_QUERYENDSESSION: return on_query_end_session(*state);
    case WM_ENDSESSION: on_end_session(*state, wparam != FALSE); return 0;
    case WM_SETUP_FAILED:
      allow_shutdown(*state);  // the install is over
      on_setup_failed(*state, take_payload<std::string>(wparam));
      return 0;
    case WM_SETUP_FILES_READY:
      allow_shutdown(*state);
      on_files_ready(*state, take_payload<FilesReady>(wparam));
      return 0;
    case WM_SETUP_SAVE_FAILED:
      allow_shutdown(*state);  // the save is over; the form waits for the user
      on_save_failed(*state, take_payload<std::string>(wparam));
      return 0;
    case WM_SETUP_DONE: DestroyWindow(window); return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

void run_message_loop(HWND window) {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      if (IsWindow(window)) DestroyWindow(window);
      continue;
    }
    if (IsWindow(window) && IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

HWND create_setup_window(const WindowFlow& flow, std::shared_ptr<InstallWorkerShared> install) {
  // Started before the first window call: that call waits for the window station to come up.
  LogoPreparation logo(flow.logo);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hIcon = icon;
  window_class.hIconSm = icon;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = SETUP_WINDOW_CLASS;
  if (RegisterClassExW(&window_class) == 0) return nullptr;

  const std::uint32_t dpi = read_screen_dpi();
  RECT outer{0, 0, scale(CLIENT_WIDTH, dpi), scale(CLIENT_HEIGHT, dpi)};
  AdjustWindowRectEx(&outer, WINDOW_STYLE, FALSE, 0);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  const HWND window = CreateWindowExW(0, SETUP_WINDOW_CLASS, SETUP_WINDOW_TITLE, WINDOW_STYLE, x, y,
                                      width, height, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return nullptr;

  auto state = std::make_unique<SetupWindowState>();
  state->window = window;
  state->dpi = dpi;
  state->flow = &flow;
  state->install = std::move(install);
  state->body_font.reset(create_font(-scale(15, dpi), FW_NORMAL));
  state->title_font.reset(create_font(-scale(18, dpi), FW_SEMIBOLD));
  state->background_brush.reset(CreateSolidBrush(COLOUR_BACKGROUND));
  state->edit_brush.reset(CreateSolidBrush(COLOUR_FILL));
  state->logo = logo.take();
  SetupWindowState* owned = state.release();
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owned));
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  // The controls come after the first paint: the first screen shows none of them, and making
  // the first one loads the common controls library, which would otherwise delay that paint.
  // They exist before the message loop runs and before the install worker starts.
  create_child_controls(*owned);
  return window;
}

Layout SetupWindowState::layout() const {
  RECT client{};
  GetClientRect(window, &client);
  LayoutInput input;
  input.dpi = dpi;
  input.client_width = client.right - client.left;
  input.screen = screen;
  input.has_saved_identity = has_saved_identity;
  if (logo) input.logo = LogoSize{logo->width, logo->height};
  return compute_layout(input);
}

void update_controls(SetupWindowState& state) {
  const ControlVisibility visible =
      control_visibility(state.screen, state.opening(), state.has_saved_identity);
  for (HWND edit : {state.name_edit, state.password_edit, state.repeat_edit}) {
    ShowWindow(edit, visible.edits ? SW_SHOW : SW_HIDE);
  }
  ShowWindow(state.primary_button, visible.primary ? SW_SHOW : SW_HIDE);
  ShowWindow(state.secondary_button, visible.secondary ? SW_SHOW : SW_HIDE);
  if (visible.primary) place_controls(state);
}

void place_controls(SetupWindowState& state) {
  const Layout layout = state.layout();
  int text_height = 1;
  {
    WindowDc screen(nullptr);
    if (screen) {
      Selection selected(screen.get(), state.body_font.get());
      TEXTMETRICW metrics{};
      if (GetTextMetricsW(screen.get(), &metrics)) text_height = metrics.tmHeight;
    }
  }
  text_height = std::clamp(text_height, 1, state.s(36));
  const HWND edits[] = {state.name_edit, state.password_edit, state.repeat_edit};
  for (std::size_t i = 0; i < 3; ++i) {
    MoveWindow(edits[i], layout.margin + state.s(8),
               layout.field_top[i] + (state.s(36) - text_height) / 2,
               std::max(layout.content_width - 2 * state.s(8), 1), text_height, TRUE);
  }
  MoveWindow(state.primary_button, layout.primary.x, layout.primary.y, layout.primary.width,
             state.s(36), TRUE);
  MoveWindow(state.secondary_button, layout.secondary.x, layout.secondary.y, layout.secondary.width,
             state.s(36), TRUE);
}

void repaint(const SetupWindowState& state) {
  InvalidateRect(state.window, nullptr, TRUE);
  // The buttons' captions and colours follow the state; with WS_CLIPCHILDREN they need their own.
  InvalidateRect(state.primary_button, nullptr, TRUE);
  InvalidateRect(state.secondary_button, nullptr, TRUE);
}

RECT to_rect(const Box& box) { return RECT{box.x, box.y, box.right(), box.bottom()}; }
RECT to_rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

void draw_text(HDC dc, HFONT font, std::string_view text, const RECT& rect, COLORREF color,
               bool centred, bool single_line) {
  UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
  if (centred) format = single_line ? DT_CENTER | DT_VCENTER | DT_SINGLELINE : DT_CENTER | DT_WORDBREAK;
  Selection selected(dc, font);
  SetTextColor(dc, color);
  std::wstring wide = widen(text);
  RECT area = rect;
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &area, format);
}

void draw_rounded_box(HDC dc, const RECT& rect, int corner, COLORREF border, COLORREF fill) {
  GdiPen pen(CreatePen(PS_SOLID, 1, border));
  GdiBrush brush(CreateSolidBrush(fill));
  Selection pen_selected(dc, pen.get());
  Selection brush_selected(dc, brush.get());
  RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, corner, corner);
}

std::wstring control_text(HWND control) {
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

int run_setup_window(const WindowFlow& flow) {
  // Held, owned, for the rest of the process: a second interactive installer defers to this one.
  static UniqueHandle instance_mutex;
  instance_mutex.reset(CreateMutexW(nullptr, TRUE, SETUP_MUTEX_NAME));
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    if (const HWND other = find_other_installer()) {
      bring_other_installer_forward(other);
    } else {
      // The mutex without a window: an installer whose window was closed is still finishing
      // its step. Say so rather than leave the user with nothing. Exit code 0 as for any
      // refused second installer: this one did not fail, another one is at work.
      flow.show_failure_box(std::string(TEXT_PREVIOUS_STILL_RUNNING));
    }
    return EXIT_OK;
  }

  auto worker = std::make_shared<InstallWorkerShared>();
  const HWND window = create_setup_window(flow, worker);
  if (window == nullptr) {
    flow.show_failure_box(std::string(TEXT_OPEN_FAILED));
    return EXIT_WINDOW_FAILED;
  }
  start_install_worker(window, flow, worker);
  run_message_loop(window);
  {
    // The window is gone but the step (or the identity save) may still be writing files:
    // logoff and shutdown keep being held back until it ends.
    SessionEndWatch session(worker);
    cancel_and_wait(*worker, CLOSE_WAIT_LIMIT, "pencere kapandi");
  }
  return EXIT_OK;
}

}  // namespace korvanta::setup
