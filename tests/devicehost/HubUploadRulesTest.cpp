// The hub's upload rules (the share and the disk rule at each STOR, the
// hold of a camera whose new recordings the service refuses, the drain of
// kept recordings, the set-aside ones' gate per camera and their give-up)
// walked together through seeded sequences of events (HubUploadEvents.h)
// on a clock and a disk the test moves (HubUploadRulesFixture.h). After
// every event, and every quarter of an hour of the clock while it moves on,
// the hub has finished what it started and every promise is checked:
// 1. a camera whose new recordings the service takes is answered 226 (the
//    disk always has room beyond the desktop's reserve here); in an outage
//    the share holds every camera, and a camera the service takes again is
//    let in once the hub has had the time to learn it (while all the hub
//    keeps of it are old ones the service refuses one by one, no answer
//    can tell it: then once those are given up);
// 2. the cameras whose new recordings it refuses keep within one share,
//    give or take one clip each, besides what they kept before the hub
//    could know;
// 3. a set-aside recording is sent or given up within three days and a few
//    hours of its first refusal; a camera's set-aside ones cost a few
//    refused announcements an hour, and a waiting one refused is set aside
//    once the drain's quarter of an hour is over;
// 4. nothing answered 226 is lost: each is taken, on the disk, or given up
//    (and said so).
// A failure names the seed, the event and the clock, with the figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "devicehost/HubServiceModel.h"
#include "devicehost/HubUploadEvents.h"
#include "devicehost/HubUploadRulesFixture.h"
#include "devicehost/cloud/SpoolAside.h"

// In the fixture's namespace, not a using-directive: grouped builds compile
// this file with others, whose file-local names it would meet.
namespace hubrules {
namespace {

// The promises are checked this often while the clock moves on.
constexpr int64_t kCheckEveryMs = 15 * kMinute;
// While the hub has something to send or its drain is in a pause, whether
// it still has is asked this often.
constexpr int64_t kBusyLookMs = 10 * kSecond;
// A set-aside recording goes within this of its first refusal: the give-up
// is due after three days, and a day of its camera's tries at the longest
// pause (an hour) since, which the three days hold many times over; it
// comes at its camera's first try after both, an hour later at most.
constexpr int64_t kGiveUpWithinMs = SpoolAside::kGiveUpAfterMs + 3 * kHour;
// A camera's set-aside recordings are tried at its gate: after a refusal it
// closes for 1 min, doubling up to an hour, so that an hour holds the tries
// at 0, 1, 3, 7, 15 and 31 min; for a camera the hub holds, for at most
// kHeldRetryPauseMs (5 min), so that it holds those at 0, 1, 3, 7, 12, 17,
// ..., 57 min. A take that opens the gate begins the series again.
constexpr int kTriesAnHour = 6;
constexpr int kHeldTriesAnHour = 14;

struct Seed {
  uint64_t seed;
  int events;
  int days;  // whole days among them
};

std::ostream& operator<<(std::ostream& out, const Seed& s) { return out << "seed " << s.seed; }

class HubUploadRulesTest : public HubUploadRulesFixture, public ::testing::WithParamInterface<Seed> {
 protected:
  void apply(const Event& e);
  // Steps the hub while ms pass, checking the promises on the way.
  void moveClock(int64_t ms);
  // The promises broken now, said with their figures; empty when none.
  std::string broken();
  std::string figures();

