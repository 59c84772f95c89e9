/*
 * Keeps the recordings of one camera in pages of time and finds the clip for a chosen moment.
 * initPages lays out the pages, tick and refreshPageAt produce the queries for the caller to send,
 * and onRecordingList files the replies. selectPageAt then copies one page into current_, which
 * findClipAt searches. A page's queryState is 0 before asking, 1 while asked, 2 when answered and
 * 3 when failed.
 */
#include "player/RecordingTimeline.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

namespace {

int64_t int64Of(const Json::Value& value, const char* key) {
  const Json::Value& v = jsonfields::member(value, key);
  if (v.isInt64()) return v.asInt64();
  // The bounds keep the cast within int64 range, where a larger double would be undefined. A
  // fraction is cut off, so 12.9 gives 12; a missing or non-numeric value gives 0.
  if (v.isDouble() && v.asDouble() > -9e18 && v.asDouble() < 9e18) return static_cast<int64_t>(v.asDouble());
  return 0;
}

}  // namespace

RecordingTimeline::RecordingTimeline(int cameraId, RecordedClipAddress::Config config,
                                     std::function<int64_t()> nowMs)
    : cameraId_(cameraId), config_(std::move(config)), nowMs_(std::move(nowMs)) {}

void RecordingTimeline::initPages(int64_t t) {
  pages_.clear();
  const int64_t now = nowMs_() / 1000;
  // Counts whole two-hour steps from t to now, both in seconds. For t three hours ago, 10800 /
  // 7200 gives 1.
  int64_t k = (now - t) / 7200;
  int64_t end;
  if (k > 6) {
    // From 14 hours back, the pages end 12 hours less a second after t instead of now, and page 5
    // is asked for first.
    end = t + 43199;
    k = 6;
  } else {
    k = k + 1;
    end = now;
  }
  for (int j = 0; j < kPages; ++j) {
    RecordingPage p;
    p.end = end * 1000 - j * kPageMs;
    p.start = p.end - kPageSpanMs;
    // The page nearest the wanted time loads first and its neighbours follow a second apart per
    // step. In the three-hour example k is now 2, so page 1 gets 0 and pages 0 and 2 get 1.
    p.countdown = static_cast<float>(std::llabs(j - (k - 1)));
    pages_.push_back(std::move(p));
  }
}

RecordingQuery RecordingTimeline::makeQuery(int64_t start, int64_t end, const std::string& tag) const {
  Json::Value body;
  body["end"] = Json::Int64(end);
  body["start"] = Json::Int64(start);
  body["Limit"] = kLimit;
  body["cameraId"] = cameraId_;
  body["ScanIndexForward"] = true;
  body["tag"] = tag;
  RecordingQuery q;
  q.start = start;
  q.end = end;
  q.tag = tag;
  q.body = jsonToString(body);
  return q;
}

std::vector<RecordingQuery> RecordingTimeline::tick(float dt) {
  std::vector<RecordingQuery> out;
  const int64_t now = nowMs_() / 1000;
  for (RecordingPage& p : pages_) {
    if (p.queryState == 0) {
      p.countdown -= dt;
      // Pages whose countdown has run out are all asked for in the same tick.
      if (p.countdown > 0) continue;
      p.queryState = 1;
      p.resendAt = now + kResendS;
      out.push_back(makeQuery(p.start, p.end, "updateRecording"));
    } else if (p.queryState == 1 && now > p.resendAt) {
      // No answer in time: the page goes back to waiting and is asked for again after the retry
      // delay.
      p.queryState = 0;
      p.countdown = kRetryDelayS;
    }
  }
  return out;
}

bool RecordingTimeline::refreshPageAt(int64_t ms, RecordingQuery* query) {
  for (RecordingPage& p : pages_) {
    // Only a page not yet asked for can be hurried. On true it is already marked as asked, so the
    // caller must send the query; on false the query is untouched.
    if (p.start <= ms && ms <= p.end && p.queryState == 0) {
      p.queryState = 1;
      p.resendAt = nowMs_() / 1000 + kResendS;
      *query = makeQuery(p.start, p.end, "updateRecording");
      return true;
    }
  }
  return false;
}

// State 0 is accepted because a slow reply may come after tick gave up on it. States 2 and 3 are
// not, so a repeated reply cannot add the same clips twice.
RecordingPage* RecordingTimeline::pageFor(int64_t start, int64_t end) {
  for (RecordingPage& p : pages_)
    if (p.start == start && p.end == end && (p.queryState == 0 || p.queryState == 1)) return &p;
  return nullptr;
}

