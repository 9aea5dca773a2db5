// The reference of bench/first_paint.sh: the least a Win32 program does to show a window of the
// installer's size, style and background colour, centred the same way, painted once.
#include <windows.h>

namespace {

// Created once during static initialisation and never deleted; it lives as long as the process.
// The value is a COLORREF.
const HBRUSH BACKGROUND = CreateSolidBrush(0xF6EEE8);

// WM_PAINT fills only the invalidated rectangle. BeginPaint and EndPaint validate it, so the same
// paint is not requested again. WM_DESTROY posts the quit message that ends the loop in wWinMain.
LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      FillRect(dc, &paint.rcPaint, BACKGROUND);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = L"MinimalWindow";
  RegisterClassExW(&window_class);
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  // 440 by 520 is the client area. AdjustWindowRectEx grows it to the outer size for this style,
  // caption and borders included.
  RECT outer{0, 0, 440, 520};
  AdjustWindowRectEx(&outer, style, FALSE, 0);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  // The window is centred on the primary screen using the outer size, so its position follows from
  // the same width and height.
  const HWND window = CreateWindowExW(0, L"MinimalWindow", L"Minimal", style,
                                      (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                      (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                                      nullptr, nullptr, instance, nullptr);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on error; testing for > 0 ends the loop in both
  // cases.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
