// The window's two ways out before any window shows: a window that cannot be made (its class is
// taken) is reported in the failure box with exit code 2 and no install, and a second installer
// defers to the first one's mutex with exit code 0.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "pencere/setup_screen.h"
#include "pencere/window_flow.h"

namespace korvanta::setup {
namespace {

LRESULT CALLBACK plain_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST(SetupWindow, OpenFailureThenSecondInstance) {
  std::vector<std::string> boxes;
  int installs = 0;
  WindowFlow flow;
  flow.install = [&](const ProgressReporter&) -> Result<FilesReady> {
    ++installs;
    return fail("iptal");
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

  // The first call keeps the installer's mutex: another call finds it and leaves at once.
  boxes.clear();
  EXPECT_EQ(run_setup_window(flow), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(installs, 0);
}

}  // namespace
}  // namespace korvanta::setup
