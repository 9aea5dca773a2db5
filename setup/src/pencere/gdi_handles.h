// RAII owners for what the window takes from GDI: GDI objects, memory and window device
// contexts, selections into a device context and a paint pass. Each is released on every path,
// in reverse order of taking. (COM owners: core/com.h.)
#pragma once

#include <windows.h>

#include "core/win_handle.h"

namespace korvanta::setup {

template <class T>
struct GdiObjectTraits {
  using type = T;
  static type invalid() { return nullptr; }
  static bool is_valid(type h) { return h != nullptr; }
  static void close(type h) { ::DeleteObject(h); }
};

using GdiFont = Owned<GdiObjectTraits<HFONT>>;
using GdiBrush = Owned<GdiObjectTraits<HBRUSH>>;
using GdiPen = Owned<GdiObjectTraits<HPEN>>;
using GdiBitmap = Owned<GdiObjectTraits<HBITMAP>>;

struct MemoryDcTraits {
  using type = HDC;
  static type invalid() { return nullptr; }
  static bool is_valid(type h) { return h != nullptr; }
  static void close(type h) { ::DeleteDC(h); }
};
using MemoryDc = Owned<MemoryDcTraits>;  // CreateCompatibleDC

// GetDC(window) (or the screen's with nullptr), released with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ::ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a device context and puts the previous one back.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
  ~Selection() {
    if (previous_ && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// BeginPaint ... EndPaint.
class PaintPass {
 public:
  explicit PaintPass(HWND window) : window_(window) { dc_ = ::BeginPaint(window, &paint_); }
  ~PaintPass() { ::EndPaint(window_, &paint_); }
  PaintPass(const PaintPass&) = delete;
  PaintPass& operator=(const PaintPass&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_ = nullptr;
};

}  // namespace korvanta::setup
