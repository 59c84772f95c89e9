/*
 * Builds the event queries and folds their answers into a newest-first list of ranges, next to the
 * span of time covered so far. query keeps the body that tick repeats until onReply takes an
 * answer. onReply picks the handler by the echoed tag: the first batch sets the span, newer ranges
 * go in front, older ones at the back. New ranges join only when the echoed bounds touch the span.
 */
#include "player/history/OfflineRanges.h"

#include <algorithm>
#include <cctype>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

namespace {

const char* const kFirst = "OfflineEvents";
const char* const kLast = "LastOfflineEvents";
const char* const kBack = "BackOfflineEvents";
const char* const kAdd = "AddOfflineEvents";

// Ignores case and looks only at the end of the name; pair treats every other name, even an empty
// one, as online.
bool endsWithOffline(const std::string& name) {
  static const std::string kWord = "offline";
  if (name.size() < kWord.size()) return false;
  for (size_t i = 0; i < kWord.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - kWord.size() + i])) != kWord[i]) return false;
  return true;
}

// Anything but an array counts as no events, so callers can index by size without a type check.
const Json::Value& listOf(const Json::Value& reply) {
  static const Json::Value kEmpty(Json::arrayValue);
  const Json::Value& list = jsonfields::member(reply, "eventList");
  return list.isArray() ? list : kEmpty;
}

}  // namespace

// earliest_ back at 0 is what lets onFirst accept a batch again.
void OfflineRanges::clear() {
  ranges_.clear();
  earliest_ = latest_ = 0;
  newest_ = oldest_ = Event{};
  pending_ = 0;
  resendIn_ = 0;
  body_.clear();
}

bool OfflineRanges::isOfflineTag(const std::string& tag) {
  return tag == kFirst || tag == kLast || tag == kBack || tag == kAdd;
}

std::string OfflineRanges::query(int64_t from, int64_t to, const std::string& tag) {
  if (pending_ == 1) return "";
  Json::Value body;
  body["cameraId"] = cameraId_;
  body["dir"] = false;
  body["from"] = Json::Int64(from);
  body["to"] = Json::Int64(to);
  // onFirst compares the batch size with this limit to tell whether the window was exhausted.
  if (tag == kFirst) body["Limit"] = kFirstLimit;
  body["type"].append("camera offline");
  body["type"].append("camera online");
  body["tag"] = tag;
  pending_ = 1;
  resendIn_ = kResendS;
  body_ = jsonToString(body);
  return body_;
}

// Resends only once the time left is below 0: with ticks of 0.5 s the tenth reaches 0 and the
// eleventh resends.
std::string OfflineRanges::tick(float dt) {
  if (pending_ != 1) return "";
  resendIn_ -= dt;
  if (resendIn_ >= 0 || body_.empty()) return "";
  resendIn_ = kResendS;
  return body_;
}

OfflineRanges::Event OfflineRanges::eventAt(const Json::Value& entry) {
  Event e;
  e.id = jsonfields::getInt64(entry, "id");
  e.time = jsonfields::getInt64(entry, "unixTimeStamp");
  e.offline = endsWithOffline(jsonfields::getText(entry, "name"));
  e.known = true;
  return e;
}

// Walks from newest to oldest, so each offline event ends at the newer online event in prev. With
// tail 600, offline 500, online 400, offline 300 give {500, 600} and {300, 400}. An offline event
// right before another offline one adds no range.
std::vector<OfflineRange> OfflineRanges::pair(const Json::Value& list, int64_t prev, bool afterOffline, int64_t tail) {
  std::vector<OfflineRange> out;
  for (const Json::Value& entry : list) {
    const Event e = eventAt(entry);
    if (!e.offline) {
      prev = e.time;
      afterOffline = false;
      continue;
    }
    if (prev == 0) {
      out.push_back({e.time, tail});
    } else if (!afterOffline) {
      out.push_back({e.time, prev});
    }
    prev = e.time;
    afterOffline = true;
  }
  return out;
}

