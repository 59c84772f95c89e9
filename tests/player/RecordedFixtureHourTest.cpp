// The stand-in's recordings are dated from the moment a test runs (today's
// events in proportion over the part of the day that has passed, the newest
// recordings minutes before the start). Swept over every half minute of a
// day, in zones with and without a clock change: each time the recorded
// road tests open (a clip's start and two seconds, an event a second early)
// is held by the clip they ask for and by no other clip of that camera, and
// at each hour the screen's look-up over the stand-in's reply finds it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "gateway/EventLog.h"
#include "gateway/HomeHandlers.h"
#include "gateway/PeerJson.h"
#include "gateway/RecordingHandlers.h"
#include "player/history/RecordingTimeline.h"

namespace {

using gatewaypeer::EventLog;
using gatewaypeer::RecordingHandlers;

// TZ for as long as this lives.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

int64_t localMidnight(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

struct Opened {
  int cameraId;
  std::string file;
  int64_t atMs;
};

// What the road tests open, for a fixture present and a stand-in started
// at `started`.
std::vector<Opened> openedAt(const Json::Value& recordings, const Json::Value& events, int64_t present,
                             int64_t started) {
  auto startOf = [&](const std::string& file) {
    for (const Json::Value& e : recordings["recordings"])
      if (gatewaypeer::text(e, "file") == file) return RecordingHandlers::startAt(e, present, started);
    return int64_t{0};
  };
  auto eventAt = [&](const std::string& name) {
    for (const Json::Value& e : events)
      if (gatewaypeer::text(e, "name") == name)
        return EventLog::fixtureTimeAt(present, gatewaypeer::number(e, "daysAgo"), gatewaypeer::number(e, "secondOfDay")) *
               1000;
    return int64_t{0};
  };
  return {{11, "11_porch_recent.fm", startOf("11_porch_recent.fm") + 2000},
          {12, "12_garden_recent.fm", startOf("12_garden_recent.fm") + 2000},
          {11, "11_porch_event.fm", eventAt("Porch motion detected") - 1000},
          {12, "12_garden_event.fm", eventAt("Garden sound detected") - 1000}};
}

// Which of the camera's recordings hold the time, by file name.
std::vector<std::string> holding(const Json::Value& recordings, int cameraId, int64_t present, int64_t started,
                                 int64_t atMs) {
  std::vector<std::string> files;
  for (const Json::Value& e : recordings["recordings"]) {
    if (gatewaypeer::number(e, "cameraId") != cameraId) continue;
    const int64_t start = RecordingHandlers::startAt(e, present, started);
    if (start <= atMs && atMs <= start + gatewaypeer::number(e, "seconds") * 1000LL)
      files.push_back(gatewaypeer::text(e, "file"));
  }
  return files;
}

// The clip the screen's look-up finds at the time over its page, as the
// stand-in answers the page's query; the clock is the screen's.
std::string foundAt(const Json::Value& recordings, int cameraId, int64_t present, int64_t started, int64_t nowMs,
                    int64_t atMs) {
  RecordedClipAddress::Config stores;
  stores.testStore = "http://127.0.0.1:9";
  RecordingTimeline timeline(cameraId, stores, [nowMs] { return nowMs; });
  timeline.initPages(atMs / 1000);
  RecordingQuery query;
  if (!timeline.refreshPageAt(atMs, &query)) return "(no page)";
  const Json::Value reply =
      RecordingHandlers::answerAt(recordings, gatewaypeer::parse(query.body), present, started, nowMs);
  bool covers = false;
  timeline.onRecordingList(reply, &covers, atMs);
  if (!covers || !timeline.selectPageAt(atMs)) return "(not covered)";
  const int index = timeline.findClipAt(atMs / 1000);
  return index < 0 ? "(none)" : timeline.playableClips()[static_cast<size_t>(index)].path;
}

}  // namespace

TEST(RecordedFixtureHours, EveryTimeTheRoadTestsOpenPlaysTheClipTheyAskForAtAnyHour) {
  const Json::Value recordings = RecordingHandlers::defaultStore();
  const Json::Value events = gatewaypeer::HomeHandlers::defaultStore()["events"];
  struct Day {
    const char* zone;
    int year, month, day;
  } days[] = {{"UTC", 2026, 12, 16}, {"Europe/Berlin", 2026, 3, 29}, {"America/New_York", 2026, 11, 1}};
  for (const Day& d : days) {
    struct stat info{};
    if (std::string(d.zone) != "UTC" && stat((std::string("/usr/share/zoneinfo/") + d.zone).c_str(), &info) != 0)
      continue;  // no zone data here: that day would be UTC's again
    SCOPED_TRACE(d.zone);
    ZoneScope zone(d.zone);
    const int64_t midnight = localMidnight(d.year, d.month, d.day);
    const int64_t next = localMidnight(d.year, d.month, d.day + 1);
    int failures = 0;
    for (int64_t present = midnight; present < next && failures < 5; present += 30) {
      // The stand-in starts a moment after the fixture's present, and the
      // screen opens a moment after that.
      const int64_t started = present + 2;
      const int64_t nowMs = (started + 5) * 1000;
      // The look-up takes the first clip that holds the time, so one that
      // only the asked clip holds is found: the screen's own look-up is run
      // once an hour (it costs far more than the sweep under a sanitizer).
      const bool lookUp = (present - midnight) % 3600 == 0;
      for (const Opened& o : openedAt(recordings, events, present, started)) {
        const std::vector<std::string> held = holding(recordings, o.cameraId, present, started, o.atMs);
        const std::string found =
            lookUp ? foundAt(recordings, o.cameraId, present, started, nowMs, o.atMs) : "/" + o.file;
        const bool right = held == std::vector<std::string>{o.file} && found == "/" + o.file;
        if (right) continue;
        ++failures;
        ADD_FAILURE() << o.file << " at " << (present - midnight) << " s into the day: held by " << held.size()
                      << " clips, the look-up found " << found;
      }
    }
  }
}
