// What one connection's receive path refused, told to the log: the first
// few of each kind in full, then one count per kind and period. Owned by
// its connection and used by its receive thread alone.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/link/FrameSplitter.h"

class ReceiveDropLog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // A wrong session key refuses every frame; at a frame every 10 ms that is
  // 100 a second. 3 lines in full + 1 count per 10 s keeps such a flood to
  // at most 4 lines per kind per 10 s, and the first 3 still show the
  // numbers that explain it.
  static constexpr int kLoggedInFull = 3;
  static constexpr std::chrono::seconds kSummaryPeriod{10};

  enum class Kind {
    kStrayChunk,
    kBadStart,
    kBadMode,
    kOversize,
    kBadCheck,
    kRsaSkipped,
    kUndecryptable,
    kShortBody,
    kCount
  };

  // who names the connection in every line ("gateway", "data channel").
  // An empty clock reads the steady clock.
  explicit ReceiveDropLog(std::string who, Clock clock = Clock());

  void frameRefused(const FrameSplitter::Refused& refused);
  // A body that did not open under the session key. Its command sits inside
  // the encrypted body, so only the mode and size can be told.
  void bodyUndecryptable(uint8_t mode, size_t size, bool haveKey);
  // A body, opened, too short for its header.
  void bodyTooShort(uint8_t mode, size_t size);
  // Counts what was held back since the last line of each kind; on close, so
  // the tail of a flood is not lost with the connection.
  void flush();

 private:
  struct Tally {
    bool started = false;
    std::chrono::steady_clock::time_point windowStart;
    int logged = 0;     // in full, this window
    uint64_t held = 0;  // counted, not logged, this window
  };

  void report(Kind kind, const std::string& detail);
  void summarise(Kind kind, std::chrono::steady_clock::time_point at);
  std::chrono::steady_clock::time_point now() const;

  std::string who_;
  Clock clock_;
  std::array<Tally, static_cast<size_t>(Kind::kCount)> tallies_{};
};
