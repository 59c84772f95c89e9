// The video screen's model of a camera's recordings: two-hour pages of clips
// around the wanted time, the recordings queries (82) that fill them with
// their countdowns and resends, replies routed back to their page by the
// echoed window, and the look-up of the clip at a time. UI-free; the screen
// owns it and calls it on the UI thread with its clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "player/RecordedClip.h"
#include "player/RecordedClipAddress.h"

struct RecordingPage {
  int64_t start = 0;  // epoch ms
  int64_t end = 0;
  uint8_t queryState = 0;  // 0 waiting, 1 asked, 2 answered, 3 failed
  int64_t resendAt = 0;    // epoch s
  float countdown = 0;
  uint8_t eventsState = 0;
  std::vector<RecordedClip> clips;
};

struct RecordingQuery {
  int64_t start = 0;
  int64_t end = 0;
  std::string tag;
  std::string body;  // JSON text of frame 82
};

class RecordingTimeline {
 public:
  static constexpr int kPages = 12;
  static constexpr int64_t kPageMs = 7'200'000;
  static constexpr int64_t kPageSpanMs = 7'199'000;
  static constexpr int kLimit = 1200;
  static constexpr int64_t kResendS = 20;
  static constexpr float kRetryDelayS = 2.0f;
  static constexpr int64_t kExpiringMs = 10'000;
  static constexpr int64_t kGapToleranceS = 60;

  enum class Reply { kIgnored, kNoStatus, kHandled };

  RecordingTimeline(int cameraId, RecordedClipAddress::Config config,
                    std::function<int64_t()> nowMs);

  void initPages(int64_t seconds);
  // Per tick: the pages whose countdown ran out or whose reply is late.
  std::vector<RecordingQuery> tick(float dt);
  // Asks at once for the page holding ms, when it still waits.
  bool refreshPageAt(int64_t ms, RecordingQuery* query);
  Reply onRecordingList(const Json::Value& reply, bool* coversHistoryTime, int64_t historyTime);
  RecordingQuery makeQuery(int64_t start, int64_t end, const std::string& tag) const;

  // Makes the page holding ms current; false when none does.
  bool selectPageAt(int64_t ms);
  const RecordingPage& currentPage() const { return current_; }
  const std::vector<RecordedClip>& playableClips() const { return current_.clips; }
  const std::vector<RecordingPage>& pages() const { return pages_; }
  // Index of the playable clip at t (epoch s), -1 for none; a t before the
  // first clip gives the first.
  int findClipAt(int64_t t) const;
  // Parses one item of a recordings reply; false when it names no safe
  // address (the clip is dropped).
  bool parseItem(const Json::Value& item, RecordedClip* clip) const;

 private:
  RecordingPage* pageFor(int64_t start, int64_t end);

  int cameraId_;
  RecordedClipAddress::Config config_;
  std::function<int64_t()> nowMs_;
  std::vector<RecordingPage> pages_;  // newest first
  RecordingPage current_;
};
