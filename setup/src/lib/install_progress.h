// What the install transaction and the modes that run it exchange: the progress callback the
// transaction calls at its fixed points, and its success value. Shared by the entry's modes and
// the installer window, which runs the transaction on its worker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvanta::setup {

// Called with (step 0..3, done) at the transaction's fixed points; false stops it ("iptal").
using ProgressReporter = std::function<bool(std::uint8_t step, bool done)>;

struct FilesReady {
  std::string app_path;
  std::string proposed_name;
  bool has_saved_password = false;
  bool has_saved_identity = false;
};

}  // namespace korvanta::setup
