// The relay of this PC's camera through the gateway's data channel and its
// P2P output, each reading a clip pushed into real live-stream buffers at
// the clip's pace; what they send is decrypted again and ffprobe decodes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/FakeGatewayLink.h"
#include "core/base/ByteOrder.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/link/GatewayFrame.h"
#include "core/p2p/P2PStreamMessage.h"
#include "core/session/AccountData.h"
#include "devicehost/ClipFeeder.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/serve/LocalRecordingClient.h"
#include "devicehost/serve/RecordingClient.h"
#include "devicehost/stream/CameraServer.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

using testsupport::eventually;
using testsupport::TempDir;

constexpr int kOutputsCamera = 41;

class OutputsRelayLink : public FakeGatewayLink {
 public:
  OutputsRelayLink() { loggedIn = true; }
  bool isDataChannelConnected() override { return channelUp; }
  bool isDataChannelReady() override { return channelUp && channelLoggedIn; }
  // Frame-84 bodies per target, in order.
  std::vector<std::pair<int, std::string>> media() {
    std::vector<std::pair<int, std::string>> out;
    std::lock_guard<std::mutex> guard(mutex);
    for (const SentFrame& f : frames) {
      if (f.cmd == FRAME_CMD_CAMERA_CHANNEL_PACKET) out.emplace_back(f.target, f.body);
    }
    return out;
  }
  size_t frameCount() {
    std::lock_guard<std::mutex> guard(mutex);
    return frames.size();
  }
  bool sendFrame(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target) override {
    // Media travels only on the data channel, as on the real link.
    if (cmd == FRAME_CMD_CAMERA_CHANNEL_PACKET && !channelUp) return false;
    std::lock_guard<std::mutex> guard(mutex);
    frames.push_back(SentFrame{cmd, type, body, mode, target});
    return true;
  }
  std::mutex mutex;
  std::atomic<bool> channelUp{true};
  // The data channel's own login completed.
  std::atomic<bool> channelLoggedIn{true};
};

class CameraOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AccountData::resetInstanceForTest();
    AccountData::getInstance()->setDeviceKey(kMediaKey);
    clip = clipfeeder::makeClip(dir);
    ASSERT_FALSE(clip.empty());
    CameraServer::Hooks hooks;
    hooks.captureSize = [](uint16_t* w, uint16_t* h) {
      *w = 160;
      *h = 120;
    };
    hooks.requestKeyFrame = [this] { ++keyFramesAsked; };
    buffers.setHooks(hooks);
    buffers.createRelaySlot();
  }

  // Decrypts the frame-84 bodies sent to a viewer.
  static clipfeeder::Collected decode(const std::vector<std::pair<int, std::string>>& media, int viewer,
                                      int* headers) {
    MediaChunkReassembler reader(kMediaKey);
    clipfeeder::Collected out;
    *headers = 0;
    for (const auto& [target, body] : media) {
      if (target != viewer) continue;
      CameraChannelPacket::Parsed p;
      if (!CameraChannelPacket::parse(body, &p)) continue;
      if (p.kind == CameraChannelPacket::kStreamHeader) {
        ++*headers;
        EXPECT_EQ(body.size(), 5u + 708u);
        continue;
      }
      reader.push(p.kind, p.payload, p.payloadSize);
    }
    clipfeeder::drain(reader, &out);
    return out;
  }

  TempDir dir;
  std::vector<clipfeeder::Unit> clip;
  CameraServer buffers;
  OutputsRelayLink link;
  std::atomic<int> keyFramesAsked{0};
};

TEST_F(CameraOutputsTest, TheRelayStreamsToTheViewerAndItDecodes) {
  clipfeeder::Feeder feeder(&buffers, clip);
  feeder.start();
  RecordingClient relay(kViewerA, kOutputsCamera, &buffers);
  relay.init();
  relay.start(kViewerA);
  int headers = 0;
  ASSERT_TRUE(eventually([&] { return decode(link.media(), kViewerA, &headers).keyRecords >= 3; }, 15000));
  relay.stop();
  feeder.stop();
  clipfeeder::Collected got = decode(link.media(), kViewerA, &headers);
  EXPECT_EQ(headers, 1);
  EXPECT_GT(got.audioRecords, 0);
  EXPECT_GT(clipfeeder::decodedFrames(dir, got.video), 10);
  // The relay's end tells the viewer, naming the camera.
  std::lock_guard<std::mutex> guard(link.mutex);
  const SentFrame& last = link.frames.back();
  EXPECT_EQ(last.cmd, FRAME_CMD_CAMERA_CHANNEL_SIGNAL);
  EXPECT_EQ(last.target, kViewerA);
  EXPECT_EQ(stringToJson(last.body)["cameraId"].asInt(), kOutputsCamera);
  EXPECT_EQ(stringToJson(last.body)["signal"].asInt(), 1);
}

