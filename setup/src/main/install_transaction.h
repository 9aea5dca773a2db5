// The one operation that installs the product (first install, upgrade and reinstall alike),
// reporting progress at eight fixed points through a ProgressReporter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/failure.h"

namespace korvanta::setup {

// Called with (step 0..3, done) at the transaction's fixed points; false stops it ("iptal").
using ProgressReporter = std::function<bool(std::uint8_t step, bool done)>;

struct FilesReady {
  std::string app_path;
  std::string proposed_name;
  bool has_saved_password = false;
  bool has_saved_identity = false;
};

Result<FilesReady> run_install_transaction(const ProgressReporter& report);

}  // namespace korvanta::setup
