#include "pencere/progress_model.h"

#include <algorithm>

namespace korvanta::setup {

std::string step_text(std::size_t step, bool finished, bool active) {
  const InstallStep& s = INSTALL_STEPS[std::min(step, INSTALL_STEP_COUNT - 1)];
  std::string text(s.label);
  if (finished) {
    text += ' ';
    text += s.finished_verb;
  } else if (active) {
    text += ' ';
    text += s.running_verb;
  }
  return text;
}

void ProgressState::apply_report(std::uint64_t step, bool finished) {
  const std::uint64_t index = std::min<std::uint64_t>(step, INSTALL_STEP_COUNT - 1);
  if (finished) {
    step_done[index] = true;
  } else {
    current_step = index;
  }
}

std::array<ProgressRow, INSTALL_STEP_COUNT> ProgressState::rows() const {
  std::array<ProgressRow, INSTALL_STEP_COUNT> out;
  for (std::size_t i = 0; i < INSTALL_STEP_COUNT; ++i) {
    const bool finished = step_done[i];
    const bool active = !finished && current_step == i;
    out[i].text = step_text(i, finished, active);
    out[i].look = finished ? StepLook::Finished : active ? StepLook::Active : StepLook::Pending;
  }
  return out;
}

}  // namespace korvanta::setup
