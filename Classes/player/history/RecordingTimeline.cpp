/*
 * Keeps one camera's recordings as a row of time-window pages, newest first, and answers which
 * clip, gap or offline range lies at a given time. initPages lays out the pages; tick then counts
 * down, resends and refreshes, and hands the caller the requests gathered in the outbox. Replies
 * come back through onRecordingList and onEventList, which find their page by the window the reply
 * echoes. current_ is a copy of the selected page without its expiring clips, so a change to a
 * page has to be copied over again. Page and clip times are in milliseconds; offline ranges and
 * the look-up times of the find methods are in seconds.
 */
#include "player/history/RecordingTimeline.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

namespace {

// Reads a number that may arrive as an integer or a double; anything else gives 0. The 9e18 limits
// stay inside the int64_t range, because casting a double beyond it is undefined behaviour. NaN
// fails both comparisons and gives 0 too.
int64_t int64Of(const Json::Value& value, const char* key) {
  const Json::Value& v = jsonfields::member(value, key);
  if (v.isInt64()) return v.asInt64();
  if (v.isDouble() && v.asDouble() > -9e18 && v.asDouble() < 9e18) return static_cast<int64_t>(v.asDouble());
  return 0;
}

}  // namespace

// nowMs is the clock for everything here and returns milliseconds; most callers divide by 1000 at
// once.
RecordingTimeline::RecordingTimeline(int cameraId, RecordedClipAddress::Config config,
                                     std::function<int64_t()> nowMs)
    : cameraId_(cameraId), config_(std::move(config)), nowMs_(std::move(nowMs)), offline_(cameraId) {
  changed();
}

// The counter is shared by all timelines, so a revision number is never used twice, even when one
// timeline replaces another. Call this wherever pages or their contents change.
void RecordingTimeline::changed() {
  static std::atomic<uint64_t> counter{0};
  revision_ = ++counter;
}

// countdown is the number of seconds tickPage waits before it asks for the page's clips.
RecordingPage RecordingTimeline::freshPage(int64_t start, int64_t end, float countdown) {
  RecordingPage p;
  p.start = start;
  p.end = end;
  p.countdown = countdown;
  return p;
}

// The swap leaves the outbox empty, so each request is handed out once.
std::vector<RecordingQuery> RecordingTimeline::takeRequests() {
  std::vector<RecordingQuery> out;
  out.swap(outbox_);
  return out;
}

// Starts afresh around t (epoch seconds), dropping all pages and offline ranges. The page expected
// to hold t is asked for first, and the others follow by distance from it.
void RecordingTimeline::initPages(int64_t t) {
  changed();
  pages_.clear();
  offline_.clear();
  const int64_t now = nowMs_() / 1000;
  // Counts whole two-hour steps from t back from now; a t three hours ago gives 10800 / 7200 = 1.
  int64_t k = (now - t) / 7200;
  int64_t end;
  if (k > 6) {
    // From fourteen hours back (k of 7 or more) the row no longer reaches now. It ends twelve
    // hours less a second after t, which leaves newer pages on one side of t and older ones on the
    // other.
    end = t + 43199;
    k = 6;
  } else {
    k = k + 1;
    end = now;
  }
  queryOffline(0, end, "OfflineEvents");
  for (int j = 0; j < kPages; ++j) {
    const int64_t pageEnd = end * 1000 - j * kPageMs;
    // The page at index k - 1 gets a countdown of 0 and each step away adds a second. For a t
    // three hours ago k is now 2, so page 1 is asked at once and pages 0 and 2 a second later.
    pages_.push_back(freshPage(pageEnd - kPageSpanMs, pageEnd, static_cast<float>(std::llabs(j - (k - 1)))));
  }
}

// Takes seconds. An empty body from offline_ means there is nothing to send.
void RecordingTimeline::queryOffline(int64_t from, int64_t to, const std::string& tag) {
  std::string body = offline_.query(from, to, tag);
  if (body.empty()) return;
  RecordingQuery q;
  q.cmd = 66;
  q.start = from;
  q.end = to;
  q.tag = tag;
  q.body = std::move(body);
  outbox_.push_back(std::move(q));
}

