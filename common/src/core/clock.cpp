#include "core/clock.h"

#include <thread>

namespace korvanta {

namespace {

class SteadyClock final : public Clock {
 public:
  Millis now() override {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void sleep(Millis duration) override {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
  }
};

SteadyClock steady_clock_instance;
Clock* current_clock = &steady_clock_instance;

}  // namespace

Clock& clock() { return *current_clock; }

ScopedClock::ScopedClock(Clock& replacement) : previous_(current_clock) {
  current_clock = &replacement;
}

ScopedClock::~ScopedClock() { current_clock = previous_; }

}  // namespace korvanta