TEST_F(CameraOutputsTest, AResumedRelaySendsAHeaderThenWaitsForASegmentAndGoesToTheNewViewer) {
  clipfeeder::Feeder feeder(&buffers, clip);
  feeder.start();
  RecordingClient relay(kViewerA, kOutputsCamera, &buffers);
  relay.init();
  relay.start(kViewerA);
  int headers = 0;
  ASSERT_TRUE(eventually([&] { return decode(link.media(), kViewerA, &headers).keyRecords >= 2; }, 15000));
  relay.pause();
  const int asked = keyFramesAsked;
  relay.start(kViewerB);
  ASSERT_TRUE(eventually([&] { return decode(link.media(), kViewerB, &headers).keyRecords >= 2; }, 15000));
  // The camera was asked for a key frame for the resumed viewer; the
  // relay opens its stream with the first key frame more than 1000 ms
  // after its last opener.
  EXPECT_GT(keyFramesAsked.load(), asked);
  relay.stop();
  feeder.stop();
  // After the resume: a header, and then a key unit opens the stream (a
  // message already on its way at the resume may come before the header).
  std::vector<std::pair<int, std::string>> media = link.media();
  std::vector<uint8_t> kinds;
  for (const auto& [target, body] : media) {
    if (target == kViewerB) kinds.push_back(static_cast<uint8_t>(body[0]));
  }
  auto header = std::find(kinds.begin(), kinds.end(), CameraChannelPacket::kStreamHeader);
  ASSERT_TRUE(header != kinds.end() && header + 1 != kinds.end());
  EXPECT_EQ(*(header + 1), CameraChannelPacket::kKeyUnit);
  clipfeeder::Collected got = decode(media, kViewerB, &headers);
  EXPECT_EQ(headers, 1);
  EXPECT_GT(clipfeeder::decodedFrames(dir, got.video), 5);
}

// A camera already streaming when a viewer asks: the data channel the start
// request opens is still connecting, then connected and logging in, when the
// header is there to send. Nothing goes out before the channel's login.
TEST_F(CameraOutputsTest, TheRelayWaitsForTheDataChannelsLoginBeforeItsHeader) {
  clipfeeder::Feeder feeder(&buffers, clip);
  feeder.start();
  link.channelUp = false;
  link.channelLoggedIn = false;
  RecordingClient relay(kViewerA, kOutputsCamera, &buffers);
  relay.init();
  relay.start(kViewerA);
  // Long enough for the clip's header to reach the buffers.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  link.channelUp = true;  // connected, its login not yet answered
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(link.media().empty()) << "media on a channel that has not logged in";
  link.channelLoggedIn = true;
  int headers = 0;
  ASSERT_TRUE(eventually([&] { return decode(link.media(), kViewerA, &headers).keyRecords >= 2; }, 15000));
  relay.stop();
  feeder.stop();
  EXPECT_EQ(headers, 1);
  std::lock_guard<std::mutex> guard(link.mutex);
  for (const SentFrame& f : link.frames) EXPECT_NE(f.cmd, FRAME_CMD_NET_ERROR) << f.body;
}

TEST_F(CameraOutputsTest, TheP2POutputSendsItsFramingAndEndsWhenNoSessionTakesIt) {
  clipfeeder::Feeder feeder(&buffers, clip);
  feeder.start();
  std::mutex mutex;
  std::vector<std::string> messages;
  bool accept = true;
  LocalRecordingClient output(kOutputsCamera, &buffers, [&](const std::string& m) {
    std::lock_guard<std::mutex> guard(mutex);
    if (!accept) return false;
    messages.push_back(m);
    return true;
  });
  output.init();
  output.setP2PMode(true);
  output.start();
  MediaChunkReassembler reader(kMediaKey);
  clipfeeder::Collected got;
  size_t seen = 0;
  ASSERT_TRUE(eventually(
      [&] {
        std::lock_guard<std::mutex> guard(mutex);
        for (; seen < messages.size(); ++seen) {
          P2PStreamMessage::Parsed p;
          if (!P2PStreamMessage::parse(messages[seen], &p) || p.kind == P2PStreamMessage::kStreamHeader) continue;
          reader.push(p.kind, p.payload, p.payloadSize);
        }
        clipfeeder::drain(reader, &got);
        return got.keyRecords >= 3;
      },
      15000));
  {
    std::lock_guard<std::mutex> guard(mutex);
    // 01, camera id, 708, then the 708-byte block: 717 bytes.
    ASSERT_EQ(messages[0].size(), 717u);
    EXPECT_EQ(messages[0][0], 1);
    EXPECT_EQ(byteorder::getBE32(messages[0].data() + 5), 708u);
    EXPECT_EQ(byteorder::getBE32(messages[0].data() + 1), static_cast<uint32_t>(kOutputsCamera));
    accept = false;  // the last session left
  }
  EXPECT_TRUE(eventually([&] { return !output.isRunning(); }));
  feeder.stop();
  EXPECT_GT(clipfeeder::decodedFrames(dir, got.video), 10);
  output.stop();
}

}  // namespace