// Asks for the motion and sound events of a page whose clips are known. The body carries seconds
// while the query's own window stays in milliseconds; onClipEvents compares the echoed seconds
// with the page's window divided by 1000.
void RecordingTimeline::queryClipEvents(RecordingPage& page) {
  page.eventsState = 1;
  page.eventsResendAt = nowMs_() / 1000 + kResendS;
  Json::Value body;
  body["cameraId"] = cameraId_;
  body["dir"] = true;
  body["from"] = Json::Int64(page.start / 1000);
  body["to"] = Json::Int64(page.end / 1000);
  body["type"].append("motion");
  body["type"].append("sound");
  body["tag"] = "CurVideoData";
  RecordingQuery q;
  q.cmd = 66;
  q.start = page.start;
  q.end = page.end;
  q.tag = "CurVideoData";
  q.body = jsonToString(body);
  outbox_.push_back(std::move(q));
}

// Scanning forward from 0 with a limit of one makes the single item returned the oldest recording.
// Its reply is recognised by the tag alone.
void RecordingTimeline::queryRecordingStartTime() {
  Json::Value body;
  body["end"] = Json::Int64(nowMs_());
  body["start"] = 0;
  body["Limit"] = 1;
  body["cameraId"] = cameraId_;
  body["ScanIndexForward"] = true;
  body["tag"] = "getRecordingStartTime";
  RecordingQuery q;
  q.end = nowMs_();
  q.tag = "getRecordingStartTime";
  q.body = jsonToString(body);
  outbox_.push_back(std::move(q));
}

// The window is in milliseconds and is echoed by the reply, as is the tag: the tag chooses the
// handler and the window the page. Set a page's bounds before building its query, or the reply
// will not match it.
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

// Call regularly with the seconds since the last call. The returned list also holds requests
// queued by reply handlers and page moves since then.
std::vector<RecordingQuery> RecordingTimeline::tick(float dt, bool live) {
  const int64_t now = nowMs_() / 1000;
  for (RecordingPage& p : pages_) tickPage(p, now, dt);
  std::string resend = offline_.tick(dt);
  if (!resend.empty()) {
    RecordingQuery q;
    q.cmd = 66;
    q.tag = "resend";
    q.body = std::move(resend);
    outbox_.push_back(std::move(q));
  }
  refreshAccumulator_ += dt;
  if (refreshAccumulator_ > kRefreshS && !pages_.empty()) {
    // Reset before the call, because refreshNewest may set the accumulator high again to force
    // another check at the next tick.
    refreshAccumulator_ = 0;
    refreshNewest(now, live);
  }
  return takeRequests();
}

// queryState runs 0 waiting, 1 asked, 2 answered, 3 failed. Only 0 and 1 are moved on here, so a
// page in state 3 is not asked again by the tick. eventsState uses 1, 2 and 3 in the same way.
void RecordingTimeline::tickPage(RecordingPage& p, int64_t now, float dt) {
  if (p.queryState == 0) {
    p.countdown -= dt;
    if (p.countdown <= 0) {
      p.queryState = 1;
      p.resendAt = now + kResendS;
      outbox_.push_back(makeQuery(p.start, p.end, "updateRecording"));
    }
  } else if (p.queryState == 1 && now > p.resendAt) {
    // A reply that is overdue sends the page back to waiting, so the repeat goes out only after
    // kRetryDelayS more. A late reply is still accepted meanwhile, since pageFor also takes state
    // 0.
    p.queryState = 0;
    p.countdown = kRetryDelayS;
  }
  // Sets a new deadline as it resends, so the events are asked for once per kResendS and not at
  // every tick.
  if (p.eventsState == 1 && now > p.eventsResendAt) queryClipEvents(p);
  // The current page takes its events (and so its tick marks) once they
  // are in.
  if (p.start == current_.start && p.end == current_.end && p.eventsState == 2 && current_.eventsState != 2)
    makeCurrent(p);
}

