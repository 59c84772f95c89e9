// The hub's relay of its IP cameras: ADTS framing of the cameras' AAC, the
// address kept out of logs and messages, a real RTSP camera with a
// password (GStreamer's RTSP server) relayed to viewers through the device
// controller, which takes the camera's address and credentials from the
// account's own record only, and a camera that keeps its session and falls
// silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "devicehost/HubRelayFixture.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "support/StallingCameraProcess.h"
#include "StoreCache.h"

namespace hubrelay {

TEST(AdtsWrapper, HeadersFollowTheAudioSpecificConfig) {
  AdtsWrapper lc;
  std::string asc = bytes({0x14, 0x08});  // AAC LC, 16000 Hz, mono
  ASSERT_TRUE(lc.configure(reinterpret_cast<const uint8_t*>(asc.data()), asc.size()));
  std::string frame(100, 'a'), out;
  ASSERT_TRUE(lc.wrap(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), &out));
  EXPECT_EQ(out.substr(0, 4), bytes({0xFF, 0xF1, 0x60, 0x40}));
  EXPECT_EQ(out.size(), 107u);
  EXPECT_EQ(out.substr(7), frame);
  std::string big(AdtsWrapper::kMaxFrame, 'b');
  EXPECT_FALSE(lc.wrap(reinterpret_cast<const uint8_t*>(big.data()), big.size(), &out));

  struct Row {
    const char* name;
    std::string asc;
  };
  const Row refused[] = {
      {"object type 5", bytes({0x2C, 0x08})},
      {"explicit frequency", bytes({0x17, 0x88})},
      {"960-sample frames", bytes({0x14, 0x0C})},
      {"core coder", bytes({0x14, 0x0A})},
      {"extension", bytes({0x14, 0x09})},
      {"too short", bytes({0x14})},
  };
  for (const Row& r : refused) {
    AdtsWrapper w;
    EXPECT_FALSE(w.configure(reinterpret_cast<const uint8_t*>(r.asc.data()), r.asc.size())) << r.name;
    std::string raw = "raw";
    ASSERT_TRUE(w.wrap(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), &out));
    EXPECT_EQ(out, raw) << r.name;  // left unchanged
  }
}

TEST(AdtsWrapper, AProgramConfigElementGoesOutWithTheFirstFrameOnly) {
  // LC, 44100 Hz (index 4), channel configuration 0, then a PCE.
  std::string asc = bytes({0x12, 0x00, 0x05, 0x08, 0x48, 0x00});
  AdtsWrapper w;
  ASSERT_TRUE(w.configure(reinterpret_cast<const uint8_t*>(asc.data()), asc.size()));
  ASSERT_FALSE(w.pceBytes().empty());
  EXPECT_EQ(static_cast<uint8_t>(w.pceBytes()[0]) >> 5, 5);  // element id of a PCE
  size_t pce = w.pceBytes().size();
  std::string frame(50, 'f'), first, second;
  ASSERT_TRUE(w.wrap(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), &first));
  ASSERT_TRUE(w.wrap(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), &second));
  EXPECT_EQ(first.size(), 7 + pce + frame.size());
  EXPECT_EQ(second.size(), 7 + frame.size());
  // The frame length field counts the PCE in the first frame.
  auto length = [](const std::string& h) {
    return ((static_cast<uint8_t>(h[3]) & 3) << 11) | (static_cast<uint8_t>(h[4]) << 3) | (static_cast<uint8_t>(h[5]) >> 5);
  };
  EXPECT_EQ(static_cast<size_t>(length(first)), first.size());
  EXPECT_EQ(static_cast<size_t>(length(second)), second.size());
}

TEST(EncryptVideoClient, AddressesAreShownWithoutCredentials) {
  EXPECT_EQ(EncryptVideoClient::redacted("rtsp://ad%20min:p%40ss@10.0.0.5:554/live"), "rtsp://***@10.0.0.5:554/live");
  EXPECT_EQ(EncryptVideoClient::redacted("rtsp://10.0.0.5:554/a@b"), "rtsp://10.0.0.5:554/a@b");
  EXPECT_EQ(EncryptVideoClient::redacted("rtsp://u:p@127.0.0.1:22345/"), "rtsp://***@127.0.0.1:22345/");
}

