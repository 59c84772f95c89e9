// Which upload announcements the stand-in gateway answers "no", for trying
// a hub's backlog against a service that refuses: every one for a moment
// from the first, given recordings (by start time), those that began
// before a given time (as a service refuses what is past an account's
// plan) or a camera's for good (a camera taken off the account), every
// n-th announcement, or a share at random from a seed. Answers are counted, with the start times of the
// recordings refused and taken, and said on stderr once a second while
// they come when asked to.
//
// Threads: attach on the owner's thread before the peer's clients upload;
// the handler runs on the peer's thread; counts() from any thread. The
// counts and the random state are under one mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <set>

#include "gateway/GatewayPeer.h"

namespace gatewaypeer {

class UploadRefusals {
 public:
  struct Rules {
    int refuseMs = 0;                // every announcement for that long from the first one
    std::set<int64_t> refuseStarts;  // recordings with these start times, for good
    int64_t refuseBefore = 0;        // recordings that began before this (epoch seconds), for good
    int refuseCamera = 0;            // every recording of that camera, for good
    int everyNth = 0;                // every n-th announcement (2: one in two)
    int percent = 0;                 // that share of announcements at random
    uint32_t seed = 1;
    bool say = false;                // the counts on stderr once a second
  };
  struct Counts {
    int refused = 0;
    int taken = 0;
    std::multiset<int64_t> refusedStarts;
    std::multiset<int64_t> takenStarts;
  };

  explicit UploadRefusals(Rules rules);

  // Answers the peer's upload announcements by the rules; the blocks, and
  // the announcements it takes, go to the handler the peer had.
  void attach(GatewayPeer& peer);
  Counts counts() const;

 private:
  // Whether this announcement is refused; under mutex_.
  bool refuseLocked(int cameraId, int64_t start, std::chrono::steady_clock::time_point now);

  const Rules rules_;
  mutable std::mutex mutex_;
  Counts counts_;                                  // under mutex_
  int announced_ = 0;                              // under mutex_
  std::chrono::steady_clock::time_point until_{};  // under mutex_
  std::chrono::steady_clock::time_point said_{};   // under mutex_
  std::mt19937 random_;                            // under mutex_
};

}  // namespace gatewaypeer