bool RecordingTimeline::parseItem(const Json::Value& item, RecordedClip* c) const {
  c->event_time = int64Of(item, "event_time");
  c->camera_id = jsonfields::getInt(item, "camera_id");
  c->start_time = int64Of(item, "start_time");
  c->end_time = int64Of(item, "end_time");
  c->storage_type = jsonfields::getText(item, "storage_type");
  c->protocol = jsonfields::getText(item, "protocol");
  if (c->protocol.empty()) c->protocol = "http";
  c->camera_type = jsonfields::getInt(item, "camera_type");
  c->expired_time = int64Of(item, "expired_time");
  // A missing expired_time reads as 0 and so counts as expiring.
  c->expiring = c->expired_time - nowMs_() <= kExpiringMs;
  // False when no address can be formed, and the caller then drops the clip.
  return RecordedClipAddress::form(config_, c->storage_type, c->protocol,
                                   jsonfields::getText(item, "bucket"),
                                   jsonfields::getText(item, "filename"), &c->host, &c->path);
}

RecordingTimeline::Reply RecordingTimeline::onRecordingList(const Json::Value& reply,
                                                            bool* coversHistoryTime,
                                                            int64_t historyTime) {
  *coversHistoryTime = false;
  // The stand-in and the server echo the camera: a reply for another
  // camera's screen is not ours.
  if (jsonfields::getInt(reply, "cameraId", -1) != cameraId_) return Reply::kIgnored;
  if (jsonfields::getText(reply, "tag") != "updateRecording") return Reply::kIgnored;
  const int64_t start = int64Of(reply, "start"), end = int64Of(reply, "end");
  RecordingPage* page = pageFor(start, end);
  // A reply without a status is a failed page, not a reason to leave
  // history.
  if (!jsonfields::has(reply, "status") || !jsonfields::isStatusOk(reply)) {
    // Neither tick nor refreshPageAt asks for a failed page again; it takes a new initPages.
    if (page) page->queryState = 3;
    return jsonfields::has(reply, "status") ? Reply::kHandled : Reply::kNoStatus;
  }
  // Without a matching page the items are dropped, yet coversHistoryTime is still worked out from
  // the reply's own range.
  if (page) {
    page->queryState = 2;
    const Json::Value& items = jsonfields::member(jsonfields::member(reply, "data"), "Items");
    if (!items.isArray() || items.empty()) {
      page->eventsState = 2;
    } else if (jsonfields::getBool(reply, "ScanIndexForward")) {
      for (const Json::Value& item : items) {
        RecordedClip c;
        if (item.isObject() && parseItem(item, &c)) page->clips.push_back(std::move(c));
      }
    }
  }
  *coversHistoryTime = start <= historyTime && historyTime <= end;
  return Reply::kHandled;
}

bool RecordingTimeline::selectPageAt(int64_t ms) {
  for (RecordingPage& p : pages_) {
    if (ms < p.start || ms > p.end) continue;
    current_ = p;
    current_.clips.clear();
    const int64_t now = nowMs_();
    for (RecordedClip& c : p.clips) {
      // Checked again at selection, since a clip may have come close to its expiry after the reply
      // was parsed. The mark stays on the page's own clip.
      if (c.expiring || c.expired_time - now <= kExpiringMs) {
        c.expiring = true;
        continue;
      }
      current_.clips.push_back(c);
    }
    return true;
  }
  // No page holds this time, and current_ keeps its earlier content.
  return false;
}

// Takes seconds, while the clips hold milliseconds, and relies on the clips being in order of
// start time. Returns -1 when no clip is near enough.
int RecordingTimeline::findClipAt(int64_t t) const {
  const auto& clips = current_.clips;
  const int n = static_cast<int>(clips.size());
  if (n == 0) return -1;
  // A time before the first clip selects it, however far away it is.
  if (t < clips[0].start_time / 1000) return 0;
  for (int i = 0; i < n; ++i) {
    const int64_t s = clips[i].start_time / 1000, e = clips[i].end_time / 1000;
    if (s <= t && t <= e) return i;
    if (t < s) {
      // In the gap between clip i-1 and clip i: the nearer within 60 s.
      int64_t after = s - t;
      int64_t before = i > 0 ? t - clips[i - 1].end_time / 1000 : INT64_MAX;
      // With clips ending at 100 and starting at 150, t = 110 picks the earlier one (10 against
      // 40) and t = 130 the later (20 against 30). At 125 the distances are equal and the later
      // one wins.
      if (before <= kGapToleranceS && before < after) return i - 1;
      if (after <= kGapToleranceS) return i;
      if (before <= kGapToleranceS) return i - 1;
      return -1;
    }
  }
  // Past the last clip the same tolerance applies: at 60 s, a clip ending at 1000 is still found
  // for 1060 but not for 1061.
  return t - clips[n - 1].end_time / 1000 <= kGapToleranceS ? n - 1 : -1;
}