// The relay and the recorder describe a camera from its session (codecs,
// parameter sets, the picture size from the SPS) without first reading
// packets up to a decoded picture, which held a hub camera's first viewer
// back; the description is the one ffprobe finds by probing. A camera whose
// sound has no parameter sets in the session (G.711) is still probed.
TEST(RtspPacketSource, DescribesACameraFromItsSessionAsAProbeWould) {
  struct Case {
    const char* audio;
    bool probed;
  } cases[] = {{"aac", false}, {"none", false}, {"pcmu", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audio);
    testsupport::RtspCameraProcess camera;
    ASSERT_TRUE(camera.start("", "", c.audio)) << "the RTSP camera did not start (scripts/setup.sh installs GStreamer)";
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(camera.port()) + "/test";
    // ffprobe asks first and is gone before our client opens: the two share
    // the camera's one session media, interleaved in the RTSP connection,
    // and a probe running while our client reads nothing would stall that
    // media for both, with ffprobe waiting on it for ever. Its time-out only
    // bounds a camera that never answers.
    std::string probe;
    testsupport::runCommand("ffprobe -v error -timeout 20000000 -rtsp_transport tcp -show_entries "
                            "stream=codec_type,width,height,sample_rate,channels -of compact=p=0:nk=1 '" + url + "'",
                            &probe);
    std::string expected = "video|320|240\n";
    if (std::string(c.audio) == "aac") expected += "audio|16000|1\n";
    if (std::string(c.audio) == "pcmu") expected += "audio|8000|1\n";
    ASSERT_EQ(probe, expected);
    std::atomic<bool> running{true};
    RtspPacketSource source(&running);
    // Both clients use the same transport, interleaved in the RTSP
    // connection: the stand-in's server cannot add a second kind of transport
    // to a media already prepared (it refuses with 503 or aborts), and plain
    // UDP on a loaded machine loses packets or falls back to TCP after a
    // silence, which is that case again.
    ASSERT_EQ(source.open(url, {{"timeout", EncryptVideoClient::kSocketTimeoutUs}, {"rtsp_transport", "tcp"}}),
              RtspPacketSource::Open::kOk);
    EXPECT_EQ(source.probed(), c.probed);
    const t_VideoHeader& d = source.description();
    EXPECT_EQ(d.width, 320);
    EXPECT_EQ(d.height, 240);
    EXPECT_EQ(d.videoCodecTag, StreamHeader::videoCodecTag(AV_CODEC_ID_H264));
    EXPECT_FALSE(source.videoExtradata().empty());
    EXPECT_EQ(source.hasAudio(), std::string(c.audio) != "none");
    if (source.hasAudio()) {
      EXPECT_EQ(d.audioSampleRate, std::string(c.audio) == "aac" ? 16000u : 8000u);
      EXPECT_EQ(d.audioChannels, 1);
    }
    // The stream reads on without the probe's help: key frames are marked
    // (the relay opens a viewer's segment with one).
    MediaPacketHeader h;
    std::string payload;
    uint64_t raw = 0;
    bool key = false;
    for (int i = 0; i < 500 && !key; ++i) {
      RtspPacketSource::Read got = source.next(&h, &payload, &raw);
      ASSERT_NE(got, RtspPacketSource::Read::kEnd);
      key = got == RtspPacketSource::Read::kPacket && h.isKeyFrame();
    }
    EXPECT_TRUE(key);
  }
}

