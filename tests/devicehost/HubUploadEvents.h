// The events a hub's upload rules meet, drawn from a seed: cameras that
// upload, a service that changes its mind about a camera or about the
// recordings it kept, outages, restarts, sign-ins and the clock moving on.
// The same seed gives the same events on every machine (a generator of our
// own, not the standard library's distributions, whose draws may differ
// from one library to the next). Plain values; test thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hubrules {

constexpr int kAccount = 42;
constexpr int kCameras[] = {11, 12, 13};
constexpr int kClips = 2;  // a short clip and a longer one

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

struct Event {
  enum class Kind {
    kUpload,     // camera uploads clip, count times a minute apart (a camera recording motion)
    kSwitch,     // the service starts refusing camera's new recordings, or taking them again
    kRefuseOld,  // the service refuses, one by one, every recording kept now
    kOutage,     // the service says "try later" to everything (on), or answers again
    kRestart,    // the program is closed and started again
    kSignIn,     // the account signs out and in again
    kClock,      // ms pass
  };
  Kind kind = Kind::kUpload;
  int camera = 0;
  int clip = 0;
  int count = 1;
  bool on = false;
  int64_t ms = 0;
};

inline std::string describe(const Event& e) {
  switch (e.kind) {
    case Event::Kind::kUpload:
      return "camera " + std::to_string(e.camera) + " uploads clip " + std::to_string(e.clip) +
             (e.count > 1 ? " " + std::to_string(e.count) + " times, a minute apart" : "");
    case Event::Kind::kSwitch:
      return "the service switches camera " + std::to_string(e.camera);
    case Event::Kind::kRefuseOld:
      return "the service refuses the recordings kept now";
    case Event::Kind::kOutage:
      return e.on ? "an outage begins" : "the outage ends";
    case Event::Kind::kRestart:
      return "restart";
    case Event::Kind::kSignIn:
      return "sign-out and sign-in";
    case Event::Kind::kClock:
      if (e.ms % kDay == 0) return "+" + std::to_string(e.ms / kDay) + " d";
      if (e.ms % kHour == 0) return "+" + std::to_string(e.ms / kHour) + " h";
      return "+" + std::to_string(e.ms / kMinute) + " min";
  }
  return "?";
}

// splitmix64: small, and the same everywhere.
class Draw {
 public:
  explicit Draw(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

// count events from seed, with days whole days among them, spread out.
// Uploads are the commonest, so that outages fill the share and refused
// cameras reach their part of it; an outage ends before a day passes (a
// day of "try later" would be a day in which no refused try can count
// towards a give-up, which the give-up's promise does not cover).
inline std::vector<Event> eventsOf(uint64_t seed, int count, int days) {
  Draw draw(seed);
  std::vector<Event> events;
  bool outage = false;
  const auto add = [&](Event e) {
    if (e.kind == Event::Kind::kOutage) outage = e.on;
    events.push_back(e);
  };
  int nextDay = 0;
  for (int i = 0; i < count; ++i) {
    // The k-th day in the middle of the k-th stretch of events.
    if (nextDay < days && i == (2 * nextDay + 1) * count / (2 * days)) {
      if (outage) add({Event::Kind::kOutage, 0, 0, 1, false, 0});
      add({Event::Kind::kClock, 0, 0, 1, false, kDay});
      ++nextDay;
    }
    const int r = draw.below(100);
    const int camera = kCameras[draw.below(3)];
    if (r < 45) {
      add({Event::Kind::kUpload, camera, draw.below(kClips), 1 + draw.below(10), false, 0});
    } else if (r < 57) {
      add({Event::Kind::kClock, 0, 0, 1, false, (1 + draw.below(30)) * kMinute});
    } else if (r < 63) {
      add({Event::Kind::kClock, 0, 0, 1, false, (1 + draw.below(6)) * kHour});
    } else if (r < 71) {
      add({Event::Kind::kSwitch, camera, 0, 1, false, 0});
    } else if (r < 77) {
      add({Event::Kind::kRefuseOld, 0, 0, 1, false, 0});
    } else if (r < 87) {
      add({Event::Kind::kOutage, 0, 0, 1, !outage, 0});
    } else if (r < 93) {
      add({Event::Kind::kRestart, 0, 0, 1, false, 0});
    } else {
      add({Event::Kind::kSignIn, 0, 0, 1, false, 0});
    }
  }
  if (outage) add({Event::Kind::kOutage, 0, 0, 1, false, 0});
  return events;
}

}  // namespace hubrules
