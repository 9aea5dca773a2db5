// The one clock every wait and sleep of the product goes through: a monotonic now() and a
// sleep(). Production uses the steady system clock; tests install a FakeClock so waits of
// many seconds run in virtual time and their poll cadence can be asserted.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace korvanta {

using Millis = std::chrono::milliseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Millis now() = 0;           // monotonic, arbitrary origin
  virtual void sleep(Millis duration) = 0;
};

// The clock in force for the process (the steady clock unless a test replaced it).
Clock& clock();

// Milliseconds elapsed since `start` on the clock in force.
inline Millis elapsed_since(Millis start) { return clock().now() - start; }

// Installs a clock for the lifetime of the object (tests only; not thread-safe by design).
class ScopedClock {
 public:
  explicit ScopedClock(Clock& replacement);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// Virtual time: sleep() advances now() at once and records the duration, so a test can
// check the cadence of a polling loop. advance() moves time without a recorded sleep (e.g. a
// simulated blocking wait).
class FakeClock : public Clock {
 public:
  Millis now() override { return now_; }
  void sleep(Millis duration) override {
    sleeps_.push_back(duration);
    now_ += duration;
  }
  void advance(Millis duration) { now_ += duration; }
  const std::vector<Millis>& sleeps() const { return sleeps_; }
  void clear_sleeps() { sleeps_.clear(); }

 private:
  Millis now_{1'000'000};
  std::vector<Millis> sleeps_;
};

}  // namespace korvanta
