// The hub relay beside the camera's recorder: a viewer starts from the
// recorder's session, keeps the relay's own clock whatever that session's
// age, and goes on watching from a session of the relay's own when the
// recorder's ends, handing back once a recorder reads the camera again.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "devicehost/HubRelayFixture.h"

namespace hubrelay {

// A camera the hub records: its first viewer is served from the recorder's
// session, starting with the newest key frame the recorder read (no second
// session, no wait for the camera's next key frame). When recording stops
// the recorder and its session go, and the viewer goes on watching from a
// session of the relay's own; when it starts again, the relay gives its
// session up for the new recorder's.
TEST_F(HubRelayTest, AViewerOfARecordedCameraStartsFromTheRecorderAndOutlivesIt) {
  RtspCamera camera;
  // Interleaved: every picture of half a minute is decoded and counted.
  ASSERT_TRUE(camera.start(true)) << "the RTSP camera did not start (scripts/setup.sh installs GStreamer)";
  testsupport::WritableHome home;  // the recorder's upload spool
  addCamera(camera.port);
  AccountData::getInstance()->setRecordingType(kRecordingS3Local);
  HubContral::setServerPort(0);
  HubContral* hub = HubContral::getInstance();
  for (int i = 0; i < 21; ++i) hub->updateData(0.1f);  // the management pass starts the recorder
  EncryptVideoB2Client* recorder = hub->hubRecorder(kRelayCamera);
  ASSERT_NE(recorder, nullptr);
  // The recorder has read a key frame and more.
  ASSERT_TRUE(eventually([&] { return recorder->packetsWritten() > 40; }, 30000));

  start(kViewerA);
  EXPECT_EQ(answersTo(kViewerA), 1);
  EncryptVideoClient* relay = hub->hubRelay(kRelayCamera);
  ASSERT_NE(relay, nullptr);
  int headers = 0, adts = 0;
  ASSERT_TRUE(eventually([&] { return received(kViewerA, &headers, &adts).keyRecords >= 2; }, 30000));
  EXPECT_TRUE(relay->readsFeed());
  EXPECT_EQ(relay->ownSessions(), 0);
  EXPECT_EQ(headers, 1);
  std::vector<uint8_t> kinds = messageKinds(kViewerA);
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[0], CameraChannelPacket::kStreamHeader);
  EXPECT_EQ(kinds[1], CameraChannelPacket::kKeyUnit);
  clipfeeder::Collected got = received(kViewerA, &headers, &adts);
  EXPECT_GT(got.audioRecords, 0);
  EXPECT_EQ(adts, got.audioRecords);
  std::vector<uint32_t> keyTimes = parts(kViewerA).at(0).keyUnitTimes;
  ASSERT_FALSE(keyTimes.empty());
  EXPECT_EQ(keyTimes[0], 0u) << "the viewer's times count from the relay's first packet";

  // Recording switched off: the recorder goes at the next pass, its session
  // with it; the relay opens one of its own and the pictures go on.
  AccountData::getInstance()->setRecordingType(1);
  // Looked up afresh: a relay that ended is freed at the next tick.
  auto relayNow = [&] { return hub->hubRelay(kRelayCamera); };
  ASSERT_TRUE(eventually([&] {
    tickWatching(kViewerA);
    return hub->hubRecorder(kRelayCamera) == nullptr && relayNow() == relay && relay->ownSessions() == 1;
  }, 30000));
  const int keysBefore = received(kViewerA, &headers, &adts).keyRecords;
  ASSERT_TRUE(eventually([&] {
    tickWatching(kViewerA);
    return received(kViewerA, &headers, &adts).keyRecords >= keysBefore + 2;
  }, 30000));
  EXPECT_FALSE(toldToStop(kViewerA));
  ASSERT_EQ(relayNow(), relay);
  EXPECT_FALSE(relay->readsFeed());

  // Recording on again: a new recorder, and the relay reads its session
  // from its next key frame on, its own closed.
  AccountData::getInstance()->setRecordingType(kRecordingS3Local);
  ASSERT_TRUE(eventually([&] {
    tickWatching(kViewerA);
    return relayNow() == relay && relay->readsFeed();
  }, 30000));
  const int keysAgain = received(kViewerA, &headers, &adts).keyRecords;
  ASSERT_TRUE(eventually([&] {
    tickWatching(kViewerA);
    // Past the new session's first sender report.
    return received(kViewerA, &headers, &adts).keyRecords >= keysAgain + 4;
  }, 30000));
  ASSERT_EQ(relayNow(), relay);
  EXPECT_EQ(relay->ownSessions(), 1);
  EXPECT_FALSE(toldToStop(kViewerA));

