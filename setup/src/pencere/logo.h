// The product logo above the window's title: the embedded JPEG decoded once with the Windows
// Imaging Component, its dark background made transparent, cropped to what is visible and kept
// as a premultiplied top-down 32-bit DIB section; each paint stretches it with AlphaBlend. Any
// failure means no logo, silently: the window works without one.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "pencere/gdi_handles.h"
#include "pencere/layout.h"

namespace korvanta::setup {

inline constexpr std::uint32_t LOGO_MAX_SIDE = 4096;
inline constexpr std::uint8_t LOGO_DARK_MAX = 27;       // per colour byte, inclusive
inline constexpr std::uint8_t LOGO_VISIBLE_ALPHA = 21;  // inclusive

// Premultiplied BGRA pixels, rows top-down, width * 4 bytes per row.
struct LogoPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

// Whether a decoded image of this size is taken at all (1 ... 4096 each way).
bool logo_size_allowed(std::uint32_t width, std::uint32_t height);

struct CropBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Makes every pixel whose blue, green and red are all dark fully zero, in place, and returns the
// bounding box of the pixels whose alpha is visible. None when that box is empty or only one row
// or one column high.
std::optional<CropBox> key_in_place(std::span<std::uint8_t> bgra, int width, int height);

// key_in_place, then the image cropped to the box.
std::optional<LogoPixels> key_and_crop(LogoPixels image);

struct LogoBitmap {
  GdiBitmap bitmap;
  int width = 0;
  int height = 0;
};

// Decodes, keys and crops the logo into its DIB section (no window needed: the section's colours
// are RGB, not a device's palette). COM is initialised around it on the calling thread.
std::optional<LogoBitmap> load_logo(std::span<const std::byte> jpeg);

// load_logo on a thread of its own, started on construction. Most of a decode is loading the
// imaging DLLs; run while the window is being made, it overlaps the window station's start-up
// (a first window waits on it for the better part of the time before its first paint) instead
// of following it. When no thread can be started the logo is decoded by take().
class LogoPreparation {
 public:
  explicit LogoPreparation(std::span<const std::byte> jpeg);
  ~LogoPreparation();
  LogoPreparation(const LogoPreparation&) = delete;
  LogoPreparation& operator=(const LogoPreparation&) = delete;

  // Waits for the decode and hands over its result (once).
  std::optional<LogoBitmap> take();

 private:
  std::span<const std::byte> jpeg_;
  std::optional<LogoBitmap> result_;
  std::thread thread_;
};

// Stretches the whole bitmap into `target` (alpha-blended).
void draw_logo(HDC dc, const Box& target, const LogoBitmap& logo);

}  // namespace korvanta::setup
