// Everything the installer window knows, owned by the main thread: created with the window,
// reachable through its GWLP_USERDATA slot, freed when the window is destroyed. Workers never
// touch it; they post messages. Also the shell's drawing helpers the screens share.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pencere/gdi_handles.h"
#include "pencere/layout.h"
#include "pencere/logo.h"
#include "pencere/progress_model.h"
#include "pencere/window_flow.h"

namespace korvanta::setup {

struct InstallWorkerShared;

struct SetupWindowState {
  std::optional<LogoBitmap> logo;
  std::string form_error;
  std::string failure_message;
  std::string saved_device_name;
  std::string primary_label{LABEL_SAVE};
  std::optional<std::string> app_path;
  HWND window = nullptr;
  ProgressState progress;  // current_step and step_done
  GdiFont body_font;
  GdiFont title_font;
  GdiBrush background_brush;
  GdiBrush edit_brush;
  HWND name_edit = nullptr;
  HWND password_edit = nullptr;
  HWND repeat_edit = nullptr;
  HWND primary_button = nullptr;
  HWND secondary_button = nullptr;
  std::uint32_t dpi = BASE_DPI;
  bool has_saved_identity = false;
  bool password_optional = false;
  SetupScreen screen = SetupScreen::Progress;

  const WindowFlow* flow = nullptr;  // outlives the window
  // The workers' flags, shared with "zorv-kur" and "zorv-kimlik".
  std::shared_ptr<InstallWorkerShared> install;
  bool shutdown_blocked = false;  // logoff/shutdown refused, a block reason asked for

  int s(int design) const { return scale(design, dpi); }
  Layout layout() const;
  bool opening() const { return primary_label == LABEL_OPENING; }
};

// Shows and hides the children for the current screen and moves them into place.
void update_controls(SetupWindowState& state);
void place_controls(SetupWindowState& state);
void repaint(const SetupWindowState& state);

// DrawTextW of UTF-8 text in `font` and `color` (background mode already transparent):
// centred single line, centred word-wrapped, or left-aligned single line.
void draw_text(HDC dc, HFONT font, std::string_view text, const RECT& rect, COLORREF color,
               bool centred, bool single_line);
RECT to_rect(const Box& box);
RECT to_rect(int left, int top, int right, int bottom);

// A RoundRect with a one-pixel border in `border` and a solid `fill`.
void draw_rounded_box(HDC dc, const RECT& rect, int corner, COLORREF border, COLORREF fill);

// The UTF-16 text of a control (trailing NULs removed).
std::wstring control_text(HWND control);

}  // namespace korvanta::setup