// A session's first picture is its key frame, which the library hands out
// without a time: kept, it is what the recorder's segment and a viewer's
// decoder begin with, timed one picture before the picture that follows it,
// and the pictures' times rise strictly. Each camera is fresh, so its session
// begins at its encoder's first picture; the stand-in sends a clip, the
// other encodes with sound interleaved.
TEST(RtspPacketSource, ASessionBeginsWithItsKeyFrameTimedBeforeWhatFollows) {
  testsupport::TempDir dir;
  const std::string clip = dir.file("clip.h264");
  ASSERT_TRUE(testsupport::StallingCameraProcess::makeClip(clip)) << "ffmpeg could not make the clip";
  struct Case {
    const char* name;
    const char* audio;  // nullptr: the stand-in camera (no sound)
    bool interleaved;
  } cases[] = {{"stand-in, UDP", nullptr, false},
               {"stand-in, interleaved", nullptr, true},
               {"encoding camera with sound, interleaved", "aac", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::StallingCameraProcess standIn;
    testsupport::RtspCameraProcess encoding;
    std::string url;
    if (!c.audio) {
      testsupport::StallingCameraProcess::Plan plan;
      plan.clip = clip;
      plan.pictures = 20;
      plan.interleaved = c.interleaved;
      ASSERT_TRUE(standIn.start(plan)) << "the stand-in camera did not start";
      url = "rtsp://127.0.0.1:" + std::to_string(standIn.port()) + "/live";
    } else {
      ASSERT_TRUE(encoding.start("", "", c.audio)) << "the RTSP camera did not start";
      url = "rtsp://127.0.0.1:" + std::to_string(encoding.port()) + "/test";
    }
    std::map<std::string, std::string> options = {{"timeout", EncryptVideoClient::kSocketTimeoutUs}};
    if (c.interleaved) options["rtsp_transport"] = "tcp";
    std::atomic<bool> running{true};
    RtspPacketSource source(&running, 3'000);
    ASSERT_EQ(source.open(url, options), RtspPacketSource::Open::kOk);
    std::vector<MediaPacketHeader> media;
    std::vector<uint64_t> videoTimes;
    MediaPacketHeader h;
    std::string payload;
    uint64_t raw = 0;
    // Bounded: the stand-in's 20 pictures end in silence, the other camera
    // sends 25 a second.
    for (int i = 0; i < 500 && videoTimes.size() < 15; ++i) {
      RtspPacketSource::Read got = source.next(&h, &payload, &raw);
      ASSERT_NE(got, RtspPacketSource::Read::kEnd) << "after " << videoTimes.size() << " pictures";
      if (got == RtspPacketSource::Read::kSkip) continue;
      EXPECT_EQ(h.size, payload.size());
      EXPECT_EQ(h.time, static_cast<uint32_t>(raw));
      media.push_back(h);
      if (!h.isAudio()) videoTimes.push_back(raw);
    }
    ASSERT_GE(videoTimes.size(), 15u);
    auto firstPicture = std::find_if(media.begin(), media.end(), [](const MediaPacketHeader& m) { return !m.isAudio(); });
    EXPECT_TRUE(firstPicture->isKeyFrame());
    if (!c.audio) EXPECT_EQ(firstPicture, media.begin());
    for (size_t i = 1; i < videoTimes.size(); ++i) EXPECT_LT(videoTimes[i - 1], videoTimes[i]) << "picture " << i;
    // The key frame is timed one picture interval before the next picture,
    // as the camera took it (0 at the earliest): a recorder's segment then
    // gives it second 0 alone, the key frame a second later second 1.
    const uint64_t interval = videoTimes[2] - videoTimes[1];
    EXPECT_EQ(videoTimes[0], videoTimes[1] > interval ? videoTimes[1] - interval : 0);
    if (!c.audio) EXPECT_EQ(interval, 40u);
  }
}

TEST_F(HubRelayTest, ARealRtspCameraReachesTheViewerWithItsCredentialsKeptInside) {
  RtspCamera camera;
  ASSERT_TRUE(camera.start()) << "the RTSP camera did not start (scripts/setup.sh installs GStreamer)";
  addCamera(camera.port);
  testsupport::LogCapture log;
  HubContral::setServerPort(0);
  start(kViewerA);
  EXPECT_EQ(answersTo(kViewerA), 1);
  ASSERT_NE(HubContral::getInstance()->hubRelay(kRelayCamera), nullptr);
  int headers = 0, adts = 0;
  ASSERT_TRUE(eventually([&] { return received(kViewerA, &headers, &adts).keyRecords >= 2; }, 30000));
  clipfeeder::Collected got = received(kViewerA, &headers, &adts);
  EXPECT_EQ(headers, 1);
  EXPECT_GT(got.audioRecords, 0);
  EXPECT_EQ(adts, got.audioRecords);  // every audio record: ADTS for AAC LC 16 kHz mono
  std::string decoded;
  testsupport::writeFile(dir.file("hub.h264"), got.video);
  testsupport::runCommand("ffprobe -v error -count_frames -select_streams v -show_entries "
                          "stream=width,height,nb_read_frames -of csv=p=0 '" + dir.file("hub.h264") + "'",
                          &decoded);
  EXPECT_EQ(decoded.rfind("320,240,", 0), 0u) << decoded;

  // A second viewer asks: the running relay turns to it, with a new header
  // and at once the newest key frame (which the first viewer already had,
  // unless the turn fell on a key frame) and what followed it: nothing of
  // the stream before its header, and a key frame first.
  start(kViewerB);
  EXPECT_EQ(answersTo(kViewerB), 1);
  ASSERT_TRUE(eventually([&] { return received(kViewerB, &headers, &adts).keyRecords >= 1; }, 30000));
  EXPECT_EQ(headers, 1);
  std::vector<uint8_t> kinds = messageKinds(kViewerB);
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[0], CameraChannelPacket::kStreamHeader);
  EXPECT_EQ(kinds[1], CameraChannelPacket::kKeyUnit);
  HubContral::destroyInstance();

  // The password is in no message sent and in no log line, and the request's
  // own address was never tried.
  for (const SentFrame& f : link.sent()) {
    EXPECT_EQ(f.body.find(kPassword), std::string::npos);
    EXPECT_EQ(f.body.find("p%40ss"), std::string::npos);
  }
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    EXPECT_EQ(line.find("p%40ss"), std::string::npos) << line;
    EXPECT_EQ(line.find("10.66.66.66"), std::string::npos) << line;
  }
}

