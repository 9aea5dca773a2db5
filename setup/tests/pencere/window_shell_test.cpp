// The window's ways out before any window shows: a window that cannot be made (its class is
// taken) is reported in the failure box with exit code 2 and no install; a second installer
// that finds the first one's mutex but, after a bounded look, no window tells the user that the
// previous installer is still finishing, with exit code 0 (the case with a window is among the
// tests that need a display, window_gui_test).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "pencere/setup_screen.h"
#include "pencere/window_flow.h"
#include "pencere/window_shell.h"

namespace korvanta::setup {
namespace {

LRESULT CALLBACK plain_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST(SetupWindow, OpenFailureThenSecondInstanceWithoutAWindow) {
  std::vector<std::string> boxes;
  int installs = 0;
  WindowFlow flow;
  flow.install = [&](const ProgressReporter&) -> Result<FilesReady> {
    ++installs;
    return fail(Failure::cancellation("iptal"));
  };
  flow.show_failure_box = [&](const std::string& text) { boxes.push_back(text); };

  // Someone else's class under the window's class name: registration fails.
  WNDCLASSEXW taken{};
  taken.cbSize = sizeof(taken);
  taken.lpfnWndProc = plain_proc;
  taken.hInstance = GetModuleHandleW(nullptr);
  taken.lpszClassName = SETUP_WINDOW_CLASS;
  ASSERT_NE(RegisterClassExW(&taken), 0);
  EXPECT_EQ(run_setup_window(flow), 2);
  EXPECT_EQ(boxes, std::vector<std::string>{"Kurulum penceresi açılamadı."});
  EXPECT_EQ(installs, 0);

  // The first call keeps the installer's mutex; another call finds it. With no installer
  // window anywhere it looks for one for a bounded while, then says why it does nothing.
  FakeClock fake;
  ScopedClock use(fake);
  boxes.clear();
  const Millis start = fake.now();
  EXPECT_EQ(run_setup_window(flow), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Önceki Korvanta kurulumu henüz bitmedi. Birazdan tekrar deneyin."});
  EXPECT_EQ(fake.now() - start, OTHER_WINDOW_WAIT);
  EXPECT_EQ(installs, 0);
}

}  // namespace
}  // namespace korvanta::setup