bool OfflineRanges::onReply(const Json::Value& reply, int64_t oldestPageStart, int64_t* askOlderTo) {
  *askOlderTo = 0;
  // The server echoes the camera: another screen's answer is not ours.
  if (jsonfields::has(reply, "cameraId") && jsonfields::getInt(reply, "cameraId", -1) != cameraId_) return false;
  const std::string tag = jsonfields::getText(reply, "tag");
  if (!isOfflineTag(tag)) return false;
  // Even a failed status ends the wait: tick stops resending and query is free again.
  pending_ = 2;
  if (!jsonfields::isStatusOk(reply)) return false;
  const Json::Value& list = listOf(reply);
  if (tag == kFirst) {
    onFirst(reply, list, oldestPageStart, askOlderTo);
  } else if (tag == kBack) {
    onOlder(reply, list);
  } else {
    onNewer(reply, list);
  }
  return true;
}

void OfflineRanges::onFirst(const Json::Value& reply, const Json::Value& list, int64_t oldestPageStart,
                            int64_t* askOlderTo) {
  // A resend can bring a second answer; once the span is set it is ignored.
  if (list.empty() || earliest_ != 0) return;
  const int64_t to = jsonfields::getInt64(reply, "to");
  latest_ = to;
  const int limit = jsonfields::getInt(reply, "Limit", kFirstLimit);
  // Under the limit, the batch holds the whole window and coverage reaches from. A full batch may
  // have been cut short, so coverage stops at its oldest event.
  earliest_ = static_cast<int>(list.size()) < limit ? jsonfields::getInt64(reply, "from")
                                                    : jsonfields::getInt64(list[list.size() - 1], "unixTimeStamp");
  newest_ = eventAt(list[0]);
  oldest_ = eventAt(list[list.size() - 1]);
  for (const OfflineRange& r : pair(list, 0, false, to)) ranges_.push_back(r);
  // With earliest_ 1000 and a page starting at 400, older events up to 999 are asked for, the end
  // onOlder expects.
  if (earliest_ - 1 > oldestPageStart) *askOlderTo = earliest_ - 1;
}

// A newer batch joins the newest known event: a camera offline then comes
// back at the batch's oldest online event.
void OfflineRanges::onNewer(const Json::Value& reply, const Json::Value& list) {
  const int64_t from = jsonfields::getInt64(reply, "from"), to = jsonfields::getInt64(reply, "to");
  // Joins only a batch that starts right after the span: latest_ 1000 needs from 1001.
  if (from == latest_ + 1 && !list.empty()) {
    latest_ = to;
    const Event oldestHere = eventAt(list[list.size() - 1]);
    if (newest_.offline && !oldestHere.offline && !ranges_.empty()) ranges_.front().to = oldestHere.time;
    std::vector<OfflineRange> newer = pair(list, 0, false, to);
    ranges_.insert(ranges_.begin(), newer.begin(), newer.end());
    newest_ = eventAt(list[0]);
    return;
  }
  // Nothing new in the window: a camera still offline stays offline to
  // its end (an empty list has no first event to end the range at).
  if (newest_.offline && !ranges_.empty())
    ranges_.front().to = list.empty() ? std::max(ranges_.front().to, to) : jsonfields::getInt64(list[0], "unixTimeStamp");
}

void OfflineRanges::onOlder(const Json::Value& reply, const Json::Value& list) {
  // The mirror of the newer case: earliest_ 1000 needs to 999. Once earliest_ has moved back, a
  // repeated answer no longer matches.
  if (jsonfields::getInt64(reply, "to") != earliest_ - 1 || list.empty()) return;
  earliest_ = jsonfields::getInt64(reply, "from");
  // Carries the pairing across batches: with an online event at 1000 as the oldest known, an
  // offline one at 900 here gives {900, 1000}.
  const int64_t prev = oldest_.known ? oldest_.time : 0;
  for (const OfflineRange& r : pair(list, prev, oldest_.offline, earliest_)) ranges_.push_back(r);
  oldest_ = eventAt(list[list.size() - 1]);
}

void OfflineRanges::trim(int64_t windowFrom, int64_t windowTo) {
  if (ranges_.size() <= kMaxRanges) return;
  // Newest first puts ranges after the window at the front and those before it at the back. One
  // that overlaps an edge stays whole: for a window of 100 to 200, {210, 220} goes and {190, 210}
  // stays. Each drop pulls the span in to the window, so the dropped time no longer counts as
  // covered.
  while (!ranges_.empty() && ranges_.front().from > windowTo) {
    ranges_.erase(ranges_.begin());
    latest_ = windowTo;
  }
  while (!ranges_.empty() && ranges_.back().to < windowFrom) {
    ranges_.pop_back();
    earliest_ = windowFrom;
  }
}
