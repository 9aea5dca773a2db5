// The stand-ins' own event log for tests (knob "<program>.log=<path>"): one line per event,
// "<program> pid=<pid> <event>", appended with the file opened per line and shared for writing,
// so several stand-ins may append to one file. No path = no log; a failed write is ignored.
#pragma once

#include <string>
#include <string_view>

namespace korvanta::standin {

class EventLog {
 public:
  EventLog() = default;
  EventLog(std::string_view program, std::string path);

  void line(std::string_view event) const;

 private:
  std::string program_;
  std::string path_;
};

}  // namespace korvanta::standin
