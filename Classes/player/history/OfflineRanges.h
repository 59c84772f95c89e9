// When a camera was offline, as its "camera offline"/"camera online" events
// (66) tell: the queries that cover the timeline's window in batches (the
// first, newer ones, older ones), one query in flight at a time with a 5 s
// resend, and the events paired into intervals, newest first. UI-free
// model owned by the recordings timeline; UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

struct OfflineRange {
  int64_t from = 0;  // epoch s
  int64_t to = 0;
};

class OfflineRanges {
 public:
  static constexpr int kFirstLimit = 120;
  static constexpr float kResendS = 5.0f;
  // More ranges than this are trimmed to the pages' window.
  static constexpr size_t kMaxRanges = 120;

  explicit OfflineRanges(int cameraId) : cameraId_(cameraId) {}

  void clear();
  // The body of the 66 query to send, or empty while one is in flight.
  std::string query(int64_t from, int64_t to, const std::string& tag);
  // Per tick: the body to send again when its answer is late, else empty.
  std::string tick(float dt);
  static bool isOfflineTag(const std::string& tag);
  // An answer to one of the offline queries. Returns true when the ranges
  // changed. *askOlderTo (0 when none) ends the batch of older events to
  // ask for next, from oldestPageStart (epoch s).
  bool onReply(const Json::Value& reply, int64_t oldestPageStart, int64_t* askOlderTo);
  // Drops ranges outside [windowFrom, windowTo] when there are too many.
  void trim(int64_t windowFrom, int64_t windowTo);

  const std::vector<OfflineRange>& ranges() const { return ranges_; }
  int64_t earliestCovered() const { return earliest_; }
  int64_t latestCovered() const { return latest_; }
  int pending() const { return pending_; }

 private:
  struct Event {
    int64_t id = 0;
    int64_t time = 0;
    bool offline = false;
    bool known = false;
  };
  // Pairs a newest-first batch into ranges: prev is the time of the newer
  // event already seen (0: none, the camera is still offline at `tail`).
  static std::vector<OfflineRange> pair(const Json::Value& list, int64_t prev, bool afterOffline, int64_t tail);
  static Event eventAt(const Json::Value& entry);
  void onFirst(const Json::Value& reply, const Json::Value& list, int64_t oldestPageStart, int64_t* askOlderTo);
  void onNewer(const Json::Value& reply, const Json::Value& list);
  void onOlder(const Json::Value& reply, const Json::Value& list);

  int cameraId_;
  std::vector<OfflineRange> ranges_;  // newest first
  int64_t earliest_ = 0;  // epoch s covered by the answers so far, 0 none
  int64_t latest_ = 0;
  Event newest_;
  Event oldest_;
  int pending_ = 0;  // 0 none, 1 asked, 2 answered
  float resendIn_ = 0;
  std::string body_;
};
