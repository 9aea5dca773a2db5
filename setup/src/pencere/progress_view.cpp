#include "pencere/progress_view.h"

namespace korvanta::setup {

namespace {

COLORREF dot_color(StepLook look) {
  switch (look) {
    case StepLook::Finished: return COLOUR_DONE;
    case StepLook::Active: return COLOUR_ACCENT;
    case StepLook::Pending: break;
  }
  return COLOUR_SECONDARY_TEXT;
}

}  // namespace

void paint_progress(const SetupWindowState& state, HDC dc, const Layout& layout) {
  draw_rounded_box(dc, to_rect(layout.card), 2 * state.s(8), COLOUR_BORDER, COLOUR_FILL);
  const auto rows = state.progress.rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ProgressRowBoxes& boxes = layout.rows[i];
    {
      // Only the fill is chosen: the outline is the context's default pen.
      GdiBrush fill(CreateSolidBrush(dot_color(rows[i].look)));
      Selection selected(dc, fill.get());
      Ellipse(dc, boxes.dot.x, boxes.dot.y, boxes.dot.right(), boxes.dot.bottom());
    }
    const COLORREF text_color =
        rows[i].look == StepLook::Pending ? COLOUR_SECONDARY_TEXT : COLOUR_TEXT;
    draw_text(dc, state.body_font.get(), rows[i].text, to_rect(boxes.text), text_color, false,
              true);
  }
}

void paint_failed(const SetupWindowState& state, HDC dc, const Layout& layout) {
  draw_text(dc, state.body_font.get(), state.failure_message, to_rect(layout.failure_text),
            COLOUR_ERROR, true, false);
}

void on_setup_step(SetupWindowState& state, WPARAM step, LPARAM finished) {
  state.progress.apply_report(step, finished == 1);
  repaint(state);
}

void on_setup_failed(SetupWindowState& state, std::unique_ptr<std::string> message) {
  state.failure_message = std::move(*message);
  state.screen = SetupScreen::Failed;
  state.primary_label = LABEL_CLOSE;
  update_controls(state);
  repaint(state);
}

}  // namespace korvanta::setup
