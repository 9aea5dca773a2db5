// What the progress screen shows for the reports of the install so far: four rows, each a text
// and a look (finished, running or still to come). No window involved.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lib/install_steps.h"

namespace korvanta::setup {

// "{label} {finished verb}" when finished, else "{label} {running verb}" when active, else the
// label alone.
std::string step_text(std::size_t step, bool finished, bool active);

enum class StepLook { Finished, Active, Pending };

struct ProgressRow {
  std::string text;
  StepLook look = StepLook::Pending;
};

struct ProgressState {
  std::uint64_t current_step = 0;  // last step reported as started
  std::array<bool, INSTALL_STEP_COUNT> step_done{};

  // One report as the window receives it; a step above 3 counts as step 3.
  void apply_report(std::uint64_t step, bool finished);
  std::array<ProgressRow, INSTALL_STEP_COUNT> rows() const;
};

}  // namespace korvanta::setup
