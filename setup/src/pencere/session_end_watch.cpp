#include "pencere/session_end_watch.h"

#include <atomic>

#include "core/clock.h"
#include "core/text.h"
#include "lib/setup_log.h"
#include "pencere/install_driver.h"
#include "pencere/setup_screen.h"
#include "pencere/worker_thread.h"

namespace korvanta::setup {

namespace {

constexpr wchar_t WATCH_CLASS[] = L"KorvantaSetupOturum";
// Posted by install_finished(): the block reason is destroyed by the thread that made it.
constexpr UINT WM_WATCH_IDLE = WM_APP + 0x20;
// How long the watch's owner waits for its thread to end; far above its start-up and close.
constexpr Millis WATCH_END_WAIT_LIMIT{5000};
constexpr Millis WATCH_END_POLL{5};

}  // namespace

struct SessionEndWatch::Shared {
  // cancel_requested: the session ends; finished: the install has returned.
  std::shared_ptr<InstallWorkerShared> install_flags;
  InstallWorkerShared& install;
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> closing{false};  // the watch's owner is done with it
  std::atomic<bool> ended{false};    // the watch's thread is over (or never started)
  bool blocked = false;  // the watch thread's own

  explicit Shared(std::shared_ptr<InstallWorkerShared> flags)
      : install_flags(std::move(flags)), install(*install_flags) {}
};

namespace {

using Shared = SessionEndWatch::Shared;

LRESULT CALLBACK watch_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* shared = reinterpret_cast<Shared*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (shared == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_QUERYENDSESSION:
      if (!shared->install.busy()) return TRUE;
      if (!shared->blocked) {  // the answer holds the session; the reason explains it
        ShutdownBlockReasonCreate(window, widen(TEXT_SHUTDOWN_BLOCKED).c_str());
        shared->blocked = true;
      }
      return FALSE;
    case WM_ENDSESSION:
      if (wparam != FALSE && shared->install.busy()) {
        setup_log("[SETUP] oturum kapaniyor, kurulum durduruluyor");
        cancel_and_wait(shared->install, END_SESSION_WAIT_LIMIT, "oturum kapaniyor");
      }
      return 0;
    case WM_WATCH_IDLE:
      if (shared->blocked) ShutdownBlockReasonDestroy(window);
      shared->blocked = false;
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (shared->blocked) ShutdownBlockReasonDestroy(window);
      shared->blocked = false;
      shared->window.store(nullptr);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void run_watch(const std::shared_ptr<Shared>& shared) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = watch_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = WATCH_CLASS;
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
  // Top-level (not message-only: those get no broadcasts), never shown.
  const HWND window = CreateWindowExW(0, WATCH_CLASS, L"Korvanta Kurulum", WS_OVERLAPPED, 0, 0, 0,
                                      0, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shared.get()));
  shared->window.store(window);
  if (shared->closing.load()) PostMessageW(window, WM_CLOSE, 0, 0);  // ended already
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

SessionEndWatch::SessionEndWatch() : SessionEndWatch(std::make_shared<InstallWorkerShared>()) {}

SessionEndWatch::SessionEndWatch(std::shared_ptr<InstallWorkerShared> install)
    : shared_(std::make_shared<Shared>(std::move(install))) {
  auto shared = shared_;
  const bool started = start_named_thread(L"zorv-oturum", [shared] {
    try {
      run_watch(shared);
    } catch (...) {
      setup_log("[SETUP] hata=" + current_exception_failure("zorv-oturum").full_text());
    }
    shared->ended.store(true);
  });
  if (!started) shared_->ended.store(true);
}

SessionEndWatch::~SessionEndWatch() {
  shared_->closing.store(true);
  if (const HWND window = shared_->window.load()) PostMessageW(window, WM_CLOSE, 0, 0);
  // The thread is given the time to end before the process may: an install that fails at once
  // (a file where the install folder belongs) ends while the thread is still making its window,
  // and a process that exits under a thread in the middle of the window system's start-up was
  // seen on Wine not to end by itself (the server killed it a second later, exit code lost).
  const Millis start = clock().now();
  while (!shared_->ended.load() && elapsed_since(start) < WATCH_END_WAIT_LIMIT) {
    clock().sleep(WATCH_END_POLL);
  }
}

bool SessionEndWatch::session_ending() const {
  return shared_->install.cancel_requested.load(std::memory_order_relaxed);
}

void SessionEndWatch::install_finished() {
  shared_->install.finished.store(true);
  if (const HWND window = shared_->window.load()) PostMessageW(window, WM_WATCH_IDLE, 0, 0);
}

HWND SessionEndWatch::window() const { return shared_->window.load(); }

}  // namespace korvanta::setup