  std::map<int, int> answered226_;  // by camera
  // Of each camera the service refuses and has told so, the keys it kept
  // before: admitted while the hub could not know.
  std::map<int, std::set<std::string>> keptBefore_;
  int64_t largest_ = 0;  // the largest recording kept so far, data and facts
  std::vector<std::string> refusedUploads_;  // promise 1, said at the upload
};

void HubUploadRulesTest::apply(const Event& e) {
  switch (e.kind) {
    case Event::Kind::kUpload:
      for (int i = 0; i < e.count; ++i) {
        if (i > 0) ASSERT_NO_FATAL_FAILURE(moveClock(kMinute));
        std::set<std::string> keptKeys;
        for (const Kept& k : keptOnDisk()) {
          if (k.camera == e.camera) keptKeys.insert(k.key);
        }
        const bool mustTake =
            model_->mustLetIn(e.camera, clock_.load()) && !model_->noWayToLearn(e.camera, keptKeys);
        const int reply = upload(e.camera, e.clip);
        if (reply == 226) ++answered226_[e.camera];
        if (mustTake && reply != 226) {
          refusedUploads_.push_back("camera " + std::to_string(e.camera) + " refused " + std::to_string(reply) +
                                    " at " + clockText(clock_.load()) + " though the service takes its new recordings");
        }
      }
      break;
    case Event::Kind::kSwitch:
      model_->refuseCamera(e.camera, e.on, clock_.load());
      break;
    case Event::Kind::kRefuseOld: {
      std::set<std::string> keys;
      for (const Kept& k : keptOnDisk()) keys.insert(k.key);
      model_->markOld(keys);
      break;
    }
    case Event::Kind::kOutage:
      model_->setOutage(e.on);
      break;
    case Event::Kind::kRestart:
      service_.reset();
      model_->restarted();
      ASSERT_NO_FATAL_FAILURE(start());
      break;
    case Event::Kind::kSignIn:
      account_ = 0;
      ASSERT_NO_FATAL_FAILURE(settle());
      account_ = kAccount;
      break;
    case Event::Kind::kClock:
      ASSERT_NO_FATAL_FAILURE(moveClock(e.ms));
      return;
  }
  ASSERT_NO_FATAL_FAILURE(settle());
}

void HubUploadRulesTest::moveClock(int64_t ms) {
  const int64_t end = clock_.load() + ms;
  int64_t checked = clock_.load();
  int64_t busyUntil = 0;
  while (clock_.load() < end) {
    // Something to send or a pause of the drain lasts a while: looked at
    // again after a few steps.
    if (clock_.load() >= busyUntil) {
      if (idle()) {
        clock_ += std::max<int64_t>(0, std::min(kIdleStepMs, end - clock_.load()) - kSecond);
      } else {
        busyUntil = clock_.load() + kBusyLookMs;
      }
    }
    ASSERT_NO_FATAL_FAILURE(step());
    if (clock_.load() - checked < kCheckEveryMs) continue;
    checked = clock_.load();
    const std::string now = broken();
    ASSERT_TRUE(now.empty()) << "at " << clockText(checked) << ":\n" << now << figures();
  }
}

std::string HubUploadRulesTest::broken() {
  std::ostringstream out;
  for (const std::string& refused : refusedUploads_) out << "1: " << refused << "\n";
  refusedUploads_.clear();
  const std::vector<Kept> kept = keptOnDisk();
  const int64_t now = clock_.load();
  // 2: the refused cameras' kept recordings, within one share and a clip
  // each, besides those each kept before the service's first "no" to one
  // of its new recordings since it refused the camera.
  const std::set<int> refused = model_->refusedCameras();
  const std::set<int> told = model_->told();
  int64_t refusedKept = 0, before = 0;
  for (const Kept& k : kept) {
    largest_ = std::max(largest_, k.bytes);
    if (!refused.count(k.camera)) continue;
    refusedKept += k.bytes;
    if (!told.count(k.camera) || keptBefore_[k.camera].count(k.key)) before += k.bytes;
  }
  const int64_t bound = share_ + static_cast<int64_t>(told.size()) * largest_ + before;
  if (refusedKept > bound) {
    out << "2: the cameras the service refuses keep " << refusedKept << " bytes, past " << bound << " (a share of "
        << share_ << ", " << told.size() << " clips of " << largest_ << " and " << before
        << " kept before the hub could know)\n";
  }
  // 3: set aside no longer than the give-up allows; a few tries an hour.
  for (const Kept& k : kept) {
    if (k.aside && k.refusedFirst > 0 && now - k.refusedFirst > kGiveUpWithinMs) {
      out << "3: " << k.key << " of camera " << k.camera << " is still set aside "
          << (now - k.refusedFirst) / kHour << " h after its first refusal\n";
    }
  }
  for (const auto& [at, cost] : model_->costs()) {
    const int tries = (cost.held ? kHeldTriesAnHour : kTriesAnHour) * (1 + cost.opened);
    if (cost.aside > tries) {
      out << "3: camera " << at.first << "'s set-aside recordings were refused " << cost.aside << " times in hour "
          << at.second - kStartMs / kHour << ", past " << tries << (cost.held ? " (held)" : "") << "; "
          << cost.opened << " takes opened its gate, and its waiting ones were refused " << cost.waiting
          << " times\n";
    }
  }
  // A waiting one refused is set aside at the drain's first refused try a
  // quarter of an hour after its first refusal, or sooner.
  for (const auto& [key, v] : model_->verdicts()) {
    if (v.late > 1) {
      out << "3: " << key << " of camera " << v.camera << " still waits, refused " << v.late
          << " times a quarter of an hour or more after its first refusal at " << clockText(v.firstMs) << "\n";
    }
  }
  // 4: every upload answered 226 taken, kept, or given up.
  const std::map<int, int> taken = model_->taken();
  const std::map<int, int> whole = wholeUploads();
  for (int camera : kCameras) {
    const auto of = [camera](const std::map<int, int>& m) {
      const auto it = m.find(camera);
      return it == m.end() ? 0 : it->second;
    };
    const int onDisk = static_cast<int>(
        std::count_if(kept.begin(), kept.end(), [camera](const Kept& k) { return k.camera == camera; }));
    if (of(taken) + onDisk + of(whole) + of(givenUp_) != of(answered226_)) {
      out << "4: camera " << camera << ": " << of(answered226_) << " answered 226, but " << of(taken) << " taken, "
          << onDisk << " kept, " << of(whole) << " not converted and " << of(givenUp_) << " given up\n";
    }
  }
  return out.str();
}

std::string HubUploadRulesTest::figures() {
  std::ostringstream out;
  std::map<int, std::pair<int, int>> counts;  // waiting, set aside
  for (const Kept& k : keptOnDisk()) ++(k.aside ? counts[k.camera].second : counts[k.camera].first);
  for (int camera : kCameras) {
    out << "camera " << camera << (model_->refuses(camera) ? " refused" : " taken") << ": "
        << counts[camera].first << " waiting, " << counts[camera].second << " set aside, " << answered226_[camera]
        << " answered 226, " << givenUp_[camera] << " given up\n";
  }
  out << "the hub's last lines:\n";
  for (const std::string& line : recentLog_) out << "  " << line << "\n";
  return out.str();
}

TEST_P(HubUploadRulesTest, EveryPromiseHoldsAfterEachEvent) {
  const std::vector<Event> events = eventsOf(GetParam().seed, GetParam().events, GetParam().days);
  std::deque<std::string> past;
  for (size_t i = 0; i < events.size(); ++i) {
    const std::string what =
        "event " + std::to_string(i) + " (" + describe(events[i]) + ") at " + clockText(clock_.load());
    SCOPED_TRACE(what);
    past.push_back(what);
    if (past.size() > 12) past.pop_front();
    std::map<int, std::set<std::string>> keys;
    for (const Kept& k : keptOnDisk()) keys[k.camera].insert(k.key);
    ASSERT_NO_FATAL_FAILURE(apply(events[i]));
    for (int camera : model_->newlyTold()) keptBefore_[camera] = keys[camera];
    const std::string now = broken();
    if (now.empty()) continue;
    std::ostringstream before;
    for (const std::string& p : past) before << "  " << p << "\n";
    FAIL() << now << "after:\n" << before.str() << figures();
  }
}

// Seeds with days among their events reach the give-up, four days and
// more; the others crowd uploads, switches, outages and restarts into a
// day or so.
const Seed kSeeds[] = {
    {1, 60, 0}, {2, 70, 0}, {3, 50, 1}, {4, 60, 4}, {5, 70, 5}, {6, 40, 2}, {7, 80, 4}, {8, 60, 0},
};

INSTANTIATE_TEST_SUITE_P(Seeds, HubUploadRulesTest, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<Seed>& info) {
                           return "seed" + std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace hubrules
