/*
 * Exercises clip address forming, the paged list of recordings and the offline intervals, using
 * hand-built JSON replies and an injected clock in place of a network. A timeline test builds its
 * pages, lets a tick hand out queries, feeds back a reply that echoes the window of a page, and
 * then looks at pages, clips and revisions. Replies are matched by camera, tag and window, so the
 * helpers copy these from the page under test. Recording times are epoch milliseconds, while event
 * and offline times are epoch seconds.
 */
#include <gtest/gtest.h>

#include "core/base/JsonText.h"
#include "player/history/RecordedClipAddress.h"
#include "player/history/RecordingTimeline.h"

namespace {

// A whole number of seconds, so dividing by 1000 and multiplying back in the tests loses nothing.
constexpr int64_t kTimelineNow = 1'700'000'000'000;  // epoch ms

// The stores used by nearly all the tests. The bucket "s3bkt", which item() puts in each
// recording, is resolved through testStore; without it no address could be formed and the clips
// would be dropped from the page.
RecordedClipAddress::Config stores() {
  RecordedClipAddress::Config c;
  c.testStore = "http://127.0.0.1:18090";
  c.secondStoreBucket = "second";
  c.secondStore = "http://127.0.0.1:18091";
  return c;
}

// One recording as it appears in a list reply, with times in epoch ms. It expires a day after
// kTimelineNow, so it counts as playable; tests that need an expiring clip overwrite expired_time.
Json::Value item(int64_t start, int64_t end, const std::string& file = "a.fm") {
  Json::Value v;
  v["start_time"] = Json::Int64(start);
  v["end_time"] = Json::Int64(end);
  v["expired_time"] = Json::Int64(kTimelineNow + 86'400'000);
  v["bucket"] = "s3bkt";
  v["filename"] = file;
  v["camera_id"] = 11;
  return v;
}

// A successful list reply that echoes the window of the given page, which is how the timeline
// finds the page to fill. Pass forward = false for a reply that was scanned backwards.
Json::Value reply(const RecordingPage& page, const std::vector<Json::Value>& items, bool forward = true) {
  Json::Value v;
  v["status"] = 1;
  v["cameraId"] = 11;
  v["tag"] = "updateRecording";
  v["start"] = Json::Int64(page.start);
  v["end"] = Json::Int64(page.end);
  v["ScanIndexForward"] = forward;
  // Set even when there are no items, so that an empty reply still carries an array and not a
  // missing member.
  v["data"]["Items"] = Json::Value(Json::arrayValue);
  for (const auto& i : items) v["data"]["Items"].append(i);
  return v;
}

// The recordings queries (82) among a batch of requests.
std::vector<RecordingQuery> recordings(const std::vector<RecordingQuery>& requests) {
  // A tick can also return event queries (66), so a count over its whole result would not be a
  // count of pages asked.
  std::vector<RecordingQuery> out;
  for (const RecordingQuery& q : requests)
    if (q.cmd == 82) out.push_back(q);
  return out;
}

}  // namespace

