// The hub relay tests' shared pieces: the account's IP camera (GStreamer's
// RTSP server behind a password), a gateway link that keeps what the relay
// sends, and the viewer's side that decrypts and splits it. Test thread,
// with the relay's threads sending through the link.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <json/value.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/FakeGatewayLink.h"
#include "core/base/AccountMode.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/link/GatewayFrame.h"
#include "core/media/MediaChunkReassembler.h"
#include "core/media/StreamHeader.h"
#include "core/session/AccountData.h"
#include "core/session/HubData.h"
#include "devicehost/ClipFeeder.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/HubContral.h"
#include "devicehost/MediaProbe.h"
#include "devicehost/capture/RtspPacketSource.h"
#include "devicehost/record/EncryptVideoB2Client.h"
#include "devicehost/serve/EncryptVideoClient.h"
#include "devicehost/stream/AdtsWrapper.h"
#include "devicehost/stream/LivePacketFeed.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RtspCameraProcess.h"
#include "support/TempDir.h"

namespace hubrelay {

using testsupport::eventually;

const std::string kUser = "ad min";
const std::string kPassword = "p@ss:/#Secret";
constexpr int kHub = 3;
constexpr int kRelayCamera = 51;

inline std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// A real RTSP camera: GStreamer's server behind basic authentication.
// interleaved: its RTP travels only inside the RTSP connection (a client
// that asks for UDP is told to use TCP), for a test that decodes and counts
// every picture over many seconds: RTP over UDP on loopback drops a packet
// whenever a reader falls behind on a busy machine.
class RtspCamera {
 public:
  bool start(bool interleaved = false) {
    std::string script = std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/rtsp/rtsp_camera.py";
    std::string command = "exec " + testsupport::python3() + " '" + script + "' " + (interleaved ? "--tcp " : "") +
                          "0 '" + kUser + "' '" + kPassword + "'";
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[128] = {};
    bool ready = fgets(line, sizeof line, f) && sscanf(line, "ready %d", &port) == 1;
    fclose(f);
    return ready && port > 0;
  }
  ~RtspCamera() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      kill(pid_, SIGCONT);  // a frozen camera takes its end once it runs
      waitpid(pid_, nullptr, 0);
    }
  }
  // The camera's process stopped and let run again: its connections stay
  // open and say nothing meanwhile, as a camera whose firmware hangs.
  void freeze() { kill(pid_, SIGSTOP); }
  void thaw() { kill(pid_, SIGCONT); }
  int port = 0;

 private:
  pid_t pid_ = -1;
};

class RelayLink : public FakeGatewayLink {
 public:
  RelayLink() { loggedIn = true; }
  bool isDataChannelConnected() override { return true; }
  bool isDataChannelReady() override { return true; }
  bool sendFrame(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target) override {
    std::lock_guard<std::mutex> guard(mutex);
    all.push_back(SentFrame{cmd, type, body, mode, target});
    return true;
  }
  std::vector<SentFrame> sent() {
    std::lock_guard<std::mutex> guard(mutex);
    return all;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(mutex);
    all.clear();
  }
  std::mutex mutex;
  std::vector<SentFrame> all;
};

class HubRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AccountData::resetInstanceForTest();
    AccountData* session = AccountData::getInstance();
    session->setMode(kModeHub);
    session->setDeviceKey(kMediaKey);
    Json::Value modeInfo;
    modeInfo["hubInfo"]["id"] = kHub;
    modeInfo["hubInfo"]["name"] = "Hall";
    session->getHubData()->parseHubInfo(jsonToString(modeInfo));
  }
  void TearDown() override {
    HubContral::destroyInstance();
    AccountData::getInstance()->setMode(kModeSignedOut);
  }
  // The account's record of the hub's IP camera.
  void addCamera(int port, int hubId = kHub) {
    Json::Value camera;
    camera["id"] = kRelayCamera;
    camera["type"] = 2;
    camera["name"] = "Gate";
    camera["username"] = kUser;
    camera["password"] = kPassword;
    camera["ip_address"] = "127.0.0.1";
    camera["rtsp_port"] = port;
    camera["hub_id"] = hubId;
    camera["parameters"] = "{\"cameraHubId\":3,\"videoAddress\":\"test\"}";
    Json::Value list(Json::arrayValue);
    list.append(camera);
    AccountData::getInstance()->setCameraList(list);
  }
  // A viewer's start request whose own camera description points elsewhere.
  void start(int viewer) {
    Json::Value body;
    body["command"] = 1;
    body["cameraInfo"]["id"] = kRelayCamera;
    body["cameraInfo"]["ip_address"] = "10.66.66.66";
    body["cameraInfo"]["username"] = "intruder";
    body["cameraInfo"]["password"] = "chosen";
    body["cameraInfo"]["rtsp_port"] = 1;
    EventCustonServerFrame frame(GatewayFrame::kModePlain, 1, viewer, 7, FRAME_CMD_CAMERA_CHANNEL_SIGNAL,
                                 FRAME_CMD_REQ, jsonToString(body));
    HubContral::getInstance()->onEvent(&frame);
  }
  // A tick of the controller with the viewer's keep-alive request before
  // it, as a viewer that watches on sends them.
  void tickWatching(int viewer) {
    Json::Value body;
    body["command"] = 2;
    body["cameraId"] = kRelayCamera;
    EventCustonServerFrame frame(GatewayFrame::kModePlain, 1, viewer, 7, FRAME_CMD_CAMERA_CHANNEL_SIGNAL,
                                 FRAME_CMD_REQ, jsonToString(body));
    HubContral::getInstance()->onEvent(&frame);
    HubContral::getInstance()->updateData(0.1f);
  }
  clipfeeder::Collected received(int viewer, int* headers, int* audioAdts) {
    MediaChunkReassembler reader(kMediaKey);
    clipfeeder::Collected out;
    *headers = 0;
    *audioAdts = 0;
    for (const SentFrame& f : link.sent()) {
      if (f.target != viewer || f.cmd != FRAME_CMD_CAMERA_CHANNEL_PACKET) continue;
      CameraChannelPacket::Parsed p;
      if (!CameraChannelPacket::parse(f.body, &p)) continue;
      if (p.kind == CameraChannelPacket::kStreamHeader) {
        ++*headers;
        continue;
      }
      reader.push(p.kind, p.payload, p.payloadSize);
      MediaChunkReassembler::Record record;
      while (reader.next(&record)) {
        if (record.header.isAudio()) {
          ++out.audioRecords;
          if (record.payload.compare(0, 4, bytes({0xFF, 0xF1, 0x60, 0x40})) == 0) ++*audioAdts;
          continue;
        }
        ++out.videoRecords;
        if (record.header.isKeyFrame()) ++out.keyRecords;
        out.video += record.payload;
      }
    }
    return out;
  }
  // The kinds of the stream messages sent to viewer, in order.
  std::vector<uint8_t> messageKinds(int viewer) {
    std::vector<uint8_t> kinds;
    for (const SentFrame& f : link.sent()) {
      CameraChannelPacket::Parsed p;
      if (f.target != viewer || f.cmd != FRAME_CMD_CAMERA_CHANNEL_PACKET || !CameraChannelPacket::parse(f.body, &p)) {
        continue;
      }
      kinds.push_back(p.kind);
    }
    return kinds;
  }
  int answersTo(int viewer) {
    int n = 0;
    for (const SentFrame& f : link.sent()) {
      if (f.target == viewer && f.cmd == FRAME_CMD_CAMERA_CHANNEL_SIGNAL && f.type == FRAME_CMD_RES) ++n;
    }
    return n;
  }
  // The viewer was sent the stop signal of the camera.
  bool toldToStop(int viewer) {
    for (const SentFrame& f : link.sent()) {
      if (f.target != viewer || f.cmd != FRAME_CMD_CAMERA_CHANNEL_SIGNAL || f.type != FRAME_CMD_REQ) continue;
      Json::Value body = stringToJson(f.body);
      if (body["signal"].asInt() == 1 && body["cameraId"].asInt() == kRelayCamera) return true;
    }
    return false;
  }
  // The viewer's stream as it decodes it: one part per stream header, each
  // holding the messages that followed that header.
  struct Part {
    std::vector<uint8_t> kinds;
    std::vector<uint32_t> keyUnitTimes;
    std::vector<uint32_t> videoTimes;  // of every video record
    std::vector<uint32_t> audioTimes;  // of every sound record
    std::vector<std::string> keyPictures;  // every key frame's payload
    clipfeeder::Collected media;
    // Pictures the video records carry, each counted at the slice that
    // begins it. A camera's access unit may reach the hub split over two
    // reads (x264's zero-latency tuning cuts each picture into slices) or
    // as its delimiter alone: records a decoder joins into one picture or
    // turns into none.
    int pictures = 0;
  };
  std::vector<Part> parts(int viewer) {
    std::vector<Part> out;
    std::unique_ptr<MediaChunkReassembler> reader;
    for (const SentFrame& f : link.sent()) {
      CameraChannelPacket::Parsed p;
      if (f.target != viewer || f.cmd != FRAME_CMD_CAMERA_CHANNEL_PACKET || !CameraChannelPacket::parse(f.body, &p)) {
        continue;
      }
      if (p.kind == CameraChannelPacket::kStreamHeader) {
        out.emplace_back();
        reader = std::make_unique<MediaChunkReassembler>(kMediaKey);
        continue;
      }
      if (out.empty()) continue;
      Part& part = out.back();
      part.kinds.push_back(p.kind);
      if (p.kind == CameraChannelPacket::kKeyUnit) part.keyUnitTimes.push_back(p.time);
      reader->push(p.kind, p.payload, p.payloadSize);
      MediaChunkReassembler::Record record;
      while (reader->next(&record)) {
        if (record.header.isAudio()) {
          ++part.media.audioRecords;
          part.audioTimes.push_back(record.header.time);
          continue;
        }
        ++part.media.videoRecords;
        part.pictures += mediaprobe::picturesBegunIn(record.payload);
        if (record.header.isKeyFrame()) {
          ++part.media.keyRecords;
          part.keyPictures.push_back(record.payload);
        }
        part.media.video += record.payload;
        part.videoTimes.push_back(record.header.time);
      }
    }
    return out;
  }
  // A key picture right after the same one (a switch between sessions
  // showed it again). The test camera's moving ball comes back to where it
  // was, so the same picture may come again later.
  static bool repeatsAKeyPicture(const Part& part) {
    for (size_t i = 1; i < part.keyPictures.size(); ++i) {
      if (part.keyPictures[i] == part.keyPictures[i - 1]) return true;
    }
    return false;
  }
  // ffprobe's "width,height,frames" of a part's video.
  std::string decode(const Part& part) {
    std::string out;
    testsupport::writeFile(dir.file("part.h264"), part.media.video);
    testsupport::runCommand("ffprobe -v error -count_frames -select_streams v -show_entries "
                            "stream=width,height,nb_read_frames -of csv=p=0 '" + dir.file("part.h264") + "'",
                            &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
    return out;
  }

  // The recorder's description of the clip's camera.
  static LiveSession clipSession() {
    LiveSession session;
    session.description.videoCodecTag = StreamHeader::videoCodecTag(AV_CODEC_ID_H264);
    session.description.width = 160;
    session.description.height = 120;
    return session;
  }
  // Units [from, to) of the clip as the recorder publishes them, its
  // session's clock at sessionMs when the clip starts.
  static void publishClip(LivePacketFeed& feed, const std::vector<clipfeeder::Unit>& clip, size_t from, size_t to,
                          uint64_t sessionMs) {
    for (size_t i = from; i < to; ++i) {
      const clipfeeder::Unit& u = clip[i];
      MediaPacketHeader h;
      h.type = u.audio ? MediaPacketHeader::kAudio : u.key ? MediaPacketHeader::kKeyFrame : MediaPacketHeader::kVideo;
      const uint64_t raw = sessionMs + static_cast<uint64_t>(u.ms);
      h.time = static_cast<uint32_t>(raw);
      h.size = static_cast<uint32_t>(u.bytes.size());
      feed.publish(h, u.bytes, raw);
    }
  }

  testsupport::TempDir dir;
  RelayLink link;
};

}  // namespace hubrelay
