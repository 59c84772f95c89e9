// The video screen's model of a camera's recordings: two-hour pages of clips
// around the wanted time, the recordings queries (82) that fill them with
// their countdowns and resends, replies routed back to their page by the
// echoed window, the clips' motion and sound events and the camera's
// offline intervals (66), the window of pages that follows the user, the
// newest page's 30 s refresh, and the look-up of the clip at a time.
// UI-free; the screen owns it, calls it on the UI thread with its clock
// and sends the requests it hands out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "player/history/OfflineRanges.h"
#include "player/history/RecordedClipAddress.h"
#include "player/recorded/RecordedClip.h"

struct RecordingPage {
  int64_t start = 0;  // epoch ms
  int64_t end = 0;
  uint8_t queryState = 0;  // 0 waiting, 1 asked, 2 answered, 3 failed
  int64_t resendAt = 0;    // epoch s
  float countdown = 0;
  uint8_t eventsState = 0;  // 0 none, 1 asked, 2 received (or no clips), 3 failed
  int64_t eventsResendAt = 0;  // epoch s
  std::vector<RecordedClip> clips;
  std::vector<OfflineRange> offline;
};

// A request for the screen to send to the server.
struct RecordingQuery {
  int cmd = 82;  // recordings (82) or events (66)
  int64_t start = 0;
  int64_t end = 0;
  std::string tag;
  std::string body;  // JSON text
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
  static constexpr int64_t kPagesGapToleranceS = 30;
  static constexpr float kRefreshS = 30.0f;
  // An event belongs to a clip that runs within this of it.
  static constexpr int64_t kEventSlackMs = 2000;
  // The window keeps the current page between these positions (1 = newest).
  static constexpr int kCentreLow = 4;
  static constexpr int kCentreHigh = 7;
  static constexpr int kCentre = 6;

  enum class Reply { kIgnored, kNoStatus, kHandled };
  // What the screen says over the picture at a time without a playable clip.
  enum class TimeStatus { kClip, kExpired, kOffline, kStandby };

  RecordingTimeline(int cameraId, RecordedClipAddress::Config config,
                    std::function<int64_t()> nowMs);

  void initPages(int64_t seconds);
  // Per tick: the pages whose countdown ran out or whose reply is late, the
  // late event queries, the 30 s refresh; live says the screen shows live.
  // Returns every request waiting to be sent.
  std::vector<RecordingQuery> tick(float dt, bool live = false);
  // Requests queued by replies and calls since the last take.
  std::vector<RecordingQuery> takeRequests();
  // Asks when the camera's oldest recording starts.
  void queryRecordingStartTime();
  int64_t earliestRecording() const { return earliestRecording_; }
  // Asks at once for the page holding ms, when it still waits.
  bool refreshPageAt(int64_t ms, RecordingQuery* query);
  Reply onRecordingList(const Json::Value& reply, bool* coversHistoryTime, int64_t historyTime);
  // An event reply (66): clip events or offline events. True when it was
  // this timeline's.
  bool onEventList(const Json::Value& reply);
  RecordingQuery makeQuery(int64_t start, int64_t end, const std::string& tag) const;

  // Makes the page holding ms current and keeps the window of pages
  // centred on it; false when no page holds ms.
  bool selectPageAt(int64_t ms);
  // Bumped whenever another page becomes current (its tick marks go).
  int currentGeneration() const { return generation_; }
  // Changes whenever any page's clips, events or offline ranges change;
  // never the same for two timelines, so a view of the clips knows when
  // to look again.
  uint64_t revision() const { return revision_; }
  void addNewerPages(int n);
  void addOlderPages(int n);
  const OfflineRanges& offline() const { return offline_; }
  const RecordingPage& currentPage() const { return current_; }
  const std::vector<RecordedClip>& playableClips() const { return current_.clips; }
  const std::vector<RecordingPage>& pages() const { return pages_; }
  // Index of the playable clip at t (epoch s), -1 for none; a t before the
  // first clip gives the first. Without a clip, *offline tells whether the
  // camera was offline at t.
  int findClipAt(int64_t t, bool* offline = nullptr) const;
  // The clip of any page near t (30 s), expiring ones included; null when
  // none.
  const RecordedClip* findClipInPages(int64_t t, bool* offline) const;
  // As findClipInPages, but a t more than 30 s before the clips gives none.
  const RecordedClip* clipNear(int64_t t, bool* offline) const;
  TimeStatus timeStatus(int64_t t) const;
  // Parses one item of a recordings reply; false when it names no safe
  // address (the clip is dropped).
  bool parseItem(const Json::Value& item, RecordedClip* clip) const;

 private:
  RecordingPage* pageFor(int64_t start, int64_t end);
  void makeCurrent(const RecordingPage& page);
  void centreOn(int position);
  void tickPage(RecordingPage& page, int64_t now, float dt);
  void refreshNewest(int64_t now, bool live);
  void queryClipEvents(RecordingPage& page);
  void queryOffline(int64_t from, int64_t to, const std::string& tag);
  void assignOfflineRanges();
  void onUpdateAdd(const Json::Value& reply);
  void onClipEvents(const Json::Value& reply);
  void appendItems(const Json::Value& items, RecordingPage* page, bool newerOnly) const;
  static RecordingPage freshPage(int64_t start, int64_t end, float countdown);
  void changed();

  int cameraId_;
  RecordedClipAddress::Config config_;
  std::function<int64_t()> nowMs_;
  std::vector<RecordingPage> pages_;  // newest first
  RecordingPage current_;
  int generation_ = 0;
  uint64_t revision_ = 0;
  OfflineRanges offline_;
  float refreshAccumulator_ = 0;
  int64_t earliestRecording_ = 0;
  std::vector<RecordingQuery> outbox_;
};