// The newest page grows while it holds now: the clips recorded since its
// last one are asked for. Each page's own window is asked, so a reply
// lands in the page it names.
void RecordingTimeline::refreshNewest(int64_t now, bool live) {
  changed();
  RecordingPage& newest = pages_.front();
  if (newest.start / 1000 < now && now < newest.end / 1000) {
    if (!newest.clips.empty()) {
      const RecordedClip& last = newest.clips.back();
      // A last clip that ended less than a minute ago, or exactly a minute ago, is recent enough;
      // nothing is asked until a longer stretch is uncovered.
      if (last.end_time / 1000 + 60 >= now) return;
      // Starting a second before the last clip's end can return that clip again; appendItems drops
      // it by its start time.
      outbox_.push_back(makeQuery(last.end_time - 1000, newest.end, "updateAdd"));
    } else {
      // An empty newest page is given its first minute to fill. After that the border with the
      // page below is moved, which needs a second page.
      if (now <= newest.start / 1000 + 60 || pages_.size() < 2) return;
      RecordingPage& second = pages_[1];
      const RecordedClip* last = second.clips.empty() ? nullptr : &second.clips.back();
      // When the older page's last clip ends within that page's final minute, the border moves to
      // the clip's end. With second.end at 7,200,000 and the clip ending at 7,170,000, the older
      // page now ends at 7,169,999 and the newest starts at 7,170,000.
      if (last && last->end_time <= second.end && second.end - last->end_time < 60'000) {
        second.end = last->end_time - 1;
        newest.start = last->end_time;
        outbox_.push_back(makeQuery(second.start, second.end, "updateAdd"));
      } else {
        // With no clip that close to the border, the newest page takes over the older page's last
        // minute.
        second.end -= 60'000;
        newest.start -= 60'000;
      }
      outbox_.push_back(makeQuery(newest.start, newest.end, "updateAdd"));
    }
    queryOffline(offline_.latestCovered() + 1, newest.end / 1000, "AddOfflineEvents");
    return;
  }
  if (now > newest.end / 1000 + 60 && live) {
    addNewerPages(1);
    refreshAccumulator_ = kRefreshS * 2 + 1;  // check again at the next tick
    // Marked as answered so that tickPage does not ask for the whole window; the clips of a page
    // that holds now arrive through the updateAdd requests above.
    pages_.front().queryState = 2;
  }
}

// Moves the row up to n pages towards now, dropping an old page for each new one. It stops once
// the newest page ends no more than two minutes before now, so fewer than n may be added.
void RecordingTimeline::addNewerPages(int n) {
  if (n < 1 || n > kPages - 1 || pages_.empty()) return;
  const int64_t now = nowMs_() / 1000;
  for (int i = 0; i < n && pages_.front().end / 1000 < now - 120; ++i) {
    const RecordingPage& newest = pages_.front();
    // Starts one second after the page before it, so in whole seconds the windows follow on
    // without overlap. The page is built before the vector changes, because the reference to
    // newest does not survive that.
    RecordingPage p = freshPage(newest.end + 1000, newest.end + kPageMs, newest.countdown + 1.0f);
    changed();
    pages_.pop_back();
    pages_.insert(pages_.begin(), std::move(p));
  }
  if (pages_.front().end / 1000 > offline_.latestCovered() + 1)
    queryOffline(offline_.latestCovered() + 1, pages_.front().end / 1000, "LastOfflineEvents");
}

// The mirror of addNewerPages with no time limit: n pages are always added at the old end and n
// dropped at the new end. A dropped page loses its clips, but current_ is a copy and stays usable.
void RecordingTimeline::addOlderPages(int n) {
  if (n < 1 || n > kPages - 1 || pages_.empty()) return;
  changed();  // the oldest pages always go
  for (int i = 0; i < n; ++i) {
    const RecordingPage& oldest = pages_.back();
    RecordingPage p = freshPage(oldest.start - kPageMs, oldest.start - 1000, oldest.countdown + 1.0f);
    pages_.erase(pages_.begin());
    pages_.push_back(std::move(p));
  }
  if (pages_.back().start / 1000 < offline_.earliestCovered() - 1)
    queryOffline(pages_.back().start / 1000, offline_.earliestCovered() - 1, "BackOfflineEvents");
}

// Asks at once for a page still waiting its turn. The query goes to the caller and not to the
// outbox, and the page is marked as asked so that tickPage does not send it too. False means no
// page holds ms or its page is past waiting.
bool RecordingTimeline::refreshPageAt(int64_t ms, RecordingQuery* query) {
  for (RecordingPage& p : pages_) {
    if (p.start <= ms && ms <= p.end && p.queryState == 0) {
      p.queryState = 1;
      p.resendAt = nowMs_() / 1000 + kResendS;
      *query = makeQuery(p.start, p.end, "updateRecording");
      return true;
    }
  }
  return false;
}

// Both ends must match exactly, so a reply to a window that has since been moved finds no page.
// States 2 and 3 are refused, which keeps a repeated reply from adding the same clips twice.
RecordingPage* RecordingTimeline::pageFor(int64_t start, int64_t end) {
  for (RecordingPage& p : pages_)
    if (p.start == start && p.end == end && (p.queryState == 0 || p.queryState == 1)) return &p;
  return nullptr;
}

