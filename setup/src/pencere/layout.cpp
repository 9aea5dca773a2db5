#include "pencere/layout.h"

#include <algorithm>

namespace korvanta::setup {

std::int32_t scale(std::int32_t design, std::uint32_t dpi) {
  return design * static_cast<std::int32_t>(dpi) / static_cast<std::int32_t>(BASE_DPI);
}

std::uint32_t effective_dpi(int reported) {
  return reported > static_cast<int>(BASE_DPI) ? static_cast<std::uint32_t>(reported) : BASE_DPI;
}

Layout compute_layout(const LayoutInput& input) {
  const auto s = [&](int v) { return scale(v, input.dpi); };
  Layout l;
  l.margin = s(16);
  l.content_width = input.client_width - 2 * l.margin;
  l.right = l.margin + l.content_width;
  const int m = l.margin;
  const int cw = l.content_width;

  int lw = 0;
  int lh = 0;
  if (input.logo) {
    lh = s(72);
    lw = std::min(input.logo->width * s(72) / std::max(input.logo->height, 1), cw);
  }
  l.logo = {m + (cw - lw) / 2, s(24), lw, lh};
  l.title_top = s(24) + lh + s(8);
  l.title_bottom = l.title_top + s(28);

  // The form's rows.
  l.field_height = s(36);
  int y = l.title_bottom + s(12);
  for (int& top : l.field_top) {
    top = y + s(20);
    y = top + s(36) + s(12);
  }
  l.hint_top = y;
  l.hint_bottom = y + s(16) + s(32);
  l.error_bottom = l.hint_bottom + s(24);
  l.button_top = l.hint_bottom + s(24);

  // The SavedIdentity bands.
  l.caption_top = l.title_bottom + s(8);
  l.name_top = l.caption_top + s(20);
  l.question_top = l.name_top + s(28) + s(12);
  l.question_bottom = l.question_top + s(16) + s(32);

  if (input.screen == SetupScreen::SavedIdentity) {
    l.primary = {m, l.question_bottom + s(16), cw, s(36)};
    l.secondary = {m, l.question_bottom + s(16) + s(36) + s(8), cw, s(36)};
  } else if ((input.screen == SetupScreen::IdentityForm || input.screen == SetupScreen::Busy) &&
             input.has_saved_identity) {
    const int wl = (cw - s(8)) / 2;
    const int wr = (cw - s(8)) - wl;
    l.secondary = {m, l.button_top, wl, s(36)};
    l.primary = {m + wl + s(8), l.button_top, wr, s(36)};
  } else {
    l.primary = {m, l.button_top, cw, s(36)};
    l.secondary = l.primary;
  }
  const int under_buttons = l.question_bottom + s(16) + s(36) + s(8) + s(36) + s(12);
  l.saved_error = {m, under_buttons, cw, s(48)};

  l.card = {m, l.title_bottom, cw, 2 * s(16) + 4 * s(36)};
  for (int i = 0; i < 4; ++i) {
    ProgressRowBoxes& row = l.rows[static_cast<std::size_t>(i)];
    row.top = l.title_bottom + s(16) + i * s(36);
    row.dot = {m + s(16), row.top + (s(36) - s(8)) / 2, s(8), s(8)};
    const int text_left = m + s(16) + s(8) + s(12);
    row.text = {text_left, row.top, (l.right - s(16)) - text_left, s(36)};
  }
  l.failure_text = {m, l.title_bottom, cw, s(120)};
  return l;
}

ControlVisibility control_visibility(SetupScreen screen, bool opening, bool has_saved_identity) {
  ControlVisibility v;
  v.edits = screen == SetupScreen::IdentityForm || (screen == SetupScreen::Busy && !opening);
  v.primary = v.edits || screen == SetupScreen::SavedIdentity || screen == SetupScreen::Busy ||
              screen == SetupScreen::Failed;
  v.secondary = screen == SetupScreen::SavedIdentity || (v.edits && has_saved_identity);
  return v;
}

}  // namespace korvanta::setup
