// The events a hub's upload rules meet, drawn from a seed: cameras that
// upload, a service that changes its mind about a camera or about the
// recordings it kept, outages, restarts, sign-ins and the clock moving on.
// The same seed gives the same events on every machine (a generator of our
// own, not the standard library's distributions, whose draws may differ
// from one library to the next). Plain values; test thread only.
#pragma once

#include <cstdint>
#include <set>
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
    kSwitch,     // the service refuses camera's new recordings from now on (on), or takes them again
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
      return "the service " + std::string(e.on ? "refuses" : "takes again") + " the new recordings of camera " +
             std::to_string(e.camera);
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

// count events drawn from seed, with days whole days among them, spread
// out. Uploads are the commonest, in runs of up to ten clips a minute
// apart, so that outages fill the share, refused cameras reach their part
// of it and a camera the service takes brings many an hour. An outage ends
// before a day passes: a day of "try later" is a day in which no refused
// try counts towards a give-up, which the give-up's promise leaves out.
inline std::vector<Event> eventsOf(uint64_t seed, int count, int days) {
  using K = Event::Kind;
  Draw draw(seed);
  std::vector<Event> events;
  bool outage = false;
  std::set<int> refused;
  int nextDay = 0;
  for (int i = 0; i < count; ++i) {
    // The k-th day in the middle of the k-th stretch of events.
    if (nextDay < days && i == (2 * nextDay + 1) * count / (2 * days)) {
      if (outage) events.push_back({K::kOutage, 0, 0, 1, outage = false, 0});
      events.push_back({K::kClock, 0, 0, 1, false, kDay});
      ++nextDay;
    }
    const int r = draw.below(100);
    const int camera = kCameras[draw.below(3)];
    if (r < 45) {
      const int clip = draw.below(kClips);
      events.push_back({K::kUpload, camera, clip, 1 + draw.below(10), false, 0});
    } else if (r < 57) {
      events.push_back({K::kClock, 0, 0, 1, false, (1 + draw.below(30)) * kMinute});
    } else if (r < 63) {
      events.push_back({K::kClock, 0, 0, 1, false, (1 + draw.below(6)) * kHour});
    } else if (r < 71) {
      const bool refuses = refused.insert(camera).second;
      if (!refuses) refused.erase(camera);
      events.push_back({K::kSwitch, camera, 0, 1, refuses, 0});
    } else if (r < 77) {
      events.push_back({K::kRefuseOld, 0, 0, 1, false, 0});
    } else if (r < 87) {
      events.push_back({K::kOutage, 0, 0, 1, outage = !outage, 0});
    } else if (r < 93) {
      events.push_back({K::kRestart, 0, 0, 1, false, 0});
    } else {
      events.push_back({K::kSignIn, 0, 0, 1, false, 0});
    }
  }
  if (outage) events.push_back({K::kOutage, 0, 0, 1, false, 0});
  return events;
}

}  // namespace hubrules
