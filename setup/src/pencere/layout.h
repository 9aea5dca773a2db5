// Where everything of the installer window goes, for a given screen DPI, client width, screen
// and logo size. Plain arithmetic with no window involved: every length is a design length at
// 96 DPI scaled on its own (s(24) + s(72) is two scaled terms, not s(96)).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pencere/setup_screen.h"

namespace korvanta::setup {

inline constexpr std::uint32_t BASE_DPI = 96;
inline constexpr int CLIENT_WIDTH = 440;
inline constexpr int CLIENT_HEIGHT = 520;

// s(v) = v * dpi / 96, truncating, in 32-bit signed arithmetic.
std::int32_t scale(std::int32_t design, std::uint32_t dpi);

// The DPI the window works with: the screen's, but never below 96.
std::uint32_t effective_dpi(int reported);

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  friend bool operator==(const Box&, const Box&) = default;
};

struct LogoSize {
  int width = 0;
  int height = 0;
};

struct LayoutInput {
  std::uint32_t dpi = BASE_DPI;
  int client_width = CLIENT_WIDTH;
  SetupScreen screen = SetupScreen::Progress;
  bool has_saved_identity = false;
  std::optional<LogoSize> logo;  // pixel size of the prepared logo, absent without one
};

struct ProgressRowBoxes {
  int top = 0;  // the row is s(36) high
  Box dot;
  Box text;
};

struct Layout {
  int margin = 0;         // m
  int content_width = 0;  // cw
  int right = 0;          // m + cw
  Box logo;               // empty without a logo
  int title_top = 0;
  int title_bottom = 0;

  // Identity form (every screen but SavedIdentity): a caption s(20) above each field frame.
  std::array<int, 3> field_top{};
  int field_height = 0;
  int hint_top = 0;
  int hint_bottom = 0;
  int error_bottom = 0;  // the error line runs from hint_bottom to here
  int button_top = 0;

  // The two buttons on the current screen (at most one visible when they overlap).
  Box primary;
  Box secondary;

  // SavedIdentity bands: caption a..a+s(20), name b..b+s(28), question c..d, and the line under
  // the buttons where a failed keep-identity save is reported.
  int caption_top = 0;
  int name_top = 0;
  int question_top = 0;
  int question_bottom = 0;
  Box saved_error;

  // Progress card with its four rows, and the message band of the Failed screen.
  Box card;
  std::array<ProgressRowBoxes, 4> rows{};
  Box failure_text;
};

Layout compute_layout(const LayoutInput& input);

// Which child controls a screen shows.
struct ControlVisibility {
  bool edits = false;
  bool primary = false;
  bool secondary = false;
  friend bool operator==(const ControlVisibility&, const ControlVisibility&) = default;
};

// `opening` is true while the primary button reads "Açılıyor" (the saved identity is kept).
ControlVisibility control_visibility(SetupScreen screen, bool opening, bool has_saved_identity);

}  // namespace korvanta::setup