TEST_F(HubRelayTest, ACameraOfAnotherHubOrWithoutAnAddressIsNotRelayed) {
  HubContral::setServerPort(0);
  addCamera(554, kHub + 1);
  start(kViewerA);
  EXPECT_EQ(answersTo(kViewerA), 0);
  EXPECT_EQ(HubContral::getInstance()->hubRelay(kRelayCamera), nullptr);
}

TEST_F(HubRelayTest, AnUnopenableCameraEndsAfterTwoTriesAndTellsTheViewer) {
  HubContral::setServerPort(0);
  addCamera(1);  // nothing listens there
  start(kViewerA);
  EncryptVideoClient* relay = HubContral::getInstance()->hubRelay(kRelayCamera);
  ASSERT_NE(relay, nullptr);
  ASSERT_TRUE(eventually([&] { return relay->isEnded(); }, 20000));
  HubContral::getInstance()->updateData(0.1f);
  bool told = false;
  for (const SentFrame& f : link.sent()) {
    if (f.target == kViewerA && f.cmd == FRAME_CMD_CAMERA_CHANNEL_SIGNAL && f.type == FRAME_CMD_REQ) {
      Json::Value body = stringToJson(f.body);
      told = body["signal"].asInt() == 1 && body["cameraId"].asInt() == kRelayCamera;
    }
  }
  EXPECT_TRUE(told);
  HubContral::getInstance()->updateData(0.1f);
  EXPECT_EQ(HubContral::getInstance()->hubRelay(kRelayCamera), nullptr);
}

using testsupport::StallingCameraProcess;

// A camera that keeps its session and sends a few pictures, then only RTCP
// reports (its encoder hung), from a clip written in dir.
::testing::AssertionResult startStalling(StallingCameraProcess& camera, const testsupport::TempDir& dir,
                                         int resumeAt) {
  StallingCameraProcess::Plan plan;
  plan.clip = dir.file("clip.h264");
  if (!StallingCameraProcess::makeClip(plan.clip)) return ::testing::AssertionFailure() << "ffmpeg made no clip";
  plan.pictures = 10;
  plan.quiet = StallingCameraProcess::Quiet::kRtcpOnly;
  plan.resumeAt = resumeAt;
  if (!camera.start(plan)) return ::testing::AssertionFailure() << "the stalling camera did not start";
  return ::testing::AssertionSuccess();
}