// Returns false when no address can be formed, and the item is then skipped. An expired_time that
// is not a number reads as 0 and so marks the clip as expiring.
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
  c->expiring = c->expired_time - nowMs_() <= kExpiringMs;
  return RecordedClipAddress::form(config_, c->storage_type, c->protocol,
                                   jsonfields::getText(item, "bucket"),
                                   jsonfields::getText(item, "filename"), &c->host, &c->path);
}

// Sorts replies by tag. historyTime is in milliseconds, and the flag is set from the echoed window
// of a good reply even when no page took it.
RecordingTimeline::Reply RecordingTimeline::onRecordingList(const Json::Value& reply,
                                                            bool* coversHistoryTime,
                                                            int64_t historyTime) {
  *coversHistoryTime = false;
  // The stand-in and the server echo the camera: a reply for another
  // camera's screen is not ours.
  if (jsonfields::getInt(reply, "cameraId", -1) != cameraId_) return Reply::kIgnored;
  const std::string tag = jsonfields::getText(reply, "tag");
  if (tag == "getRecordingStartTime") {
    const Json::Value& items = jsonfields::member(jsonfields::member(reply, "data"), "Items");
    if (jsonfields::isStatusOk(reply) && items.isArray() && items.size() == 1)
      earliestRecording_ = jsonfields::getInt64(items[0], "start_time");
    return Reply::kHandled;
  }
  if (tag == "updateAdd") {
    if (jsonfields::isStatusOk(reply)) onUpdateAdd(reply);
    return Reply::kHandled;
  }
  if (tag != "updateRecording") return Reply::kIgnored;
  const int64_t start = int64Of(reply, "start"), end = int64Of(reply, "end");
  RecordingPage* page = pageFor(start, end);
  // A reply without a status is a failed page, not a reason to leave
  // history.
  if (!jsonfields::has(reply, "status") || !jsonfields::isStatusOk(reply)) {
    if (page) page->queryState = 3;
    return jsonfields::has(reply, "status") ? Reply::kHandled : Reply::kNoStatus;
  }
  if (page) {
    changed();
    page->queryState = 2;
    const Json::Value& items = jsonfields::member(jsonfields::member(reply, "data"), "Items");
    if (!items.isArray() || items.empty()) {
      // Without clips there is nothing for events to mark, so they count as received and no
      // request is made.
      page->eventsState = 2;
    } else {
      // Only a forward scan is stored: clips must stay oldest first, since the look-ups and every
      // use of clips.back() as the newest rely on it.
      if (jsonfields::getBool(reply, "ScanIndexForward")) appendItems(items, page, false);
      queryClipEvents(*page);
    }
  }
  assignOfflineRanges();
  *coversHistoryTime = start <= historyTime && historyTime <= end;
  return Reply::kHandled;
}

void RecordingTimeline::appendItems(const Json::Value& items, RecordingPage* page, bool newerOnly) const {
  // Fixed before the loop, so new items are compared with the last clip held before this reply and
  // not with each other.
  const int64_t after = newerOnly && !page->clips.empty() ? page->clips.back().start_time : INT64_MIN;
  for (const Json::Value& item : items) {
    RecordedClip c;
    if (!item.isObject() || !parseItem(item, &c)) continue;
    if (newerOnly && c.start_time <= after) continue;
    page->clips.push_back(std::move(c));
  }
}

// The tail of a page that grew: routed by the echoed window to the page
// that holds it, and only clips newer than the page's last are added.
void RecordingTimeline::onUpdateAdd(const Json::Value& reply) {
  if (!jsonfields::getBool(reply, "ScanIndexForward")) return;
  const int64_t start = jsonfields::getInt64(reply, "start"), end = jsonfields::getInt64(reply, "end");
  for (RecordingPage& p : pages_) {
    // The end must match the page exactly, but the start may lie anywhere in it, because a refresh
    // asks only from the page's last clip onwards.
    if (p.end != end || start < p.start || start > p.end) continue;
    changed();
    const Json::Value& items = jsonfields::member(jsonfields::member(reply, "data"), "Items");
    if (items.isArray()) appendItems(items, &p, true);
    queryClipEvents(p);
    return;
  }
}

