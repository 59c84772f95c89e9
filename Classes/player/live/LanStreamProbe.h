// The check of an IP camera behind a hub before its screen picks a road:
// whether its own stream answers from here. One probe on a thread of its
// own; the UI thread starts it, reads the outcome and stops it (stop
// interrupts the probe and joins the thread), so it never outlives the
// screen and never writes into it.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class LanStreamProbe {
 public:
  enum class Outcome { kIdle, kProbing, kReached, kUnreached };

  LanStreamProbe() = default;
  LanStreamProbe(const LanStreamProbe&) = delete;
  LanStreamProbe& operator=(const LanStreamProbe&) = delete;
  ~LanStreamProbe() { stop(); }

  // An empty url is unreached at once.
  void start(const std::string& url);
  void stop();
  Outcome outcome() const { return outcome_; }
  bool finished() const { return outcome_ == Outcome::kReached || outcome_ == Outcome::kUnreached; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<Outcome> outcome_{Outcome::kIdle};
  std::thread thread_;
};
