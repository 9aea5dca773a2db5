// The installer's entry: picks the run mode from the arguments and runs it.
#pragma once

#include <span>
#include <string>

#include "main/run_mode.h"

namespace korvanta::setup {

int run_entry(std::span<const std::wstring> args);

}  // namespace korvanta::setup