bool RecordingTimeline::onEventList(const Json::Value& reply) {
  // A reply that names no camera is accepted; only one naming another camera is refused.
  if (jsonfields::has(reply, "cameraId") && jsonfields::getInt(reply, "cameraId", -1) != cameraId_) return false;
  const std::string tag = jsonfields::getText(reply, "tag");
  if (OfflineRanges::isOfflineTag(tag)) {
    int64_t askOlderTo = 0;
    // In seconds, as offline_ expects; 0 when there are no pages.
    const int64_t oldestStart = pages_.empty() ? 0 : pages_.back().start / 1000;
    if (!offline_.onReply(reply, oldestStart, &askOlderTo)) return true;
    if (askOlderTo > 0) queryOffline(oldestStart, askOlderTo, "BackOfflineEvents");
    assignOfflineRanges();
    return true;
  }
  onClipEvents(reply);
  return true;
}

// Each event marks the first clip without one that runs around it, and
// the clip after that too when it also does.
void RecordingTimeline::onClipEvents(const Json::Value& reply) {
  // Only a page still waiting for events takes them, so a repeated reply changes nothing.
  const int64_t from = jsonfields::getInt64(reply, "from"), to = jsonfields::getInt64(reply, "to");
  for (RecordingPage& p : pages_) {
    if (p.start / 1000 != from || p.end / 1000 != to || p.eventsState != 1) continue;
    if (!jsonfields::isStatusOk(reply)) {
      p.eventsState = 3;
      return;
    }
    p.eventsState = 2;
    changed();
    const Json::Value& list = jsonfields::member(reply, "eventList");
    if (!list.isArray()) return;
    for (const Json::Value& entry : list) {
      // Events come in seconds and clips in milliseconds. An event_time of 0 means the clip has no
      // event yet, which is why a marked clip is passed over.
      const int64_t t = jsonfields::getInt64(entry, "unixTimeStamp") * 1000;
      auto around = [t](const RecordedClip& c) {
        return c.event_time == 0 && c.start_time <= t + kEventSlackMs && c.end_time >= t - kEventSlackMs;
      };
      for (size_t i = 0; i < p.clips.size(); ++i) {
        if (!around(p.clips[i])) continue;
        p.clips[i].event_time = t;
        // An event near the seam between two clips can belong to both, so the following clip is
        // tested too.
        if (i + 1 < p.clips.size() && around(p.clips[i + 1])) p.clips[i + 1].event_time = t;
        break;
      }
    }
    return;
  }
}

// Every page holds the ranges that overlap it, recomputed from all ranges
// so a range learnt later reaches a page that already had some.
void RecordingTimeline::assignOfflineRanges() {
  if (pages_.empty()) return;
  changed();
  // The kept span runs from the start of the oldest page to the end of the newest, in seconds.
  offline_.trim(pages_.back().start / 1000, pages_.front().end / 1000);
  for (RecordingPage& p : pages_) {
    p.offline.clear();
    for (const OfflineRange& r : offline_.ranges())
      if (r.to > p.start / 1000 && r.from < p.end / 1000) p.offline.push_back(r);
    // current_ is a copy, so it needs the new ranges as well for findClipAt to report them.
    if (p.start == current_.start && p.end == current_.end) current_.offline = p.offline;
  }
}

// Makes the page holding ms the current one and keeps it near the middle of the row. False leaves
// the current page as it was.
bool RecordingTimeline::selectPageAt(int64_t ms) {
  for (size_t i = 0; i < pages_.size(); ++i) {
    RecordingPage& p = pages_[i];
    if (ms < p.start || ms > p.end) continue;
    // The generation changes only when another window is selected, not when the same page is
    // copied again.
    if (p.start != current_.start || p.end != current_.end) ++generation_;
    makeCurrent(p);
    // Last, because it may add and drop pages, after which p no longer refers to this page.
    centreOn(static_cast<int>(i) + 1);
    return true;
  }
  return false;
}

// position counts from 1 at the newest page. Adding n older pages lowers it by n, so position -
// kCentre brings the page to kCentre; newer pages raise it in the same way, as far as now allows.
void RecordingTimeline::centreOn(int position) {
  if (position > kCentreHigh) addOlderPages(position - kCentre);
  if (position < kCentreLow) addNewerPages(kCentre - position);
}

// The playable clips: expiring ones are marked in the page and left out.
void RecordingTimeline::makeCurrent(const RecordingPage& page) {
  // The argument is const, so the same page is looked up by address to be marked. The copy below
  // then sees the new marks through page.
  for (RecordingPage& p : pages_) {
    if (&p != &page) continue;
    const int64_t now = nowMs_();
    for (RecordedClip& c : p.clips) {
      if (c.expiring || c.expired_time - now > kExpiringMs) continue;
      c.expiring = true;
      changed();
    }
  }
  current_ = page;
  current_.clips.clear();
  for (const RecordedClip& c : page.clips)
    if (!c.expiring) current_.clips.push_back(c);
}

