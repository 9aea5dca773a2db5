// Virtual time, a scripted machine and a captured log for the process, service and stop tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "fake_proc_system.h"
#include "lib/setup_log.h"

namespace korvanta::setup::testing {

// Product-folder image paths; processes scripted with them count as product processes.
inline const std::string APP = "C:\\Program Files\\Korvanta\\Korvanta.exe";
inline const std::string SERVICE = "C:\\Program Files\\Korvanta\\KorvantaService.exe";
inline const std::string AGENT = "C:\\Program Files\\Korvanta\\KorvantaAgent.exe";

// Members are constructed in declaration order: clock comes before scoped_clock, os and start_
// that read it, and os before scoped_os. In reverse order they are destroyed, so each scope is
// torn down before the object it takes.
class ProcFixture : public ::testing::Test {
 protected:
  FakeClock clock;
  ScopedClock scoped_clock{clock};
  FakeProcSystem os{clock};
  ScopedProcSystem scoped_os{os};
  ScopedLogCapture log;

  const std::vector<std::string>& lines() const { return log.lines(); }
  // Virtual time since the fixture was built, including waits that advance the clock without
  // sleeping.
  Millis elapsed() { return clock.now() - start_; }
  std::vector<long long> sleeps_ms() const {
    std::vector<long long> out;
    for (Millis m : clock.sleeps()) out.push_back(m.count());
    return out;
  }
  // Counts exact whole-line matches only.
  std::size_t count_lines(std::string_view line) const {
    std::size_t n = 0;
    for (const std::string& l : lines()) n += (l == line);
    return n;
  }

 private:
  Millis start_ = clock.now();
};

}  // namespace korvanta::setup::testing
