// Logoff and shutdown while a silent install runs. Windows asks every top-level window before a
// session ends (WM_QUERYENDSESSION); a process killed in the middle of the swap leaves a broken
// product, so while the install runs the answer is "not now", with a reason the user sees. If
// the session ends all the same (WM_ENDSESSION), the install is stopped at its next step
// boundary and given a bounded while to get there.
//
// The silent mode has no window, and a GUI process gets no console control events (they go to
// console processes only) and without a top-level window no WM_QUERYENDSESSION either; the
// shutdown block reason needs a top-level window of the process too. So the watch opens a
// hidden top-level window on a thread of its own ("zorv-oturum"), whose message loop answers
// while the main thread installs. The interactive mode answers from its own window, and through
// a watch once that window is closed while it waits for the install's step to end.
#pragma once

#include <windows.h>

#include <memory>

namespace korvanta::setup {

struct InstallWorkerShared;

class SessionEndWatch {
 public:
  // Starts the watch's thread; without a thread or a window there is no watch and the install
  // simply runs (session_ending() stays false). The flags are the install's: the watch reads
  // `finished` and sets `cancel_requested` when the session ends; by default its own.
  SessionEndWatch();
  explicit SessionEndWatch(std::shared_ptr<InstallWorkerShared> install);
  // Closes the hidden window and waits, bounded, for its thread to end.
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

  // Whether the session is ending: the install's next progress report answers "stop".
  bool session_ending() const;
  // The install has returned: the session may end without waiting, the block reason goes.
  void install_finished();
  // The hidden window, once its thread has made it (nullptr before, or without one).
  HWND window() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace korvanta::setup
