// The hub camera's live feed from its recorder to its relay: a reader that
// joins starts at the newest key frame, follows the session live and sees
// its end; a reader that falls behind skips to a key frame instead of
// growing; a stop wakes a relay waiting for packets. And the relay's own
// clock over the feed's: a viewer's times start at 0 whatever the age of
// the recorder's session, and run on when another session takes over.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "devicehost/stream/LiveFeedReader.h"
#include "devicehost/stream/LivePacketFeed.h"
#include "devicehost/stream/RelayClock.h"
#include "support/Eventually.h"

namespace {

MediaPacketHeader headerOf(char kind, uint32_t time, size_t size) {
  MediaPacketHeader h;
  h.type = kind == 'K' ? MediaPacketHeader::kKeyFrame : kind == 'A' ? MediaPacketHeader::kAudio : MediaPacketHeader::kVideo;
  h.time = time;
  h.size = static_cast<uint32_t>(size);
  return h;
}

// Publishes a script of packets: one letter each (K key frame, V video, A
// audio), the time 40 ms apart from start, the payload naming the packet.
void publish(LivePacketFeed& feed, const std::string& script, uint32_t start, size_t size = 100) {
  uint32_t t = start;
  for (char kind : script) {
    std::string payload = std::string(1, kind) + std::to_string(t);
    payload.resize(std::max(size, payload.size()), '.');
    feed.publish(headerOf(kind, t, payload.size()), payload, t + 5'000'000'000ull);
    t += 40;
  }
}

// What a reader holds now, as "K0 V40 ..." (kind and time), and whether it
// then reports the end.
std::string drainFeed(LiveFeedReader& reader, bool* ended = nullptr) {
  std::string out;
  LivePacket p;
  LiveFeedReader::Read got;
  while ((got = reader.next(&p, 0)) == LiveFeedReader::Read::kPacket) {
    EXPECT_EQ(p.header.size, p.payload.size());
    EXPECT_EQ(p.rawTime, p.header.time + 5'000'000'000ull);
    out += (out.empty() ? "" : " ") + p.payload.substr(0, p.payload.find('.'));
  }
  if (ended) *ended = got == LiveFeedReader::Read::kEnd;
  return out;
}

LiveSession sessionOf(int width) {
  LiveSession s;
  s.description.width = static_cast<uint16_t>(width);
  s.videoExtradata = "sps";
  return s;
}

TEST(LivePacketFeed, AJoiningReaderStartsAtAKeyFrameAndFollowsLive) {
  using Join = LivePacketFeed::Join;
  struct Case {
    const char* name;
    Join join;
    std::string before;    // published before the reader joins
    std::string after;     // published after
    std::string expected;  // what the reader gets
  } cases[] = {
      {"mid-group", Join::kNewestKeyGroup, "VKVAKVAV", "VK", "K160 V200 A240 V280 V320 K360"},
      {"right after a key frame", Join::kNewestKeyGroup, "KVVK", "VA", "K120 V160 A200"},
      {"before any key frame: waits for one", Join::kNewestKeyGroup, "VAV", "VAKV", "K200 V240"},
      {"nothing yet", Join::kNewestKeyGroup, "", "KV", "K0 V40"},
      // A relay that shows the camera already: nothing it has shown again.
      {"at the next key frame, mid-group", Join::kNextKeyFrame, "KVAV", "VAKV", "K240 V280"},
      {"at the next key frame, right after one", Join::kNextKeyFrame, "VK", "VKA", "K120 A160"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LivePacketFeed feed;
    EXPECT_EQ(feed.subscribe(c.join), nullptr);  // no session: the relay reads the camera itself
    feed.open(sessionOf(1920));
    publish(feed, c.before, 0);
    std::shared_ptr<LiveFeedReader> reader = feed.subscribe(c.join);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->session().description.width, 1920);
    EXPECT_EQ(reader->session().videoExtradata, "sps");
    publish(feed, c.after, static_cast<uint32_t>(40 * c.before.size()));
    bool ended = true;
    EXPECT_EQ(drainFeed(*reader, &ended), c.expected);
    EXPECT_FALSE(ended);
  }
}

TEST(LivePacketFeed, TheSessionsEndReachesItsReadersAfterWhatTheyHold) {
  LivePacketFeed feed;
  feed.open(sessionOf(640));
  publish(feed, "KV", 0);
  std::shared_ptr<LiveFeedReader> first = feed.subscribe();
  feed.close();
  publish(feed, "KV", 80);  // between sessions: nobody takes it
  EXPECT_EQ(feed.subscribe(), nullptr);
  bool ended = false;
  EXPECT_EQ(drainFeed(*first, &ended), "K0 V40");
  EXPECT_TRUE(ended);

  // A new session ends the readers of the last one and keeps nothing of it.
  feed.open(sessionOf(640));
  publish(feed, "KV", 0);
  std::shared_ptr<LiveFeedReader> second = feed.subscribe();
  feed.open(sessionOf(1280));
  publish(feed, "V", 80);
  EXPECT_EQ(drainFeed(*second, &ended), "K0 V40");
  EXPECT_TRUE(ended);
  std::shared_ptr<LiveFeedReader> third = feed.subscribe();
  publish(feed, "VKV", 120);
  EXPECT_EQ(third->session().description.width, 1280);
  EXPECT_EQ(drainFeed(*third, &ended), "K160 V200");
  EXPECT_FALSE(ended);
}

TEST(LivePacketFeed, AReaderThatFallsBehindResumesAtAKeyFrame) {
  constexpr size_t kPacket = LiveFeedReader::kMaxQueuedBytes / 4;
  LivePacketFeed feed;
  feed.open(sessionOf(1920));
  std::shared_ptr<LiveFeedReader> slow = feed.subscribe();
  std::shared_ptr<LiveFeedReader> fast = feed.subscribe();
  // Four packets fill the bound; the fifth finds it full.
  publish(feed, "KVVV", 0, kPacket);
  EXPECT_EQ(drainFeed(*fast), "K0 V40 V80 V120");
  publish(feed, "VVKV", 160, kPacket);
  EXPECT_EQ(drainFeed(*fast), "V160 V200 K240 V280");
  EXPECT_EQ(drainFeed(*slow), "K240 V280");
  EXPECT_EQ(slow->dropped(), 6u);
  EXPECT_EQ(fast->dropped(), 0u);

  // A group past the feed's own bound is given up: a reader joining then
  // waits for the next key frame.
  const size_t big = LivePacketFeed::kMaxGroupBytes / 3 + 1;
  publish(feed, "K", 320, big);
  EXPECT_EQ(drainFeed(*fast), "K320");
  publish(feed, "VV", 360, big);
  EXPECT_EQ(drainFeed(*fast), "V360 V400");
  std::shared_ptr<LiveFeedReader> late = feed.subscribe();
  publish(feed, "VK", 440, 100);
  EXPECT_EQ(drainFeed(*late), "K480");
}

TEST(LivePacketFeed, ClosingAReaderWakesItsWait) {
  LivePacketFeed feed;
  feed.open(sessionOf(1920));
  publish(feed, "KV", 0);
  std::shared_ptr<LiveFeedReader> reader = feed.subscribe();
  EXPECT_EQ(drainFeed(*reader), "K0 V40");
  LivePacket p;
  EXPECT_EQ(reader->next(&p, 1), LiveFeedReader::Read::kNone);
  EXPECT_EQ(reader->waiting(), 0);
  std::future<LiveFeedReader::Read> waiting =
      std::async(std::launch::async, [&] { return reader->next(&p, 600'000); });
  // The close must find the reader inside its wait, or it shows nothing.
  ASSERT_TRUE(testsupport::eventually([&] { return reader->waiting() == 1; }));
  reader->close();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), LiveFeedReader::Read::kEnd);
  publish(feed, "VK", 80);
  EXPECT_EQ(reader->next(&p, 0), LiveFeedReader::Read::kEnd);
}

constexpr uint64_t kDay = 24ull * 3600 * 1000;

// The viewer's times: 0 at the relay's first packet, going on across each
// change of source and of a source's own clock, each track's rising across
// every change. A step: 'V' picture or 'A' sound, -1 for not sent.
TEST(RelayClock, CountsFromTheRelaysFirstPacketAcrossSources) {
  struct Step {
    bool newSource;    // this packet is the first of a source that took over
    char track;
    uint64_t source;   // the source's time
    int64_t now;       // when it is relayed
    int64_t relayed;   // the viewer's time, -1: not sent
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a recorder's session 49 days old",
       {{false, 'V', 49 * kDay, 7, 0}, {false, 'V', 49 * kDay + 40, 47, 40}, {false, 'V', 49 * kDay + 1000, 1007, 1000}}},
      {"sound timed ahead of the first key frame",
       {{false, 'V', 5000, 0, 0}, {false, 'A', 4980, 0, 0}, {false, 'V', 5040, 40, 40}, {false, 'A', 5020, 40, 20}}},
      {"the recorder's session ends: the relay's own goes on after the gap",
       {{false, 'V', 60 * kDay, 0, 0}, {false, 'V', 60 * kDay + 40, 40, 40}, {true, 'V', 120, 640, 640},
        {false, 'V', 160, 680, 680}, {false, 'A', 100, 680, 620}}},
      {"a take-over with no time between: 1 ms on",
       {{false, 'V', 0, 0, 0}, {false, 'V', 40, 40, 40}, {true, 'V', 9 * kDay, 40, 41}, {false, 'V', 9 * kDay + 40, 80, 81}}},
      {"back and forth",
       {{false, 'V', 3000, 100, 0}, {true, 'V', 50 * kDay, 2100, 2000}, {false, 'V', 50 * kDay + 500, 2600, 2500},
        {true, 'V', 7, 2800, 2700}}},
      // FFmpeg times each stream of an RTSP session from its own first
      // packet, then moves them onto the camera's clock at its first sender
      // report: here the pictures 2.2 s back. They go on from their last
      // time; the sound, ahead of them by as much, jumps on.
      {"the pictures re-timed at the camera's first sender report",
       {{false, 'V', 1013, 0, 0}, {false, 'A', 1088, 30, 75}, {false, 'V', 2213, 1200, 1200},
        {false, 'A', 2443, 1200, 1430}, {false, 'V', 13, 1240, 1240}, {false, 'A', 2507, 1260, 3734},
        {false, 'V', 53, 1280, 1280}}},
      {"the sound re-timed: it goes on, the pictures jump on",
       {{false, 'V', 1000, 0, 0}, {false, 'A', 1000, 0, 0}, {false, 'V', 2000, 1000, 1000},
        {false, 'A', 2000, 1000, 1000}, {false, 'A', 200, 1020, 1020}, {false, 'V', 2040, 1040, 2860}}},
      // The new source's sound begins before its first key frame, back
      // into what the viewer has heard of the old one.
      {"sound of the new source the viewer already has is not sent",
       {{false, 'V', 0, 0, 0}, {false, 'A', 30, 30, 30}, {false, 'A', 70, 70, 70}, {true, 'V', 1000, 80, 80},
        {false, 'A', 950, 80, -1}, {false, 'A', 990, 100, -1}, {false, 'A', 1000, 100, 80}, {false, 'V', 1040, 120, 120}}},
      {"a picture reordered for B-frames is no change of clock",
       {{false, 'V', 0, 0, 0}, {false, 'V', 120, 40, 120}, {false, 'V', 40, 80, 40}, {false, 'V', 80, 120, 80},
        {false, 'V', 240, 160, 240}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RelayClock clock;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.newSource) clock.startSource();
      uint64_t relayed = 0;
      const bool sent = clock.map(step.source, step.now,
                                  step.track == 'A' ? RelayClock::Track::kAudio : RelayClock::Track::kVideo, &relayed);
      EXPECT_EQ(sent ? static_cast<int64_t>(relayed) : -1, step.relayed) << "packet " << i;
    }
  }
}

}  // namespace
