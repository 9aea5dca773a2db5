// The installer log "setup.log" in the install folder. Each call appends one line and an LF,
// opening and closing the file; it never creates the folder and never fails towards the caller
// (a line that cannot be written is dropped). Lines from the installer's threads land whole, one
// after another, in the order of the calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvanta::setup {

void setup_log(std::string_view line);

// Tests: while alive, lines are collected here instead of being written to the file.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  friend void setup_log(std::string_view line);
  std::vector<std::string> lines_;
  ScopedLogCapture* previous_;
};

// Tests: while alive, lines go to this file path instead of the installed log.
class ScopedLogPath {
 public:
  explicit ScopedLogPath(std::string path);
  ~ScopedLogPath();
  ScopedLogPath(const ScopedLogPath&) = delete;
  ScopedLogPath& operator=(const ScopedLogPath&) = delete;

 private:
  std::string previous_;
};

}  // namespace korvanta::setup
