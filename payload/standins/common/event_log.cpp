#include "common/event_log.h"

#include <windows.h>

#include "core/text.h"
#include "core/win_handle.h"

namespace korvanta::standin {

EventLog::EventLog(std::string_view program, std::string path)
    : program_(program), path_(std::move(path)) {}

void EventLog::line(std::string_view event) const {
  if (path_.empty()) return;
  const std::string text = program_ + " pid=" + std::to_string(GetCurrentProcessId()) + " " +
                           std::string(event) + "\n";
  UniqueHandle file(CreateFileW(widen(path_).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace korvanta::standin