// The rows show which part of the address each input decides. A slash stays in an S3 path but
// becomes %2F in the B2 query, and an empty protocol gives http. The buckets "s3bkt" and "second"
// go to the configured stores whatever storage is named. Refused are protocols other than http and
// https, buckets holding characters that would change the host part, and file names that are
// empty, start with ".." or hold control characters.
TEST(RecordedClipAddress, OnlySafeAddressesAreFormed) {
  struct Case {
    const char* storage;
    const char* protocol;
    const char* bucket;
    const char* file;
    bool ok;
    const char* host;
    const char* path;
  } cases[] = {
      {"googleDrive", "https", "", "id 1", true, "https://www.googleapis.com", "/drive/v3/files/id%201?alt=media"},
      {"B2", "https", "", "4_z/x", true, "https://f000.backblazeb2.com", "/b2api/v1/b2_download_file_by_id?fileId=4_z%2Fx"},
      {"S3", "https", "my.bucket", "cam/11_1.fm", true, "https://my.bucket", "/cam/11_1.fm"},
      {"S3", "", "my.bucket", "a.fm", true, "http://my.bucket", "/a.fm"},
      {"googleDrive", "https", "s3bkt", "a b.fm", true, "http://127.0.0.1:18090", "/a%20b.fm"},
      {"S3", "http", "second", "a.fm", true, "http://127.0.0.1:18091", "/a.fm"},
      {"S3", "http", "video0-x", "a.fm", true, "http://video0-x.s3-website.cn-north-1.amazonaws.com.cn", "/a.fm"},
      {"S3", "file", "b", "a.fm", false, "", ""},
      {"S3", "ftp", "b", "a.fm", false, "", ""},
      {"S3", "http", "evil.com/x@", "a.fm", false, "", ""},
      {"S3", "http", "evil.com:99", "a.fm", false, "", ""},
      {"S3", "http", "b", "../a b", false, "", ""},
      {"S3", "http", "b", "a/\x01.fm", false, "", ""},
      {"S3", "http", "b", "", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string host, path;
    bool ok = RecordedClipAddress::form(stores(), c.storage, c.protocol, c.bucket, c.file, &host, &path);
    EXPECT_EQ(ok, c.ok) << c.storage << " " << c.bucket << " " << c.file;
    // Host and path mean something only for an address that was formed and was meant to be; a
    // disagreement has already failed above.
    if (!ok || !c.ok) continue;
    EXPECT_EQ(host, c.host) << c.bucket;
    EXPECT_EQ(path, c.path) << c.bucket;
  }
  // Without a configured test store, "s3bkt" names nothing (a release build).
  std::string host, path;
  EXPECT_FALSE(RecordedClipAddress::form(RecordedClipAddress::Config{}, "S3", "http", "s3bkt", "a.fm", &host, &path));
  // Each character here is acceptable; the name is refused for its length alone.
  EXPECT_FALSE(RecordedClipAddress::form(stores(), "S3", "http", "b", std::string(1025, 'a'), &host, &path));
}

// Up to 13 h back, the newest page still ends now. At 14 h the window slides: the newest page ends
// 43199 s after the wanted time, which is 50400 - 43199 = 7201 s before now, and the wanted time
// falls into the sixth page. Three days back gives the same layout, only further in the past.
TEST(RecordingTimeline, PagesAreBuiltAroundTheWantedTimeAndAskedNearestFirst) {
  struct Case {
    int64_t agoSeconds;
    int64_t newestEnd;  // seconds before now
    int holder;         // the page holding the time, asked at once
  } cases[] = {{0, 0, 0}, {13 * 3600, 0, 6}, {14 * 3600, 14 * 3600 - 43199, 5}, {3 * 86400, 3 * 86400 - 43199, 5}};
  for (const Case& c : cases) {
    RecordingTimeline t(11, stores(), [] { return kTimelineNow; });
    const int64_t wanted = kTimelineNow / 1000 - c.agoSeconds;
    t.initPages(wanted);
    ASSERT_EQ(t.pages().size(), 12u);
    EXPECT_EQ(t.pages()[0].end, (kTimelineNow / 1000 - c.newestEnd) * 1000) << c.agoSeconds;
    // Both edges of a page belong to it, and neighbouring pages lie a second apart, so a whole
    // second matches one page at most.
    int holder = -1;
    for (int i = 0; i < 12; ++i)
      if (t.pages()[i].start <= wanted * 1000 && wanted * 1000 <= t.pages()[i].end) holder = i;
    EXPECT_EQ(holder, c.holder) << c.agoSeconds;
    auto first = recordings(t.tick(0.f));
    ASSERT_EQ(first.size(), 1u) << c.agoSeconds;
    EXPECT_EQ(first[0].start, t.pages()[holder].start);
    // The page holding the time has a neighbour on either side unless it is the newest, so the
    // next round yields two queries, or one.
    EXPECT_EQ(recordings(t.tick(1.f)).size(), holder == 0 ? 1u : 2u) << c.agoSeconds;
  }
}

// Several timelines are used because a page that has been answered no longer waits; each scenario
// needs its own page still in flight. They all read the same clock variable, so moving it moves
// time for all of them.
TEST(RecordingTimeline, RepliesGoToTheirOwnPageAndLateQueriesAreAskedAgain) {
  int64_t now = kTimelineNow;
  RecordingTimeline t(11, stores(), [&] { return now; });
  t.initPages(kTimelineNow / 1000);
  auto asked = recordings(t.tick(0.f));
  ASSERT_EQ(asked.size(), 1u);
  const RecordingPage newest = t.pages()[0];
  bool covers = false;
  // Another camera, a failure without status, then the page's own reply.
  Json::Value other = reply(newest, {item(newest.start, newest.start + 60'000)});
  // Tag and window match, so the camera id alone makes the reply ignored. The page keeps waiting,
  // and the good reply further down is still accepted.
  other["cameraId"] = 12;
  EXPECT_EQ(t.onRecordingList(other, &covers, kTimelineNow), RecordingTimeline::Reply::kIgnored);
  Json::Value bare = reply(newest, {});
  bare.removeMember("status");
  RecordingTimeline u(11, stores(), [&] { return now; });
  u.initPages(kTimelineNow / 1000);
  u.tick(0.f);
  EXPECT_EQ(u.onRecordingList(bare, &covers, kTimelineNow), RecordingTimeline::Reply::kNoStatus);
  // State 3 marks a failed query. It is tried on a timeline of its own so that the page of t stays
  // unanswered.
  EXPECT_EQ(u.pages()[0].queryState, 3);
  // The wanted time, 1 s into the page, lies inside the first item, which runs from 0 to 60 s;
  // that is what sets covers.
  Json::Value good = reply(newest, {item(newest.start, newest.start + 60'000), item(newest.start + 60'000, newest.start + 90'000, "../x")});
  EXPECT_EQ(t.onRecordingList(good, &covers, newest.start + 1000), RecordingTimeline::Reply::kHandled);
  EXPECT_TRUE(covers);
  EXPECT_EQ(t.pages()[0].clips.size(), 1u);  // the unsafe name is dropped
  // A page whose reply is late is asked again 2 s after its 20 s.
  now += 21'000;
  // A batch may hold queries for other pages too, so the page is recognised by its start.
  auto sameAsFirst = [&](const std::vector<RecordingQuery>& qs) {
    for (const auto& q : qs)
      if (q.start == newest.start) return true;
    return false;
  };
  RecordingTimeline late(11, stores(), [&] { return now; });
  // The clock goes back before the pages are built; otherwise the newest page would start 21 s
  // later than the one sameAsFirst compares with.
  now = kTimelineNow;
  late.initPages(kTimelineNow / 1000);
  ASSERT_TRUE(sameAsFirst(late.tick(0.f)));
  now += 21'000;
  // Two kinds of time are at work. The clock decides that the 20 s wait has run out, but the 2 s
  // pause before asking again is counted from the seconds passed to tick, so the clock need not
  // move between these two calls.
  EXPECT_FALSE(sameAsFirst(late.tick(0.f)));
  EXPECT_TRUE(sameAsFirst(late.tick(2.f)));
  // Items arriving with the page's echo but scanned backwards add nothing.
  RecordingTimeline w(11, stores(), [&] { return now; });
  w.initPages(kTimelineNow / 1000);
  w.tick(0.f);
  EXPECT_EQ(w.onRecordingList(reply(w.pages()[0], {item(1, 2)}, false), &covers, 0), RecordingTimeline::Reply::kHandled);
  EXPECT_TRUE(w.pages()[0].clips.empty());
}

// A time between two clips goes to the nearer one, up to 60 s away, and to the later one on a tie:
// 210 s is 50 s after the first clip's end at 160 and 50 s before the second's start at 260.
// Before the first clip the limit does not hold, so 10 s still finds it from 90 s away.
TEST(RecordingTimeline, TheClipAtATimeIsTheNearestWithinAMinute) {
  RecordingTimeline t(11, stores(), [] { return kTimelineNow; });
  t.initPages(kTimelineNow / 1000);
  t.tick(0.f);
  const RecordingPage page = t.pages()[0];
  const int64_t s = page.start;
  Json::Value expiring = item(s + 400'000, s + 460'000);
  // Only 5 s of life remain, too little to be played. Were this clip kept, 380 s would find it 20
  // s ahead instead of the clip that ended at 320.
  expiring["expired_time"] = Json::Int64(kTimelineNow + 5000);
  bool covers;
  t.onRecordingList(reply(page, {item(s + 100'000, s + 160'000), item(s + 260'000, s + 320'000), expiring}), &covers, 0);
  // Makes this the current page, which the playable clips and findClipAt below are taken from.
  ASSERT_TRUE(t.selectPageAt(s + 1000));
  EXPECT_EQ(t.playableClips().size(), 2u);  // the expiring clip is left out
  struct Case {
    int64_t second;
    int clip;
  } cases[] = {
      {s / 1000 + 10, 0},        // before the first clip
      {s / 1000 + 130, 0},       // inside
      {s / 1000 + 210, 1},       // as near to both: the later
      {s / 1000 + 200, 0},       // 40 s after, 60 s before
      {s / 1000 + 221, 1},       // 61 s after, 39 s before
      {s / 1000 + 380, 1},       // 60 s after the last
      {s / 1000 + 381, -1},      // 61 s after the last
  };
  for (const Case& c : cases) EXPECT_EQ(t.findClipAt(c.second), c.clip) << c.second - s / 1000;
  RecordingTimeline empty(11, stores(), [] { return kTimelineNow; });
  // No pages were built here, so a look-up must cope with having nothing to search.
  EXPECT_EQ(empty.findClipAt(kTimelineNow / 1000), -1);
}

// What the strip shows at a minute: the clip within 30 s, expiring ones
// too, and nothing long before a page's first clip (where playback would
// still start at that clip). The revision moves with the clips only.
TEST(RecordingTimeline, TheStripSeesEachMinutesOwnClipAndKnowsWhenClipsChange) {
  // clipNear is stricter than findClipAt: 10 s into the page finds nothing here, though findClipAt
  // would return the first clip. It is also called before any page has been selected, so it does
  // not depend on the current page.
  RecordingTimeline t(11, stores(), [] { return kTimelineNow; });
  t.initPages(kTimelineNow / 1000);
  t.tick(0.f);
  const RecordingPage page = t.pages()[0];
  const int64_t s = page.start;
  Json::Value expiring = item(s + 400'000, s + 460'000, "e.fm");
  expiring["expired_time"] = Json::Int64(kTimelineNow + 5000);
  // Revisions are compared only for being equal or different; nothing here relies on their order.
  const uint64_t before = t.revision();
  bool covers;
  t.onRecordingList(reply(page, {item(s + 100'000, s + 160'000), expiring}), &covers, 0);
  const uint64_t filled = t.revision();
  EXPECT_NE(filled, before);
  struct Case {
    int64_t second;  // into the page
    const char* path;
  } cases[] = {
      {10, nullptr},   // long before the first clip
      {69, nullptr},   // 31 s before it
      {75, "/a.fm"},   // 25 s before it
      {130, "/a.fm"},  {189, "/a.fm"}, {191, nullptr}, {430, "/e.fm"},
  };
  for (const Case& c : cases) {
    // Starts as true so that the check below proves clipNear writes the flag even when it finds no
    // clip.
    bool offline = true;
    const RecordedClip* clip = t.clipNear(s / 1000 + c.second, &offline);
    // No clip and no expected path both turn into an empty string, so one comparison covers both
    // kinds of row.
    EXPECT_EQ(clip ? clip->path : std::string(), c.path ? std::string(c.path) : std::string()) << c.second;
    if (!clip) EXPECT_FALSE(offline) << c.second;
  }
  // Looking a page up again changes no clip.
  ASSERT_TRUE(t.selectPageAt(s + 1000));
  // Taken after the first selection, which may itself move the revision; selecting within the same
  // page again must not.
  const uint64_t selected = t.revision();
  ASSERT_TRUE(t.selectPageAt(s + 2000));
  EXPECT_EQ(t.revision(), selected);
  RecordingTimeline other(11, stores(), [] { return kTimelineNow; });
  // Revisions differ between timelines too, so a viewer that keeps only the number notices when it
  // is given another timeline.
  EXPECT_NE(other.revision(), t.revision());
}

namespace {

// An event of a camera; unlike the times in item(), t is in epoch seconds.
Json::Value event(int64_t id, int64_t t, const std::string& name) {
  Json::Value v;
  v["id"] = Json::Int64(id);
  v["unixTimeStamp"] = Json::Int64(t);
  v["name"] = name;
  return v;
}

// An answer to an offline query, with its window in seconds and its events newest first. The limit
// matters: fewer events than that mean the whole window is known, while a full batch means older
// events may remain to be asked for.
Json::Value offlineReply(const std::string& tag, int64_t from, int64_t to, const std::vector<Json::Value>& events,
                         int limit = 120) {
  Json::Value v;
  v["status"] = 1;
  v["cameraId"] = 11;
  v["tag"] = tag;
  v["from"] = Json::Int64(from);
  v["to"] = Json::Int64(to);
  v["Limit"] = limit;
  v["eventList"] = Json::Value(Json::arrayValue);
  for (const auto& e : events) v["eventList"].append(e);
  return v;
}

// Plain pairs, so that whole lists of intervals can be compared at once.
std::vector<std::pair<int64_t, int64_t>> spans(const OfflineRanges& r) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const OfflineRange& x : r.ranges()) out.emplace_back(x.from, x.to);
  return out;
}

using Spans = std::vector<std::pair<int64_t, int64_t>>;

}  // namespace

// Each offline event pairs with the next newer event. In the first row the offline at 300 has
// none, so it runs to the end of the window, 1000, and the one at 100 ends with the online at 200.
// An offline followed by another offline gives no interval, and a lone online has no known
// beginning. The case of the letters in the name does not matter.
TEST(OfflineRanges, OfflineAndOnlineEventsPairIntoIntervals) {
  struct Case {
    const char* name;
    std::vector<Json::Value> events;  // newest first
    Spans ranges;
  } cases[] = {
      {"off, on, off",
       {event(3, 300, "camera offline"), event(2, 200, "camera online"), event(1, 100, "Camera Offline")},
       {{300, 1000}, {100, 200}}},
      {"two offs in a row", {event(2, 300, "camera offline"), event(1, 200, "camera offline")}, {{300, 1000}}},
      {"online only", {event(1, 300, "camera online")}, {}},
      {"on, off", {event(2, 300, "camera online"), event(1, 100, "camera offline")}, {{100, 300}}},
  };
  for (const Case& c : cases) {
    OfflineRanges r(11);
    ASSERT_FALSE(r.query(0, 1000, "OfflineEvents").empty());
    int64_t older = 0;
    EXPECT_TRUE(r.onReply(offlineReply("OfflineEvents", 0, 1000, c.events), 0, &older)) << c.name;
    EXPECT_EQ(spans(r), c.ranges) << c.name;
    EXPECT_EQ(older, 0) << c.name;  // fewer than the limit: everything since 0 is known
  }
}

TEST(OfflineRanges, BatchesJoinAtTheirEdgesAndOneQueryIsInFlight) {
  OfflineRanges r(11);
  const std::string body = r.query(0, 1000, "OfflineEvents");
  ASSERT_FALSE(body.empty());
  EXPECT_TRUE(r.query(0, 1000, "LastOfflineEvents").empty());  // one in flight: dropped
  // 4.9 s is short of the wait and 0.2 s more passes it; the repeated body is the same as the
  // first, so its window does not move with time.
  EXPECT_TRUE(r.tick(4.9f).empty());
  EXPECT_EQ(r.tick(0.2f), body);  // asked again after 5 s
  int64_t older = 0;
  Json::Value other = offlineReply("OfflineEvents", 0, 1000, {event(1, 900, "camera offline")});
  other["cameraId"] = 12;
  // The refused reply leaves the query in flight, so the real one is still accepted next.
  EXPECT_FALSE(r.onReply(other, 0, &older));
  // A full first batch: the older events are asked for next.
  EXPECT_TRUE(r.onReply(offlineReply("OfflineEvents", 0, 1000,
                                     {event(4, 900, "camera offline"), event(3, 500, "camera offline")}, 2),
                        100, &older));
  // Two events fill the limit of 2. The offline at 900 runs to the window's end; the one at 500 is
  // followed by another offline and gives nothing. Knowledge therefore reaches back to 500 only,
  // and the next window to ask for ends one second earlier, at 499.
  EXPECT_EQ(spans(r), (Spans{{900, 1000}}));
  EXPECT_EQ(r.earliestCovered(), 500);
  EXPECT_EQ(older, 499);
  // Older: the camera came back at 450 after going off at 400; the oldest
  // known event was an offline one, so 300's offline joins no range.
  ASSERT_FALSE(r.query(100, 499, "BackOfflineEvents").empty());
  EXPECT_TRUE(r.onReply(offlineReply("BackOfflineEvents", 100, 499,
                                     {event(2, 450, "camera online"), event(1, 400, "camera offline")}),
                        100, &older));
  EXPECT_EQ(spans(r), (Spans{{900, 1000}, {400, 450}}));
  // Two events are fewer than the default limit, so the window is known down to its start, 100,
  // and not just to the oldest event at 400.
  EXPECT_EQ(r.earliestCovered(), 100);
  // Newer: the camera offline since 900 is back at 1100 and off again at 1200.
  ASSERT_FALSE(r.query(1001, 1500, "LastOfflineEvents").empty());
  EXPECT_TRUE(r.onReply(offlineReply("LastOfflineEvents", 1001, 1500,
                                     {event(6, 1200, "camera offline"), event(5, 1100, "camera online")}),
                        100, &older));
  // The online event at 1100 lengthens the interval that had been cut at 1000, the edge of the
  // first batch, rather than starting another. The offline at 1200 then runs to the end of this
  // window, 1500.
  EXPECT_EQ(spans(r), (Spans{{1200, 1500}, {900, 1100}, {400, 450}}));
  // Nothing new while offline: the range runs to the end of the window
  // asked (a list without events names no end).
  ASSERT_FALSE(r.query(1501, 1800, "AddOfflineEvents").empty());
  EXPECT_TRUE(r.onReply(offlineReply("AddOfflineEvents", 1400, 1800, {}), 100, &older));
  // The interval open at 1500 grows to 1800, although the reply's window begins at 1400 and not at
  // the 1501 that was asked.
  EXPECT_EQ(spans(r).front(), (std::pair<int64_t, int64_t>{1200, 1800}));
}

namespace {

// Motion events for the clips of a page, whose window is turned from ms into seconds. They all
// share one id, so only their times tell them apart. A status of 0 makes it a failed reply.
Json::Value clipEvents(const RecordingPage& page, const std::vector<int64_t>& seconds, int status = 1) {
  Json::Value v;
  v["status"] = status;
  v["cameraId"] = 11;
  v["tag"] = "CurVideoData";
  v["from"] = Json::Int64(page.start / 1000);
  v["to"] = Json::Int64(page.end / 1000);
  v["eventList"] = Json::Value(Json::arrayValue);
  for (int64_t s : seconds) v["eventList"].append(event(1, s, "motion"));
  return v;
}

// The result points into qs. Given a temporary vector it is good only within the same expression,
// for a comparison with nullptr; to read the query, keep the vector in a variable.
const RecordingQuery* findQuery(const std::vector<RecordingQuery>& qs, int cmd, const std::string& tag) {
  for (const RecordingQuery& q : qs)
    if (q.cmd == cmd && q.tag == tag) return &q;
  return nullptr;
}

}  // namespace

TEST(RecordingTimeline, ClipEventsMarkTheirClipsAndReachTheCurrentPage) {
  int64_t now = kTimelineNow;
  RecordingTimeline t(11, stores(), [&] { return now; });
  t.initPages(kTimelineNow / 1000);
  t.tick(0.f);
  const RecordingPage page = t.pages()[0];
  const int64_t s = page.start;
  bool covers;
  t.onRecordingList(reply(page, {item(s + 100'000, s + 160'000), item(s + 160'000, s + 220'000),
                                 item(s + 400'000, s + 460'000)}),
                    &covers, 0);
  ASSERT_TRUE(t.selectPageAt(s + 1000));
  std::vector<RecordingQuery> asked = t.takeRequests();
  const RecordingQuery* q = findQuery(asked, 66, "CurVideoData");
  ASSERT_NE(q, nullptr);
  Json::Value body = stringToJson(q->body);
  // The page's window is in ms but the event query asks in seconds.
  EXPECT_EQ(body["from"].asInt64(), s / 1000);
  EXPECT_EQ(body["to"].asInt64(), page.end / 1000);
  EXPECT_TRUE(body["dir"].asBool());
  // Another camera's events are not this page's.
  Json::Value other = clipEvents(page, {s / 1000 + 130});
  other["cameraId"] = 12;
  t.onEventList(other);
  // State 1 means asked and still waiting, 2 answered, 3 failed.
  EXPECT_EQ(t.pages()[0].eventsState, 1);
  // 159 s lies in the first clip and within 2 s of the second: both take
  // it; 300 s lies in no clip.
  t.onEventList(clipEvents(page, {s / 1000 + 159, s / 1000 + 300}));
  EXPECT_EQ(t.pages()[0].eventsState, 2);
  // 159 s is inside the first clip, 100 to 160, and 1 s before the second, which starts at 160. An
  // event near a seam thus marks both sides.
  EXPECT_EQ(t.pages()[0].clips[0].event_time, s + 159'000);
  EXPECT_EQ(t.pages()[0].clips[1].event_time, s + 159'000);
  EXPECT_EQ(t.pages()[0].clips[2].event_time, 0);
  // The current page is a copy of its own: events reach the page in the list first, and the
  // current page and its playable clips at the next tick.
  EXPECT_NE(t.currentPage().eventsState, 2);
  t.tick(0.f);
  EXPECT_EQ(t.currentPage().eventsState, 2);
  EXPECT_EQ(t.playableClips()[0].event_time, s + 159'000);
}

TEST(RecordingTimeline, UnansweredOrFailedEventQueriesAreAskedAgainOrMarkedFailed) {
  int64_t now = kTimelineNow;
  RecordingTimeline t(11, stores(), [&] { return now; });
  t.initPages(kTimelineNow / 1000);
  t.tick(0.f);
  const RecordingPage page = t.pages()[0];
  bool covers;
  t.onRecordingList(reply(page, {item(page.start + 1000, page.start + 60'000)}), &covers, 0);
  // Throws away the first event query, so that one found after the clock has moved must be a
  // repeat.
  t.takeRequests();
  now += 21'000;
  // Unlike a late recordings query, this one is repeated by the very tick that sees its wait has
  // run out, with no further pause.
  EXPECT_NE(findQuery(t.tick(0.f), 66, "CurVideoData"), nullptr);
  t.onEventList(clipEvents(page, {}, 0));
  EXPECT_EQ(t.pages()[0].eventsState, 3);
  // An empty page has no events to wait for.
  RecordingTimeline e(11, stores(), [&] { return now; });
  e.initPages(kTimelineNow / 1000);
  e.tick(0.f);
  e.onRecordingList(reply(e.pages()[0], {}), &covers, 0);
  // Counts as answered at once, without a query, so nothing waits for events that cannot come.
  EXPECT_EQ(e.pages()[0].eventsState, 2);
  EXPECT_EQ(findQuery(e.takeRequests(), 66, "CurVideoData"), nullptr);
}

TEST(RecordingTimeline, TheStatusAtATimeSaysExpiredOfflineOrStandby) {
  RecordingTimeline t(11, stores(), [] { return kTimelineNow; });
  t.initPages(kTimelineNow / 1000);
  t.tick(0.f);
  const RecordingPage page = t.pages()[0];
  const int64_t s = page.start, s1 = s / 1000;
  Json::Value expiring = item(s + 400'000, s + 460'000);
  // Ten seconds of life left already count as expired in timeStatus.
  expiring["expired_time"] = Json::Int64(kTimelineNow + 10'000);
  bool covers;
  t.onRecordingList(reply(page, {item(s + 100'000, s + 160'000), expiring}), &covers, 0);
  int64_t older = 0;
  // Offline from 800 to 1000 s into the page, well away from both clips, so that 900 falls inside
  // the interval and 1100 after it.
  t.onEventList(offlineReply("OfflineEvents", 0, kTimelineNow / 1000,
                             {event(2, s1 + 1000, "camera online"), event(1, s1 + 800, "camera offline")}));
  (void)older;
  ASSERT_TRUE(t.selectPageAt(s + 1000));
  struct Case {
    int64_t second;
    RecordingTimeline::TimeStatus status;
  } cases[] = {
      {s1 + 130, RecordingTimeline::TimeStatus::kClip},
      {s1 + 190, RecordingTimeline::TimeStatus::kClip},     // 30 s after a clip
      {s1 + 191, RecordingTimeline::TimeStatus::kStandby},  // 31 s after
      {s1 + 430, RecordingTimeline::TimeStatus::kExpired},
      {s1 + 900, RecordingTimeline::TimeStatus::kOffline},
      {s1 + 1100, RecordingTimeline::TimeStatus::kStandby},
  };
  for (const Case& c : cases) EXPECT_EQ(t.timeStatus(c.second), c.status) << c.second - s1;
  bool offline = false;
  // More than a minute past the last playable clip, so there is no clip; the second argument tells
  // that the camera was offline then.
  EXPECT_EQ(t.findClipAt(s1 + 900, &offline), -1);
  EXPECT_TRUE(offline);
}

// Selecting the page at index 8 moves it to index 5: the three newest pages drop out and three
// older ones are added behind the former oldest.
TEST(RecordingTimeline, TheWindowOfPagesStaysCentredOnTheCurrentPage) {
  RecordingTimeline t(11, stores(), [] { return kTimelineNow; });
  t.initPages(kTimelineNow / 1000);
  const int64_t ninth = t.pages()[8].start;
  const int64_t oldest = t.pages()[11].start;
  const int generation = t.currentGeneration();
  ASSERT_TRUE(t.selectPageAt(ninth + 1000));
  // Selecting another page changes the generation, so a value taken earlier shows that it is out
  // of date.
  EXPECT_NE(t.currentGeneration(), generation);
  ASSERT_EQ(t.pages().size(), 12u);
  EXPECT_EQ(t.pages()[5].start, ninth);  // now the sixth
  EXPECT_EQ(t.pages()[11].start, oldest - 3 * RecordingTimeline::kPageMs);
  EXPECT_EQ(t.pages()[11].end, t.pages()[10].start - 1000);
  // Pages that follow each other without gaps, the new ones still to ask.
  for (int i = 0; i + 1 < 12; ++i) EXPECT_EQ(t.pages()[i + 1].end, t.pages()[i].start - 1000) << i;
  // The pages just added have not been asked for yet.
  EXPECT_EQ(t.pages()[11].queryState, 0);
  // Back to the newest: newer pages come back up to now, no further.
  ASSERT_TRUE(t.selectPageAt(t.pages()[0].end));
  EXPECT_EQ(t.pages()[0].end, kTimelineNow);
  // The page that was at the front began five pages after the ninth. Only three newer pages fit
  // before now, so it ends up fourth and not in the usual sixth place.
  EXPECT_EQ(t.pages()[3].start, ninth + 5 * RecordingTimeline::kPageMs);
}

// Pages built at kTimelineNow; 200 s later, live, a page holding now is added in
// front (the former newest becomes the second).
void addPageHoldingNow(RecordingTimeline& t, int64_t& now, const std::vector<Json::Value>& secondItems) {
  // The order matters: the former newest page gets its reply before the clock moves on, so it is
  // already answered when the new page appears in front of it. A failed ASSERT in here leaves only
  // this helper, not the calling test.
  now = kTimelineNow;
  t.initPages(kTimelineNow / 1000);
  t.tick(0.f);
  bool covers;
  t.onRecordingList(reply(t.pages()[0], secondItems), &covers, 0);
  now = kTimelineNow + 200'000;
  // Steps over the whole refresh interval in one go; the second argument says that playback is
  // live.
  t.tick(RecordingTimeline::kRefreshS + 0.5f, true);
  ASSERT_EQ(t.pages()[0].start, kTimelineNow + 1000);
  // The new page counts as answered from the start though it holds no clips; it is filled by
  // "updateAdd" queries instead.
  ASSERT_EQ(t.pages()[0].queryState, 2);
}

// A reply to a query that extends a page. Its start is given separately because such a query may
// begin inside the page, while its end is still the page's end.
Json::Value addReply(const RecordingPage& page, int64_t start, const std::vector<Json::Value>& items) {
  Json::Value v = reply(page, items);
  v["tag"] = "updateAdd";
  v["start"] = Json::Int64(start);
  return v;
}

TEST(RecordingTimeline, TheNewestPageGrowsEveryThirtySecondsIntoItsOwnWindow) {
  int64_t now = kTimelineNow;
  RecordingTimeline t(11, stores(), [&] { return now; });
  addPageHoldingNow(t, now, {});
  RecordingPage newest = t.pages()[0];
  bool covers;
  // The newest page's last clip ended 120 s ago: its tail is asked.
  t.onRecordingList(addReply(newest, newest.start, {item(kTimelineNow + 20'000, kTimelineNow + 80'000, "a.fm")}),
                    &covers, 0);
  ASSERT_EQ(t.pages()[0].clips.size(), 1u);
  const RecordingQuery* add = nullptr;
  std::vector<RecordingQuery> asked = t.tick(0.f, true);  // the check runs again at once
  add = findQuery(asked, 82, "updateAdd");
  ASSERT_NE(add, nullptr);
  // One second before the last clip's end at 80 s, so the answer may bring that clip again; the
  // reply below does, and the clip must not be added twice.
  EXPECT_EQ(add->start, kTimelineNow + 79'000);
  EXPECT_EQ(add->end, newest.end);
  // The reply adds only clips newer than the page's last.
  t.onRecordingList(addReply(newest, add->start, {item(kTimelineNow + 20'000, kTimelineNow + 80'000, "a.fm"),
                                                  item(kTimelineNow + 100'000, kTimelineNow + 190'000, "b.fm")}),
                    &covers, 0);
  ASSERT_EQ(t.pages()[0].clips.size(), 2u);
  EXPECT_EQ(t.pages()[0].clips[1].path, "/b.fm");
  // A clip added later needs its motion events as well, so the page's events are asked for again.
  EXPECT_NE(findQuery(t.takeRequests(), 66, "CurVideoData"), nullptr);
}

// While the new front page is empty, the border between the two pages moves back to the end of the
// second page's last clip, 30 s before kTimelineNow. The second page then ends 1 ms before that
// point and the front page starts on it, so the two windows neither overlap nor leave a gap.
TEST(RecordingTimeline, AnEmptyNewestPageMovesItsBoundaryAndEachPageIsAskedOverItsOwnWindow) {
  int64_t now = kTimelineNow;
  RecordingTimeline e(11, stores(), [&] { return now; });
  addPageHoldingNow(e, now, {item(kTimelineNow - 100'000, kTimelineNow - 30'000, "c.fm")});
  // A copy from before the border moves: its start stays valid, but its end is out of date after
  // the tick.
  const RecordingPage second = e.pages()[1];
  std::vector<RecordingQuery> grow;
  for (const RecordingQuery& q : e.tick(0.f, true))
    if (q.tag == "updateAdd") grow.push_back(q);
  // The second page's query comes first, then the front page's.
  ASSERT_EQ(grow.size(), 2u);
  EXPECT_EQ(grow[0].start, second.start);
  EXPECT_EQ(grow[0].end, kTimelineNow - 30'000 - 1);
  EXPECT_EQ(e.pages()[1].end, kTimelineNow - 30'000 - 1);
  EXPECT_EQ(grow[1].start, kTimelineNow - 30'000);
  EXPECT_EQ(grow[1].end, e.pages()[0].end);
  // A reply over the second page's window lands in the second page.
  bool covers;
  // The page is read afresh because the reply must echo its new end. "d.fm" starts 500 ms after
  // the border, within the front page's time, yet it goes to the second page: the window of the
  // reply decides, not the time of the clip. "c.fm" is already there and is not added again.
  e.onRecordingList(addReply(e.pages()[1], grow[0].start, {item(kTimelineNow - 100'000, kTimelineNow - 30'000, "c.fm"),
                                                          item(kTimelineNow - 29'500, kTimelineNow - 29'100, "d.fm")}),
                    &covers, 0);
  EXPECT_EQ(e.pages()[1].clips.size(), 2u);
  EXPECT_TRUE(e.pages()[0].clips.empty());
}

// Asks over all time from 0 to now with a limit of one item, and takes that item's start as the
// earliest recording, in ms. The reply carries no window, so its tag alone tells what it answers.
TEST(RecordingTimeline, TheOldestRecordingsStartIsAskedAndKept) {
  RecordingTimeline t(11, stores(), [] { return kTimelineNow; });
  t.queryRecordingStartTime();
  std::vector<RecordingQuery> asked = t.takeRequests();
  ASSERT_EQ(asked.size(), 1u);
  Json::Value body = stringToJson(asked[0].body);
  EXPECT_EQ(body["start"].asInt64(), 0);
  EXPECT_EQ(body["end"].asInt64(), kTimelineNow);
  EXPECT_EQ(body["Limit"].asInt(), 1);
  Json::Value v;
  v["status"] = 1;
  v["cameraId"] = 11;
  v["tag"] = "getRecordingStartTime";
  v["data"]["Items"].append(item(kTimelineNow - 86'400'000, kTimelineNow - 86'300'000));
  bool covers;
  t.onRecordingList(v, &covers, 0);
  EXPECT_EQ(t.earliestRecording(), kTimelineNow - 86'400'000);
}
