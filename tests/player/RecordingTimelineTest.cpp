#include <gtest/gtest.h>

#include "core/base/JsonText.h"
#include "player/RecordedClipAddress.h"
#include "player/RecordingTimeline.h"

namespace {

constexpr int64_t kNow = 1'700'000'000'000;  // epoch ms

RecordedClipAddress::Config stores() {
  RecordedClipAddress::Config c;
  c.testStore = "http://127.0.0.1:18090";
  c.secondStoreBucket = "second";
  c.secondStore = "http://127.0.0.1:18091";
  return c;
}

Json::Value item(int64_t start, int64_t end, const std::string& file = "a.fm") {
  Json::Value v;
  v["start_time"] = Json::Int64(start);
  v["end_time"] = Json::Int64(end);
  v["expired_time"] = Json::Int64(kNow + 86'400'000);
  v["bucket"] = "s3bkt";
  v["filename"] = file;
  v["camera_id"] = 11;
  return v;
}

Json::Value reply(const RecordingPage& page, const std::vector<Json::Value>& items, bool forward = true) {
  Json::Value v;
  v["status"] = 1;
  v["cameraId"] = 11;
  v["tag"] = "updateRecording";
  v["start"] = Json::Int64(page.start);
  v["end"] = Json::Int64(page.end);
  v["ScanIndexForward"] = forward;
  v["data"]["Items"] = Json::Value(Json::arrayValue);
  for (const auto& i : items) v["data"]["Items"].append(i);
  return v;
}

}  // namespace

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
    if (!ok || !c.ok) continue;
    EXPECT_EQ(host, c.host) << c.bucket;
    EXPECT_EQ(path, c.path) << c.bucket;
  }
  // Without a configured test store, "s3bkt" names nothing (a release build).
  std::string host, path;
  EXPECT_FALSE(RecordedClipAddress::form(RecordedClipAddress::Config{}, "S3", "http", "s3bkt", "a.fm", &host, &path));
  EXPECT_FALSE(RecordedClipAddress::form(stores(), "S3", "http", "b", std::string(1025, 'a'), &host, &path));
}

TEST(RecordingTimeline, PagesAreBuiltAroundTheWantedTimeAndAskedNearestFirst) {
  struct Case {
    int64_t agoSeconds;
    int64_t newestEnd;  // seconds before now
    int holder;         // the page holding the time, asked at once
  } cases[] = {{0, 0, 0}, {13 * 3600, 0, 6}, {14 * 3600, 14 * 3600 - 43199, 5}, {3 * 86400, 3 * 86400 - 43199, 5}};
  for (const Case& c : cases) {
    RecordingTimeline t(11, stores(), [] { return kNow; });
    const int64_t wanted = kNow / 1000 - c.agoSeconds;
    t.initPages(wanted);
    ASSERT_EQ(t.pages().size(), 12u);
    EXPECT_EQ(t.pages()[0].end, (kNow / 1000 - c.newestEnd) * 1000) << c.agoSeconds;
    int holder = -1;
    for (int i = 0; i < 12; ++i)
      if (t.pages()[i].start <= wanted * 1000 && wanted * 1000 <= t.pages()[i].end) holder = i;
    EXPECT_EQ(holder, c.holder) << c.agoSeconds;
    auto first = t.tick(0.f);
    ASSERT_EQ(first.size(), 1u) << c.agoSeconds;
    EXPECT_EQ(first[0].start, t.pages()[holder].start);
    EXPECT_EQ(t.tick(1.f).size(), holder == 0 ? 1u : 2u) << c.agoSeconds;
  }
}

TEST(RecordingTimeline, RepliesGoToTheirOwnPageAndLateQueriesAreAskedAgain) {
  int64_t now = kNow;
  RecordingTimeline t(11, stores(), [&] { return now; });
  t.initPages(kNow / 1000);
  auto asked = t.tick(0.f);
  ASSERT_EQ(asked.size(), 1u);
  const RecordingPage newest = t.pages()[0];
  bool covers = false;
  // Another camera, a failure without status, then the page's own reply.
  Json::Value other = reply(newest, {item(newest.start, newest.start + 60'000)});
  other["cameraId"] = 12;
  EXPECT_EQ(t.onRecordingList(other, &covers, kNow), RecordingTimeline::Reply::kIgnored);
  Json::Value bare = reply(newest, {});
  bare.removeMember("status");
  RecordingTimeline u(11, stores(), [&] { return now; });
  u.initPages(kNow / 1000);
  u.tick(0.f);
  EXPECT_EQ(u.onRecordingList(bare, &covers, kNow), RecordingTimeline::Reply::kNoStatus);
  EXPECT_EQ(u.pages()[0].queryState, 3);
  Json::Value good = reply(newest, {item(newest.start, newest.start + 60'000), item(newest.start + 60'000, newest.start + 90'000, "../x")});
  EXPECT_EQ(t.onRecordingList(good, &covers, newest.start + 1000), RecordingTimeline::Reply::kHandled);
  EXPECT_TRUE(covers);
  EXPECT_EQ(t.pages()[0].clips.size(), 1u);  // the unsafe name is dropped
  // A page whose reply is late is asked again 2 s after its 20 s.
  now += 21'000;
  auto sameAsFirst = [&](const std::vector<RecordingQuery>& qs) {
    for (const auto& q : qs)
      if (q.start == newest.start) return true;
    return false;
  };
  RecordingTimeline late(11, stores(), [&] { return now; });
  now = kNow;
  late.initPages(kNow / 1000);
  ASSERT_TRUE(sameAsFirst(late.tick(0.f)));
  now += 21'000;
  EXPECT_FALSE(sameAsFirst(late.tick(0.f)));
  EXPECT_TRUE(sameAsFirst(late.tick(2.f)));
  // Items arriving with the page's echo but scanned backwards add nothing.
  RecordingTimeline w(11, stores(), [&] { return now; });
  w.initPages(kNow / 1000);
  w.tick(0.f);
  EXPECT_EQ(w.onRecordingList(reply(w.pages()[0], {item(1, 2)}, false), &covers, 0), RecordingTimeline::Reply::kHandled);
  EXPECT_TRUE(w.pages()[0].clips.empty());
}

TEST(RecordingTimeline, TheClipAtATimeIsTheNearestWithinAMinute) {
  RecordingTimeline t(11, stores(), [] { return kNow; });
  t.initPages(kNow / 1000);
  t.tick(0.f);
  const RecordingPage page = t.pages()[0];
  const int64_t s = page.start;
  Json::Value expiring = item(s + 400'000, s + 460'000);
  expiring["expired_time"] = Json::Int64(kNow + 5000);
  bool covers;
  t.onRecordingList(reply(page, {item(s + 100'000, s + 160'000), item(s + 260'000, s + 320'000), expiring}), &covers, 0);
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
  RecordingTimeline empty(11, stores(), [] { return kNow; });
  EXPECT_EQ(empty.findClipAt(kNow / 1000), -1);
}