std::string stallingAddress(const StallingCameraProcess& camera) {
  return "rtsp://" + HubContral::percentEncode(kUser) + ":" + HubContral::percentEncode(kPassword) +
         "@127.0.0.1:" + std::to_string(camera.port()) + "/live";
}

// Short enough for three relays in a test, long against the camera's gaps
// (a picture every 40 ms) and its 0.4 s of pictures before a stall.
constexpr int kTestSilenceMs = 3'000;

// A viewer of a camera whose pictures stop while its session stays open is
// not left before a frozen picture: the relay's own session ends after the
// silence limit, as when the camera ends it, and the viewer is told to
// stop (it then asks again). The log says the silence once across the
// relays its requests open (they share the camera's feed); once the camera
// streams again the next relay shows it on, and says so once.
TEST_F(HubRelayTest, ARelayOfACameraThatFallsSilentEndsAndTheNextShowsItWhenItStreams) {
  StallingCameraProcess camera;
  ASSERT_TRUE(startStalling(camera, dir, 3));
  const std::string address = stallingAddress(camera);
  auto feed = std::make_shared<LivePacketFeed>();  // the camera's; no recorder fills it
  testsupport::LogCapture log;
  auto lines = [&](const char* piece) { return log.matching({piece}).size(); };
  for (int request = 1; request <= 2; ++request) {
    SCOPED_TRACE(request);
    link.clear();
    EncryptVideoClient relay(address, kViewerA, kRelayCamera, feed, kTestSilenceMs);
    relay.init();
    relay.setServerOutput(true);
    relay.start();
    ASSERT_TRUE(eventually([&] { return relay.isEnded(); }));
    EXPECT_EQ(relay.ownSessions(), 1);
    // The pictures before the stall reached the viewer.
    std::vector<Part> stream = parts(kViewerA);
    ASSERT_EQ(stream.size(), 1u);
    EXPECT_GE(stream[0].media.keyRecords, 1);
    relay.stop();  // as the controller's tick does once a relay ended
    EXPECT_TRUE(toldToStop(kViewerA));
    EXPECT_EQ(lines("sent no media"), 1u);
  }

  link.clear();
  EncryptVideoClient relay(address, kViewerA, kRelayCamera, feed, kTestSilenceMs);
  relay.init();
  relay.setServerOutput(true);
  relay.start();
  // Said once the pictures have flowed for the limit; they go on after.
  ASSERT_TRUE(eventually([&] { return lines("sends media again") == 1; }));
  const int keys = parts(kViewerA).at(0).media.keyRecords;
  ASSERT_TRUE(eventually([&] { return parts(kViewerA).at(0).media.keyRecords >= keys + 5; }));
  EXPECT_FALSE(relay.isEnded());
  relay.stop();
  EXPECT_EQ(lines("sent no media"), 1u);
  EXPECT_EQ(lines("sends media again"), 1u);
  EXPECT_EQ(lines("Secret"), 0u);
  EXPECT_EQ(lines(HubContral::percentEncode(kPassword).c_str()), 0u);
}

// The seconds a line of the log gives after "<piece> " ("... for 12.3 s"); -1
// when it gives none.
double secondsAfter(const std::string& line, const std::string& piece) {
  const size_t at = line.find(piece);
  return at == std::string::npos ? -1 : std::atof(line.c_str() + at + piece.size());
}

