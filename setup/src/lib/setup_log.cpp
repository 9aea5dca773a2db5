#include "lib/setup_log.h"

#include <windows.h>

#include <mutex>

#include "core/text.h"
#include "core/win_handle.h"
#include "lib/install_layout.h"

namespace korvanta::setup {

namespace {

// Appends from the installer's own threads are serialised: the system's append mode alone does
// not keep two concurrent writes from landing at the same offset everywhere (Wine loses lines).
std::mutex append_mutex;

ScopedLogCapture* active_capture = nullptr;
std::string log_path_override;

std::string log_path() {
  return log_path_override.empty() ? install_path(LOG_FILE_NAME) : log_path_override;
}

}  // namespace

void setup_log(std::string_view line) {
  if (active_capture != nullptr) {
    active_capture->lines_.emplace_back(line);
    return;
  }
  // FILE_APPEND_DATA makes every write land at the current end of the file.
  const std::lock_guard<std::mutex> one_writer(append_mutex);
  UniqueHandle file(CreateFileW(widen(log_path()).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  std::string bytes(line);
  bytes += '\n';
  DWORD written = 0;
  WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

ScopedLogCapture::ScopedLogCapture() : previous_(active_capture) { active_capture = this; }
ScopedLogCapture::~ScopedLogCapture() { active_capture = previous_; }

ScopedLogPath::ScopedLogPath(std::string path) : previous_(std::move(log_path_override)) {
  log_path_override = std::move(path);
}
ScopedLogPath::~ScopedLogPath() { log_path_override = std::move(previous_); }

}  // namespace korvanta::setup