namespace {

// The clip at t, or the nearer neighbour within tolerance (the earlier
// only when strictly nearer); a t before the first clip gives the first.
int nearestClip(const std::vector<RecordedClip>& clips, int64_t t, int64_t tolerance) {
  // Clips must be in time order, and t and tolerance are in seconds. With clips 100–200 and
  // 210–300 and a tolerance of 5, a t of 203 gives the first (3 s against 7) and 205 gives the
  // second, as a tie goes to the later one.
  const int n = static_cast<int>(clips.size());
  if (n == 0) return -1;
  // No tolerance applies here, however far ahead the first clip is; clipNear filters that case
  // out.
  if (t < clips[0].start_time / 1000) return 0;
  for (int i = 0; i < n; ++i) {
    const int64_t s = clips[i].start_time / 1000, e = clips[i].end_time / 1000;
    if (s <= t && t <= e) return i;
    if (t < s) {
      int64_t after = s - t;
      int64_t before = i > 0 ? t - clips[i - 1].end_time / 1000 : INT64_MAX;
      if (before <= tolerance && before < after) return i - 1;
      if (after <= tolerance) return i;
      if (before <= tolerance) return i - 1;
      return -1;
    }
  }
  return t - clips[n - 1].end_time / 1000 <= tolerance ? n - 1 : -1;
}

bool insideAny(const std::vector<OfflineRange>& ranges, int64_t t) {
  for (const OfflineRange& r : ranges)
    if (r.from <= t && t <= r.to) return true;
  return false;
}

}  // namespace

// The pointer leads into a page's clips and holds only until the pages or their clips change.
// offline must not be null; it is set only when no clip is found.
const RecordedClip* RecordingTimeline::findClipInPages(int64_t t, bool* offline) const {
  *offline = false;
  for (size_t i = 0; i < pages_.size(); ++i) {
    const RecordingPage& p = pages_[i];
    if (t < p.start / 1000 || t > p.end / 1000) continue;
    const RecordingPage* page = &p;
    // Early in a page and before its first clip: the recording that runs
    // into the page started in the older one.
    const bool early = t < p.start / 1000 + 60 && (p.clips.empty() || t < p.clips.front().start_time / 1000);
    // Pages run newest first, so the older neighbour is at i + 1. The offline answer still comes
    // from the page that holds t.
    if (early && i + 1 < pages_.size()) page = &pages_[i + 1];
    const int index = nearestClip(page->clips, t, kPagesGapToleranceS);
    if (index >= 0) return &page->clips[index];
    *offline = insideAny(p.offline, t);
    return nullptr;
  }
  return nullptr;
}

RecordingTimeline::TimeStatus RecordingTimeline::timeStatus(int64_t t) const {
  bool offline = false;
  const RecordedClip* clip = findClipInPages(t, &offline);
  // A clip wins over an offline range. Expiry is worked out again because the flag dates from when
  // the clip was parsed or its page last selected.
  if (clip) return clip->expiring || clip->expired_time - nowMs_() <= kExpiringMs ? TimeStatus::kExpired : TimeStatus::kClip;
  return offline ? TimeStatus::kOffline : TimeStatus::kStandby;
}

// The index is into current_.clips, which leaves out expiring clips, so it does not fit the page's
// own list. Here offline may be null.
int RecordingTimeline::findClipAt(int64_t t, bool* offline) const {
  const int index = nearestClip(current_.clips, t, kGapToleranceS);
  if (offline) *offline = index < 0 && insideAny(current_.offline, t);
  return index;
}

// The strip shows what each minute holds: a minute long before a page's
// first clip holds nothing, though playback from there would start at that
// clip.
const RecordedClip* RecordingTimeline::clipNear(int64_t t, bool* offline) const {
  const RecordedClip* clip = findClipInPages(t, offline);
  // Refuses a first clip that starts more than the tolerance after t. findClipInPages reported no
  // offline range because it had found that clip, so the range is looked up again below.
  if (!clip || t >= clip->start_time / 1000 - kPagesGapToleranceS) return clip;
  for (const RecordingPage& p : pages_)
    if (t >= p.start / 1000 && t <= p.end / 1000) *offline = insideAny(p.offline, t);
  return nullptr;
}