// A camera whose process is frozen (its connections stay open and say
// nothing, and it answers no new one) is one silence, however its
// recorder's reopens and a viewer's relay meet it: said once as it begins,
// its length counted from the last picture, and once as it ends, with a
// length at least as long as the camera was frozen. No "out of reach",
// "reached again" or "cannot open" line for the tries within it.
TEST_F(HubRelayTest, AFrozenCameraIsOneSilenceSaidAtItsStartAndItsEnd) {
  struct Row {
    const char* name;
    int silenceLimitMs;
  } rows[] = {
      {"a short limit", kTestSilenceMs},
      // The limit as the hub has it: the library's own socket time-out
      // ends the read first.
      {"the hub's limit", RtspPacketSource::kSilenceLimitMs},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RtspCamera camera;
    ASSERT_TRUE(camera.start());
    const std::string address = "rtsp://" + HubContral::percentEncode(kUser) + ":" +
                                HubContral::percentEncode(kPassword) + "@127.0.0.1:" + std::to_string(camera.port) +
                                "/test";
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    auto lines = [&](const char* piece) { return log.matching({piece}); };
    auto feed = std::make_shared<LivePacketFeed>();
    std::atomic<int> sessionsEnded{0};
    EncryptVideoB2Client recorder(
        address, kRelayCamera,
        [&](int) { return makeIdleCache(dir.file("spool")); },
        [&](const std::string& body) {
          if (stringToJson(body)[0]["camera_activity"].asString() == "record_stop") ++sessionsEnded;
        },
        [](int) { return std::string(); }, feed, r.silenceLimitMs);
    recorder.init();
    recorder.start(0);
    ASSERT_TRUE(eventually([&] { return recorder.packetsWritten() >= 50; }));

    camera.freeze();
    const auto frozenAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return sessionsEnded.load() >= 1 && !lines("sent no media").empty(); }, 60000));
    // A viewer asks meanwhile: its relay's own sessions meet the frozen
    // camera.
    EncryptVideoClient relay(address, kViewerA, kRelayCamera, feed, r.silenceLimitMs);
    relay.init();
    relay.setServerOutput(true);
    relay.start();
    ASSERT_TRUE(eventually([&] { return relay.isEnded(); }, 60000));
    relay.stop();
    // The recorder has tried the camera again too, in vain.
    ASSERT_TRUE(eventually([&] { return sessionsEnded.load() >= 2; }, 60000));
    camera.thaw();
    const auto frozenMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - frozenAt).count();

    ASSERT_TRUE(eventually([&] { return !lines("sends media again").empty(); }, 60000));
    const int written = recorder.packetsWritten();
    ASSERT_TRUE(eventually([&] { return recorder.packetsWritten() >= written + 25; }));
    recorder.stop();
    const std::vector<std::string> began = lines("sent no media for ");
    const std::vector<std::string> ended = lines("sends media again, ");
    ASSERT_EQ(began.size(), 1u);
    ASSERT_EQ(ended.size(), 1u);
    std::printf("%s: frozen for %.1f s; \"%s\", then \"%s\"\n", r.name, static_cast<double>(frozenMs) / 1000,
                began[0].c_str(), ended[0].c_str());
    EXPECT_TRUE(lines("out of reach").empty());
    EXPECT_TRUE(lines("reached again").empty());
    EXPECT_TRUE(lines("cannot open").empty());
    // Counted from the last picture: at least the limit that ended the
    // session, and at least the span the camera was frozen (one decimal).
    EXPECT_GE(secondsAfter(began[0], "sent no media for ") * 1000, r.silenceLimitMs - 50) << began[0];
    EXPECT_GE(secondsAfter(ended[0], "sends media again, ") * 1000, static_cast<double>(frozenMs) - 50) << ended[0];
  }
}

// A stop ends a relay whose camera has fallen silent at once, the silence
// limit an hour away, and says nothing of silence.
TEST_F(HubRelayTest, AStopEndsARelayOfASilentCameraWithoutWaitingForTheLimit) {
  StallingCameraProcess camera;
  ASSERT_TRUE(startStalling(camera, dir, 0));
  testsupport::LogCapture log;
  EncryptVideoClient relay(stallingAddress(camera), kViewerA, kRelayCamera, nullptr, 3'600'000);
  relay.init();
  relay.setServerOutput(true);
  relay.start();
  ASSERT_TRUE(eventually([&] {
    std::vector<Part> p = parts(kViewerA);
    return !p.empty() && p[0].media.keyRecords >= 1;
  }));
  relay.stop();
  EXPECT_TRUE(relay.isThreadDone());
  EXPECT_FALSE(relay.isEnded());
  EXPECT_TRUE(toldToStop(kViewerA));
  EXPECT_TRUE(log.matching({"sent no media"}).empty());
}

}  // namespace hubrelay