  // One stream through both changes: the camera describes itself alike in
  // every session, so no second header; every picture decodes, and the
  // clock runs on at each change (a session's first key frame opens a
  // segment whatever its time). The pictures' times and the sound's rise
  // strictly throughout: across each change of session and across the
  // moment, a second or two into each session, when the camera's first
  // sender report moves FFmpeg's times onto the camera's clock.
  std::vector<Part> stream = parts(kViewerA);
  ASSERT_EQ(stream.size(), 1u);
  const Part& all = stream[0];
  EXPECT_EQ(decode(all), "320,240," + std::to_string(all.pictures));
  EXPECT_FALSE(repeatsAKeyPicture(all));
  for (size_t i = 1; i < all.keyUnitTimes.size(); ++i) {
    EXPECT_GT(all.keyUnitTimes[i], all.keyUnitTimes[i - 1]) << "key unit " << i;
  }
  for (size_t i = 1; i < all.videoTimes.size(); ++i) {
    EXPECT_GT(all.videoTimes[i], all.videoTimes[i - 1]) << "picture " << i;
  }
  for (size_t i = 1; i < all.audioTimes.size(); ++i) {
    EXPECT_GT(all.audioTimes[i], all.audioTimes[i - 1]) << "sound " << i;
  }
  HubContral::destroyInstance();  // before the spool's folder goes
}

// A viewer of a camera whose recorder has held one session for weeks gets
// the relay's own times, 0 at its first packet: the session's passed the
// 4,200,000,000 ms a relay may send after 48.6 days.
TEST_F(HubRelayTest, AViewerGetsTheRelaysOwnTimesWhateverTheAgeOfTheRecordersSession) {
  std::vector<clipfeeder::Unit> clip = clipfeeder::makeClip(dir);
  ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
  std::vector<uint32_t> videoMs;
  size_t secondKey = 0;
  for (size_t i = 0; i < clip.size(); ++i) {
    if (clip[i].audio) continue;
    if (clip[i].key && !videoMs.empty() && secondKey == 0) secondKey = i;
    videoMs.push_back(static_cast<uint32_t>(clip[i].ms));
  }
  ASSERT_TRUE(clip[0].key);
  ASSERT_GT(secondKey, 0u);
  constexpr uint64_t kDay = 24ull * 3600 * 1000;
  struct Case {
    const char* name;
    uint64_t sessionAge;  // the recorder's session time of the clip's start
  } cases[] = {{"an hour", 3600 * 1000}, {"49 days", 49 * kDay}, {"past 32 bits", 50 * kDay}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link.clear();
    auto feed = std::make_shared<LivePacketFeed>();
    feed->open(clipSession());
    publishClip(*feed, clip, 0, secondKey, c.sessionAge);  // read before the viewer came
    EncryptVideoClient relay("rtsp://127.0.0.1:1/test", kViewerA, kRelayCamera, feed);
    relay.init();
    relay.setServerOutput(true);
    relay.start();
    ASSERT_TRUE(eventually([&] { return feed->readers() == 1; }));
    publishClip(*feed, clip, secondKey, clip.size(), c.sessionAge);
    ASSERT_TRUE(eventually([&] {
      std::vector<Part> p = parts(kViewerA);
      return !p.empty() && p[0].media.videoRecords == static_cast<int>(videoMs.size());
    }));
    std::vector<Part> stream = parts(kViewerA);
    ASSERT_EQ(stream.size(), 1u);
    EXPECT_EQ(stream[0].kinds.at(0), CameraChannelPacket::kKeyUnit);
    EXPECT_EQ(stream[0].keyUnitTimes.at(0), 0u);
    EXPECT_EQ(stream[0].videoTimes, videoMs);
    EXPECT_EQ(decode(stream[0]), "160,120," + std::to_string(videoMs.size()));
    EXPECT_EQ(relay.ownSessions(), 0);
    relay.stop();
  }
}

// A relay on a session of its own (nobody recorded the camera when its
// viewer came) gives it up for the recorder's once that has a new key
// frame, and goes back to one of its own when the recorder's ends; a
// header goes out first when the two describe the camera differently.
TEST_F(HubRelayTest, ARelaySwitchesBetweenItsOwnSessionAndTheRecordersAtKeyFrames) {
  RtspCamera camera;
  ASSERT_TRUE(camera.start()) << "the RTSP camera did not start (scripts/setup.sh installs GStreamer)";
  std::vector<clipfeeder::Unit> clip = clipfeeder::makeClip(dir);
  ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
  int clipVideo = 0;
  for (const clipfeeder::Unit& u : clip) clipVideo += u.audio ? 0 : 1;
  const std::string address = "rtsp://" + HubContral::percentEncode(kUser) + ":" + HubContral::percentEncode(kPassword) +
                              "@127.0.0.1:" + std::to_string(camera.port) + "/test";
  auto feed = std::make_shared<LivePacketFeed>();
  EncryptVideoClient relay(address, kViewerA, kRelayCamera, feed);
  relay.init();
  relay.setServerOutput(true);
  relay.start();
  auto keyRecords = [&](size_t part) {
    std::vector<Part> p = parts(kViewerA);
    return p.size() > part ? p[part].media.keyRecords : 0;
  };
  ASSERT_TRUE(eventually([&] { return keyRecords(0) >= 2; }));
  EXPECT_EQ(relay.ownSessions(), 1);
  EXPECT_FALSE(relay.readsFeed());

  // The recorder's session opens (a picture of another size, a clock 49
  // days on): the relay takes it from its next key frame.
  feed->open(clipSession());
  ASSERT_TRUE(eventually([&] { return feed->readers() == 1; }));
  publishClip(*feed, clip, 0, clip.size(), 49 * 24ull * 3600 * 1000);
  ASSERT_TRUE(eventually([&] { return keyRecords(1) >= 1 && parts(kViewerA)[1].media.videoRecords == clipVideo; }));
  EXPECT_TRUE(relay.readsFeed());

  // The recorder's session ends: the relay's own again, from its first key
  // frame.
  feed->close();
  ASSERT_TRUE(eventually([&] { return keyRecords(2) >= 2; }));
  EXPECT_EQ(relay.ownSessions(), 2);
  EXPECT_FALSE(toldToStop(kViewerA));

  std::vector<Part> stream = parts(kViewerA);
  ASSERT_EQ(stream.size(), 3u);
  const char* sizes[] = {"320,240,", "160,120,", "320,240,"};
  for (size_t i = 0; i < stream.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      // A part begins with a key unit and goes on from the last one's time.
      EXPECT_EQ(stream[i].kinds.at(0), CameraChannelPacket::kKeyUnit);
      EXPECT_GT(stream[i].keyUnitTimes.at(0), stream[i - 1].videoTimes.back());
    }
    EXPECT_EQ(decode(stream[i]), sizes[i] + std::to_string(stream[i].pictures));
  }
  relay.stop();
  EXPECT_TRUE(toldToStop(kViewerA));
}

// The recorder's session runs behind the relay's own (here half a group of
// pictures): the key frame it brings first is one the viewer has already
// seen. The relay stays on its own session to the end of that group and
// takes the recorder's from the next key frame: no picture twice.
TEST_F(HubRelayTest, ARelayTakesALateRecordersSessionWithoutShowingAPictureTwice) {
  RtspCamera camera;
  ASSERT_TRUE(camera.start()) << "the RTSP camera did not start (scripts/setup.sh installs GStreamer)";
  const std::string address = "rtsp://" + HubContral::percentEncode(kUser) + ":" + HubContral::percentEncode(kPassword) +
                              "@127.0.0.1:" + std::to_string(camera.port) + "/test";
  auto feed = std::make_shared<LivePacketFeed>();
  EncryptVideoClient relay(address, kViewerA, kRelayCamera, feed);
  relay.init();
  relay.setServerOutput(true);
  relay.start();
  ASSERT_TRUE(eventually([&] {
    std::vector<Part> p = parts(kViewerA);
    return !p.empty() && p[0].media.keyRecords >= 1;
  }));

  // The recorder: a session of its own on the same camera, each packet
  // published once 12 more pictures (half a group) have come.
  constexpr int kLatePictures = 12;
  std::atomic<bool> running{true};
  RtspPacketSource recorder(&running);
  ASSERT_EQ(recorder.open(address, {{"timeout", EncryptVideoClient::kSocketTimeoutUs}}), RtspPacketSource::Open::kOk);
  feed->open(LiveSession{recorder.description(), recorder.videoExtradata(), recorder.audioExtradata()});
  std::deque<LivePacket> late;
  int latePictures = 0;
  int keysAfterSwitch = -1;
  int viewerKeysAtSwitch = 0;
  // Bounded: 3000 packets are two minutes of the camera.
  for (int i = 0; i < 3000 && keysAfterSwitch < 3; ++i) {
    LivePacket p;
    RtspPacketSource::Read got = recorder.next(&p.header, &p.payload, &p.rawTime);
    ASSERT_NE(got, RtspPacketSource::Read::kEnd);
    if (got == RtspPacketSource::Read::kSkip) continue;
    latePictures += p.header.isAudio() ? 0 : 1;
    late.push_back(std::move(p));
    while (latePictures > kLatePictures) {
      const LivePacket& front = late.front();
      feed->publish(front.header, front.payload, front.rawTime);
      if (!front.header.isAudio()) {
        --latePictures;
        if (front.header.isKeyFrame() && keysAfterSwitch >= 0) ++keysAfterSwitch;
      }
      late.pop_front();
    }
    if (keysAfterSwitch < 0 && relay.readsFeed()) {
      keysAfterSwitch = 0;
      viewerKeysAtSwitch = parts(kViewerA)[0].media.keyRecords;
    }
  }
  ASSERT_EQ(keysAfterSwitch, 3) << "the relay did not take the recorder's session";
  // The viewer has the recorder's first two key frames after the switch.
  ASSERT_TRUE(eventually([&] { return parts(kViewerA)[0].media.keyRecords >= viewerKeysAtSwitch + 2; }));
  EXPECT_TRUE(relay.readsFeed());
  relay.stop();
  EXPECT_EQ(relay.ownSessions(), 1);
  std::vector<Part> stream = parts(kViewerA);
  ASSERT_EQ(stream.size(), 1u);
  EXPECT_FALSE(repeatsAKeyPicture(stream[0]));
  EXPECT_EQ(decode(stream[0]), "320,240," + std::to_string(stream[0].pictures));
}

}  // namespace hubrelay
